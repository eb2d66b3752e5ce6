#include "tiantuyichanghandle.h"

#include <QLabel>
#include <QVBoxLayout>

tiantuYichangHandle::tiantuYichangHandle(QWidget* parent) : QWidget(parent), info_(new QLabel(this))
{
    auto* box = new QVBoxLayout(this);
    box->addWidget(info_);
    box->addStretch();
    info_->setWordWrap(true);
}

void tiantuYichangHandle::loadPaper(int subject, int paperId, int row)
{
    subject_ = subject;
    paperId_ = paperId;
    row_ = row;
    info_->setText(QString::fromUtf8("填涂异常答题卡"));
}
