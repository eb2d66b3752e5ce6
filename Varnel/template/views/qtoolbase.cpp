/*
 * Filters the mouse events of a region view's viewport and turns them into selections, new frames
 * and button commands. attach binds the tool to one view; QFramingTool's filter then passes
 * presses to the subclass's pressed and handles moves and releases itself. A finished frame leaves
 * as selectCompleted, while a drag of the adjustor goes through storeGeometry to the view or, for
 * a bubble block, out as a signal. The current index ties these together: buttons and adjustor are
 * placed from its visual rectangle.
 */
#include "qtoolbase.h"

#include "qadjustor.h"
#include "regionpainters.h"
#include "regionview.h"
#include "schemamodel.h"

#include <QMouseEvent>
#include <QRubberBand>
#include <QScrollBar>

QToolBase::QToolBase(QObject* parent) : QObject(parent) {}

QToolBase::~QToolBase()
{
    // Named explicitly since derived parts are already destroyed here and their detach can no
    // longer run.
    QToolBase::detach();
}

void QToolBase::attach(RegionView* target)
{
    // Virtual, so a framing tool also ends a frame in progress before it changes views.
    detach();
    view = target;
    if (!view)
        return;
    // scrollHandler is virtual, so these connections reach the override that moves the adjustor.
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &QToolBase::scrollHandler);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &QToolBase::scrollHandler);
    connect(view, &RegionView::scaleChanged, this, &QToolBase::scrollHandler);
    if (!filterInstalled) {
        view->viewport()->installEventFilter(this);
        filterInstalled = true;
    }
}

RegionView* QToolBase::attachedView() const
{
    return view;
}

void QToolBase::detach()
{
    if (!view)
        return;
    disconnect(view->horizontalScrollBar(), nullptr, this, nullptr);
    disconnect(view->verticalScrollBar(), nullptr, this, nullptr);
    disconnect(view, nullptr, this, nullptr);
    if (filterInstalled) {
        view->viewport()->removeEventFilter(this);
        filterInstalled = false;
    }
    view = nullptr;
}

bool QToolBase::eventFilter(QObject*, QEvent*)
{
    return false;
}

QRect QToolBase::buttonRect(const QRect& element, int offset, int width, int rowWidth) const
{
    // The picture's pixels are the viewport's moved by the scroll values.
    const QPoint scroll =
        view ? QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value()) : QPoint();
    // The row is laid out in picture coordinates, where the page's left edge is 0, then moved
    // back. Scrolled by 200, an element at viewport x -150 is laid out at 50.
    return buttonInRow(QRectF(element.translated(scroll)), offset, width, rowWidth).toRect().translated(-scroll);
}

void QToolBase::scrollHandler() {}

// ---- QFramingTool -----------------------------------------------------------

QFramingTool::QFramingTool(QObject* parent) : QToolBase(parent) {}

void QFramingTool::setCurrentIndex(const QModelIndex& index)
{
    // Setting the index that is already current does nothing: no signal, and the adjustor is not
    // placed anew.
    if (index.isValid() && index != current) {
        current = index;
        emit currentIndexChanged(current);
        if (!view)
            return;
        if (!frame) {
            frame = new QAdjustor();
            connect(frame, &QAdjustor::adjustCompleted, this, &QFramingTool::adjustorAdjustCompletedHandler);
            // The viewport as parent makes the adjustor's coordinates those of visualRect.
            // setParent hides a widget, so show has to come after it.
            frame->setParent(view->viewport());
        }
        frame->show();
        frame->raise();
        frame->setFocus();
        frame->setAdjustRect(view->visualRect(current));
    } else if (!index.isValid() && current.isValid()) {
        if (frame)
            frame->hide();
        current = QModelIndex();
        emit currentIndexChanged(current);
    }
}

void QFramingTool::dropCurrentIndex()
{
    if (frame)
        frame->hide();
    current = QModelIndex();
}

void QFramingTool::detach()
{
    // Only framing ends here; the current index and its adjustor are left as they are.
    framing = false;
    if (rubberBand)
        rubberBand->hide();
    QToolBase::detach();
}

void QFramingTool::startFrame(const QPoint& pos)
{
    framing = true;
    pressPoint = pos;
    // The default QSize is invalid, so the band is empty until the first move.
    band = QRect(pos, QSize());
    if (!rubberBand && view)
        rubberBand = new QRubberBand(QRubberBand::Rectangle, view->viewport());
    if (rubberBand) {
        rubberBand->setGeometry(band);
        rubberBand->raise();
        rubberBand->show();
    }
}

bool QFramingTool::eventFilter(QObject* watched, QEvent* event)
{
    if (!view || watched != view->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return pressed(static_cast<QMouseEvent*>(event)->pos());
    case QEvent::MouseMove:
        if (framing) {
            band = QRect(pressPoint, static_cast<QMouseEvent*>(event)->pos()).normalized();
            if (rubberBand)
                rubberBand->setGeometry(band);
        }
        // Moves and releases are consumed even when no frame is being drawn, which keeps the
        // view's own mouse handling out.
        return true;
    case QEvent::MouseButtonRelease:
        if (framing) {
            // QRect includes both corners, so a click without a move reports a 1 x 1 rectangle;
            // receivers must expect tiny frames.
            band = QRect(pressPoint, static_cast<QMouseEvent*>(event)->pos()).normalized();
            framing = false;
            if (rubberBand)
                rubberBand->hide();
            // Receivers get a pointer to this local copy, valid only during the emit: they must be
            // connected directly and must not keep it.
            QRect rect = band;
            emit selectCompleted(&rect);
        }
        return true;
    default:
        return false;
    }
}

int QFramingTool::storeGeometry(const QModelIndex& index, const QRect& imageRect)
{
    return view ? view->updateElementGeometry(index, imageRect) : 0;
}

void QFramingTool::adjustorAdjustCompletedHandler(QRect rect)
{
    if (!view || !current.isValid())
        return;
    const int result = storeGeometry(current, view->mapToImage(rect));
    // Placed from the view's rectangle, not from the dragged one, so after a refusal the frame
    // returns to where the element is.
    placeFrame();
    if (result == 1)
        view->adjustRefused();
}

void QFramingTool::placeFrame()
{
    if (!view || !frame || !current.isValid())
        return;
    frame->setAdjustRect(view->visualRect(current));
    frame->raise();
    frame->setFocus();
}

void QFramingTool::scrollHandler()
{
    // Unlike placeFrame this does not take the keyboard focus, so scrolling leaves it where it
    // was.
    if (frame && current.isValid() && view) {
        frame->setAdjustRect(view->visualRect(current));
        frame->raise();
    }
}

// ---- QKuangXuanTool3 --------------------------------------------------------

QKuangXuanTool3::QKuangXuanTool3(QObject* parent) : QFramingTool(parent) {}

bool QKuangXuanTool3::pressed(const QPoint& pos)
{
    pressPoint = pos;
    if (current.isValid() && buttonRect(view->visualRect(current), 50, 50, 50).contains(pos)) {
        emit del(current);
        return true;
    }
    const QModelIndex hit = view->indexAt(pos);
    // A miss passes an invalid index and so deselects before the new frame starts.
    setCurrentIndex(hit);
    // An element in mode 4 does not end the press, so a frame can be drawn inside it.
    if (hit.isValid() && view->schemaModel() && view->schemaModel()->getAreaEditMode(hit) != 4) {
        framing = false;
        return true;
    }
    startFrame(pos);
    return true;
}

// ---- QKuangXuanTool ---------------------------------------------------------

QKuangXuanTool::QKuangXuanTool(QObject* parent) : QFramingTool(parent) {}

int QKuangXuanTool::editModeOf(const QModelIndex& index) const
{
    SchemaModel* model = view ? view->schemaModel() : nullptr;
    return model ? model->getAreaEditMode(index) : 0;
}

bool QKuangXuanTool::isBubbleBlock(const QModelIndex& index) const
{
    return index.isValid() && index.parent().column() == PageColumn::NumberBubbles;
}

bool QKuangXuanTool::pressed(const QPoint& pos)
{
    // Tested before the hit test, so the current block cannot change while its format is being
    // set.
    if (isBubbleBlock(current) && editModeOf(current) == 2)
        return true;
    pressPoint = pos;
    const QModelIndex hit = view->indexAt(pos);
    // A miss keeps the current element for now, because its buttons lie below its rectangle and
    // have yet to be tested.
    if (hit.isValid()) {
        setCurrentIndex(hit);
        framing = false;
    }
    if (current.isValid()) {
        const int mode = editModeOf(current);
        const QRect r = view->visualRect(current);
        if (mode == 0) {
            if (buttonRect(r, 50, 50, 50).contains(pos))
                emit setEditMode(current);
            else
                setCurrentIndex(hit);
            return true;
        }
        if (mode == 1) {
            // Only the buttons the view paints: a bar-code area has no format.
            const bool block = current.parent().column() != PageColumn::NumberCodes;
            // The buttons' widths added up: 50 + 50 + 70 = 170, plus 70 for the format button.
            // From the right edge, save takes 0 to 50, delete 50 to 100, switch 100 to 170 and
            // format 170 to 240.
            const int row = block ? 240 : 170;
            if (buttonRect(r, 170, 70, row).contains(pos)) {
                emit switchType(current);
            } else if (buttonRect(r, 100, 50, row).contains(pos)) {
                // Copied before the drop clears current, so that del still carries the index while
                // the tool no longer holds it.
                const QModelIndex gone = current;
                dropCurrentIndex();
                emit del(gone);
            } else if (buttonRect(r, 50, 50, row).contains(pos)) {
                emit save(current);
            } else if (block && buttonRect(r, 240, 70, row).contains(pos)) {
                emit setFormat(current);
            } else {
                setCurrentIndex(hit);
            }
            return true;
        }
        if (mode == 2)
            return true;
    }
    startFrame(pos);
    return true;
}

int QKuangXuanTool::storeGeometry(const QModelIndex& index, const QRect& imageRect)
{
    if (isBubbleBlock(index)) {
        // The receiver of move decides about the new rectangle. Returning 0 means that the caller
        // reports no refusal and just places the frame from the view again.
        emit move(index, imageRect);
        return 0;
    }
    return QFramingTool::storeGeometry(index, imageRect);
}
