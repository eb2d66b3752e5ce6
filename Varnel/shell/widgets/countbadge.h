#pragma once
// The red count badge that the two count buttons paint over themselves: a
// red circle in a 22-pixel square with the count in white, centred; a count
// of two or more digits widens the circle into a pill towards the left, so
// the digits always stay on red. Counts past 999 read "999+". Nothing is
// painted for a count of 0 or less.
#include <QRect>
#include <QString>

class QPainter;
class QFont;

namespace countbadge {

constexpr int kSize = 22;

// The text the badge shows for count.
QString text(int count);
// Where the badge of count is painted for the square at a button's corner:
// the square itself, or a pill of the square's height ending at its right.
QRect area(const QRect& square, int count, const QFont& font);
void paint(QPainter& painter, const QRect& square, int count, const QFont& font);

}  // namespace countbadge
