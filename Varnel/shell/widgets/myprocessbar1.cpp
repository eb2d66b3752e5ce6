/*
 * Supplies fixed settings to PaintedProgressBar and adds no behaviour of its own.
 */
#include "myprocessbar1.h"

myProcessBar1::myProcessBar1(QWidget* parent)
    : PaintedProgressBar({true, true, false, QColor(238, 238, 238), QColor(50, 150, 250), "%1/%2", 0, 0, 1}, 30, 100,
                         parent)
{}
