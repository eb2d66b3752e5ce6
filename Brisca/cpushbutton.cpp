#include "cpushbutton.h"

#include <QKeyEvent>
#include <QPainter>

CPushButton::CPushButton(int id, const QString& stripPath, QWidget* parent)
    : QAbstractButton(parent), id_(id), strip_(stripPath)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] { emit pushButtonClicked(id_); });
}

int CPushButton::stripOffset() const
{
    if (!hovered_)
        return 0;
    return isDown() ? -2 * width() : -width();
}

void CPushButton::paintEvent(QPaintEvent*)
{
    if (strip_.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(stripOffset(), 0, strip_);
}

void CPushButton::enterEvent(QEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CPushButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CPushButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit pushButtonClicked(id_);
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
