/*
 * Edits the arrangement, digit count and box size of one block and reports them by signal. A
 * change in a field or radio button first recomputes the size limits from the block's dimensions
 * and then emits modifyKaohao, so listeners get values already cut to fit. To open the panel, call
 * setBlockSize before setFormatValues, because the filling is limited by the stored block size.
 * Save sends the current fields and cancel the values kept at opening, both through setFormatOver.
 */
#include "kaohaopropertydlg.h"

#include "hoverhint.h"
#include "kaohaonotices.h"
#include "ui_kaohaopropertydlg.h"

#include <QSignalBlocker>

#include <algorithm>

KaoHaoPropertyDlg::KaoHaoPropertyDlg(QWidget* parent) : QWidget(parent), ui(new Ui::KaoHaoPropertyDlg)
{
    initKaohaoResources();
    ui->setupUi(this);
    ui->spinBox_weishu->setFixedWidth(60);
    ui->spinBox_weishu->setMinimum(8);
    // The digit count shares the handler with the sizes because it also moves their limits.
    for (QSpinBox* box : {ui->spinBox_weishu, ui->spinBox_width, ui->spinBox_height})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &KaoHaoPropertyDlg::valueChangedHandler);
    connect(ui->pushButton_save, &QPushButton::clicked, this, &KaoHaoPropertyDlg::save);
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &KaoHaoPropertyDlg::cancel);
    connect(ui->radioButton_zongxiang, &QRadioButton::toggled, this, &KaoHaoPropertyDlg::radioBtnSlot);
    connect(ui->radioButton_hengxiang, &QRadioButton::toggled, this, &KaoHaoPropertyDlg::radioBtnSlot);
    ui->radioButton_zongxiang->installEventFilter(this);
    ui->radioButton_hengxiang->installEventFilter(this);
}

KaoHaoPropertyDlg::~KaoHaoPropertyDlg()
{
    delete ui;
}

kaohaohengxiangnotice* KaoHaoPropertyDlg::hengxiangNotice() const
{
    return hengNotice;
}

kaohaoZongxiangNotice* KaoHaoPropertyDlg::zongxiangNotice() const
{
    return zongNotice;
}

int KaoHaoPropertyDlg::direction() const
{
    if (ui->radioButton_zongxiang->isChecked())
        return 0;
    return ui->radioButton_hengxiang->isChecked() ? 1 : 0;
}

void KaoHaoPropertyDlg::updateLimits()
{
    const bool zong = ui->radioButton_zongxiang->isChecked();
    if (!zong && !ui->radioButton_hengxiang->isChecked())
        return;
    // For a block 400 wide and 300 high with 8 digits, the vertical arrangement allows boxes of
    // 400 / 8 = 50 by 300 / 10 = 30, the horizontal one 400 / 10 = 40 by 300 / 8 = 37.
    const int digits = std::max(1, ui->spinBox_weishu->value());
    // Ten boxes run along the digit axis, one per digit across it; a block
    // too small for that still keeps boxes of one pixel.
    const int maxHeight = zong ? blockH / 10 : blockH / digits;
    const int maxWidth = zong ? blockW / digits : blockW / 10;
    // Lowering a maximum can lower the value too, which would emit valueChanged and run the
    // handler again from inside this method.
    const QSignalBlocker blockHeight(ui->spinBox_height);
    const QSignalBlocker blockWidth(ui->spinBox_width);
    ui->spinBox_height->setMaximum(std::max(1, maxHeight));
    ui->spinBox_width->setMaximum(std::max(1, maxWidth));
}

void KaoHaoPropertyDlg::emitModifyKaohao()
{
    const int digits = ui->spinBox_weishu->value();
    const int width = ui->spinBox_width->value();
    const int height = ui->spinBox_height->value();
    if (digits >= 1 && width >= 1 && height >= 1)
        emit modifyKaohao(direction(), digits, width, height);
}

void KaoHaoPropertyDlg::valueChangedHandler()
{
    updateLimits();
    emitModifyKaohao();
}

void KaoHaoPropertyDlg::radioBtnSlot()
{
    // A switch toggles both buttons; only the one now checked applies.
    auto* button = qobject_cast<QRadioButton*>(sender());
    // A direct call has no sender and falls through to apply the current values.
    if (button && !button->isChecked())
        return;
    valueChangedHandler();
}

void KaoHaoPropertyDlg::setBlockSize(int width, int height)
{
    blockW = width;
    blockH = height;
    updateLimits();
}

void KaoHaoPropertyDlg::setFormatValues(int direction, int digitCount, int boxWidth, int boxHeight)
{
    openDirection = direction;
    openDigits = digitCount;
    openWidth = boxWidth;
    openHeight = boxHeight;
    {
        // Both radio buttons are blocked because checking one unchecks the other, and each would
        // otherwise report a half-filled panel.
        const QSignalBlocker b1(ui->radioButton_zongxiang), b2(ui->radioButton_hengxiang), b3(ui->spinBox_weishu),
            b4(ui->spinBox_width), b5(ui->spinBox_height);
        (direction == 0 ? ui->radioButton_zongxiang : ui->radioButton_hengxiang)->setChecked(true);
        ui->spinBox_weishu->setValue(digitCount);
        // The limits of this block first, so that the box values are not
        // cut by the limits of the block opened before.
        ui->spinBox_height->setMaximum(99);
        ui->spinBox_width->setMaximum(99);
        ui->spinBox_width->setValue(boxWidth);
        ui->spinBox_height->setValue(boxHeight);
        // The slots are blocked, so the limits are applied by hand. With the 400 wide block and 8
        // digits, vertical, a box width of 60 drops to 50 here, and the comparison below then
        // sends the lowered values.
        updateLimits();
    }
    // A box larger than its block fits is cut to fit and applied at once.
    if (ui->spinBox_weishu->value() != digitCount || ui->spinBox_width->value() != boxWidth ||
        ui->spinBox_height->value() != boxHeight)
        emitModifyKaohao();
}

void KaoHaoPropertyDlg::save()
{
    emit setFormatOver(direction(), ui->spinBox_weishu->value(), ui->spinBox_width->value(),
                       ui->spinBox_height->value());
}

void KaoHaoPropertyDlg::cancel()
{
    // The fields themselves keep the edited values until setFormatValues fills them again.
    emit setFormatOver(openDirection, openDigits, openWidth, openHeight);
}

bool KaoHaoPropertyDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Each hint has its own shift to the left of the pointer: 180 pixels for the horizontal one,
    // 100 for the vertical one. The event goes on to the button, which still handles its own
    // hover.
    if (watched == ui->radioButton_hengxiang)
        followHover(hengNotice, this, ui->radioButton_hengxiang, event, 180);
    else if (watched == ui->radioButton_zongxiang)
        followHover(zongNotice, this, ui->radioButton_zongxiang, event, 100);
    return QWidget::eventFilter(watched, event);
}
