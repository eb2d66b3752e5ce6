// Moving and resizing the frameless scanning window: a three-pixel band along
// its edges and corners resizes it, its own surface and the header drag it.
// A maximised window stays as it is.
#include "scanmainwnd.h"
#include "ui_scanmainwnd.h"

#include <QMouseEvent>

namespace {

constexpr int kBand = 2;  // the band is 3 pixels: the edge pixel and two inside

}  // namespace

void ScanMainWnd::updateResizeEdge(const QPoint& globalPos)
{
    const QPoint tl = mapToGlobal(rect().topLeft());
    const QPoint br = mapToGlobal(rect().bottomRight());
    const int x = globalPos.x();
    const int y = globalPos.y();
    const bool left = x >= tl.x() && x <= tl.x() + kBand;
    const bool right = x >= br.x() - kBand && x <= br.x();
    const bool top = y >= tl.y() && y <= tl.y() + kBand;
    const bool bottom = y >= br.y() - kBand && y <= br.y();

    // The first test that holds wins.
    const struct {
        bool holds;
        ResizeEdge edge;
        Qt::CursorShape cursor;
    } tests[] = {
        {left && top, TopLeft, Qt::SizeFDiagCursor},     {right && bottom, BottomRight, Qt::SizeFDiagCursor},
        {left && bottom, BottomLeft, Qt::SizeBDiagCursor}, {right && top, TopRight, Qt::SizeBDiagCursor},
        {left, Left, Qt::SizeHorCursor},                   {right, Right, Qt::SizeHorCursor},
        {top, Top, Qt::SizeVerCursor},                     {bottom, Bottom, Qt::SizeVerCursor},
    };
    resizeEdge_ = None;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    for (const auto& test : tests) {
        if (test.holds) {
            resizeEdge_ = test.edge;
            cursor = test.cursor;
            break;
        }
    }
    setCursor(cursor);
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
        const QPoint tl = mapToGlobal(rect().topLeft());
        const QPoint br = mapToGlobal(rect().bottomRight());
        QRect r(tl, br);
        const int x = global.x();
        const int y = global.y();
        auto leftRule = [&] {
            if (br.x() - x > minimumWidth())
                r.setLeft(x);
        };
        auto topRule = [&] {
            if (br.y() - y > minimumHeight())
                r.setTop(y);
        };
        switch (resizeEdge_) {
        case Top: topRule(); break;
        case Bottom: r.setHeight(y - tl.y()); break;
        case Left: leftRule(); break;
        case Right: r.setWidth(x - tl.x()); break;
        case TopLeft: leftRule(); topRule(); break;
        case BottomLeft: r.setLeft(x); r.setHeight(y - tl.y()); break;
        case BottomRight: r.setWidth(x - tl.x()); r.setHeight(y - tl.y()); break;
        case TopRight: r.setWidth(x - tl.x()); r.setTop(y); break;
        case None: break;
        }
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
