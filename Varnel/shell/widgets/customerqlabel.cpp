#include "customerqlabel.h"

CustomerQlabel::CustomerQlabel(QWidget* parent) : QLabel(parent) {}

// Every button counts, and the release is not handed on to the label.
void CustomerQlabel::mouseReleaseEvent(QMouseEvent*)
{
    emit clicked();
}
