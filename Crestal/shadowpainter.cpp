/*
 * Paints a white body and, around it, outlines that grow by a pixel each while their alpha falls.
 * Call paintShadow from the widget's paint event, as Qt requires of a painter on a widget.
 */
#include "shadowpainter.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace crestal {

// Falls with the square root of k, steeply at first: 100 for k = 0, 59 for 1, 8 for 5.
int shadowAlpha(int k)
{
    return int(100 - std::sqrt(double(k)) * 100 / std::sqrt(double(kShadowWidth)));
}

void paintShadow(QWidget* widget)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = widget->width(), h = widget->height();
    // Corners included: (6, 6) to (w - 7, h - 7).
    painter.fillRect(QRect(QPoint(kShadowWidth, kShadowWidth), QPoint(w - kShadowWidth - 1, h - kShadowWidth - 1)),
                     Qt::white);
    for (int k = 0; k < kShadowWidth; ++k) {
        QColor colour(0, 0, 0, shadowAlpha(k));
        painter.setPen(colour);
        painter.setBrush(Qt::NoBrush);
        const QRectF outline(QPointF(kShadowWidth - k, kShadowWidth - k),
                             QPointF(w - kShadowWidth - 1 + k, h - kShadowWidth - 1 + k));
        painter.drawRoundedRect(outline, k + 0.5, k + 0.5, Qt::AbsoluteSize);
    }
}

}  // namespace crestal
