#pragma once
// A button that paints itself from a picture strip of three looks side by
// side, each as wide as the button: normal, hovered, hovered and pressed. It
// shows a hand cursor and reports a click with clicked(id) once per release
// inside it, and on Enter while it has the focus. A picture that cannot be
// loaded paints nothing; the button still works.
#include <QAbstractButton>
#include <QPixmap>

class CPushButton : public QAbstractButton {
    Q_OBJECT
public:
    CPushButton(int id, const QString& stripPath, QWidget* parent = nullptr);

    int id() const { return id_; }
    bool isHovered() const { return hovered_; }
    // The x offset at which the strip is drawn: 0, -w or -2w.
    int stripOffset() const;
    QSize sizeHint() const override { return QSize(30, 30); }

signals:
    void pushButtonClicked(int id);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int id_;
    QPixmap strip_;
    bool hovered_ = false;
};
