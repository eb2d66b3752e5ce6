/*
 * Shows one image file at a zoom factor under a dotted grid, inside a scrollable item view. Each
 * zoom step changes the stored factor and calls scaleImg, which reads the file again, fills the
 * label, fits the scroll ranges and places the label. Scrolling only moves the label. The model's
 * items are not drawn, but their rectangles are still worked out from the same factor and scroll
 * offsets so that scrollTo can bring one into view.
 */
#include "imgrotateview.h"

#include "cvmatqimage.h"
#include "imagefile.h"
#include "schemamodel.h"
#include "thinscrollbars.h"

#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

constexpr int kGridStep = 50;

}  // namespace

GirdLabel::GirdLabel(QWidget* parent) : QLabel(parent) {}

// The larger side decides for both directions: 830 by 420 gives 16 lines each way, at 0 to 750,
// and the horizontal ones below 420 are clipped by the widget.
int GirdLabel::gridLineCount(const QSize& size)
{
    return std::max(size.width() / kGridStep, size.height() / kGridStep);
}

void GirdLabel::paintEvent(QPaintEvent* event)
{
    // The picture goes first, so that the grid lies on top of it.
    QLabel::paintEvent(event);
    QPainter painter(this);
    QPen pen(QColor(50, 224, 255, 255));
    pen.setStyle(Qt::DotLine);
    pen.setCosmetic(true);
    painter.setPen(pen);
    const int n = gridLineCount(size());
    for (int i = 0; i < n; ++i) {
        painter.drawLine(0, kGridStep * i, width(), kGridStep * i);
        painter.drawLine(kGridStep * i, 0, kGridStep * i, height());
    }
}

// The label lives inside the viewport, so that it scrolls with it and the
// viewport's own background never hides it.
ImgRotateView::ImgRotateView(QWidget* parent) : QAbstractItemView(parent), labelImg(new GirdLabel(viewport()))
{
    resize(400, 300);
    setWindowTitle(QStringLiteral("ImgRotateView"));
    labelImg->setObjectName(QStringLiteral("labelImg"));
    labelImg->setGeometry(130, 110, 201, 131);
    labelImg->setText(QStringLiteral("TextLabel"));
    applyThinScrollBars(this);
}

void ImgRotateView::zommInImg()
{
    scale = viewer::kViewerZoom.zoomedIn(scale);
    scaleImg(scale);
}

void ImgRotateView::zommOutImg()
{
    scale = viewer::kViewerZoom.zoomedOut(scale);
    scaleImg(scale);
}

void ImgRotateView::originalImg()
{
    scale = viewer::kViewerZoom.original;
    scaleImg(scale);
}

// Scaling starts from the file every time, so repeated zooming does not add up blur. The factor is
// not stored here: visualRect and scrollTo use the member, which the zoom slots set before
// calling.
void ImgRotateView::scaleImg(double factor)
{
    const QString path = labelImg->imgPath();
    if (path.isEmpty())
        return;
    cv::Mat image = viewer::readColour(path);
    if (image.empty())
        return;
    QPixmap pixmap;
    try {
        cv::Mat scaled;
        cv::resize(image, scaled, cv::Size(int(image.cols * factor), int(image.rows * factor)), 0, 0, cv::INTER_LINEAR);
        // Frees the full-size pixels before the pixmap is made, so that both are not held at once.
        image.release();
        if (scaled.empty())
            return;
        pixmap = cvMatToQPixmap(scaled);
    } catch (const cv::Exception&) {
        // A factor that gives no pixels: the label is emptied below.
    }
    // The order matters: the scroll ranges are taken from the label's new size, and placing reads
    // the scroll values, which a smaller range may have cut back.
    labelImg->setPixmap(pixmap);
    labelImg->resize(pixmap.size());
    updateScrollBars();
    placeLabel();
    labelImg->show();
    labelImg->repaint();
    labelImg->lower();
}

void ImgRotateView::updateScrollBars()
{
    setPictureScrollRanges(this, labelImg->size());
}

// Each axis is decided alone: a picture smaller than the viewport sticks to the edge, a larger one
// is shifted by the scroll value. In a 400 by 300 viewport, a 1000 by 200 picture scrolled by 150
// lands at (-150, 0).
void ImgRotateView::placeLabel()
{
    const QRect area = viewport()->rect();
    const QRect scrolled = QStyle::visualRect(
        layoutDirection(), area,
        QRect(QPoint(-horizontalScrollBar()->value(), -verticalScrollBar()->value()), labelImg->size()));
    const QRect aligned = QStyle::alignedRect(layoutDirection(), Qt::AlignLeft | Qt::AlignTop, labelImg->size(), area);
    labelImg->move(labelImg->width() < area.width() ? aligned.x() : scrolled.x(),
                   labelImg->height() < area.height() ? aligned.y() : scrolled.y());
}

void ImgRotateView::wheelEvent(QWheelEvent* event)
{
    QAbstractScrollArea::wheelEvent(event);
}

void ImgRotateView::resizeEvent(QResizeEvent* event)
{
    QAbstractItemView::resizeEvent(event);
    updateScrollBars();
}

// The deltas are not needed, because placeLabel works from the absolute scroll values and can be
// repeated without drift.
void ImgRotateView::scrollContentsBy(int, int)
{
    placeLabel();
}

QRect ImgRotateView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || !model())
        return QRect();
    // Only kinds 3 to 19 without 5 have a rectangle here; columns 1 to 4 hold its centre x, centre
    // y, width and height in unscaled image pixels.
    const int kind = SchemaModel::kindOf(index);
    if (kind < 3 || kind > 19 || kind == 5)
        return QRect();
    auto value = [&](int column) { return model()->index(index.row(), column, index.parent()).data().toFloat(); };
    const float cx = value(1), cy = value(2), w = value(3), h = value(4);
    // Centre (200, 100) and size 80 by 40 at factor 0.5 give (80, 40) and 40 by 20; scrolled by
    // (30, 10) it sits at (50, 30).
    QRect r(int((cx - w / 2) * scale), int((cy - h / 2) * scale), int(w * scale), int(h * scale));
    return r.translated(-horizontalOffset(), -verticalOffset());
}

void ImgRotateView::scrollTo(const QModelIndex& index, ScrollHint)
{
    if (!index.isValid())
        return;
    const int kind = SchemaModel::kindOf(index);
    int page = -1;
    if (kind == 1)
        page = index.row();
    else if (kind >= 3 && kind <= 19 && kind != 5)
        page = int(index.internalId() >> 8);
    else
        return;
    if (page >= 0 && page != pageIndex.row() && selectionModel())
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    if (kind == 1 || !model())
        return;
    auto value = [&](int column) { return model()->index(index.row(), column, index.parent()).data().toFloat(); };
    // Aims to put the item's centre in the middle of the viewport, then clamps to the scroll
    // range: in a 400 wide viewport a scaled centre of 900 asks for 700, and one of 100 asks for
    // -100 and gets 0.
    const int h = int(value(1) * scale - viewport()->width() / 2);
    const int v = int(value(2) * scale - viewport()->height() / 2);
    horizontalScrollBar()->setValue(std::min(std::max(h, 0), horizontalScrollBar()->maximum()));
    verticalScrollBar()->setValue(std::min(std::max(v, 0), verticalScrollBar()->maximum()));
}

// No point maps to an item, so the mouse cannot pick one in this view.
QModelIndex ImgRotateView::indexAt(const QPoint&) const
{
    return QModelIndex();
}

QModelIndex ImgRotateView::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    return QModelIndex();
}

int ImgRotateView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int ImgRotateView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool ImgRotateView::isIndexHidden(const QModelIndex&) const
{
    return false;
}

void ImgRotateView::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) {}

QRegion ImgRotateView::visualRegionForSelection(const QItemSelection&) const
{
    return QRegion();
}
