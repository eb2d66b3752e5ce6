#pragma once
// The page view of the levelling step: one sheet image at a chosen zoom
// factor, scrollable, under a dotted grid against which the teacher levels
// the printed lines. An item view over the template model that draws no
// items of its own; the picture is held by a GirdLabel.
//
// GUI thread only.
#include <QAbstractItemView>
#include <QLabel>
#include <QString>

// A label that paints a dotted grid, 50 label pixels apart, over its picture.
class GirdLabel : public QLabel {
    Q_OBJECT
public:
    explicit GirdLabel(QWidget* parent = nullptr);
    void setImgPath(const QString& path) { imgPath_ = path; }
    QString imgPath() const { return imgPath_; }
    // The lines the grid draws at the label's present size: n horizontal and
    // n vertical, n the larger side divided by 50.
    static int gridLineCount(const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString imgPath_;
};

class ImgRotateView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit ImgRotateView(QWidget* parent = nullptr);

    GirdLabel* label() const { return labelImg; }
    double zoom() const { return scale; }
    // Redraws the label's image file at `factor`; an empty path, an unreadable
    // file or an empty result leaves the label as it was.
    void scaleImg(double factor);
    // Scroll ranges fitted to the label.
    void updateScrollBars();

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

public slots:
    // +0.2 while below 2.0, then redraws.
    void zommInImg();
    // -0.1 while above 0.2, then redraws.
    void zommOutImg();
    // Back to 1.0, then redraws.
    void originalImg();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    void placeLabel();

    GirdLabel* labelImg;
    double scale = 1.0;
    QModelIndex pageIndex;
};
