/*
 * Lets the user resize an element by dragging a side or a corner of its rectangle. setAdjustRect
 * places the widget; the resize event that follows lays out twelve hit areas and makes them the
 * mask. A press looks up the area hit and fixes the zone for the whole drag, moves derive the
 * rubber band from the stored rectangle and that zone, and the release emits the band. The stored
 * rectangle changes only in setAdjustRect, so the owner must answer the signal to move the frame.
 */
#include "qadjustor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QRubberBand>

namespace {

constexpr int kMargin = 2;
constexpr int kSquare = 5;

// Parallel to the order in which resizeEvent fills areas, so the two must change together. Codes
// add up the side bits: 3 is top 1 plus left 2, and 17 is the middle square 16 plus top 1.
const int kZones[12] = {3, 17, 9, 18, 24, 6, 20, 12, 1, 4, 2, 8};

Qt::CursorShape cursorOf(int zone)
{
    switch (zone) {
    case 1:
    case 4:
    case 17:
    case 20:
        return Qt::SizeVerCursor;
    case 2:
    case 8:
    case 18:
    case 24:
        return Qt::SizeHorCursor;
    case 3:
    case 12:
        return Qt::SizeFDiagCursor;
    default:
        return Qt::SizeBDiagCursor;  // 6 and 9
    }
}

}  // namespace

QAdjustor::QAdjustor(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

QAdjustor::~QAdjustor()
{
    // The band is a child of the adjustor's parent, not of the adjustor, so it would otherwise
    // outlive it.
    if (band)
        band->deleteLater();
}

void QAdjustor::setAdjustRect(const QRect& rect)
{
    elementRect = rect;
    setGeometry(rect.marginsAdded(QMargins(kMargin, kMargin, kMargin, kMargin)));
}

int QAdjustor::zoneAt(const QPoint& pos) const
{
    // Squares precede lines, so a square wins where they overlap: pixel (3, 2) lies on the top
    // line too but yields 3, the corner.
    for (int i = 0; i < 12; ++i)
        if (areas[i].contains(pos))
            return kZones[i];
    return 0;
}

void QAdjustor::rubberBandDestroyedHandler()
{
    // The parent may delete the band first; clearing the pointer keeps the destructor and the next
    // press from using it.
    band = nullptr;
}

void QAdjustor::updateCursor(int z)
{
    if (z == 0)
        unsetCursor();
    else
        setCursor(cursorOf(z));
}

void QAdjustor::mousePressEvent(QMouseEvent* event)
{
    if (dragging || event->button() != Qt::LeftButton)
        return;
    zone = zoneAt(event->pos());
    updateCursor(zone);
    if (zone != 0) {
        dragging = true;
        // A release without any move emits this rectangle, the element's unchanged one.
        bandRect = geometry().marginsRemoved(QMargins(kMargin, kMargin, kMargin, kMargin));
        if (!band) {
            band = new QRubberBand(QRubberBand::Rectangle, parentWidget());
            connect(band, &QObject::destroyed, this, &QAdjustor::rubberBandDestroyedHandler);
        }
        band->setGeometry(bandRect);
        band->show();
    }
    event->accept();
}

void QAdjustor::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging) {
        const int z = zoneAt(event->pos());
        updateCursor(z);
        if (z != 0)
            event->accept();
        else
            event->ignore();
        return;
    }
    const QPoint p = pos() + event->pos();
    // Each move starts again from the stored rectangle, so sides the zone does not touch stay put
    // and no error builds up.
    QRect r = elementRect;
    switch (zone) {
    case 1:
    case 17:
        r.setTop(p.y());
        break;
    case 2:
    case 18:
        r.setLeft(p.x());
        break;
    case 4:
    case 20:
        r.setBottom(p.y());
        break;
    case 8:
    case 24:
        r.setRight(p.x());
        break;
    case 3:
        r.setTopLeft(p);
        break;
    case 9:
        r.setTopRight(p);
        break;
    case 6:
        r.setBottomLeft(p);
        break;
    case 12:
        r.setBottomRight(p);
        break;
    default:
        break;
    }
    // Dragging a side past the opposite one turns the rectangle inside out; normalising swaps the
    // sides back.
    bandRect = r.normalized();
    if (band)
        band->setGeometry(bandRect);
    event->accept();
}

void QAdjustor::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging)
        return;
    dragging = false;
    if (parentWidget())
        parentWidget()->unsetCursor();
    if (band)
        band->hide();
    unsetCursor();
    emit adjustCompleted(bandRect);
    event->accept();
}

void QAdjustor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Filling everything is enough, since the mask cuts it down to the squares and lines.
    painter.fillRect(rect(), Qt::blue);
}

void QAdjustor::resizeEvent(QResizeEvent*)
{
    const int w = width();
    const int h = height();
    const int s = kSquare;
    auto centred = [s](int cx, int cy) { return QRect(cx - s / 2, cy - s / 2, s, s); };
    QRect top = centred(w / 2, h / 2);
    top.moveTop(0);
    QRect left = centred(w / 2, h / 2);
    left.moveLeft(0);
    QRect right = centred(w / 2, h / 2);
    right.moveRight(w - 1);
    QRect bottom = centred(w / 2, h / 2);
    bottom.moveBottom(h - 1);
    const QRect all(0, 0, w, h);
    areas[0] = QRect(0, 0, s, s);
    areas[1] = top;
    areas[2] = QRect(w - s, 0, s, s);
    areas[3] = left;
    areas[4] = right;
    areas[5] = QRect(0, h - s, s, s);
    areas[6] = bottom;
    areas[7] = QRect(w - s, h - s, s, s);
    // For an element 100 x 50 the widget is 104 x 54; margins of 2 above and 51 below leave one
    // row, y = 2, which is the element's own top row.
    areas[8] = all.marginsRemoved(QMargins(2, 2, 2, h - 3));   // top line
    areas[9] = all.marginsRemoved(QMargins(2, h - 3, 2, 2));   // bottom line
    areas[10] = all.marginsRemoved(QMargins(2, 2, w - 3, 2));  // left line
    areas[11] = all.marginsRemoved(QMargins(w - 3, 2, 2, 2));  // right line
    QRegion mask;
    for (const QRect& a : areas)
        mask += a;
    setMask(mask);
}
