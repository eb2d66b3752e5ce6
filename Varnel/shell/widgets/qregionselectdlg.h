#pragma once
// A movable, resizable selection rectangle: a frameless, translucent dialog
// drawing a dashed green frame with eight handles. Dragging an edge or corner
// resizes it, dragging inside moves it; poschange() follows every such move.
// The owner (the manual-correction crop view) makes it its child, so it lives
// in the owner's coordinates, and reads its geometry.
#include "qframelessedges.h"

#include <QDialog>
#include <QPen>

class QregionSelectDlg : public QDialog {
    Q_OBJECT
public:
    // Which part of the frame is under the pointer: the controls library's
    // frameless edges, where None is inside the frame (or outside it).
    using Zone = QFramelessEdges::Edge;

    explicit QregionSelectDlg(QWidget* parent = nullptr);

    Zone zone() const { return zone_; }
    bool pressed() const { return pressed_; }
    // The zone of a point p against the frame corners tl and br (the last
    // pixel column and row), 2 pixels of tolerance inward from each edge.
    static Zone zoneAt(const QPoint& p, const QPoint& tl, const QPoint& br);

signals:
    void poschange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint toParent(const QPoint& local) const;

    QPen pen_;
    bool pressed_ = false;
    QPoint dragOffset_;
    Zone zone_ = QFramelessEdges::None;
};
