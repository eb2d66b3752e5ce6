/*
 * Keeps a count and paints it as a badge over the normal button; setTipNum and the hover events
 * only schedule a repaint, and paintEvent does the drawing, the button first so that the badge
 * lies on top.
 */
#include "bubbleltipbutton.h"

#include "countbadge.h"

#include <QCoreApplication>
#include <QPainter>

BubblelTipButton::BubblelTipButton(QWidget* parent) : QPushButton(parent)
{
    count_ = 0;
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("BubblelTipButton"));
    resize(400, 300);
    setWindowTitle(QCoreApplication::translate("BubblelTipButton", "BubblelTipButton"));
    QMetaObject::connectSlotsByName(this);
}

void BubblelTipButton::setTipNum(int count)
{
    count_ = count;
    update();
}

void BubblelTipButton::enterEvent(QEvent* event)
{
    QPushButton::enterEvent(event);
    update();
}

void BubblelTipButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    update();
}

void BubblelTipButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int right = width() - 1;
    // With a width of 100, right is 99 and the square covers x 77 to 98, which leaves the last
    // column free.
    countbadge::paint(painter, QRect(right - countbadge::kSize, 0, countbadge::kSize, countbadge::kSize), count_,
                      font());
}
