/*
 * Lets a widget act as a drag handle: as its event filter, this object moves window_ along with
 * the left button. The window is its parent and so deletes it.
 */
#include "qmovewindowmanager.h"

#include <QMouseEvent>
#include <QWidget>

QMoveWindowManager::QMoveWindowManager(QWidget* window, QRect area) : QObject(window), window_(window), area_(area) {}

bool QMoveWindowManager::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            break;
        // An invalid area, such as a default QRect, means no limit; a valid one is in the watched
        // widget's coordinates.
        if (area_.isValid() && !area_.contains(e->pos()))
            break;
        lastPosition_ = e->globalPos();
        if (!window_->isMaximized() && !window_->isMinimized())
            dragging_ = true;
        break;
    }
    case QEvent::MouseMove:
        if (dragging_) {
            auto* e = static_cast<QMouseEvent*>(event);
            // Adds only the step since the last event, so lastPosition_ must be updated after each
            // move.
            window_->move(window_->pos() + e->globalPos() - lastPosition_);
            lastPosition_ = e->globalPos();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            dragging_ = false;
        break;
    default:
        break;
    }
    return false;
}
