/*
 * Tracks which edge band the pointer is in and drags that edge while a mouse button is held. The
 * timer and the mouse events both go through handle, which keeps current_ and the cursor in step.
 * A press fixes the edge and the pointer's offset from it, moves apply them to the geometry, and a
 * release returns to the idle state. While resizing_ is set the timer stays out, so the edge does
 * not change in mid-drag.
 */
#include "qresizewindowmanager.h"

#include "qframelessedges.h"

#include <QMouseEvent>
#include <QWidget>

namespace {

const int kCursorPollMs = 300;

using Edge = QFramelessEdges::Edge;

// Maps by name, so neither enum relies on the numeric values of the other.
QResizeWindowManager::ResizeType typeOf(Edge edge)
{
    switch (edge) {
    case Edge::Top:
        return QResizeWindowManager::Top;
    case Edge::Bottom:
        return QResizeWindowManager::Bottom;
    case Edge::Left:
        return QResizeWindowManager::Left;
    case Edge::Right:
        return QResizeWindowManager::Right;
    case Edge::TopLeft:
        return QResizeWindowManager::TopLeft;
    case Edge::TopRight:
        return QResizeWindowManager::TopRight;
    case Edge::BottomLeft:
        return QResizeWindowManager::BottomLeft;
    case Edge::BottomRight:
        return QResizeWindowManager::BottomRight;
    case Edge::None:
        break;
    }
    return QResizeWindowManager::None;
}

}  // namespace

QResizeWindowManager::QResizeWindowManager(QWidget* window) : QObject(window)
{
    window->setMouseTracking(true);
    window->installEventFilter(this);
    connect(&timer_, &QTimer::timeout, this, &QResizeWindowManager::timeOutHandler);
    timer_.start(kCursorPollMs);
}

QWidget* QResizeWindowManager::window() const
{
    return qobject_cast<QWidget*>(parent());
}

QResizeWindowManager::ResizeType QResizeWindowManager::handle(QPoint& position)
{
    QWidget* w = window();
    const Edge edge = QFramelessEdges::edgeAt(position, w->rect(), kBand);
    // The cursor is touched only when the zone changes, so repeated timer ticks inside one band
    // cost nothing.
    if (edge == current_)
        return typeOf(edge);
    if (edge == Edge::None) {
        current_ = Edge::None;
        w->setCursor(savedCursor_);
        return None;
    }
    // Saved only on entry from outside the bands. Going from Top to TopLeft must not store the
    // resize cursor as the one to restore later.
    if (current_ == Edge::None)
        savedCursor_ = w->cursor();
    current_ = edge;
    w->setCursor(QFramelessEdges::cursorOf(edge));
    return typeOf(edge);
}

bool QResizeWindowManager::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* w = window();
    if (watched != w)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (resizing_ || w->isMaximized() || !(e->buttons() & Qt::LeftButton))
            break;
        QPoint pos = e->pos();
        // The timer's last look may be up to 300 ms old, so the zone is worked out again at the
        // press.
        handle(pos);
        // The pointer keeps its place inside the band while it drags.
        offsetX_ = QFramelessEdges::hasLeft(current_) ? pos.x()
            : QFramelessEdges::hasRight(current_)     ? pos.x() - (w->width() - 1)
                                                      : 0;
        offsetY_ = QFramelessEdges::hasTop(current_) ? pos.y()
            : QFramelessEdges::hasBottom(current_)   ? pos.y() - (w->height() - 1)
                                                     : 0;
        // Set even when the press is outside the bands; current_ is then None and the moves leave
        // the geometry as it is.
        resizing_ = true;
        break;
    }
    case QEvent::MouseMove: {
        if (!resizing_)
            break;
        auto* e = static_cast<QMouseEvent*>(event);
        QRect g = w->geometry();
        const int gx = e->globalPos().x(), gy = e->globalPos().y();
        if (QFramelessEdges::hasLeft(current_))
            g.setLeft(gx - offsetX_);
        // QRect's right edge is left + width - 1, which matches the offset taken at the press.
        // With the window at x 100 and 400 wide, a press at 396 gives offset -3; a pointer at
        // global 546 then sets right to 549, a width of 450.
        if (QFramelessEdges::hasRight(current_))
            g.setRight(gx - offsetX_);
        if (QFramelessEdges::hasTop(current_))
            g.setTop(gy - offsetY_);
        if (QFramelessEdges::hasBottom(current_))
            g.setBottom(gy - offsetY_);
        if (g != w->geometry())
            w->setGeometry(g);
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!resizing_)
            break;
        QPoint pos = static_cast<QMouseEvent*>(event)->pos();
        handle(pos);
        resizing_ = false;
        // Forgetting the zone lets the next timer tick set the band cursor again if the pointer is
        // still there.
        current_ = Edge::None;
        w->setCursor(savedCursor_);
        break;
    }
    default:
        break;
    }
    // Nothing is consumed, so the window and other filters also see these events.
    return false;
}

void QResizeWindowManager::timeOutHandler()
{
    QWidget* w = window();
    if (resizing_ || !w || !w->isVisible() || w->isMinimized() || w->isMaximized())
        return;
    // The global cursor position is used because mouse moves over a child widget do not reach the
    // window's filter.
    QPoint pos = w->mapFromGlobal(QCursor::pos());
    handle(pos);
}
