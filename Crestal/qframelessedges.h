#pragma once
// The edge bands of a frameless window or frame: which edge or corner lies
// under the pointer, the cursor that says so, and the rectangle a drag of
// that edge gives. One rule for every frameless window of the suite (the
// resize manager of the controls library, the scanning window, the crop
// frame of manual correction, the template wizard), each with its own band.
//
// Pure functions of their arguments; any thread.
#include "crestal_api.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <Qt>

class QEvent;
class QMouseEvent;
class QWidget;

class CRESTAL_API QFramelessEdges {
public:
    // In this order, so that the windows' own enumerations that share it can
    // be converted by value; None is "no edge" (for a frame: inside it).
    enum Edge { Top = 0, Bottom, Left, Right, TopLeft, BottomLeft, BottomRight, TopRight, None };

    // The edge of `frame` under `p` (both in one coordinate system): a band
    // of `band` pixels inside each edge, the pixel of the edge included.
    // Outside the frame, None. Where bands meet the corner wins; where a
    // frame is so small that opposite bands overlap, left and top win over
    // right and bottom.
    static Edge edgeAt(const QPoint& p, const QRect& frame, int band);
    // The resize cursor of an edge; the arrow for None.
    static Qt::CursorShape cursorOf(Edge edge);
    // The frame after its `edge` was dragged to `p`: a left or top edge
    // moves only while more than the minimum width or height would remain
    // (the bottom-left and top-right corners move theirs without that test),
    // and a right or bottom edge ends one pixel short of the pointer.
    static QRect dragged(const QRect& frame, Edge edge, const QPoint& p, const QSize& minimum);

    static bool hasLeft(Edge edge) { return edge == Left || edge == TopLeft || edge == BottomLeft; }
    static bool hasRight(Edge edge) { return edge == Right || edge == TopRight || edge == BottomRight; }
    static bool hasTop(Edge edge) { return edge == Top || edge == TopLeft || edge == TopRight; }
    static bool hasBottom(Edge edge) { return edge == Bottom || edge == BottomLeft || edge == BottomRight; }
};

// The mouse handling of a frameless top-level window on that rule: hovering
// sets the edge and its cursor, a left press on an edge grabs the mouse and
// a drag resizes, a left press elsewhere drags the window, the right button
// does nothing, and a maximised window stays as it is. The window's mouse
// handlers and its header's event filter hand their events over.
//
// The window's own thread.
class CRESTAL_API QFramelessMover {
public:
    QFramelessMover(QWidget* window, int band) : window_(window), band_(band) {}

    // The edge under a pointer at a screen position, which becomes the
    // current edge; the window's cursor follows.
    QFramelessEdges::Edge hover(const QPoint& globalPos);
    // A press on the window: true when it was used (left or right button).
    bool press(QMouseEvent* event);
    // A move over the window: hovering, resizing or moving.
    void move(QMouseEvent* event);
    // A release on the window: true for the left button.
    bool release(QMouseEvent* event);
    // An event of the window's header bar: a left press and release keep the
    // pressed state; with `drags`, a left drag moves the window (a header
    // that has a move manager of its own leaves that to it).
    void headerEvent(QEvent* event, bool drags);

    QFramelessEdges::Edge edge() const { return edge_; }
    bool isPressed() const { return pressed_; }

private:
    QRect globalFrame() const;

    QPointer<QWidget> window_;
    int band_;
    QFramelessEdges::Edge edge_ = QFramelessEdges::None;
    bool pressed_ = false;
    QPoint dragOffset_;
    QPoint headerPressPoint_;
    QPoint headerPressOrigin_;
};
