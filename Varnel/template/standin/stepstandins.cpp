#include "stepstandins.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

StepRegionView::StepRegionView(QWidget* parent) : QAbstractItemView(parent) {}

void StepRegionView::selectPage(int n)
{
    ++selects;
    page = n;
    viewport()->update();
}

void StepRegionView::clearSelection()
{
    page = -1;
    viewport()->update();
}

void StepRegionView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(245, 245, 245));
    if (page < 0 || page >= images.size())
        return;
    const QPixmap pixmap(images[page]);
    if (pixmap.isNull())
        return;
    const QSize size = pixmap.size().scaled(viewport()->size() - QSize(20, 20), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(QPoint((viewport()->width() - size.width()) / 2, 10), size), pixmap);
}

StepStandInPage::StepStandInPage(const QString& title, QWidget* parent)
    : QWidget(parent), view(new StepRegionView(this)), list(new QListWidget(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* head = new QLabel(title, this);
    head->setMinimumHeight(60);
    head->setIndent(21);
    head->setStyleSheet(QStringLiteral("background-color: rgb(240, 244, 250);\ncolor: rgb(51, 51, 51);"));
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(12);
    head->setFont(font);
    outer->addWidget(head);
    auto* body = new QHBoxLayout();
    body->addWidget(view, 5);
    body->addWidget(list, 1);
    outer->addLayout(body);
    list->setViewMode(QListView::IconMode);
    list->setFlow(QListView::TopToBottom);
    connect(list, &QListWidget::currentRowChanged, view, &StepRegionView::selectPage);
}

void StepStandInPage::setImgList(const QStringList& paths)
{
    images = paths;
    view->setImgList(paths);
}

void StepStandInPage::initPageList()
{
    list->blockSignals(true);
    list->clear();
    list->blockSignals(false);
    const QSize icon(std::max(40, int(list->width() * 0.8)), std::max(40, int(list->height() * 0.194)));
    list->setIconSize(icon);
    for (const QString& path : images) {
        auto* item = new QListWidgetItem(QIcon(QPixmap(path).scaled(icon, Qt::IgnoreAspectRatio)), QString());
        item->setSizeHint(icon);
        list->addItem(item);
    }
    view->setImgList(images);
}

void StepStandInPage::resetView()
{
    ++resets;
    view->clearSelection();
}

void StepStandInPage::delPage(int n)
{
    if (n < 0)
        return;
    if (n < images.size())
        images.removeAt(n);
    view->setImgList(images);
    delete list->takeItem(n);
}

SetSubjectLablePage::SetSubjectLablePage(QWidget* parent)
    : StepStandInPage(QStringLiteral("操作提示：请框选学科标识"), parent)
{}

SetQuekaoPage::SetQuekaoPage(QWidget* parent)
    : StepStandInPage(QStringLiteral("操作提示：请框选缺考标记、定位点等其他区域"), parent),
      minganqu(new QPushButton(QStringLiteral("敏感区"), this))
{
    minganqu->setObjectName(QStringLiteral("pushButton_minganqu"));
    minganqu->move(8, 70);
}

void SetQuekaoPage::hideMinganquBtn()
{
    minganqu->hide();
}
