/*
 * Filters mouse events on a view's viewport for two tools, one that picks, pans and deletes
 * elements and one that turns the page. A press on an element makes it current; a press elsewhere
 * stores an anchor from which later moves scroll. With no pan running, moves keep hovered up to
 * date, and the delete button acts on hovered, which need not be the current element. The rotate
 * tool stores page row, size and start direction at the press, and turnTo measures later pointer
 * positions against that start.
 */
#include "qxuanzetool.h"

#include "regionview.h"
#include "schemamodel.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
// Presses nearer the page centre than this give no usable direction.
constexpr double kRotateDeadRadius = 100.0;

double normalized(double a)
{
    // The inner fmod keeps the sign, so a full turn is added before the second one: -90 gives 270
    // and 450 gives 90.
    return std::fmod(std::fmod(a, 360.0) + 360.0, 360.0);
}

}  // namespace

QXuanZeTool::QXuanZeTool(QObject* parent) : QFramingTool(parent) {}

void QXuanZeTool::attach(RegionView* target)
{
    QFramingTool::attach(target);
    if (view) {
        // Without tracking Qt sends moves only while a button is down, and hover would not see a
        // free pointer. The old setting is kept for detach to put back.
        savedTracking = view->viewport()->hasMouseTracking();
        view->viewport()->setMouseTracking(true);
    }
}

void QXuanZeTool::detach()
{
    if (view) {
        view->viewport()->setMouseTracking(savedTracking);
        setCurrentIndex(QModelIndex());
        if (button)
            button->hide();
        hovered = QModelIndex();
    }
    // Cleared even without a view, so that a pan cut short by a change of tool does not go on at
    // the next attach.
    panning = false;
    QFramingTool::detach();
}

bool QXuanZeTool::pressed(const QPoint& pos)
{
    const QModelIndex hit = view->indexAt(pos);
    setCurrentIndex(hit);
    if (!hit.isValid()) {
        panning = true;
        pressPoint = pos;
        // Moves are measured from these values and not from the last move, so no drift builds up
        // at the ends of the bars.
        pressH = view->horizontalScrollBar()->value();
        pressV = view->verticalScrollBar()->value();
    }
    return true;
}

bool QXuanZeTool::eventFilter(QObject* watched, QEvent* event)
{
    if (!view || watched != view->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return pressed(static_cast<QMouseEvent*>(event)->pos());
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        const QPoint pos = static_cast<QMouseEvent*>(event)->pos();
        if (panning) {
            // Pressed at x 200 with the bar at 50, a pointer now at 170 gives 50 - (-30) = 80, so
            // the paper follows the pointer.
            view->horizontalScrollBar()->setValue(pressH - (pos.x() - pressPoint.x()));
            view->verticalScrollBar()->setValue(pressV - (pos.y() - pressPoint.y()));
            if (event->type() == QEvent::MouseButtonRelease)
                panning = false;
        } else if (event->type() == QEvent::MouseMove) {
            hover(pos);
        }
        return true;
    }
    default:
        return false;
    }
}

void QXuanZeTool::hover(const QPoint& pos)
{
    const QModelIndex hit = view->indexAt(pos);
    SchemaModel* model = view->schemaModel();
    if (hit.isValid() && model && model->isAreaSelectable(hit)) {
        if (hit == hovered)
            return;
        hovered = hit;
        // Made on the first hover and used again after that. setParent hides a widget, so show has
        // to come after it.
        if (!button) {
            button = new QElementDeleteButton();
            connect(button, &QPushButton::clicked, this, &QXuanZeTool::deleteButtonClickedHandler);
            connect(button, &QObject::destroyed, this, &QXuanZeTool::deleteButtonDestroyedHandler);
            button->setParent(view->viewport());
        }
        button->show();
        button->raise();
        button->move(view->visualRect(hovered).topRight() - QPoint(14, 14));
    } else if (hovered.isValid()) {
        if (button)
            button->hide();
        hovered = QModelIndex();
    }
}

void QXuanZeTool::deleteButtonClickedHandler()
{
    if (!view)
        return;
    // A copy, because removing the row can reach forgetHovered through the view, and that clears
    // hovered while the removal is still using the index.
    const QModelIndex gone = hovered;
    if (gone == current)
        setCurrentIndex(QModelIndex());
    view->removeElement(gone);
    if (button)
        button->hide();
    hovered = QModelIndex();
}

void QXuanZeTool::forgetHovered()
{
    if (button)
        button->hide();
    hovered = QModelIndex();
}

void QXuanZeTool::deleteButtonDestroyedHandler()
{
    button = nullptr;
}

void QXuanZeTool::adjustorDestroyedHandler()
{
    frame = nullptr;
}

void QXuanZeTool::scrollHandler()
{
    QFramingTool::scrollHandler();
    if (view && button && hovered.isValid())
        button->move(view->visualRect(hovered).topRight() - QPoint(14, 14));
}

// ---- QRotateTool2 -------------------------------------------------------------

QRotateTool2::QRotateTool2(QObject* parent) : QToolBase(parent) {}

void QRotateTool2::attach(RegionView* target)
{
    QToolBase::attach(target);
    if (view)
        connect(view, &RegionView::CurrentPageIndexChanged, this, &QRotateTool2::CurrentPageIndexChangedHandler);
}

void QRotateTool2::detach()
{
    if (view)
        disconnect(view, nullptr, this, nullptr);
    rotating = false;
    QToolBase::detach();
}

void QRotateTool2::CurrentPageIndexChangedHandler()
{
    if (view && view->schemaModel() && view->currentPageIndex().isValid())
        currentAngle =
            view->schemaModel()->data(view->pageIndex(view->currentPageRow(), PageColumn::PageAngle)).toDouble();
}

QSizeF QRotateTool2::shownSize(int width, int height, double angle)
{
    const double a = normalized(angle);
    // RegionView::rotateImage swaps at the same angles, and the two must agree or the centre used
    // here is not the one on the screen. At 45 a 2000 x 3000 page keeps its shape, at 46 it is
    // 3000 x 2000.
    const bool swap = (a > 45 && a <= 135) || (a > 225 && a <= 315);
    return swap ? QSizeF(height, width) : QSizeF(width, height);
}

bool QRotateTool2::eventFilter(QObject* watched, QEvent* event)
{
    if (!view || watched != view->viewport() || !view->schemaModel())
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    SchemaModel* model = view->schemaModel();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (rotating || !view->currentPageIndex().isValid())
            return false;
        const int row = view->currentPageRow();
        const int w = model->data(view->pageIndex(row, PageColumn::PageWidth)).toInt();
        const int h = model->data(view->pageIndex(row, PageColumn::PageHeight)).toInt();
        const double angle = model->data(view->pageIndex(row, PageColumn::PageAngle)).toDouble();
        const QSizeF shown = shownSize(w, h, angle);
        const QPoint p = view->mapToImage(mouse->pos());
        const double dx = p.x() - shown.width() / 2, dy = p.y() - shown.height() / 2;
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r > kRotateDeadRadius) {
            rotating = true;
            pageRow = row;
            pageWidth = w;
            pageHeight = h;
            unitY = dy / r;
            unitX = dx / r;
            startAngle = currentAngle = angle;
        }
        return false;
    }
    case QEvent::MouseMove:
        if (rotating)
            turnTo(mouse->pos());
        return false;
    case QEvent::MouseButtonRelease:
        if (rotating) {
            turnTo(mouse->pos());
            rotating = false;
        }
        return false;
    default:
        return false;
    }
}

void QRotateTool2::turnTo(const QPoint& pos)
{
    // The picture can change between upright and lying during a drag, so its centre is found anew
    // from the angle last written.
    const QSizeF shown = shownSize(pageWidth, pageHeight, currentAngle);
    const QPoint p = view->mapToImage(pos);
    const double dx = p.x() - shown.width() / 2, dy = p.y() - shown.height() / 2;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (!(r > kRotateDeadRadius))
        return;
    // Cross and dot product of the start and present directions, which are the sine and cosine of
    // the angle between them. Rounding can carry them just past 1, where acos would give NaN.
    const double sine = std::clamp((dy / r) * unitX - (dx / r) * unitY, -1.0, 1.0);
    const double cosine = std::clamp((dx / r) * unitX + (dy / r) * unitY, -1.0, 1.0);
    // acos covers only half a turn, so the sign of the sine picks the half. From pointing right to
    // pointing down, sine is 1 and cosine 0: a quarter turn, and a page that started at 0 goes to
    // 270.
    const double turn = sine >= 0 ? std::acos(cosine) : 2 * kPi - std::acos(cosine);
    if (std::isnan(turn))
        return;
    currentAngle = normalized(startAngle - turn * 180.0 / kPi);
    edits::turnPage(*view->schemaModel(), pageRow, currentAngle);
}
