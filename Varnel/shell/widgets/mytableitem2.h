#pragma once
// Action cell of a paper row in the scan-result list: view, delete and
// re-upload icon buttons. Delete only asks the list (delItem); re-upload marks
// the paper for upload again through the logic library and, only when the
// library took it (code 0), tells the list (updateText), so that a row whose
// call failed never reads as waiting.
#include <QWidget>

#include <functional>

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
    // This row's own call in place of the process-wide one (a window that
    // reaches the library through its own interface).
    using ReUploadCall = std::function<int(int subject, long paperId)>;
    void setReUploadCall(ReUploadCall call);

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
    ReUploadCall call_;
};
