#pragma once
// Resizes a frameless window by 8-pixel bands along its edges and corners
// (QFramelessEdges) and shows the matching resize cursor there. A child and event filter of the
// resized window; a 300 ms GUI-thread timer keeps the cursor right when the
// mouse reaches a band over a child widget.
#include "crestal_api.h"
#include "qframelessedges.h"

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QTimer>

class QWidget;

class CRESTAL_API QResizeWindowManager : public QObject {
    Q_OBJECT
public:
    enum ResizeType {
        None = 0,
        Top = 1,
        Bottom = 2,
        Left = 3,
        Right = 4,
        TopLeft = 5,
        TopRight = 6,
        BottomLeft = 7,
        BottomRight = 8,
    };
    static constexpr int kBand = 8;

    explicit QResizeWindowManager(QWidget* window);

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The zone of a position in window coordinates; updates the cursor.
    ResizeType handle(QPoint& position);

public slots:
    void timeOutHandler();

private:
    QWidget* window() const;

    QCursor savedCursor_{Qt::ArrowCursor};
    QFramelessEdges::Edge current_ = QFramelessEdges::None;
    bool resizing_ = false;
    QTimer timer_;
    int offsetX_ = 0;
    int offsetY_ = 0;
};
