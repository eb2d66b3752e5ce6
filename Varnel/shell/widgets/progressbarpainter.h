#pragma once
// The one design of the client's painted progress bars: a ground, a filled
// share of the bar's width and the two numbers centred over it. The three
// bar classes differ only in the style below.
#include <QColor>
#include <QRect>
#include <QString>

class QPainter;

namespace progressbar {

struct Style {
    bool antialiased;
    bool rounded;  // rounded ground and fill (radius 10), else square
    bool groundWholeWidget;
    QColor ground;
    QColor fill;
    const char* format;  // %1 value, %2 total
    int barHeight;       // 0: the widget's height
    int textTop;
    int textHeightDivisor;  // text band height = widget height / divisor
};

// The filled width of a bar width wide: the integer part of width times
// value / total; 0 when total is 0, negative for a negative value, past the
// width when value exceeds total.
int filledWidth(int value, int total, int width);

// Paints a bar of the widget's size; returns the filled width.
int paint(QPainter& painter, const QSize& widgetSize, int value, int total, const Style& style);

}  // namespace progressbar
