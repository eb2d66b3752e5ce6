/*
 * Lets the user move and resize a frame by its pixels. While no button is held, each mouse move
 * works out the zone under the pointer; a left press freezes that zone, and the moves that follow
 * either shift the frame or drag the chosen edge until the release. Positions are handled in the
 * parent's coordinates, because the frame's own coordinates shift along with it during a drag.
 */
#include "qregionselectdlg.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// The band: the edge pixel and two inside.
constexpr int kBand = 3;
constexpr int kMinimum = 5;
constexpr int kHandle = 5;
const QColor kGreen(22, 174, 105);

Qt::CursorShape cursorOf(QregionSelectDlg::Zone zone)
{
    // Inside, the frame moves.
    if (zone == QFramelessEdges::None)
        return Qt::SizeAllCursor;
    return QFramelessEdges::cursorOf(zone);
}
}  // namespace

QregionSelectDlg::QregionSelectDlg(QWidget* parent) : QDialog(parent)
{
    pen_ = QPen(QBrush(kGreen, Qt::SolidPattern), 2);
    dragOffset_ = QPoint();
    pressed_ = false;
    zone_ = QFramelessEdges::None;
    setMinimumHeight(kMinimum);
    setMinimumWidth(kMinimum);
    setGeometry(20, 20, 100, 80);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, moves would arrive only with a button held, and zone_ would be out of date
    // at the press.
    setMouseTracking(true);
    setModal(false);
    installEventFilter(this);
    pen_.setColor(kGreen);
    pen_.setDashPattern({2, 2, 2, 2});
    pen_.setWidth(2);
}

QPoint QregionSelectDlg::toParent(const QPoint& local) const
{
    return mapToParent(local);
}

QregionSelectDlg::Zone QregionSelectDlg::zoneAt(const QPoint& p, const QPoint& tl, const QPoint& br)
{
    return QFramelessEdges::edgeAt(p, QRect(tl, br), kBand);
}

void QregionSelectDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        // The offset keeps the grabbed point under the pointer: a frame at (20,20) pressed at
        // (50,40) stores (30,20), and a move to (60,45) puts it at (30,25).
        if (zone_ == QFramelessEdges::None)
            dragOffset_ = toParent(event->pos()) - frameGeometry().topLeft();
        else
            grabMouse();
    } else if (event->button() == Qt::RightButton) {
        // Accepted so that a right click on the frame does not travel on to the parent.
        event->accept();
    } else {
        QDialog::mousePressEvent(event);
    }
}

void QregionSelectDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = false;
    // zone_ cannot change while pressed_ is set, so this matches the grab made at the press.
    if (zone_ != QFramelessEdges::None) {
        releaseMouse();
        setCursor(Qt::ArrowCursor);
    }
}

void QregionSelectDlg::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = toParent(event->pos());
    if (!pressed_) {
        zone_ = zoneAt(p, toParent(rect().topLeft()), toParent(rect().bottomRight()));
        setCursor(cursorOf(zone_));
    } else {
        if (zone_ == QFramelessEdges::None)
            move(p - dragOffset_);
        else
            setGeometry(QFramelessEdges::dragged(QRect(toParent(rect().topLeft()), toParent(rect().bottomRight())),
                                                 zone_, p, minimumSize()));
        emit poschange();
    }
    QDialog::mouseMoveEvent(event);
}

void QregionSelectDlg::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setPen(pen_);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(2, 2, w - 5, h - 5);
    painter.setBrush(QBrush(kGreen, Qt::SolidPattern));
    // Corner and edge handles start 5 pixels before the far side; the middle ones start 2 before
    // the centre, at 48 for a width of 100.
    const QPoint handles[] = {{0, 0},     {w / 2 - 2, 0},     {w - 5, 0},    {0, h / 2 - 2}, {w - 5, h / 2 - 2},
                              {0, h - 5}, {w / 2 - 2, h - 5}, {w - 5, h - 5}};
    for (const QPoint& at : handles)
        painter.drawRect(QRect(at, QSize(kHandle, kHandle)));
}

// Losing activation must not end the frame's life as a dialog would.
bool QregionSelectDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the event from QDialog's own handling.
    if (watched == this && event->type() == QEvent::WindowDeactivate)
        return true;
    return QDialog::eventFilter(watched, event);
}
