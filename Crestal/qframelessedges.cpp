#include "qframelessedges.h"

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

QRect QFramelessEdges::dragged(const QRect& frame, Edge edge, const QPoint& p, const QSize& minimum)
{
    QRect r = frame;
    const QPoint tl = frame.topLeft();
    const QPoint br = frame.bottomRight();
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
