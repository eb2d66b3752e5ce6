#include "qresizewindowmanager.h"

#include <QMouseEvent>
#include <QWidget>

namespace {

const int kCursorPollMs = 300;

bool hasLeft(int z) { return z == 3 || z == 5 || z == 7; }
bool hasRight(int z) { return z == 4 || z == 6 || z == 8; }
bool hasTop(int z) { return z == 1 || z == 5 || z == 6; }
bool hasBottom(int z) { return z == 2 || z == 7 || z == 8; }

Qt::CursorShape cursorOf(QResizeWindowManager::ResizeType zone)
{
    switch (zone) {
    case QResizeWindowManager::Top:
    case QResizeWindowManager::Bottom:
        return Qt::SizeVerCursor;
    case QResizeWindowManager::Left:
    case QResizeWindowManager::Right:
        return Qt::SizeHorCursor;
    case QResizeWindowManager::TopLeft:
    case QResizeWindowManager::BottomRight:
        return Qt::SizeFDiagCursor;
    default:
        return Qt::SizeBDiagCursor;
    }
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

QResizeWindowManager::ResizeType QResizeWindowManager::zoneOf(const QPoint& p, int w, int h)
{
    const bool left = p.x() < kBand, right = p.x() >= w - kBand;
    const bool top = p.y() < kBand, bottom = p.y() >= h - kBand;
    if (top && left)
        return TopLeft;
    if (top && right)
        return TopRight;
    if (bottom && left)
        return BottomLeft;
    if (bottom && right)
        return BottomRight;
    if (top)
        return Top;
    if (bottom)
        return Bottom;
    if (left)
        return Left;
    if (right)
        return Right;
    return None;
}

QResizeWindowManager::ResizeType QResizeWindowManager::handle(QPoint& position)
{
    QWidget* w = window();
    const ResizeType zone = zoneOf(position, w->width(), w->height());
    if (zone == current_)
        return zone;
    if (zone == None) {
        current_ = None;
        w->setCursor(savedCursor_);
        return zone;
    }
    if (current_ == None)
        savedCursor_ = w->cursor();
    current_ = zone;
    w->setCursor(cursorOf(zone));
    return zone;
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
        const ResizeType zone = handle(pos);
        offsetX_ = hasLeft(zone) ? pos.x() : hasRight(zone) ? pos.x() - (w->width() - 1) : 0;
        offsetY_ = hasTop(zone) ? pos.y() : hasBottom(zone) ? pos.y() - (w->height() - 1) : 0;
        resizing_ = true;
        break;
    }
    case QEvent::MouseMove: {
        if (!resizing_)
            break;
        auto* e = static_cast<QMouseEvent*>(event);
        QRect g = w->geometry();
        const int gx = e->globalPos().x(), gy = e->globalPos().y();
        if (hasLeft(current_))
            g.setLeft(gx - offsetX_);
        if (hasRight(current_))
            g.setRight(gx - offsetX_);
        if (hasTop(current_))
            g.setTop(gy - offsetY_);
        if (hasBottom(current_))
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
        current_ = None;
        w->setCursor(savedCursor_);
        break;
    }
    default:
        break;
    }
    return false;
}

void QResizeWindowManager::timeOutHandler()
{
    QWidget* w = window();
    if (resizing_ || !w || !w->isVisible() || w->isMinimized() || w->isMaximized())
        return;
    QPoint pos = w->mapFromGlobal(QCursor::pos());
    handle(pos);
}
