/*
 * Adds no behaviour to PaintedProgressBar, only its own style and caption pattern.
 */
#include "myprocessbar3.h"

myProcessBar3::myProcessBar3(QWidget* parent)
    : PaintedProgressBar({false, false, true, QColor(255, 255, 255), QColor(50, 150, 150), "%1人/%2人", 0, 0, 1}, 30,
                         200, parent)
{}
