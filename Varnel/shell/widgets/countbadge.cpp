#include "countbadge.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace countbadge {

namespace {

// Room on each side of the digits inside the pill.
constexpr int kPadding = 5;

QFont badgeFont(const QFont& font, int height)
{
    QFont f(font);
    f.setBold(true);
    // The digits fill a little over half the badge's height, whatever the
    // button's own font size.
    f.setPixelSize(std::max(8, height * 6 / 11));
    return f;
}

}  // namespace

QString text(int count)
{
    return count > 999 ? QStringLiteral("999+") : QString::number(count);
}

QRect area(const QRect& square, int count, const QFont& font)
{
    const int width = QFontMetrics(badgeFont(font, square.height())).horizontalAdvance(text(count)) + 2 * kPadding;
    if (width <= square.width())
        return square;
    return QRect(square.right() + 1 - width, square.top(), width, square.height());
}

void paint(QPainter& painter, const QRect& square, int count, const QFont& font)
{
    if (count <= 0)
        return;
    const QRect badge = area(square, count, font);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(Qt::red));
    painter.setBrush(QBrush(Qt::red, Qt::SolidPattern));
    const qreal radius = badge.height() / 2.0;
    painter.drawRoundedRect(badge, radius, radius);
    painter.setPen(QColor(Qt::white));
    painter.setFont(badgeFont(font, badge.height()));
    painter.drawText(badge, Qt::AlignCenter, text(count));
    painter.restore();
}

}  // namespace countbadge
