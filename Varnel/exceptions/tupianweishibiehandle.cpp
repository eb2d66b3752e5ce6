/*
 * Opens the folder of the held paper's image, or deletes that paper through ScanLogic after
 * asking; both actions return at once while holdsPaper() is false.
 */
#include "tupianweishibiehandle.h"
#include "ui_tupianweishibiehandle.h"

#include "exceptiontext.h"
#include "scanlogic.h"

#include <QDesktopServices>
#include <QUrl>

tupianWeishibieHandle::tupianWeishibieHandle(QWidget* parent) : QWidget(parent), ui(new Ui::tupianWeishibieHandle)
{
    registerExceptionTypeMeta();
    ui->setupUi(this);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &tupianWeishibieHandle::openPath);
    connect(ui->pushButton_del, &QPushButton::clicked, this, &tupianWeishibieHandle::ignore);
    ui->pushButton_2->setEnabled(false);
    ui->pushButton_del->setEnabled(false);
}

tupianWeishibieHandle::~tupianWeishibieHandle()
{
    delete ui;
}

void tupianWeishibieHandle::openPath()
{
    if (!holdsPaper())
        return;
    const QString folder = exceptiontext::folderOf(imagePath_);
    if (!folder.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void tupianWeishibieHandle::ignore()
{
    if (!holdsPaper() || !logic_)
        return;
    // Only the answer 2 goes on; every other result of the box keeps the paper.
    if (exceptiontext::kitraMessage(QString::fromUtf8("确定要删除这份答题卡吗？\r\n  删除后不可恢复!"), 3, this) != 2)
        return;
    // The row is reported only after the store returned 0, so a failed deletion does not move the
    // page on.
    if (logic_->IgnorePaper(subjectId_, paperId_) == 0)
        emit ignoreItem(row_, EXCEPTION_NOT_RECOGNISED);
    else
        exceptiontext::kitraMessage(QString::fromUtf8("删除失败!"), 2, this);
}
