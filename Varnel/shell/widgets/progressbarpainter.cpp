/*
 * Draws a bar in layers, the ground first, then the filled share and the numbers on top, all
 * steered by the Style. The fill is measured by filledWidth, and paint hands the same number back
 * to the caller.
 */
#include "progressbarpainter.h"

#include <QFontMetrics>
#include <QPainter>

namespace progressbar {

namespace {
constexpr qreal kRadius = 10;
constexpr int kFontWeight = 75;
}  // namespace

int filledWidth(int value, int total, int width)
{
    // The cast comes before the division, which in integers would give 0 for 3 of 4; so a width of
    // 200 gives 150.
    const double fraction = total == 0 ? 0.0 : static_cast<double>(value) / total;
    return static_cast<int>(width * fraction);
}

int paint(QPainter& painter, const QSize& widgetSize, int value, int total, const Style& style)
{
    const int w = widgetSize.width();
    const int h = widgetSize.height();
    const QRect bar(0, 0, w, style.barHeight > 0 ? style.barHeight : h);
    const int filled = filledWidth(value, total, bar.width());
    const QRect fillRect(0, 0, filled, bar.height());

    painter.setRenderHint(QPainter::Antialiasing, style.antialiased);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.ground);
    if (style.groundWholeWidget)
        painter.drawRect(QRect(0, 0, w, h));
    else if (style.rounded)
        painter.drawRoundedRect(bar, kRadius, kRadius, Qt::AbsoluteSize);
    else
        painter.drawRect(bar);
    // A zero or negative width draws no fill, yet is still returned as it is.
    if (filled > 0) {
        painter.setBrush(style.fill);
        if (style.rounded)
            painter.drawRoundedRect(fillRect, kRadius, kRadius, Qt::AbsoluteSize);
        else
            painter.drawRect(fillRect);
    }

    const QString text = QString::fromUtf8(style.format).arg(value).arg(total);
    QFont font(QStringLiteral("Microsoft YaHei"), 9, kFontWeight, false);
    painter.setFont(font);
    painter.setPen(QColor(QStringLiteral("#555555")));
    const int tw = QFontMetrics(font).boundingRect(text).width();
    // Divisors of 0 and 1 both mean the full height, which also avoids a division by zero.
    const int textHeight = style.textHeightDivisor > 1 ? h / style.textHeightDivisor : h;
    painter.drawText(QRect(w / 2 - tw / 2, style.textTop, tw, textHeight), Qt::AlignCenter, text);
    return filled;
}

}  // namespace progressbar
