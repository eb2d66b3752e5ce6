// Moving and resizing the frameless template window: a three-pixel band
// along its edges and corners resizes it, its header bar and its own free
// surface drag it. A maximised window stays as it is.
#include "varnel.h"

#include <QMouseEvent>

bool Varnel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui.widget)
        frame.headerEvent(event, true);
    return QMainWindow::eventFilter(watched, event);
}

void Varnel::mousePressEvent(QMouseEvent* event)
{
    if (!frame.press(event))
        QMainWindow::mousePressEvent(event);
}

void Varnel::mouseReleaseEvent(QMouseEvent* event)
{
    frame.release(event);
}

void Varnel::mouseMoveEvent(QMouseEvent* event)
{
    frame.move(event);
    QMainWindow::mouseMoveEvent(event);
}
