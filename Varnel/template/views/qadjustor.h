#pragma once
// The move-and-resize frame that the editing tools lay over the selected
// element of a region view: eight 5 x 5 squares (corners and side middles)
// and four one-pixel lines, drawn blue 2 pixels outside the element's
// rectangle. Only the squares and lines are part of the widget's mask, so
// clicks elsewhere reach the viewport below. Dragging a square or a line
// shows a rubber band on the parent; the release reports the new rectangle,
// normalised, in the parent's coordinates. The frame itself stays where it
// is until its owner calls setAdjustRect again.
//
// Knows nothing of models or views; GUI thread only.
#include <QPointer>
#include <QRect>
#include <QWidget>

class QRubberBand;

class QAdjustor : public QWidget {
    Q_OBJECT
public:
    explicit QAdjustor(QWidget* parent = nullptr);
    ~QAdjustor() override;

    // The element's rectangle in the parent's coordinates; the widget covers
    // it grown by 2 pixels on each side.
    void setAdjustRect(const QRect& rect);
    QRect adjustRect() const { return elementRect; }

    // Zone codes: bits 1 top, 2 left, 4 bottom, 8 right; 16 for a side's middle square.
    int zoneAt(const QPoint& pos) const;
    // The twelve hit areas in the adjustor's own coordinates, in test order.
    const QRect* hitAreas() const { return areas; }

signals:
    void adjustCompleted(QRect adjsutRect);

public slots:
    void rubberBandDestroyedHandler();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateCursor(int zone);

    bool dragging = false;
    QRect areas[12];
    int zone = 0;
    QRubberBand* band = nullptr;
    QRect bandRect;
    QRect elementRect;
};
