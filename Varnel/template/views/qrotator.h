#pragma once
// The dial for the angle of the current page: a red circle with a knob that
// follows the mouse while the button is held. Angles are in degrees, 0
// pointing right and growing counter-clockwise. angleChanged is emitted once
// per drag, on the release, and only when the drag changed the angle.
// GUI thread only.
#include <QTimer>
#include <QWidget>

class QRotator : public QWidget {
    Q_OBJECT
public:
    explicit QRotator(QWidget* parent = nullptr);

    void setAngle(double degrees);
    double angle() const { return currentAngle; }

signals:
    void angleChanged(double angle);

public slots:
    // Kept for the timer the dial has always run; it does nothing.
    void timeountHandler();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double currentAngle = 0.0;
    bool pressed = false;
    bool changed = false;
    QTimer timer;
};
