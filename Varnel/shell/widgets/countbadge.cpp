#include "countbadge.h"

#include <QPainter>

namespace countbadge {

void paint(QPainter& painter, const QRect& square, int count, const QFont& font)
{
    if (count <= 0)
        return;
    painter.setPen(QColor(Qt::red));
    painter.setBrush(QBrush(Qt::red, Qt::SolidPattern));
    painter.drawEllipse(square);
    painter.setPen(QColor(Qt::white));
    painter.setFont(font);
    painter.drawText(square, Qt::AlignCenter | Qt::TextDontClip, QString::number(count));
    painter.setPen(QColor(Qt::black));
}

}  // namespace countbadge
