#pragma once
// Action cell of a paper row in the scan-result list: view, delete and
// re-upload icon buttons. Delete only asks the list (delItem); re-upload marks
// the paper for upload again through the logic library, then tells the list
// (updateText), whatever the library answered.
#include <QWidget>

namespace Ui {
class myTableItem2;
}

class myTableItem2 : public QWidget {
    Q_OBJECT
public:
    // The logic library's call that marks one paper of a subject for upload
    // again (subject, paper id); the start-up sets it once.
    using ReUploadFunction = int (*)(int subject, long paperId);
    static void setReUploadFunction(ReUploadFunction function);

    myTableItem2(int paperId, int subjectId, QWidget* parent = nullptr);
    ~myTableItem2();

    void hideDelete();
    void hideReUpload();
    void showReUpload();

signals:
    void delItem(int paperId);
    void updateText(int paperId);

public slots:
    void del();
    void reUploadItem();

private:
    Ui::myTableItem2* ui;
    int paperId_;
    int subjectId_;
};
