#pragma once
// The updater's drawn button. Its mode (bit flags) chooses how it paints:
//  - picture mode: from a picture strip of three looks side by side, each as
//    wide as the button: normal, hovered, hovered and pressed. A picture that
//    cannot be loaded paints nothing; the button still works;
//  - colour mode: a filled, framed (by default round-cornered) body with its
//    caption centred on one line. Hovered, the fill and frame colours are 10
//    brighter in each byte; hovered and pressed, 10 darker (bytes wrap); the
//    caption moves 2 pixels right and down while pressed;
//  - custom mode: paints nothing, so what lies under it shows through.
// It shows a hand cursor and reports a click with pushButtonClicked(id) once
// per release inside it, and on Enter while it has the focus.
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>

class CPushButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Mode { ColourMode = 2, CustomMode = 4, PictureMode = 8, TabStop = 16 };
    static const QColor kDefaultBackground;  // RGB(65, 188, 131)

    // pictureOrCaption is the strip's path in picture mode and the caption
    // otherwise. With keepFrame false the frame colour is the background
    // colour; with it true the frame keeps a colour of its own (the text
    // colour until setFrameColour).
    CPushButton(int id, int mode, const QString& pictureOrCaption, const QColor& background = kDefaultBackground,
                const QColor& text = Qt::white, bool keepFrame = false, QWidget* parent = nullptr);
    // A picture-mode button with the updater's colours.
    CPushButton(int id, const QString& stripPath, QWidget* parent = nullptr);

    int id() const { return id_; }
    int mode() const { return mode_; }
    bool isHovered() const { return hovered_; }
    bool isPressed() const { return pressed_; }
    // The x offset at which the strip is drawn: 0, -w or -2w.
    int stripOffset() const;

    // Colour mode: the colours the button paints with in its present look.
    QColor fillColour() const;
    QColor frameColour() const;
    QColor textColour() const { return textColour_; }
    void setFrameColour(const QColor& colour);
    // A colour each of whose red, green and blue bytes is moved by delta,
    // wrapping beyond 0 and 255 as bytes do.
    static QColor shifted(const QColor& colour, int delta);

    QFont captionFont() const { return font_; }
    void setCaptionFont(const QFont& font);
    // Colour mode with rounded set (the default) clips the button to a
    // rectangle with corners of this width and height (3 by default).
    bool isRounded() const { return rounded_; }
    void setRounded(bool rounded);
    int cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(int radius);

    QSize sizeHint() const override { return QSize(30, 30); }

signals:
    void pushButtonClicked(int id);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paintColour(QPainter& painter);
    void paintPicture(QPainter& painter);
    void updateRegion();

    int id_;
    int mode_;
    QPixmap strip_;
    QString caption_;
    QColor background_;
    QColor textColour_;
    QColor frameColour_;
    QFont font_;
    bool rounded_ = true;
    int cornerRadius_ = 3;
    bool hovered_ = false;
    bool pressed_ = false;
};
