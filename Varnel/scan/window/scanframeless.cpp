// Moving and resizing the frameless scanning window: a three-pixel band along
// its edges and corners resizes it, its own surface and the header drag it.
// A maximised window stays as it is.
#include "scanmainwnd.h"
#include "ui_scanmainwnd.h"

#include "qframelessedges.h"

#include <QMouseEvent>

namespace {

// The band is 3 pixels: the edge pixel and two inside.
constexpr int kBand = 3;

QRect globalFrame(const QWidget* w)
{
    return QRect(w->mapToGlobal(w->rect().topLeft()), w->mapToGlobal(w->rect().bottomRight()));
}

}  // namespace

void ScanMainWnd::updateResizeEdge(const QPoint& globalPos)
{
    const auto edge = QFramelessEdges::edgeAt(globalPos, globalFrame(this), kBand);
    resizeEdge_ = static_cast<ResizeEdge>(edge);
    setCursor(QFramelessEdges::cursorOf(edge));
}

void ScanMainWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed = true;
        if (resizeEdge_ == None)
            dragOffset = event->globalPos() - frameGeometry().topLeft();
        else
            grabMouse();
        return;
    }
    if (event->button() == Qt::RightButton)
        return;
    QWidget::mousePressEvent(event);
}

void ScanMainWnd::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPos();
    if (!pressed) {
        updateResizeEdge(global);
    } else if (resizeEdge_ != None) {
        const QRect r = QFramelessEdges::dragged(globalFrame(this), static_cast<QFramelessEdges::Edge>(resizeEdge_),
                                                 global, minimumSize());
        if (!isMaximized())
            setGeometry(r);
    } else {
        if (!isMaximized()) {
            move(global - dragOffset);
            event->accept();
        }
    }
    QWidget::mouseMoveEvent(event);
}

void ScanMainWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed = false;
    if (resizeEdge_ != None) {
        releaseMouse();
        setCursor(Qt::ArrowCursor);
    }
}

bool ScanMainWnd::eventFilter(QObject* watched, QEvent* event)
{
    // The header's own moving is done by the window's move manager; the
    // pressed state is shared with the window's mouse handlers.
    if (watched == ui->widget) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                pressed = event->type() == QEvent::MouseButtonPress;
                if (pressed) {
                    titlePressPoint = e->globalPos();
                    titlePressOrigin = frameGeometry().topLeft();
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
