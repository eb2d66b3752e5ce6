/*
 * Builds a line edit with a button laid out inside it; a click and the Enter key both run
 * clickSearch, which emits the current text unchanged, even when it is empty.
 */
#include "mysearchwidget.h"

#include "varnelresources.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {
const char* const kHint = "请输入考生姓名/学号/班级进行搜索";
constexpr int kButtonSize = 16;
constexpr int kMaximumWidth = 300;
}  // namespace

mySearchWidget::mySearchWidget(QWidget* parent) : QLineEdit(parent), layout_(new QHBoxLayout())
{
    initVarnelResources();
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("searchButton"));
    button_->setFixedSize(kButtonSize, kButtonSize);
    button_->resize(kButtonSize, kButtonSize);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setToolTip(QString::fromUtf8(kHint));
    button_->setStyleSheet(
        QStringLiteral("QPushButton{image:url(:/Varnel/Resources/search.svg);background:transparent;}"));
    setPlaceholderText(QString::fromUtf8(kHint));

    // The stretch takes up the free width and so pushes the button to the right end.
    layout_->addStretch();
    layout_->addWidget(button_);
    layout_->setContentsMargins(8, 0, 0, 0);
    setTextMargins(23, 0, 0, 0);
    setContentsMargins(2, 2, 2, 2);
    // The layout was created without a parent; from here on this widget owns it and deletes it.
    setLayout(layout_);

    setMaximumWidth(kMaximumWidth);
    setStyleSheet(QStringLiteral("height:34px;border:1px solid #EEEEEE;border-radius:4px;background:#F8F8F8;"));
    connect(button_, &QPushButton::clicked, this, &mySearchWidget::clickSearch);
    // Enter searches as the button does: a teacher types a name and presses it.
    connect(this, &QLineEdit::returnPressed, this, &mySearchWidget::clickSearch);
}

void mySearchWidget::setPlaceholder(QString text)
{
    // Only the placeholder changes; the button's tooltip keeps the default hint.
    setPlaceholderText(text);
}

void mySearchWidget::clickSearch()
{
    emit searchByKey(text());
}
