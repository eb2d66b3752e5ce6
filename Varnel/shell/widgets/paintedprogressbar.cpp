/*
 * Keeps the two numbers of a bar and leaves the drawing to progressbar::paint.
 */
#include "paintedprogressbar.h"

#include <QPainter>

PaintedProgressBar::PaintedProgressBar(const progressbar::Style& style, int value, int total, QWidget* parent)
    : QWidget(parent), style_(style), value_(value), total_(total)
{}

void PaintedProgressBar::setValue(int value, int total)
{
    value_ = value;
    total_ = total;
    update();
}

void PaintedProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int filled = progressbar::paint(painter, size(), value_, total_, style_);
    // Ended before the hook runs, so that an override may open its own painter on the widget.
    painter.end();
    filledPainted(filled);
}
