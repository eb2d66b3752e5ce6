#include "myprocessbar1.h"

#include "progressbarpainter.h"

#include <QPainter>

myProcessBar1::myProcessBar1(QWidget* parent) : QWidget(parent), value_(30), total_(100) {}

void myProcessBar1::setValue(int value, int total)
{
    value_ = value;
    total_ = total;
    update();
}

void myProcessBar1::paintEvent(QPaintEvent*)
{
    static const progressbar::Style style{true, true, false, QColor(238, 238, 238), QColor(50, 150, 250), "%1/%2",
                                          0,    0,    1};
    QPainter painter(this);
    progressbar::paint(painter, size(), value_, total_, style);
}
