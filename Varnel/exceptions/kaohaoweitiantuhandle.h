#pragma once
// kaohaoWeitiantuHandle: the handler panel of the exam-number groups (16 not
// filled, 32 not found, 64 duplicate). It shows the paper's page images as
// a strip, looks the typed exam number up on the marking server while it is
// typed (or takes one chosen in the search panel), and "识别并继续" binds the
// paper to that student, or, in a duplicate group whose uploaded paper has
// that exam number, lets it take the uploaded paper's place. "删除" deletes
// the paper after asking.
//
// The held student always belongs to the text in the box: every edit and
// every paper load drops it, and only the answer to the latest lookup of
// the current paper that names a student sets it again.
//
// GUI thread only; the store calls are synchronous.
#include "exceptiontypemeta.h"
#include "studentlookup.h"

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpacerItem;
class ScanLogic;
class searchKaohaoWidget;

class kaohaoWeitiantuHandle : public QWidget {
    Q_OBJECT
public:
    explicit kaohaoWeitiantuHandle(QWidget* parent = nullptr);

    void setScanLogic(ScanLogic* logic) { logic_ = logic; }
    void loadPaper(int subject, int row, EXCEPTION_TYPE type, int paperId, const std::vector<std::string>& images);
    void loadChongtuPaper(int subject, int group, int index, EXCEPTION_TYPE type, int paperId,
                          const std::vector<std::string>& images, const QString& uploadedCode, int replacedId);
    // Back to the input view.
    void resetInput();

    int paperId() const { return paperId_; }
    bool found() const { return found_; }
    const LookedUpStudent& heldStudent() const { return held_; }

signals:
    void ignoreItem(int row, EXCEPTION_TYPE type);
    void imgListChange(QString path, EXCEPTION_TYPE type, int a, int b);
    void ignoreKaohaoChongtuItem(int group, int index, EXCEPTION_TYPE type, bool cover);
    void updateUi(int subject, int code);
    // The paper was bound to its student and has no exam-number exception
    // left: it may be uploaded.
    void paperSettled();

public slots:
    void search();
    void shibieClick();
    void listChange(int row);
    void ignoreClick(bool cover);
    void inputKaohao(QString card);
    void kaohaoChangeHandler();

private:
    void answered(const QString& value, int outcome, const QJsonArray& data);
    void showImages(const std::vector<std::string>& images, bool announce);
    void showInputView();
    void dropStudent();
    void moveOn(bool cover);
    void message(const char* text);

    ScanLogic* logic_ = nullptr;
    StudentLookup* lookup_;
    QListWidget* listWidget_;
    QLabel* title_;
    QPushButton* searchButton_;
    QLineEdit* lineEdit_;
    QLabel* notFound_;  // label_2
    QPushButton* deleteButton_;
    QPushButton* bindButton_;
    searchKaohaoWidget* search_;
    QSpacerItem* bottom_;

    int subjectId_ = 0;
    int paperId_ = 0;
    int paperRow_ = -1;
    EXCEPTION_TYPE type_ = EXCEPTION_KAOHAO_UNREAD;
    int groupIndex_ = -1;
    int groupRow_ = -1;
    std::vector<std::string> images_;
    std::string uploadedKaohao_;
    int replacedPaperId_ = -1;
    bool found_ = false;
    LookedUpStudent held_;
    bool applying_ = false;
};
