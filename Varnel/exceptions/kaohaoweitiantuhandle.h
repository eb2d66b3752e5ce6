#pragma once
// kaohaoWeitiantuHandle: the handler panel of the exam-number groups (16 not
// filled, 32 not found, 64 duplicate). It holds the shown paper and lists
// its page images; a click on one shows it large on the handling page.
// Binding the paper to a student comes with the student lookup.
#include "exceptiontypemeta.h"

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class ScanLogic;

class kaohaoWeitiantuHandle : public QWidget {
    Q_OBJECT
public:
    explicit kaohaoWeitiantuHandle(QWidget* parent = nullptr);

    void setScanLogic(ScanLogic* logic) { logic_ = logic; }
    void loadPaper(int subject, int row, EXCEPTION_TYPE type, int paperId, const std::vector<std::string>& images);
    void loadChongtuPaper(int subject, int group, int index, EXCEPTION_TYPE type, int paperId,
                          const std::vector<std::string>& images, const QString& uploadedCode, int replacedId);
    // Closes the student-search pop-up; there is none yet.
    void resetInput();
    int paperId() const { return paperId_; }

signals:
    void ignoreItem(int row, EXCEPTION_TYPE type);
    void imgListChange(QString path, EXCEPTION_TYPE type, int a, int b);
    void ignoreKaohaoChongtuItem(int group, int index, EXCEPTION_TYPE type, bool cover);
    void updateUi(int subject, int code);

private:
    void showImages(const std::vector<std::string>& images);

    ScanLogic* logic_ = nullptr;
    QLabel* info_;
    QListWidget* images_;
    std::vector<std::string> paths_;
    int subject_ = 0;
    int row_ = -1;
    int group_ = -1;
    int paperId_ = 0;
    EXCEPTION_TYPE type_ = EXCEPTION_KAOHAO_UNREAD;
};
