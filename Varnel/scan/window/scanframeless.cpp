// Moving and resizing the frameless scanning window: a three-pixel band along
// its edges and corners resizes it, its own surface and the header drag it.
// A maximised window stays as it is.
#include "scanmainwnd.h"
#include "ui_scanmainwnd.h"

#include <QMouseEvent>

void ScanMainWnd::mousePressEvent(QMouseEvent* event)
{
    if (!frame.press(event))
        QWidget::mousePressEvent(event);
}

void ScanMainWnd::mouseMoveEvent(QMouseEvent* event)
{
    frame.move(event);
    QWidget::mouseMoveEvent(event);
}

void ScanMainWnd::mouseReleaseEvent(QMouseEvent* event)
{
    frame.release(event);
}

bool ScanMainWnd::eventFilter(QObject* watched, QEvent* event)
{
    // The header's own moving is done by the window's move manager; the
    // pressed state is shared with the window's mouse handlers.
    if (watched == ui->widget)
        frame.headerEvent(event, false);
    return QWidget::eventFilter(watched, event);
}
