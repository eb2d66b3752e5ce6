#pragma once
// The select tool (element type 13) and the rotate tool (14) that every
// region view holds beside its box tool.
//
// QXuanZeTool picks the element under a press and puts the move-and-resize
// frame on it, shows a delete button on the element under the cursor, and
// pans the page when the press lands on empty paper. A frame drag the view
// refuses leaves the element as it was; nothing is deleted for it.
//
// QRotateTool2 turns the current page by dragging around its centre (more
// than 100 page pixels from it) and writes the angle into the page; it
// consumes no event.
#include "qelementbuttons.h"
#include "qtoolbase.h"

class QXuanZeTool : public QFramingTool {
    Q_OBJECT
public:
    explicit QXuanZeTool(QObject* parent = nullptr);

    void attach(RegionView* view) override;
    void detach() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QModelIndex hoveredIndex() const { return hovered; }
    // Hides the delete button and forgets the hovered element, whose row is
    // about to go or move; the next pointer move finds it again.
    void forgetHovered();
    QElementDeleteButton* deleteButton() const { return button; }

public slots:
    void deleteButtonClickedHandler();
    void deleteButtonDestroyedHandler();
    void adjustorDestroyedHandler();
    void scrollHandler() override;

protected:
    bool pressed(const QPoint& pos) override;

private:
    void hover(const QPoint& pos);

    bool panning = false;
    int pressH = 0;
    int pressV = 0;
    bool savedTracking = false;
    QModelIndex hovered;
    QPointer<QElementDeleteButton> button;
};

class QRotateTool2 : public QToolBase {
    Q_OBJECT
public:
    explicit QRotateTool2(QObject* parent = nullptr);

    void attach(RegionView* view) override;
    void detach() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool isRotating() const { return rotating; }

public slots:
    void CurrentPageIndexChangedHandler();

private:
    // The page size as shown at an angle: turned a quarter, width and height swap.
    static QSizeF shownSize(int width, int height, double angle);
    void turnTo(const QPoint& pos);

    bool rotating = false;
    int pageRow = -1;
    int pageWidth = 0;
    int pageHeight = 0;
    double unitY = 0;
    double unitX = 0;
    double startAngle = 0;
    double currentAngle = 0;
};
