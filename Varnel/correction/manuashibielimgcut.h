#pragma once
// manuashibielimgcut: the image area of the manual-correction page. It shows
// one sheet page of the opened paper, pans, zooms and turns it, and lets the
// teacher frame crop blocks for the question being handled, select a block
// of the shown page, move or resize it with a selection box and delete it.
//
// The blocks belong to the page's question entries; the editor reaches them,
// the opened paper and the page's current question, page, sub-question and
// block through pointers that the page hands it and that stay valid while
// the paper is open (the page keeps papers and entry lists at fixed
// addresses). Every block rectangle lies inside its page image.
//
// GUI thread only.
#include "correctionrecords.h"
#include "errorstudentpaper.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <vector>

class QregionSelectDlg;

namespace Ui {
class manuashibielimgcut;
}

class manuashibielimgcut : public QWidget {
    Q_OBJECT
public:
    enum Mode { ModeSelect = 0, ModePan = 1, ModeCut = 2 };

    explicit manuashibielimgcut(QWidget* parent = nullptr);
    ~manuashibielimgcut() override;

    void setTimuList(std::vector<TimuHandleInfo>* list);
    void bindCurrent(int* timu, int* page, int* sub, int* block);
    // Remembers the paper and loads page curPage of it.
    void setPaper(const ErrorStudentPaper* paper);
    // Loads the current page's file; a page the paper does not have, or a file
    // that cannot be read, leaves no image.
    void loadImage();
    void setCutMode(int mode);
    // 2: x1.1, 1: /1.1, any other: 1.0; the image goes back to the top left.
    void zoomImage(int step);
    // Turns the shown page a quarter clockwise, writes it over its file and
    // turns the page's blocks with it. False (nothing changed) when there is
    // no image or the file could not be written.
    bool rotateImage();
    // Shows the selection box on the block named by the current integers.
    void showCurBlock();

    int mode() const { return mode_; }
    double zoom() const { return scale; }
    QPoint imageOffset() const { return offset; }
    const QImage& pageImage() const { return image; }
    // The file of the shown page when it could not be read; empty otherwise.
    const QString& unreadableFile() const { return unreadable; }
    QregionSelectDlg* selectionBox() const { return regionBox; }
    QWidget* closeButton() const;

    // Widget pixels to image pixels and back.
    QPoint toImage(const QPoint& p) const;
    QPoint toWidget(const QPoint& q) const;
    QRect toImage(const QRect& r) const;
    QRect toWidget(const QRect& r) const;

signals:
    void sigRCchange();
    // The mode was set (also to the mode it had), so that the page can say
    // what a drag on the image does now.
    void modeChanged(int mode);

public slots:
    void cutdlgChange();
    void closeCutdlg();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TimuHandleInfo* currentEntry() const;
    int current(const int* value) const { return value ? *value : 0; }
    // The rectangle cut to the image; empty when nothing of it is inside.
    QRect clipped(const QRect& imageRect) const;
    void placeCloseButton(const QRect& r, int size);
    void hideSelection();

    Ui::manuashibielimgcut* ui;
    QImage image;
    QString unreadable;  // the shown page's file when it cannot be read
    double scale = 1.0;
    QPoint offset;
    int mode_ = ModeSelect;
    QPoint startPoint;
    QPoint endPoint;
    bool dragging = false;
    QregionSelectDlg* regionBox = nullptr;
    std::vector<TimuHandleInfo>* timus = nullptr;
    int* curTimu = nullptr;
    int* curPage = nullptr;
    int* curSub = nullptr;
    int* curBlock = nullptr;
    const ErrorStudentPaper* paper = nullptr;
};
