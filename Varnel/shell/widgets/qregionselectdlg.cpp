#include "qregionselectdlg.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kTolerance = 2;
constexpr int kMinimum = 5;
constexpr int kHandle = 5;
const QColor kGreen(22, 174, 105);

Qt::CursorShape cursorOf(int zone)
{
    switch (zone) {
    case QregionSelectDlg::Top:
    case QregionSelectDlg::Bottom: return Qt::SizeVerCursor;
    case QregionSelectDlg::Left:
    case QregionSelectDlg::Right: return Qt::SizeHorCursor;
    case QregionSelectDlg::TopLeft:
    case QregionSelectDlg::BottomRight: return Qt::SizeFDiagCursor;
    case QregionSelectDlg::BottomLeft:
    case QregionSelectDlg::TopRight: return Qt::SizeBDiagCursor;
    default: return Qt::SizeAllCursor;
    }
}
}  // namespace

QregionSelectDlg::QregionSelectDlg(QWidget* parent) : QDialog(parent)
{
    pen_ = QPen(QBrush(kGreen, Qt::SolidPattern), 2);
    dragOffset_ = QPoint();
    pressed_ = false;
    zone_ = Inside;
    setMinimumHeight(kMinimum);
    setMinimumWidth(kMinimum);
    setGeometry(20, 20, 100, 80);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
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

int QregionSelectDlg::zoneAt(const QPoint& p, const QPoint& tl, const QPoint& br)
{
    const bool left = tl.x() <= p.x() && p.x() <= tl.x() + kTolerance;
    const bool right = br.x() - kTolerance <= p.x() && p.x() <= br.x();
    const bool top = tl.y() <= p.y() && p.y() <= tl.y() + kTolerance;
    const bool bottom = br.y() - kTolerance <= p.y() && p.y() <= br.y();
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
    return Inside;
}

void QregionSelectDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        if (zone_ == Inside)
            dragOffset_ = toParent(event->pos()) - frameGeometry().topLeft();
        else
            grabMouse();
    } else if (event->button() == Qt::RightButton) {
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
    if (zone_ != Inside) {
        releaseMouse();
        setCursor(Qt::ArrowCursor);
    }
}

void QregionSelectDlg::resizeBy(const QPoint& p)
{
    const QPoint tl = toParent(rect().topLeft());
    const QPoint br = toParent(rect().bottomRight());
    QRect r(tl, br);
    auto moveTop = [&](bool checked) {
        if (!checked || br.y() - p.y() > minimumHeight())
            r.setTop(p.y());
    };
    auto moveLeft = [&](bool checked) {
        if (!checked || br.x() - p.x() > minimumWidth())
            r.setLeft(p.x());
    };
    switch (zone_) {
    case Top: moveTop(true); break;
    case Bottom: r.setHeight(p.y() - tl.y()); break;
    case Left: moveLeft(true); break;
    case Right: r.setWidth(p.x() - tl.x()); break;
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
    default: break;
    }
    setGeometry(r);
}

void QregionSelectDlg::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = toParent(event->pos());
    if (!pressed_) {
        zone_ = zoneAt(p, toParent(rect().topLeft()), toParent(rect().bottomRight()));
        setCursor(cursorOf(zone_));
    } else {
        if (zone_ == Inside)
            move(p - dragOffset_);
        else
            resizeBy(p);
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
    const QPoint handles[] = {{0, 0},         {w / 2 - 2, 0},         {w - 5, 0},         {0, h / 2 - 2},
                              {w - 5, h / 2 - 2}, {0, h - 5}, {w / 2 - 2, h - 5}, {w - 5, h - 5}};
    for (const QPoint& at : handles)
        painter.drawRect(QRect(at, QSize(kHandle, kHandle)));
}

// Losing activation must not end the frame's life as a dialog would.
bool QregionSelectDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::WindowDeactivate)
        return true;
    return QDialog::eventFilter(watched, event);
}
