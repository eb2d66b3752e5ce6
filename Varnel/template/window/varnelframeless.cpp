// Moving and resizing the frameless template window: a three-pixel band
// along its edges and corners resizes it, its header bar and its own free
// surface drag it. A maximised window stays as it is.
#include "varnel.h"

#include "qframelessedges.h"

#include <QMouseEvent>

namespace {

// The edge pixel and two inside.
constexpr int kBand = 3;

QRect globalFrame(const QWidget* w)
{
    return QRect(w->mapToGlobal(w->rect().topLeft()), w->mapToGlobal(w->rect().bottomRight()));
}

}  // namespace

void Varnel::updateResizeRegion(const QPoint& globalPos)
{
    const auto edge = QFramelessEdges::edgeAt(globalPos, globalFrame(this), kBand);
    resizeRegion = int(edge);
    setCursor(QFramelessEdges::cursorOf(edge));
}

bool Varnel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui.widget) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                mousePressed = event->type() == QEvent::MouseButtonPress;
                if (mousePressed) {
                    pressGlobalPos = e->globalPos();
                    pressWindowPos = frameGeometry().topLeft();
                }
            }
        } else if (event->type() == QEvent::MouseMove) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (mousePressed && (e->buttons() & Qt::LeftButton) && !isMaximized())
                move(pressWindowPos + (e->globalPos() - pressGlobalPos));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Varnel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        mousePressed = true;
        if (resizeRegion == QFramelessEdges::None)
            dragOffset = event->globalPos() - frameGeometry().topLeft();
        else
            grabMouse();
        return;
    }
    if (event->button() == Qt::RightButton)
        return;
    QMainWindow::mousePressEvent(event);
}

void Varnel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    mousePressed = false;
    if (resizeRegion != QFramelessEdges::None) {
        releaseMouse();
        setCursor(Qt::ArrowCursor);
    }
}

void Varnel::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint g = event->globalPos();
    if (!mousePressed) {
        updateResizeRegion(g);
    } else if (resizeRegion != QFramelessEdges::None) {
        if (!isMaximized())
            setGeometry(QFramelessEdges::dragged(globalFrame(this), static_cast<QFramelessEdges::Edge>(resizeRegion), g,
                                                 minimumSize()));
    } else if (!isMaximized()) {
        move(g - dragOffset);
        event->accept();
    }
    QMainWindow::mouseMoveEvent(event);
}
