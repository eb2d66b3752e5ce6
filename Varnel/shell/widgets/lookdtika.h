#pragma once
// lookDtika: a window showing one sheet image file in a scroll area, with its
// own title bar ("查看模板", a close button) and three buttons that zoom in,
// zoom out and return to the actual size. The page thumbnails of the template
// image list open it; the caller makes it modal, shows it, and deletes it
// when it opens the next one. Closing only hides it.
//
// GUI thread only.
#include <QString>
#include <QWidget>

namespace Ui {
class lookDtika;
}

class lookDtika : public QWidget {
    Q_OBJECT
public:
    // Shows the file at `path` at its actual size (nothing for an empty path
    // or an unreadable file) and takes 0.521 by 0.694 of the parent's size,
    // of the screen's when there is no parent.
    lookDtika(QString path, QWidget* parent = nullptr);
    ~lookDtika() override;

    double zoom() const { return scale; }

public slots:
    // Clears the picture and closes (hides) the window.
    void closeIt();
    // +0.2 while below 2, then redraws.
    void zommInImg();
    // -0.1 while above 0.2, then redraws.
    void zommOutImg();
    // Back to 1.0, then redraws.
    void originalImg();

private:
    // Reads the file again and shows it at `scale`; nothing for an empty path.
    void redraw();

    Ui::lookDtika* ui;
    QString path;
    double scale = 1.0;
};
