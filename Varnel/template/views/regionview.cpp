/*
 * Shows one page of the schema model as a picture in a label and lets tools pick, frame and remove
 * the elements on it. Changes are not drawn at once: they call requestLayout, and doItemsLayout
 * later loads, turns and scales the picture if asked to and paints the elements on a fresh canvas.
 * Page pixels are what the model stores, and viewport pixels are these times zoomFactor less the
 * scroll offset; visualRect and mapToImage convert between the two. pageRow names the shown page,
 * -1 for none, and is corrected while pages are being removed.
 */
#include "regionview.h"

#include "imagefile.h"
#include "qmessagedialog.h"
#include "qtoolbase.h"
#include "schemamodel.h"
#include "thinscrollbars.h"

#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kMinFrame = 5;
constexpr int kMinElement = 10;

// Thin scroll bars: 8 px on a transparent track, a black handle at 25 %
// (50 % under the mouse), page areas at 10 %. No arrow pictures.
const char* const kScrollStyle =
    "QScrollBar:vertical{width:8px;background:transparent;padding-top:9px;padding-bottom:9px;}"
    "QScrollBar::handle:vertical{background:rgba(0,0,0,25%);border-radius:4px;min-height:20px;}"
    "QScrollBar::handle:vertical:hover{background:rgba(0,0,0,50%);}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:9px;background:transparent;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:rgba(0,0,0,10%);border-radius:4px;}"
    "QScrollBar:horizontal{height:8px;background:transparent;padding-left:9px;padding-right:9px;}"
    "QScrollBar::handle:horizontal{background:rgba(0,0,0,25%);border-radius:4px;min-width:20px;}"
    "QScrollBar::handle:horizontal:hover{background:rgba(0,0,0,50%);}"
    "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:9px;background:transparent;}"
    "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:rgba(0,0,0,10%);border-radius:4px;}";

QImage matToImage(const cv::Mat& mat)
{
    if (mat.depth() != CV_8U) {
        qDebug("Image format is not supported: depth=%d and %d channels\n", mat.depth(), mat.channels());
        return QImage();
    }
    switch (mat.channels()) {
    case 1: {
        static QVector<QRgb> grey;
        if (grey.isEmpty())
            for (int i = 0; i < 256; ++i)
                grey << qRgb(i, i, i);
        QImage image(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_Indexed8);
        image.setColorTable(grey);
        return image;
    }
    case 3:
        return QImage(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_RGB888).rgbSwapped();
    case 4:
        return QImage(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_RGB32);
    default:
        qDebug("Image format is not supported: depth=%d and %d channels\n", mat.depth(), mat.channels());
        return QImage();
    }
}

bool isPageIndex(const QModelIndex& index)
{
    // Internal id 1 marks a page's own row; in an element's id the page row sits above the low 8
    // bits, as scrollTo reads it.
    return index.isValid() && index.internalId() == 1;
}

bool isElementIndex(const QModelIndex& index)
{
    const int kind = SchemaModel::kindOf(index);
    return index.isValid() && kind >= 3 && kind <= 19;
}

}  // namespace

RegionView::RegionView(QWidget* parent) : QAbstractItemView(parent)
{
    resize(400, 300);
    setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 1);"));
    labelImg = new QLabel(this);
    labelImg->setObjectName(QStringLiteral("labelImg"));
    labelImg->setGeometry(90, 90, 54, 12);
    horizontalScrollBar()->setStyleSheet(QString::fromLatin1(kScrollStyle));
    verticalScrollBar()->setStyleSheet(QString::fromLatin1(kScrollStyle));
    setSelectionMode(QAbstractItemView::SingleSelection);
}

RegionView::~RegionView()
{
    // The box tools are members of the derived views and already gone.
    xuanZeTool.detach();
    rotateTool2.detach();
    tool = nullptr;
}

void RegionView::setModel(QAbstractItemModel* model)
{
    if (schema)
        disconnect(schema, &QAbstractItemModel::rowsRemoved, this, &RegionView::modelRowsRemoved);
    // Set before the base call, which resets the view and so reaches code that may read schema. A
    // model of another class gives null here, and the view then shows no page.
    schema = qobject_cast<SchemaModel*>(model);
    pickedShift = PickedShift();
    QAbstractItemView::setModel(model);
    if (schema)
        connect(schema, &QAbstractItemModel::rowsRemoved, this, &RegionView::modelRowsRemoved);
}

QModelIndex RegionView::pageIndex(int page, int column) const
{
    return schema ? edits::pageColumnIndex(*schema, page, column) : QModelIndex();
}

QModelIndex RegionView::currentPageIndex() const
{
    return pageIndex(pageRow, PageColumn::PageId);
}

SCHEMA_PAGE* RegionView::currentPageRecord() const
{
    if (!schema || pageRow < 0 || size_t(pageRow) >= schema->schema().pages.size())
        return nullptr;
    // Points into the model's own page list, so it is good only until pages are added or removed.
    return &schema->schema().pages[size_t(pageRow)];
}

int RegionView::columnOf(const QModelIndex& element)
{
    return edits::columnOf(element);
}

// Selection only: the view keeps its scroll position when an element is
// added or picked (a current-index change would scroll to it).
void RegionView::selectIndex(const QModelIndex& index)
{
    if (selectionModel() && index.isValid())
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
}

// ---- types and tools ---------------------------------------------------------

QToolBase* RegionView::toolOfType(int type)
{
    // Types 1 to 18 share the view's one box tool, but for 13 and 14, which have tools of their
    // own. A view that edits blocks has no tool for type 4, and type 0 means none.
    if (editsBlocks && type == 4)
        return nullptr;
    if (type == 13)
        return &xuanZeTool;
    if (type == 14)
        return &rotateTool2;
    if (type < 1 || type > 18)
        return nullptr;
    return static_cast<QToolBase*>(boxTool());
}

void RegionView::setCurType(int type)
{
    if (type == elementType)
        return;
    QFramingTool* box = boxTool();
    // Going from one box type to another meets the same tool object on both sides: it is
    // disconnected and detached here, then connected and attached again below.
    if (tool) {
        if (box && tool == static_cast<QToolBase*>(box))
            disconnect(box, &QFramingTool::selectCompleted, this, &RegionView::createObj);
        tool->detach();
    }
    elementType = type;
    tool = toolOfType(type);
    if (tool && box && tool == static_cast<QToolBase*>(box)) {
        connect(box, &QFramingTool::selectCompleted, this, &RegionView::createObj, Qt::UniqueConnection);
        box->detach();
    }
    if (type != 0 && tool)
        tool->attach(this);
}

// ---- zoom and layout -----------------------------------------------------------

void RegionView::setZoom(double zoom)
{
    // Takes effect at once for mapToImage and visualRect, while the picture follows with the
    // delayed layout, which reads the page file again and goes back to the top left corner.
    zoomFactor = zoom;
    requestLayout(true, true);
    emit scaleChanged();
}

void RegionView::zommInImg()
{
    setZoom(viewer::kViewerZoom.zoomedIn(zoomFactor));
}

void RegionView::zommOutImg()
{
    setZoom(viewer::kViewerZoom.zoomedOut(zoomFactor));
}

void RegionView::originalImg()
{
    setZoom(viewer::kViewerZoom.original);
}

void RegionView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->angleDelta().y() > 0)
            zommInImg();
        else
            zommOutImg();
    }
    QAbstractItemView::wheelEvent(event);
}

void RegionView::requestLayout(bool rebuildPage, bool resetView)
{
    // Requests add up until the layout runs. A rebuild stays asked for, while the reset follows
    // the latest call that had either flag: (true, true) then (false, false) keeps both, but
    // (true, true) then (true, false) keeps the rebuild and drops the reset.
    rebuildPageRequest = rebuildPageRequest || rebuildPage;
    if (rebuildPage || resetView)
        resetViewRequest = resetView;
    scheduleDelayedItemsLayout();
}

void RegionView::doItemsLayout()
{
    const bool rebuild = rebuildPageRequest;
    const bool resetTo = resetViewRequest;
    // Cleared before the work, so that a request made during it is kept for the next layout.
    rebuildPageRequest = false;
    resetViewRequest = false;
    if (rebuild)
        RebuildPage();
    if (resetTo) {
        if (!pagePath.isEmpty()) {
            repaintPage();
            labelImg->move(0, 0);
            horizontalScrollBar()->setValue(0);
            verticalScrollBar()->setValue(0);
        }
    } else {
        repaintPage();
    }
}

void RegionView::reset()
{
    QAbstractItemView::reset();
    // The old row means nothing after a model reset. No page is shown until one is selected;
    // inserting pages selects the first.
    pageRow = -1;
    if (boxTool())
        boxTool()->setCurrentIndex(QModelIndex());
    requestLayout(true, true);
}

void RegionView::RebuildPage()
{
    const QModelIndex page = currentPageIndex();
    if (page.isValid() && schema && currentPageRecord()) {
        logLoad("RebuildPage1");
        const int id = schema->data(page).toInt();
        pageAngle = schema->data(pageIndex(pageRow, PageColumn::PageAngle)).toDouble();
        const QString path = QStringLiteral("%1/%2.jpg").arg(schema->getImgDir()).arg(id, 5, 10, QLatin1Char('0'));
        loadedImage.release();
        logLoad("RebuildPage", path);
        loadedImage = viewer::readColour(path, viewer::PathBytes::Utf8);
        logLoad("RebuildPage2");
        // Set even when the image came back empty. The size is then 0 x 0, the turned and scaled
        // images stay empty too, and repaintPage stops at the null canvas.
        pagePath = path;
        imageWidth = loadedImage.cols;
        imageHeight = loadedImage.rows;
    } else {
        pageAngle = 0.0;
        zoomFactor = viewer::kViewerZoom.original;
        loadedImage.release();
        pagePath.clear();
        imageWidth = imageHeight = 0;
    }
    rotateImage(turnsPage() ? pageAngle : 0.0);
    rescaleImage(zoomFactor);
}

void RegionView::rotateImage(double angle)
{
    if (loadedImage.empty()) {
        rotatedImage.release();
        return;
    }
    const double d = std::fmod(std::fmod(angle, 360.0) + 360.0, 360.0);
    if (d == 0.0) {
        // A shallow copy: both share the pixels, and when showImage releases loadedImage this
        // reference keeps them alive.
        rotatedImage = loadedImage;
        imageWidth = loadedImage.cols;
        imageHeight = loadedImage.rows;
        return;
    }
    // Nearer to a quarter turn than to upright, the picture takes the other shape: 2000 x 3000 at
    // 90 becomes 3000 x 2000. QRotateTool2::shownSize must use the same limits.
    const bool swap = (d > 45 && d <= 135) || (d > 225 && d <= 315);
    imageWidth = swap ? loadedImage.rows : loadedImage.cols;
    imageHeight = swap ? loadedImage.cols : loadedImage.rows;
    const double a = angle * kPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const cv::Point2f src(loadedImage.cols / 2.0f, loadedImage.rows / 2.0f);
    const cv::Point2f dst(imageWidth / 2.0f, imageHeight / 2.0f);
    cv::Mat m(2, 3, CV_32F);
    m.at<float>(0, 0) = float(c);
    m.at<float>(0, 1) = float(s);
    // The shift that puts the source's centre on the centre of the result. For 2000 x 3000 at 90
    // it is 1500 - 1500 = 0 for x, and 1000 + 1000 = 2000 for y below, so the top left corner goes
    // to the bottom left: positive angles turn anticlockwise on the screen.
    m.at<float>(0, 2) = float(dst.x - (src.x * c + src.y * s));
    m.at<float>(1, 0) = float(-s);
    m.at<float>(1, 1) = float(c);
    m.at<float>(1, 2) = float(dst.y - (-s * src.x + src.y * c));
    cv::warpAffine(loadedImage, rotatedImage, m, cv::Size(imageWidth, imageHeight), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar(0));
}

void RegionView::rescaleImage(double zoom)
{
    displayImage.release();
    if (rotatedImage.empty())
        return;
    logLoad("zoom1", QString::number(zoom));
    cv::Mat scaled;
    // At least one pixel, since a small zoom could round to 0 and cv::resize rejects an empty
    // size.
    const int w = std::max(1, int(std::nearbyint(rotatedImage.cols * zoom)));
    const int h = std::max(1, int(std::nearbyint(rotatedImage.rows * zoom)));
    if (w == rotatedImage.cols && h == rotatedImage.rows)
        scaled = rotatedImage;
    else
        cv::resize(rotatedImage, scaled, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
    logLoad("zoom3");
    cv::cvtColor(scaled, displayImage, cv::COLOR_BGR2BGRA);
    logLoad("zoom2");
}

void RegionView::repaintPage()
{
    // Starts from the bare picture, so elements painted earlier, removed ones included, are gone
    // before paintPage draws the present ones.
    showImage();
    if (!currentPageIndex().isValid() || canvas.isNull())
        return;
    SCHEMA_PAGE* page = currentPageRecord();
    if (!page)
        return;
    {
        QPainter painter(&canvas);
        paintPage(painter, *page);
    }
    labelImg->setPixmap(canvas);
    viewport()->update();
}

void RegionView::showImage()
{
    if (pagePath.isEmpty())
        return;
    canvas = QPixmap::fromImage(matToImage(displayImage));
    // Repainting starts at displayImage and does not need the file's image any more; turning or
    // zooming goes through RebuildPage, which reads the file again.
    loadedImage.release();
    labelImg->setPixmap(canvas);
    labelImg->resize(canvas.size());
    labelImg->show();
    // Under the viewport, its sibling in the view, so that mouse events still reach the viewport
    // and what the tools put there stays visible.
    labelImg->lower();
    // Ranges come first, since a new range can change the bar values that placeImageLabel reads.
    updateScrollRanges();
    placeImageLabel();
}

void RegionView::updateScrollRanges()
{
    setPictureScrollRanges(this, labelImg->size());
}

void RegionView::placeImageLabel()
{
    const QRect port = viewport()->geometry();
    const QSize size = labelImg->size();
    const QRect mapped = QStyle::visualRect(
        layoutDirection(), port,
        QRect(QPoint(-horizontalScrollBar()->value(), -verticalScrollBar()->value()) + port.topLeft(), size));
    const QRect aligned = QStyle::alignedRect(layoutDirection(), Qt::AlignLeft | Qt::AlignTop, size, port);
    // Each axis is decided alone. In a left-to-right layout with the port at 0, a picture 1200
    // wide in a port of 800 lies at -150 when the bar stands at 150; one narrower than the port is
    // put at its left edge whatever the bar says.
    const int x = size.width() < port.width() ? aligned.x() : mapped.x();
    const int y = size.height() < port.height() ? aligned.y() : mapped.y();
    labelImg->move(x, y);
}

void RegionView::resizeEvent(QResizeEvent* event)
{
    QAbstractItemView::resizeEvent(event);
    updateScrollRanges();
}

void RegionView::scrollContentsBy(int, int)
{
    placeImageLabel();
}

// ---- coordinates and hit tests -------------------------------------------------

QPoint RegionView::mapToImage(const QPoint& p) const
{
    // Viewport to page pixels: x 100 with the bar at 50 and zoom 0.5 gives 300. The result is not
    // held to the page, so points beside the picture can give values outside it.
    return QPoint(int((p.x() + double(horizontalOffset())) / zoomFactor),
                  int((p.y() + double(verticalOffset())) / zoomFactor));
}

QRect RegionView::mapToImage(const QRect& rect) const
{
    return QRect(mapToImage(rect.topLeft()), mapToImage(rect.bottomRight()));
}

QRect RegionView::visualRect(const QModelIndex& index) const
{
    // An empty rectangle keeps an index out of hit tests and overlap checks, which skip invalid
    // ones. Kind 5 is left out this way in block-editing views.
    if (!isElementIndex(index) || !schema || (editsBlocks && SchemaModel::kindOf(index) == 5))
        return QRect();
    // Columns 1 to 4 hold centre and size in page pixels: centre (100, 80), size 40 x 20 at zoom
    // 0.5 gives (40, 35), 20 x 10, before the scroll offset is taken off. The element's page is
    // not looked at, so the result has a meaning only for elements of the shown page.
    const float cx = schema->data(schema->index(index.row(), 1, index.parent())).toFloat();
    const float cy = schema->data(schema->index(index.row(), 2, index.parent())).toFloat();
    const float w = schema->data(schema->index(index.row(), 3, index.parent())).toFloat();
    const float h = schema->data(schema->index(index.row(), 4, index.parent())).toFloat();
    const double z = zoomFactor;
    QRect r(int((cx - w / 2) * z), int((cy - h / 2) * z), int(w * z), int(h * z));
    return r.translated(-horizontalOffset(), -verticalOffset());
}

QModelIndex RegionView::indexAt(const QPoint& point) const
{
    if (!schema || pageRow < 0)
        return QModelIndex();
    QModelIndex best;
    int bestDistance = 999999999;
    for (int column : hitColumns()) {
        const QModelIndex parent = pageIndex(pageRow, column);
        const int rows = schema->rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex element = schema->index(row, 0, parent);
            const QRect r = visualRect(element);
            if (!r.isValid() || !r.contains(point))
                continue;
            // Distance to the nearest edge; the smallest wins, so a small element lying in a big
            // one can be picked. A point 30 from the edge of the big one and 5 from the edge of
            // the small one takes the small one. Equal distances keep the one found first.
            const int d =
                std::min({point.x() - r.left(), r.right() - point.x(), point.y() - r.top(), r.bottom() - point.y()});
            if (d < bestDistance) {
                bestDistance = d;
                best = element;
            }
        }
    }
    return best;
}

QModelIndexList RegionView::indexesInRect(const QRect& rect)
{
    // rect is in viewport pixels, like visualRect. Block-editing views get all elements touched;
    // the others stop at the first, so the order of overlapColumns decides which one it is.
    if (editsBlocks)
        return elementsInRect(rect);
    if (!schema || pageRow < 0)
        return {};
    for (int column : overlapColumns()) {
        const QModelIndex parent = pageIndex(pageRow, column);
        const int rows = schema->rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex element = schema->index(row, 0, parent);
            const QRect r = visualRect(element);
            if (r.isValid() && r.intersects(rect)) {
                lastHitColumn = column;
                return {element};
            }
        }
    }
    return {};
}

QModelIndexList RegionView::elementsInRect(const QRect& rect) const
{
    QModelIndexList found;
    if (!schema || pageRow < 0)
        return found;
    for (int column : overlapColumns()) {
        const QModelIndex parent = pageIndex(pageRow, column);
        const int rows = schema->rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex element = schema->index(row, 0, parent);
            const QRect r = visualRect(element);
            if (r.isValid() && r.intersects(rect))
                found << element;
        }
    }
    return found;
}

void RegionView::scrollTo(const QModelIndex& index, ScrollHint)
{
    if (!index.isValid() || !schema)
        return;
    int page = -1;
    if (isPageIndex(index))
        page = index.row();
    else if (isElementIndex(index))
        page = int(index.internalId() >> 8);
    else
        return;
    if (page >= 0 && page != pageRow)
        selectIndex(index);
    if (!isElementIndex(index))
        return;
    const float cx = schema->data(schema->index(index.row(), 1, index.parent())).toFloat();
    const float cy = schema->data(schema->index(index.row(), 2, index.parent())).toFloat();
    // Puts the element's centre in the middle of the viewport: centre 1000 at zoom 0.5 in a
    // viewport 800 wide gives 500 - 400 = 100.
    const double x = cx * zoomFactor - viewport()->width() / 2;
    const double y = cy * zoomFactor - viewport()->height() / 2;
    auto place = [](QScrollBar* bar, double v) {
        if (v <= 0)
            bar->setValue(0);
        else if (v >= bar->maximum())
            bar->setValue(bar->maximum());
        else
            bar->setValue(int(v));
    };
    place(horizontalScrollBar(), x);
    place(verticalScrollBar(), y);
}

QModelIndex RegionView::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    return QModelIndex();
}

int RegionView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int RegionView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool RegionView::isIndexHidden(const QModelIndex&) const
{
    return false;
}

// Empty, so presses and rubber bands handled by the base class select nothing; the view sets its
// selection through selectIndex.
void RegionView::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) {}

QRegion RegionView::visualRegionForSelection(const QItemSelection&) const
{
    return QRegion();
}

// ---- model notifications -------------------------------------------------------

void RegionView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>&)
{
    // The two column tests together ask whether the changed range includes PageAngle. The page is
    // then loaded and turned anew, with the scroll position kept.
    if (isPageIndex(topLeft) && isPageIndex(bottomRight) && topLeft.column() <= PageColumn::PageAngle &&
        bottomRight.column() >= PageColumn::PageAngle)
        requestLayout(true, false);
    const QModelIndex parent = topLeft.parent();
    // Columns 1 to 4 are an element's geometry; a range that touches them needs a repaint but no
    // reload, and only on the shown page.
    if (isPageIndex(parent) && bottomRight.parent().isValid() && parent.row() == pageRow && topLeft.column() <= 4 &&
        bottomRight.column() >= 1)
        requestLayout(false, false);
}

void RegionView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // This parent is the list of pages. With no page shown yet, the first is selected, which leads
    // to selectionChanged and from there to pageRow and the layout.
    if (parent.isValid() && parent.internalId() == 0 && parent.column() == 1) {
        if (pageRow < 0) {
            zoomFactor = viewer::kViewerZoom.original;
            selectIndex(pageIndex(0, PageColumn::PageId));
        }
    } else if (isPageIndex(parent) && parent.row() == pageRow) {
        selectIndex(schema ? schema->index(end, 0, parent) : QModelIndex());
        requestLayout(false, false);
    }
    if (parent.isValid())
        viewport()->update();
    QAbstractItemView::rowsInserted(parent, start, end);
}

void RegionView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    if (parent.isValid() && parent.internalId() == 0 && parent.column() == 1) {
        // A selected element counts whichever page it is on, because its index holds a page row
        // that may change.
        bool selectedGoes = false;
        if (selectionModel())
            for (const QModelIndex& cur : selectionModel()->selectedIndexes())
                selectedGoes =
                    selectedGoes || (isPageIndex(cur) && cur.row() >= start && cur.row() <= end) || isElementIndex(cur);
        if (selectedGoes)
            selectionModel()->clear();
        const int pages = schema ? int(schema->schema().pages.size()) : 0;
        if (pageRow > end) {
            // With page row 4 shown and rows 1 to 2 going, the same page is found at 4 - 2 = 2
            // afterwards.
            pageRow -= end - start + 1;
            emit CurrentPageIndexChanged();
        } else if (pageRow >= start && pageRow <= end) {
            // The page before the removed ones is shown next, or, when they begin at 0, the first
            // one left, which will then have row 0. pages still counts the rows about to go, so
            // end + 1 == pages means that none is left.
            pageRow = start > 0 ? start - 1 : (end + 1 < pages ? start : -1);
            emit CurrentPageIndexChanged();
        }
        // Element indexes name their page by its row: after pages go, the
        // tools' elements would name records of another page.
        if (boxTool())
            boxTool()->setCurrentIndex(QModelIndex());
        xuanZeTool.setCurrentIndex(QModelIndex());
        xuanZeTool.forgetHovered();
        requestLayout(true, true);
    } else if (parent.isValid()) {
        if (isPageIndex(parent)) {
            // The box tool's element shifts or goes with the rows: let it go.
            QFramingTool* box = boxTool();
            if (box && box->currentIndex().isValid() && box->currentIndex().parent() == parent &&
                box->currentIndex().row() >= start)
                box->setCurrentIndex(QModelIndex());
        }
        // The picked element goes with its row; one below the removed rows
        // keeps its frame and moves up with them once the model is done.
        const QModelIndex picked = xuanZeTool.currentIndex();
        if (picked.isValid() && picked.parent() == parent) {
            if (picked.row() >= start && picked.row() <= end) {
                xuanZeTool.setCurrentIndex(QModelIndex());
            } else if (picked.row() > end) {
                // Row 5 picked and rows 2 to 3 going: row 5 - 2 = 3 is stored and taken up by
                // modelRowsRemoved.
                pickedShift.parent = parent;
                pickedShift.row = picked.row() - (end - start + 1);
                pickedShift.column = picked.column();
            }
        }
        const QModelIndex hovered = xuanZeTool.hoveredIndex();
        if (hovered.isValid() && hovered.parent() == parent && hovered.row() >= start)
            xuanZeTool.forgetHovered();
        if (isPageIndex(parent))
            requestLayout(true, false);
    }
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void RegionView::modelRowsRemoved(const QModelIndex& parent, int, int)
{
    if (pickedShift.row < 0 || parent != pickedShift.parent || !schema)
        return;
    const QModelIndex moved = schema->index(pickedShift.row, pickedShift.column, parent);
    pickedShift = PickedShift();
    xuanZeTool.setCurrentIndex(moved);
}

void RegionView::selectionChanged(const QItemSelection& selected, const QItemSelection&)
{
    for (const QModelIndex& index : selected.indexes()) {
        // Climbs from an element to its page; a page index is its own answer, and an index above
        // the pages ends invalid and is skipped.
        QModelIndex p = index;
        while (p.isValid() && !isPageIndex(p))
            p = p.parent();
        if (!p.isValid())
            continue;
        if (p.row() != pageRow) {
            pageRow = p.row();
            emit CurrentPageIndexChanged();
            requestLayout(true, true);
        } else {
            // Another element of the page became current: its buttons move.
            requestLayout(false, false);
        }
        break;
    }
}

int RegionView::currentRowIn(int column)
{
    QFramingTool* box = boxTool();
    const QModelIndex current = box ? box->currentIndex() : QModelIndex();
    if (!current.isValid() || current.parent().column() != column || current.parent().row() != pageRow)
        return -1;
    return current.row();
}

// ---- element operations --------------------------------------------------------

void RegionView::selectPage(int page)
{
    if (page >= 0 && schema && size_t(page) < schema->schema().pages.size()) {
        selectIndex(pageIndex(page, PageColumn::PageId));
        // selectionChanged may just have asked for a reset to the top left; this later request
        // keeps the rebuild but withdraws the reset.
        requestLayout(true, false);
    }
    if (boxTool())
        boxTool()->setCurrentIndex(QModelIndex());
}

void RegionView::selectIndexChangedHandler(QModelIndex index)
{
    // With nothing picked the page itself is selected, which removeSelectedElement leaves alone
    // because its parent is not a page.
    selectIndex(index.isValid() ? index : currentPageIndex());
}

bool RegionView::isRemovableColumn(int column) const
{
    return column >= PageColumn::LocatePoints && column <= PageColumn::OptionalAnswers &&
        column != PageColumn::SensitiveAreas;
}

void RegionView::removeSelectedElement()
{
    if (!selectionModel())
        return;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.size() != 1)
        return;
    const QModelIndex parent = selected.first().parent();
    if (isPageIndex(parent) && isRemovableColumn(parent.column()))
        removeElement(selected.first());
}

void RegionView::del(QModelIndex index)
{
    if (index.isValid()) {
        removeElement(index);
        if (boxTool())
            boxTool()->setCurrentIndex(QModelIndex());
    }
    requestLayout(false, false);
}

bool RegionView::removeElement(const QModelIndex& index)
{
    return schema && edits::removeElement(*schema, index);
}

void RegionView::initlizeMatrixInfo(MatrixInfo& m, IDF::MATRIX& g)
{
    const MatrixInfo frame = edits::frameOfGrid(g);
    m.width = frame.width;
    m.height = frame.height;
    m.centerX = frame.centerX;
    m.centerY = frame.centerY;
}

// ---- framing checks ------------------------------------------------------------

int RegionView::ask(QWidget* parent, const QString& caption, const QString& text, int buttons)
{
    return QMessageDialog::information(parent, caption, text, buttons);
}

bool RegionView::refuseOverlap(const QRect& framed, bool (*blocks)(int kind))
{
    // In views that do not edit blocks indexesInRect gives one hit at most, so blocks is asked
    // about that one alone. A return of true tells the caller that the message has been shown.
    for (const QModelIndex& hit : indexesInRect(framed))
        if (blocks(SchemaModel::kindOf(hit))) {
            ask(nullptr, QString::fromUtf8("提示"), QString::fromUtf8("你选择的区域重叠"), QMessageDialog::Ok);
            return true;
        }
    return false;
}

void RegionView::tellTooSmall()
{
    ask(this, QString::fromUtf8("提示"), QString::fromUtf8("你选择的区域太小"), QMessageDialog::Ok);
}

void RegionView::tellTooWide()
{
    // Help brings the message up again; any other answer ends the loop.
    while (ask(this, QString::fromUtf8("提示"), QString::fromUtf8("选择区域过大！宽度不可超过一栏"),
               QMessageDialog::Ok | QMessageDialog::Help) == QMessageDialog::Help) {
    }
}

bool RegionView::isTooWide(const QRect& r) const
{
    // Applies to landscape pages of three or more columns: at 3000 x 2000, a frame 1500 wide or
    // more is too wide. r is in page pixels.
    return columnCount >= 3 && imageWidth > imageHeight && r.width() >= imageWidth / 2;
}

RegionView::Frame RegionView::checkFrame(QRect& r)
{
    // Clipping changes the caller's rectangle and comes before the size tests: a frame 26 wide and
    // 50 high starting at x -20 keeps a width of 6 and is refused as too small, one 24 wide keeps
    // 4 and is ignored.
    r = r.intersected(QRect(0, 0, imageWidth, imageHeight));
    if (r.width() < kMinFrame || r.height() < kMinFrame)
        return Frame::Ignored;
    if (r.width() < kMinElement || r.height() < kMinElement) {
        tellTooSmall();
        return Frame::Refused;
    }
    if (isTooWide(r)) {
        tellTooWide();
        return Frame::Refused;
    }
    return Frame::Ok;
}

// Returns 1 when the new geometry is refused and 0 otherwise, also for elements of lists it does
// not handle, which it leaves untouched.
int RegionView::updateElementGeometry(const QModelIndex& index, const QRect& imageRect)
{
    const int column = columnOf(index);
    if (column < 0 || !schema)
        return 0;
    if (column != PageColumn::LocateAreas && column != PageColumn::NumberCodes && column != PageColumn::Clips &&
        column != PageColumn::FillIns)
        return 0;
    QRect r = imageRect;
    const Frame frame = checkFrame(r);
    if (frame == Frame::Ignored)
        tellTooSmall();  // shrunk to almost nothing: still say why it stays
    if (frame != Frame::Ok)
        return 1;
    edits::setElementRect(*schema, index, r);
    return 0;
}
