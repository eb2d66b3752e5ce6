/*
 * Works out which edge of a window the pointer is on and turns mouse events into resizing or
 * moving. Hovering stores the edge in edge_, a press decides by that stored edge between a resize
 * and a move, and later moves act on it until the left button is released. So a hover has to come
 * before the press, which for a window without a pressed button needs Qt's mouse tracking. The
 * header path shares pressed_ but keeps its own start points.
 */
#include "qframelessedges.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

// QRect::right() and bottom() name the last pixel inside the frame, so each band is exactly `band`
// pixels wide. With x from 0 to 99 and a band of 5, x = 4 and x = 95 are in a band, while x = 5
// and x = 94 are not.
QFramelessEdges::Edge QFramelessEdges::edgeAt(const QPoint& p, const QRect& frame, int band)
{
    if (!frame.contains(p))
        return None;
    const bool left = p.x() - frame.left() < band;
    const bool right = frame.right() - p.x() < band;
    const bool top = p.y() - frame.top() < band;
    const bool bottom = frame.bottom() - p.y() < band;
    // The first rule that holds wins.
    if (left && top)
        return TopLeft;
    if (right && bottom)
        return BottomRight;
    if (left && bottom)
        return BottomLeft;
    if (right && top)
        return TopRight;
    if (left)
        return Left;
    if (right)
        return Right;
    if (top)
        return Top;
    if (bottom)
        return Bottom;
    return None;
}

Qt::CursorShape QFramelessEdges::cursorOf(Edge edge)
{
    switch (edge) {
    case Top:
    case Bottom:
        return Qt::SizeVerCursor;
    case Left:
    case Right:
        return Qt::SizeHorCursor;
    case TopLeft:
    case BottomRight:
        return Qt::SizeFDiagCursor;
    case BottomLeft:
    case TopRight:
        return Qt::SizeBDiagCursor;
    case None:
        break;
    }
    return Qt::ArrowCursor;
}

// Starts from a copy of the frame and changes only the sides of the dragged edge; setTop() and
// setLeft() leave the opposite side in place. The two sides of a corner are judged separately, so
// one may move while the other stays.
QRect QFramelessEdges::dragged(const QRect& frame, Edge edge, const QPoint& p, const QSize& minimum)
{
    QRect r = frame;
    const QPoint tl = frame.topLeft();
    const QPoint br = frame.bottomRight();
    // The test is strict: with the bottom at 399 and a minimum height of 200, a pointer at 198
    // moves the top (201 > 200), but one at 199 leaves it where it was.
    auto moveTop = [&](bool checked) {
        if (!checked || br.y() - p.y() > minimum.height())
            r.setTop(p.y());
    };
    auto moveLeft = [&](bool checked) {
        if (!checked || br.x() - p.x() > minimum.width())
            r.setLeft(p.x());
    };
    switch (edge) {
    case Top:
        moveTop(true);
        break;
    case Bottom:
        // The height is the plain distance: top 100 and pointer 300 give height 200, so the last
        // row is 299.
        r.setHeight(p.y() - tl.y());
        break;
    case Left:
        moveLeft(true);
        break;
    case Right:
        r.setWidth(p.x() - tl.x());
        break;
    case TopLeft:
        moveLeft(true);
        moveTop(true);
        break;
    case BottomLeft:
        moveLeft(false);
        r.setHeight(p.y() - tl.y());
        break;
    case BottomRight:
        r.setWidth(p.x() - tl.x());
        r.setHeight(p.y() - tl.y());
        break;
    case TopRight:
        r.setWidth(p.x() - tl.x());
        moveTop(false);
        break;
    case None:
        break;
    }
    return r;
}

QRect QFramelessMover::globalFrame() const
{
    // Maps both corners to the screen; a QRect built from two corners includes both, so the size
    // stays that of the window.
    return QRect(window_->mapToGlobal(window_->rect().topLeft()), window_->mapToGlobal(window_->rect().bottomRight()));
}

QFramelessEdges::Edge QFramelessMover::hover(const QPoint& globalPos)
{
    if (!window_)
        return edge_;
    edge_ = QFramelessEdges::edgeAt(globalPos, globalFrame(), band_);
    window_->setCursor(QFramelessEdges::cursorOf(edge_));
    return edge_;
}

// Uses the edge from the last hover and does not look at the pointer again. Without an edge it
// keeps the pointer's distance from the window's corner, which move() subtracts later; on an edge
// it grabs the mouse so that moves still arrive when the pointer leaves the window.
bool QFramelessMover::press(QMouseEvent* event)
{
    if (!window_)
        return false;
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        if (edge_ == QFramelessEdges::None)
            dragOffset_ = event->globalPos() - window_->frameGeometry().topLeft();
        else
            window_->grabMouse();
        return true;
    }
    return event->button() == Qt::RightButton;
}

void QFramelessMover::move(QMouseEvent* event)
{
    if (!window_)
        return;
    const QPoint global = event->globalPos();
    // The edge is looked up only while nothing is pressed, so a resize keeps its edge even when
    // the pointer gets out of the band.
    if (!pressed_) {
        hover(global);
    } else if (window_->isMaximized()) {
        return;
    } else if (edge_ != QFramelessEdges::None) {
        window_->setGeometry(QFramelessEdges::dragged(globalFrame(), edge_, global, window_->minimumSize()));
    } else {
        window_->move(global - dragOffset_);
        event->accept();
    }
}

bool QFramelessMover::release(QMouseEvent* event)
{
    if (!window_ || event->button() != Qt::LeftButton)
        return false;
    pressed_ = false;
    // move() leaves edge_ alone during a press, so this test matches the one that grabbed the
    // mouse in press().
    if (edge_ != QFramelessEdges::None) {
        window_->releaseMouse();
        window_->setCursor(Qt::ArrowCursor);
    }
    return true;
}

// Moves the window by the whole distance since the press, not step by step, so rounding or skipped
// events do not add up. Pressed at (500, 10) with the window at (400, 0), a pointer at (530, 25)
// puts it at (430, 15).
void QFramelessMover::headerEvent(QEvent* event, bool drags)
{
    if (!window_)
        return;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            pressed_ = event->type() == QEvent::MouseButtonPress;
            if (pressed_) {
                headerPressPoint_ = e->globalPos();
                headerPressOrigin_ = window_->frameGeometry().topLeft();
            }
        }
    } else if (drags && event->type() == QEvent::MouseMove) {
        // A move event carries no button() of its own, so the held buttons are read from
        // buttons().
        auto* e = static_cast<QMouseEvent*>(event);
        if (pressed_ && (e->buttons() & Qt::LeftButton) && !window_->isMaximized())
            window_->move(headerPressOrigin_ + (e->globalPos() - headerPressPoint_));
    }
}
