#pragma once
// The machinery the template wizard's region views share: one page image of
// the template shown at a zoom factor, the page's elements painted on it,
// hit tests and selection over the template model, the switch of the
// editing tool by element type, and the checks a framed rectangle passes
// before an element is made from it.
//
// The view shows its page through a QLabel ("labelImg") that lies beneath
// the nearly transparent viewport; the viewport receives the mouse events
// the tools filter. Elements are painted onto the label's picture, not
// through item delegates. One image serves display, clipping and the image
// analysis: the page file turned by the page's angle (views that do not turn
// pages use the file as it is).
//
// A model change never repaints at once: it records whether the page must be
// reloaded and whether the view goes back to its top-left corner, and the
// item view's delayed layout runs them once per event-loop turn.
//
// Coordinates: an image point times the zoom minus the scroll values is a
// viewport point; the reverse adds them and divides, truncating toward zero.
//
// The model is the template window's SchemaModel, not owned. GUI thread only.
#include "elementedits.h"
#include "matrixinfo.h"
#include "qxuanzetool.h"
#include "schemarecords.h"

#include <QAbstractItemView>
#include <QPixmap>
#include <QVector>

#include <opencv2/core.hpp>

class QLabel;
class SchemaModel;

class RegionView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit RegionView(QWidget* parent = nullptr);
    ~RegionView() override;

    void setModel(QAbstractItemModel* model) override;
    SchemaModel* schemaModel() const { return schema; }

    // Chooses the element type and with it the tool (ElementType codes:
    // 0 none; 1..18 the box tool, where the view has one).
    virtual void setCurType(int type);
    int curType() const { return elementType; }
    QToolBase* currentTool() const { return tool; }
    virtual QFramingTool* boxTool() = 0;
    QXuanZeTool* selectTool() { return &xuanZeTool; }
    QRotateTool2* rotateTool() { return &rotateTool2; }

    void setZoom(double zoom);
    double zoom() const { return zoomFactor; }
    // Records a reload of the page and/or a return to the top-left corner
    // and schedules one delayed layout. A pending reload is kept; the reset
    // request is replaced, except by a plain repaint.
    void requestLayout(bool rebuildPage, bool resetView);

    bool removeElement(const QModelIndex& index);
    // After a tool moved or resized an element's frame (image coordinates):
    // the rectangle is clipped to the image; one under 10 pixels or too wide
    // for a sheet column is refused with the framing message, the element
    // keeps its geometry and the answer is 1. Otherwise the elements whose
    // geometry this view edits take it; the answer is 0.
    virtual int updateElementGeometry(const QModelIndex& index, const QRect& imageRect);
    // Called by a tool after an answer of 1; nothing to do here.
    virtual void adjustRefused() {}

    QPoint mapToImage(const QPoint& point) const;
    QRect mapToImage(const QRect& rect) const;

    QModelIndex currentPageIndex() const;
    int currentPageRow() const { return pageRow; }
    QSize imageSize() const { return QSize(imageWidth, imageHeight); }
    // The page image as shown at zoom 1: frames are clipped to it and the
    // image analysis reads it.
    const cv::Mat& pageImage() const { return rotatedImage; }
    QString imagePath() const { return pagePath; }
    QLabel* getLabelImg() const { return labelImg; }

    // Columns of the answer sheet: from 3 on, a frame at least half as wide
    // as a landscape page is refused. 0 (the rule off) until a caller knows.
    void setSheetColumnCount(int count) { columnCount = count; }
    int sheetColumnCount() const { return columnCount; }

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;
    void reset() override;
    // The first element (in the view's overlap column order) whose visual
    // rectangle meets rect (viewport coordinates); its column in hitColumn().
    virtual QModelIndexList indexesInRect(const QRect& rect);
    int hitColumn() const { return lastHitColumn; }

    // The model's index of page row `page` at `column` (19: the page itself).
    QModelIndex pageIndex(int page, int column) const;
    // The record of the current page, or null.
    SCHEMA_PAGE* currentPageRecord() const;

signals:
    void scaleChanged();
    void CurrentPageIndexChanged();

public slots:
    virtual void createObj(QRect* rect) = 0;
    virtual void selectPage(int page);
    virtual void selectIndexChangedHandler(QModelIndex index);
    void removeSelectedElement();
    void initlizeMatrixInfo(MatrixInfo& matrixinfo, IDF::MATRIX& matrix);
    virtual void del(QModelIndex index);
    void zommInImg();
    void zommOutImg();
    void originalImg();

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles = QVector<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Moves the select tool's element up once rows above it are gone.
    void modelRowsRemoved(const QModelIndex& parent, int start, int end);
    void scrollContentsBy(int dx, int dy) override;

    // Page columns walked by indexAt and by indexesInRect, in order, and the
    // columns whose elements removeSelectedElement may remove.
    virtual QVector<int> hitColumns() const = 0;
    virtual QVector<int> overlapColumns() const = 0;
    // Every element of the overlap columns whose rectangle meets `rect`, in
    // column order (for views whose indexesInRect returns them all).
    QModelIndexList elementsInRect(const QRect& rect) const;
    virtual bool isRemovableColumn(int column) const;
    virtual void paintPage(QPainter& painter, const SCHEMA_PAGE& page) = 0;
    // The row of the box tool's current element in the current page's list
    // of that page column; -1 when no element of that list is current.
    int currentRowIn(int column);
    // The tool of a type: 13 the select tool, 14 the rotate tool, the box
    // tool for the other types 1..18 (not type 4 in a block view).
    virtual QToolBase* toolOfType(int type);
    virtual bool turnsPage() const { return true; }
    // Views that edit blocks of elements (the exam number's and the question
    // areas'): type 4 has no box tool, a kind-5 row has no rectangle of its
    // own, and a frame takes every element it meets. Set by the constructor.
    bool editsBlocks = false;
    // Hook for a line of the client log while a page loads.
    virtual void logLoad(const char*, const QString& = QString()) {}

    enum class Frame { Ok, Ignored, Refused };
    // Clips rect (image coordinates) to the image and runs the size and
    // column checks, with their messages (parented to the view).
    Frame checkFrame(QRect& rect);
    // The framing messages; shown with the view as parent.
    void tellTooSmall();
    void tellTooWide();
    bool isTooWide(const QRect& rect) const;
    int ask(QWidget* parent, const QString& caption, const QString& text, int buttons);
    // Tells the teacher "你选择的区域重叠" and answers true when an element under
    // `framed` (viewport coordinates) is of a kind `blocks` names.
    bool refuseOverlap(const QRect& framed, bool (*blocks)(int kind));
    // The page-column index of the element's list (its parent), -1 for none.
    static int columnOf(const QModelIndex& element);
    void selectIndex(const QModelIndex& index);

    void RebuildPage();
    void rotateImage(double angle);
    void rescaleImage(double zoom);
    void repaintPage();
    void showImage();
    void updateScrollRanges();
    void placeImageLabel();

    SchemaModel* schema = nullptr;
    int pageRow = -1;
    double pageAngle = 0.0;
    double zoomFactor = 1.0;
    int elementType = 0;
    QToolBase* tool = nullptr;
    bool resetViewRequest = false;
    bool rebuildPageRequest = false;
    int imageWidth = 0;
    int imageHeight = 0;
    QString pagePath;
    cv::Mat loadedImage;
    cv::Mat displayImage;
    cv::Mat rotatedImage;
    QLabel* labelImg = nullptr;
    QPixmap canvas;
    int columnCount = 0;
    int lastHitColumn = -1;
    QXuanZeTool xuanZeTool;
    QRotateTool2 rotateTool2;
    // The select tool's element after rows above it in its list go.
    struct PickedShift {
        QModelIndex parent;
        int row = -1;
        int column = 0;
    } pickedShift;
};
