#pragma once
// The small window that asks how the exam number of a block is read:
// handwritten bubbles ("手写填涂") or a bar code or QR code ("条形码/二维码").
// The exam-number view opens one for a frame just drawn (the answer goes to
// its selectKaohaoType) and one to switch an existing element (its
// changeKaohaoType). For handwritten bubbles the window lays the bubble grid
// over the block; a block too small for bubbles of at least one pixel
// cannot be made handwritten. The window deletes itself when it closes.
//
// GUI thread only.
#include "matrixinfo.h"

#include <QModelIndex>
#include <QWidget>

namespace Ui {
class selectKaohaoType2;
}

class selectKaohaoType2 : public QWidget {
    Q_OBJECT
public:
    // A new block; type 0 preselects handwritten, 1 bar code, others neither.
    selectKaohaoType2(const MatrixInfo& block, int type, QWidget* parent);
    // An existing element at index, switched to another type.
    selectKaohaoType2(const QModelIndex& index, const MatrixInfo& block, bool change, int type, QWidget* parent);
    ~selectKaohaoType2() override;

    // Whether handwritten bubbles fit the block.
    bool handwrittenFits() const { return fits; }

public slots:
    // "确定": lays out the chosen type, hands the block over and closes.
    void choose();

signals:
    void sendKaohaoType(int type, MatrixInfo& block);
    void changeKaoHaoType(int type, MatrixInfo& block, QModelIndex index);

private:
    void build(int type);

    Ui::selectKaohaoType2* ui;
    MatrixInfo block;
    bool change = false;
    QModelIndex index;
    bool fits = true;
};
