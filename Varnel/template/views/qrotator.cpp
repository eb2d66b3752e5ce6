/*
 * Turns mouse positions around the widget's centre into an angle and paints the knob at it. Moves
 * during a press update the angle and repaint at once, while listeners hear of it only on the
 * release, through the changed flag.
 */
#include "qrotator.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
// A drag this close to the centre gives no usable direction.
constexpr double kDeadRadius = 5.0;

}  // namespace

QRotator::QRotator(QWidget* parent) : QWidget(parent)
{
    timer.setInterval(300);
    connect(&timer, &QTimer::timeout, this, &QRotator::timeountHandler);
    timer.start();
}

// Emits nothing, so the owner can show a stored angle without getting it back as a change.
void QRotator::setAngle(double degrees)
{
    currentAngle = degrees;
    update();
}

void QRotator::timeountHandler() {}

void QRotator::paintEvent(QPaintEvent*)
{
    const double w = width();
    const double h = height();
    const double r = w / 2.0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(Qt::red, Qt::SolidPattern), 5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawEllipse(QPointF(w / 2.0, h / 2.0), r, r);
    const int kx = int(w / 2.0 + r * std::cos(currentAngle * kPi / 180.0));
    // Subtracted because y grows downwards in a widget: at 90 degrees in a 100 x 100 dial the knob
    // is at (50, 0), the top.
    const int ky = int(h / 2.0 - r * std::sin(currentAngle * kPi / 180.0));
    painter.drawEllipse(QPointF(kx, ky), 5.0, 5.0);
}

void QRotator::mousePressEvent(QMouseEvent* event)
{
    pressed = true;
    changed = false;
    QWidget::mousePressEvent(event);
}

void QRotator::mouseReleaseEvent(QMouseEvent* event)
{
    pressed = false;
    if (changed) {
        changed = false;
        emit angleChanged(currentAngle);
    }
    QWidget::mouseReleaseEvent(event);
}

void QRotator::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed) {
        const double dx = event->pos().x() - width() / 2.0;
        const double dy = -(event->pos().y() - height() / 2.0);
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r > kDeadRadius) {
            // acos covers only 0 to 180, so the lower half is mirrored: in a 100 x 100 dial the
            // point (50, 90) gives dx 0, dy -40, acos 90 and thus 270 degrees. Inside the dead
            // radius the last angle stays, and the division by zero at the centre is avoided.
            double a = std::acos(dx / r) * 180.0 / kPi;
            if (dy < 0)
                a = 360.0 - a;
            currentAngle = a;
            changed = true;
            update();
        }
    }
    QWidget::mouseMoveEvent(event);
}
