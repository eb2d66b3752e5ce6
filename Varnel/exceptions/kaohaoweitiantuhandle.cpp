#include "kaohaoweitiantuhandle.h"

#include "exceptiontext.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

kaohaoWeitiantuHandle::kaohaoWeitiantuHandle(QWidget* parent)
    : QWidget(parent), info_(new QLabel(this)), images_(new QListWidget(this))
{
    registerExceptionTypeMeta();
    auto* box = new QVBoxLayout(this);
    box->addWidget(info_);
    box->addWidget(images_);
    box->addStretch();
    info_->setTextFormat(Qt::PlainText);
    info_->setWordWrap(true);
    connect(images_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || row >= static_cast<int>(paths_.size()))
            return;
        // a, b: the paper's row (or group and index) the page describes.
        if (type_ == EXCEPTION_KAOHAO_CONFLICT)
            emit imgListChange(exceptiontext::local(paths_[row]), type_, group_, row_);
        else
            emit imgListChange(exceptiontext::local(paths_[row]), type_, row_, -1);
    });
}

void kaohaoWeitiantuHandle::showImages(const std::vector<std::string>& images)
{
    const QSignalBlocker quiet(images_);
    paths_ = images;
    images_->clear();
    for (const std::string& path : images)
        images_->addItem(exceptiontext::fileName(exceptiontext::local(path)));
    if (!images.empty())
        images_->setCurrentRow(0);
}

void kaohaoWeitiantuHandle::loadPaper(int subject, int row, EXCEPTION_TYPE type, int paperId,
                                      const std::vector<std::string>& images)
{
    subject_ = subject;
    row_ = row;
    group_ = -1;
    type_ = type;
    paperId_ = paperId;
    info_->setText(QString::fromUtf8("答题卡页面（%1页）").arg(images.size()));
    showImages(images);
}

void kaohaoWeitiantuHandle::loadChongtuPaper(int subject, int group, int index, EXCEPTION_TYPE type, int paperId,
                                             const std::vector<std::string>& images, const QString& uploadedCode,
                                             int /*replacedId*/)
{
    subject_ = subject;
    group_ = group;
    row_ = index;
    type_ = type;
    paperId_ = paperId;
    info_->setText(uploadedCode.isEmpty() ? QString::fromUtf8("答题卡页面（%1页）").arg(images.size())
                                          : QString::fromUtf8("已上传考号：%1").arg(uploadedCode));
    showImages(images);
}

void kaohaoWeitiantuHandle::resetInput() {}
