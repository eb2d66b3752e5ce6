#include "cpushbutton.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

const QColor CPushButton::kDefaultBackground(65, 188, 131);

namespace {

constexpr int kLookStep = 10;
constexpr int kPressedTextShift = 2;

// The body of a round-cornered button: the corner "radius" is the width and
// height of the corner's ellipse.
QPainterPath roundedBody(const QRectF& rect, int corner)
{
    QPainterPath path;
    path.addRoundedRect(rect, corner / 2.0, corner / 2.0);
    return path;
}

}  // namespace

CPushButton::CPushButton(int id, int mode, const QString& pictureOrCaption, const QColor& background,
                         const QColor& text, bool keepFrame, QWidget* parent)
    : QAbstractButton(parent), id_(id), mode_(mode), background_(background), textColour_(text),
      frameColour_(keepFrame ? text : background), font_(QStringLiteral("微软雅黑"))
{
    font_.setPointSize(11);
    if (mode_ & PictureMode)
        strip_ = QPixmap(pictureOrCaption);
    caption_ = pictureOrCaption;
    setText(caption_);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy((mode_ & TabStop) ? Qt::StrongFocus : Qt::ClickFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] { emit pushButtonClicked(id_); });
}

CPushButton::CPushButton(int id, const QString& stripPath, QWidget* parent)
    : CPushButton(id, PictureMode, stripPath, kDefaultBackground, Qt::white, false, parent)
{}

int CPushButton::stripOffset() const
{
    if (!hovered_)
        return 0;
    return pressed_ ? -2 * width() : -width();
}

QColor CPushButton::shifted(const QColor& colour, int delta)
{
    return QColor((colour.red() + delta) & 0xff, (colour.green() + delta) & 0xff, (colour.blue() + delta) & 0xff);
}

QColor CPushButton::fillColour() const
{
    if (!hovered_)
        return background_;
    return shifted(background_, pressed_ ? -kLookStep : kLookStep);
}

QColor CPushButton::frameColour() const
{
    if (!hovered_)
        return frameColour_;
    return shifted(frameColour_, pressed_ ? -kLookStep : kLookStep);
}

void CPushButton::setFrameColour(const QColor& colour)
{
    frameColour_ = colour;
    update();
}

void CPushButton::setCaptionFont(const QFont& font)
{
    font_ = font;
    update();
}

void CPushButton::setRounded(bool rounded)
{
    rounded_ = rounded;
    updateRegion();
    update();
}

void CPushButton::setCornerRadius(int radius)
{
    cornerRadius_ = radius;
    updateRegion();
    update();
}

void CPushButton::updateRegion()
{
    if (!(mode_ & ColourMode) || !rounded_ || width() <= 0 || height() <= 0) {
        clearMask();
        return;
    }
    QBitmap mask(size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawPath(roundedBody(QRectF(rect()), cornerRadius_));
    painter.end();
    setMask(mask);
}

void CPushButton::resizeEvent(QResizeEvent* event)
{
    updateRegion();
    QAbstractButton::resizeEvent(event);
}

void CPushButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (mode_ & ColourMode)
        paintColour(painter);
    else if (mode_ & CustomMode)
        return;
    else if (mode_ & PictureMode)
        paintPicture(painter);
}

void CPushButton::paintPicture(QPainter& painter)
{
    if (!strip_.isNull())
        painter.drawPixmap(stripOffset(), 0, strip_);
}

void CPushButton::paintColour(QPainter& painter)
{
    const QColor fill = fillColour();
    const QColor frame = frameColour();
    if (rounded_) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath body = roundedBody(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius_);
        painter.fillPath(body, fill);
        painter.setPen(QPen(frame, 1));
        painter.drawPath(body);
        painter.setRenderHint(QPainter::Antialiasing, false);
    } else {
        painter.fillRect(rect(), fill);
        painter.setPen(QPen(frame, 1));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    QRect textRect = rect();
    if (pressed_)
        textRect.adjust(kPressedTextShift, kPressedTextShift, 0, 0);
    painter.setFont(font_);
    painter.setPen(textColour_);
    const QString shown = QFontMetrics(font_).elidedText(caption_, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

void CPushButton::enterEvent(QEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CPushButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Pressed holds from a press on the button to the release, wherever the
// pointer goes meanwhile.
void CPushButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        update();
    }
    QAbstractButton::mousePressEvent(event);
}

void CPushButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
        update();
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void CPushButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit pushButtonClicked(id_);
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
