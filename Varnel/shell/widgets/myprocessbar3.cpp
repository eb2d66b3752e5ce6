#include "myprocessbar3.h"

#include "progressbarpainter.h"

#include <QPainter>

myProcessBar3::myProcessBar3(QWidget* parent) : QWidget(parent), value_(30), total_(200) {}

void myProcessBar3::setValue(int value, int total)
{
    value_ = value;
    total_ = total;
    update();
}

void myProcessBar3::paintEvent(QPaintEvent*)
{
    static const progressbar::Style style{false, false, true, QColor(255, 255, 255), QColor(50, 150, 150), "%1人/%2人",
                                          0,     0,     1};
    QPainter painter(this);
    progressbar::paint(painter, size(), value_, total_, style);
}
