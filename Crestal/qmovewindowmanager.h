#pragma once
// Moves a frameless window while the left mouse button drags on a watched
// widget (a title bar, or the window itself). Install it as event filter of
// that widget; it is a child of the moved window. GUI thread only.
#include "crestal_api.h"

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

class CRESTAL_API QMoveWindowManager : public QObject {
    Q_OBJECT
public:
    // `area` is in the watched widget's coordinates; an invalid rectangle
    // makes the whole watched widget a handle.
    QMoveWindowManager(QWidget* window, QRect area = QRect());

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QRect area_;
    bool dragging_ = false;
    QPoint lastPosition_;
};
