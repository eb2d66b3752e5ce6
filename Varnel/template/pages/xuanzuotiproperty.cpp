/*
 * Runs the optional-question panel: fill mode, size of the choice boxes and the framing of the
 * group's choice-mark row. The page first passes the answer area and counts in through
 * setXuanzuotiInfo; the button then switches the view into framing, and the view reports the drawn
 * row to createTiantuOver. From then on tudianIndex names the row, and changes in the spin boxes
 * go to the view live. The record in kept allows the save bar to have them undone.
 */
#include "xuanzuotiproperty.h"

#include "ui_xuanzuotiproperty.h"

namespace {
// The button's caption is also the framing state: changeEditMode compares it with these two texts,
// so button and constants must change together.
const char kStartFraming[] = "点击框选选项";
const char kStopFraming[] = "退出框选选项";
constexpr int kMergedHintShift = 100;
constexpr int kSeparateHintShift = 180;
}  // namespace

xuanZuoTiProperty::xuanZuoTiProperty(QWidget* parent) : QWidget(parent), ui(new Ui::xuanZuoTiProperty)
{
    ui->setupUi(this);
    ui->radioButton->setChecked(true);
    emit updateXuanzuotiBtn(0);
    connect(ui->pushButton, &QPushButton::clicked, this, &xuanZuoTiProperty::changeEditMode);
    // clicked is emitted for the user's clicks but not by setChecked, so setXuanzuotiInfo can
    // switch the mode without notifying the picker.
    connect(ui->radioButton, &QRadioButton::clicked, this, &xuanZuoTiProperty::updateTihaoEnable);
    connect(ui->radioButton_2, &QRadioButton::clicked, this, &xuanZuoTiProperty::updateTihaoEnable);
    for (QSpinBox* box : {ui->spinBox_height, ui->spinBox_width})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &xuanZuoTiProperty::valueChangedHandler);
    ui->radioButton->installEventFilter(this);
    ui->radioButton_2->installEventFilter(this);
}

xuanZuoTiProperty::~xuanZuoTiProperty()
{
    delete ui;
}

QString xuanZuoTiProperty::framingText() const
{
    return ui->pushButton->text();
}

// A group that already has an answer area is held to its fill mode: 0 leaves only merged
// selectable, 1 only separate. With -1 both are open and the checked button stays as it was. The
// label for n = 3 and k = 2 reads "3选2".
void xuanZuoTiProperty::setXuanzuotiInfo(QModelIndex* area, int fillMode, int n, int k)
{
    areaRef = area;
    questionCount = n;
    required = k;
    ui->pushButton->setText(QString::fromUtf8(kStartFraming));
    if (fillMode == -1) {
        ui->radioButton->setEnabled(true);
        ui->radioButton_2->setEnabled(true);
    } else if (fillMode == 0) {
        ui->radioButton->setEnabled(true);
        ui->radioButton_2->setEnabled(false);
        ui->radioButton->setChecked(true);
    } else if (fillMode == 1) {
        ui->radioButton->setEnabled(false);
        ui->radioButton_2->setEnabled(true);
        ui->radioButton_2->setChecked(true);
    }
    ui->label_6->setText(QString::fromUtf8("%1选%2").arg(n).arg(k));
}

void xuanZuoTiProperty::setXuanzuotiMatrix(SCHEMA_MATRIX_XUANZUOTI record)
{
    kept = record;
    ui->spinBox_width->setValue(int(record.optionWidth));
    ui->spinBox_height->setValue(int(record.optionHeight));
    ui->spinBox_height->setMaximum(int(record.height));
    // A box may be at most one column wide: a row 300 wide with 3 columns allows 100. Without
    // columns the whole width is the limit, which also avoids dividing by zero.
    ui->spinBox_width->setMaximum(record.nCols > 0 ? int(record.width / float(record.nCols)) : int(record.width));
}

int xuanZuoTiProperty::getFillMode() const
{
    return ui->radioButton_2->isChecked() && !ui->radioButton->isChecked() ? 1 : 0;
}

int xuanZuoTiProperty::getBoxWidth() const
{
    return ui->spinBox_width->value();
}

int xuanZuoTiProperty::getBoxHeight() const
{
    return ui->spinBox_height->value();
}

QModelIndex xuanZuoTiProperty::getAreaIndex() const
{
    return areaRef ? *areaRef : QModelIndex();
}

// Only the panel's pointer is dropped; the index it pointed to belongs to the page and keeps its
// value.
void xuanZuoTiProperty::clearIndexes()
{
    tudianIndex = QModelIndex();
    areaRef = nullptr;
}

// Starting with a row present shows that row again instead of framing another; without one, the
// answer area goes into framing mode. Stopping puts the area back into panel mode.
void xuanZuoTiProperty::changeEditMode()
{
    const QString text = ui->pushButton->text();
    if (text == QString::fromUtf8(kStartFraming)) {
        ui->pushButton->setText(QString::fromUtf8(kStopFraming));
        if (tudianIndex.isValid()) {
            emit changeIndexMode(&tudianIndex, ModeShown);
            emit createTudianFlag(true);
        } else {
            emit createTudianFlag(false);
            emit changeIndexMode(areaRef, ModeFraming);
        }
        emit hideNotice();
    } else if (text == QString::fromUtf8(kStopFraming)) {
        ui->pushButton->setText(QString::fromUtf8(kStartFraming));
        if (tudianIndex.isValid())
            emit changeIndexMode(&tudianIndex, ModeShown);
        emit changeIndexMode(areaRef, ModePanel);
        emit createTudianFlag(false);
    }
}

void xuanZuoTiProperty::createTiantuOver(QModelIndex& row, int w, int h)
{
    if (tudianIndex.isValid()) {
        // A group has one row: a second one goes at once.
        emit delQmodeIndex(row);
        return;
    }
    // Set before the spin boxes change below, because valueChangedHandler passes sizes on only
    // when the row is valid.
    tudianIndex = row;
    emit changeIndexMode(&tudianIndex, ModeShown);
    emit sendDelSignal(true);
    emit createTudianFlag(true);
    // The limits of the new row first, so that its size is not cut by the
    // limits of a row framed before.
    const int mark = getFillMode() == 1 ? w : (questionCount > 0 ? w / questionCount : w);
    // A merged row is shared among the questions: 310 wide for 3 questions gives 103, the
    // remainder being dropped. In separate mode, or with no question count, the full width is
    // used.
    ui->spinBox_width->setMaximum(mark);
    ui->spinBox_height->setMaximum(h);
    ui->spinBox_width->setValue(mark);
    ui->spinBox_height->setValue(h);
}

void xuanZuoTiProperty::valueChangedHandler()
{
    if (tudianIndex.isValid())
        emit modifyXuanzuotiTudian(getBoxWidth(), getBoxHeight(), tudianIndex);
}

void xuanZuoTiProperty::updateTihaoEnable()
{
    if (ui->radioButton->isChecked())
        emit updateXuanzuotiBtn(0);
    else if (ui->radioButton_2->isChecked())
        emit updateXuanzuotiBtn(1);
}

// With the row forgotten, the area returns to framing mode so that a new one can be drawn.
void xuanZuoTiProperty::delXuanzuoTiantu()
{
    tudianIndex = QModelIndex();
    emit createTudianFlag(false);
    if (areaRef && areaRef->isValid())
        emit changeIndexMode(areaRef, ModeFraming);
}

// Needs tudianIndex, as restoreTudian does, so both have to run before clearIndexes.
void xuanZuoTiProperty::resetFraming()
{
    ui->pushButton->setText(QString::fromUtf8(kStartFraming));
    emit resetEditMode(tudianIndex);
    emit createTudianFlag(false);
}

void xuanZuoTiProperty::restoreTudian()
{
    emit resetXuanzuoTudian(tudianIndex, kept);
}

bool xuanZuoTiProperty::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->radioButton)
        followHover(notice1, this, ui->radioButton, event, kMergedHintShift);
    else if (watched == ui->radioButton_2)
        followHover(notice2, this, ui->radioButton_2, event, kSeparateHintShift);
    // The event is only watched, not consumed, so the radio buttons still handle it themselves.
    return QWidget::eventFilter(watched, event);
}
