/*
 * A row widget that ties its buttons to one paper. Deleting only emits delItem and leaves the
 * removal to the receiver; re-uploading calls a function that was set beforehand and emits
 * updateText only when it returns 0.
 */
#include "mytableitem2.h"

#include "ui_mytableitem2.h"
#include "varnelresources.h"
#include "writelog.h"

namespace {
// Shared by all items and read at the click, so setting it also affects items that already exist.
myTableItem2::ReUploadFunction g_reUpload = nullptr;
}

void myTableItem2::setReUploadFunction(ReUploadFunction function)
{
    g_reUpload = function;
}

myTableItem2::myTableItem2(int paperId, int subjectId, QWidget* parent)
    : QWidget(parent), ui(new Ui::myTableItem2), paperId_(paperId), subjectId_(subjectId)
{
    initVarnelResources();
    ui->setupUi(this);
    ui->pushButton_3->show();
    connect(ui->pushButton_2, &QPushButton::clicked, this, &myTableItem2::del);
    connect(ui->pushButton_3, &QPushButton::clicked, this, &myTableItem2::reUploadItem);
}

myTableItem2::~myTableItem2()
{
    delete ui;
}

void myTableItem2::hideDelete()
{
    ui->pushButton_2->hide();
    ui->pushButton->hide();
}

void myTableItem2::hideReUpload()
{
    ui->pushButton_3->hide();
}

void myTableItem2::showReUpload()
{
    ui->pushButton_3->show();
}

void myTableItem2::del()
{
    emit delItem(paperId_);
}

void myTableItem2::setReUploadCall(ReUploadCall call)
{
    call_ = std::move(call);
}

void myTableItem2::reUploadItem()
{
    if (!call_ && !g_reUpload) {
        writeLog("re-upload of paper " + std::to_string(paperId_) + ": the logic library is not connected");
        return;
    }
    // The item's own call takes precedence over the shared function. Both take the subject id
    // first, the reverse of the constructor's order.
    const int result = call_ ? call_(subjectId_, paperId_) : g_reUpload(subjectId_, paperId_);
    if (result != 0) {
        writeLog("re-upload of paper " + std::to_string(paperId_) + " failed: " + std::to_string(result));
        return;
    }
    emit updateText(paperId_);
}
