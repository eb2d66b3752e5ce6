#pragma once
// The format panel of a handwritten exam-number block, beside the view of
// the exam-number step while the block is in format mode: arrangement
// ("纵向" 0 / "横向" 1), digit count (8 to 14) and the size of one bubble box
// in page pixels. Every change reaches the block at once (modifyKaohao);
// "保存" keeps the values, "取消" puts back those the panel was opened with,
// both through setFormatOver, which ends format mode.
//
// The box size is bounded by the block: ten boxes along the digit axis and
// one per digit across it must fit. It never goes below 1 pixel.
//
// GUI thread only.
#include <QPointer>
#include <QWidget>

class kaohaohengxiangnotice;
class kaohaoZongxiangNotice;

namespace Ui {
class KaoHaoPropertyDlg;
}

class KaoHaoPropertyDlg : public QWidget {
    Q_OBJECT
public:
    explicit KaoHaoPropertyDlg(QWidget* parent = nullptr);
    ~KaoHaoPropertyDlg() override;

    // The outer size of the block about to be formatted. Only bounds the
    // box fields; nothing is sent, so what the fields still hold from the
    // block opened before never reaches this one.
    void setBlockSize(int width, int height);
    // Opens the panel on a block: stores the four as the values "取消" sends
    // back and shows them. Filling sends nothing unless the block's limits
    // lowered a box size, in which case the lowered values are sent once.
    void setFormatValues(int direction, int digitCount, int boxWidth, int boxHeight);

    // 0 "纵向" (also when neither is checked), 1 "横向".
    int direction() const;
    int blockWidth() const { return blockW; }
    int blockHeight() const { return blockH; }
    // The hints made so far (null before the first hover).
    kaohaohengxiangnotice* hengxiangNotice() const;
    kaohaoZongxiangNotice* zongxiangNotice() const;

public slots:
    void valueChangedHandler();
    void radioBtnSlot();
    void save();
    void cancel();

signals:
    void modifyKaohao(int direction, int digitCount, int boxWidth, int boxHeight);
    void setFormatOver(int direction, int digitCount, int boxWidth, int boxHeight);
    // For the page's wiring to the view; the panel itself leaves through
    // setFormatOver.
    void cancelSetFormat();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Bounds the box fields by the block, without reporting the changes.
    void updateLimits();
    void emitModifyKaohao();

    Ui::KaoHaoPropertyDlg* ui;
    int blockW = 0;
    int blockH = 0;
    QPointer<kaohaohengxiangnotice> hengNotice;
    QPointer<kaohaoZongxiangNotice> zongNotice;
    int openDirection = 0;
    int openDigits = 0;
    int openWidth = 0;
    int openHeight = 0;
};
