#pragma once
// The red count badge that the two count buttons paint over themselves: a
// red circle in a 22-pixel square with the count in white, centred. Nothing is
// painted for a count of 0 or less; a long count runs past the circle.
#include <QRect>

class QPainter;
class QFont;

namespace countbadge {

constexpr int kSize = 22;

void paint(QPainter& painter, const QRect& square, int count, const QFont& font);

}  // namespace countbadge
