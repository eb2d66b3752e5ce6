#pragma once
// daanQueyeHandle: the handler panel of the image-exception group (type 1)
// and, set to 512, of the subject-exception group. It lists the shown
// paper's page images; the teacher shows a page large, puts the pages in
// order (type 1), opens an image's folder (type 1), sets the paper normal
// (type 512) or deletes it. Every change goes to the store at once and is
// reported by signal with the paper's position in the page's list.
#include "exceptiontypemeta.h"

#include <QWidget>

#include <string>
#include <vector>

namespace Ui {
class daanQueyeHandle;
}
class ScanLogic;

class daanQueyeHandle : public QWidget {
    Q_OBJECT
public:
    explicit daanQueyeHandle(QWidget* parent = nullptr);
    ~daanQueyeHandle() override;

    void setScanLogic(ScanLogic* logic) { logic_ = logic; }
    // 512 relabels the second button "设为正常" and hides the order buttons.
    void setType(int type);
    int type() const { return type_; }
    // Replaces the panel's paper; kind is the record's kind (3 a merged
    // paper). A paper without images is held all the same, so that "删除"
    // acts on it and never on the paper shown before.
    void loadPaper(int subject, int index, int paperId, int kind, const std::vector<std::string>& images);
    int paperId() const { return paperId_; }
    const std::vector<std::string>& images() const { return images_; }

signals:
    void imgListChange(QString strPath, EXCEPTION_TYPE type, int row, int unused);
    void ignoreItem(int index, EXCEPTION_TYPE type);
    void changeOrder(int index, EXCEPTION_TYPE type);
    void setNormalSubjectExc(int index);

public slots:
    void listChange(int index);
    void openUrl();
    void ignoreClick();
    void upItem();
    void downItem();

private:
    void storeOrder(int from, int to);

    Ui::daanQueyeHandle* ui;
    ScanLogic* logic_ = nullptr;
    int type_ = EXCEPTION_NOT_RECOGNISED;
    int index_ = -1;
    int subject_ = 0;
    int paperId_ = 0;  // 0: no paper loaded yet
    int kind_ = 0;
    std::vector<std::string> images_;
};
