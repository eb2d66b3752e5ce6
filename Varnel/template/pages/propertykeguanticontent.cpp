/*
 * Divides the framed area by the question and option counts to limit the bubble size, and reports
 * the settings when a size or the direction changes. setBlockShape stores the area and counts and
 * sets the limits; the spin box and radio button signals end in sendModifyKeguanti, which adds the
 * picker's ticked questions and emits. Nothing is emitted before setSelectDatihao has supplied the
 * picker. setKeguantiInfo loads an existing block, whose question list keeps the default size from
 * being applied.
 */
#include "propertykeguanticontent.h"

#include "propertyselectdatihao.h"
#include "ui_propertykeguanticontent.h"

#include <algorithm>

namespace {
constexpr int kDefaultBoxHeight = 26;
constexpr int kDefaultBoxWidth = 36;
constexpr int kHintShift = 100;
}  // namespace

bool propertyKeguantiContent::defaultBoxSizePending = true;

propertyKeguantiContent::propertyKeguantiContent(QWidget* parent) : QWidget(parent), ui(new Ui::propertyKeguantiContent)
{
    ui->setupUi(this);
    ui->radioButton_zongxiang->setChecked(true);
    // clicked comes from the user alone and follows toggled: a switch is reported first, and if
    // the new limits then clamp a size, valueChanged reports it again.
    connect(ui->radioButton_zongxiang, &QRadioButton::clicked, this, &propertyKeguantiContent::updateMaxNum);
    connect(ui->radioButton_hengxiang, &QRadioButton::clicked, this, &propertyKeguantiContent::updateMaxNum);
    connect(ui->radioButton_zongxiang, &QRadioButton::toggled, this, &propertyKeguantiContent::radioBtnSlot);
    connect(ui->radioButton_hengxiang, &QRadioButton::toggled, this, &propertyKeguantiContent::radioBtnSlot);
    connectSpinBoxes(true);
    for (QSpinBox* box : {ui->spinBox_height, ui->spinBox_width}) {
        box->setMinimum(1);
        box->setFixedWidth(52);
    }
    ui->radioButton_zongxiang->installEventFilter(this);
    ui->radioButton_hengxiang->installEventFilter(this);
    // Horizontal is the starting direction. The toggled slots run here, but sendModifyKeguanti
    // returns early because no picker is set yet.
    ui->radioButton_hengxiang->setChecked(true);
}

propertyKeguantiContent::~propertyKeguantiContent()
{
    delete ui;
}

void propertyKeguantiContent::connectSpinBoxes(bool on)
{
    for (QSpinBox* box : {ui->spinBox_height, ui->spinBox_width}) {
        if (on)
            connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this,
                    &propertyKeguantiContent::valueChangedHandler);
        else
            disconnect(box, QOverload<int>::of(&QSpinBox::valueChanged), this,
                       &propertyKeguantiContent::valueChangedHandler);
    }
}

// Example: an area 300 high and 200 wide, 10 questions of 4 options. Horizontal allows heights up
// to 300 / 10 = 30 and widths up to 200 / 4 = 50; vertical allows 75 and 20. Lowering a maximum
// can clamp the current value, which emits modifyKeguanti.
void propertyKeguantiContent::applyMaxima(bool defaults)
{
    const bool vertical = ui->radioButton_zongxiang->isChecked();
    const bool horizontal = ui->radioButton_hengxiang->isChecked();
    if (!vertical && !horizontal)
        return;
    const bool newBlock = tihaoList.isEmpty();
    // Vertical: options run down a question's column; horizontal: along its row.
    const int down = vertical ? optionCount : questionCount;
    const int across = vertical ? questionCount : optionCount;
    ui->spinBox_height->setMaximum(down != 0 ? areaHeight / down : areaHeight);
    if (defaults && newBlock && defaultBoxSizePending)
        ui->spinBox_height->setValue(std::min(ui->spinBox_height->maximum(), kDefaultBoxHeight));
    ui->spinBox_width->setMaximum(across != 0 ? areaWidth / across : areaWidth);
    if (defaults && newBlock && defaultBoxSizePending) {
        ui->spinBox_width->setValue(std::min(ui->spinBox_width->maximum(), kDefaultBoxWidth));
        if (horizontal && optionCount == 0)
            defaultBoxSizePending = false;
    }
}

void propertyKeguantiContent::setBlockShape(int w, int h, int questions, int options)
{
    // The labels come before applyMaxima: a size it changes runs sendModifyKeguanti, which reads
    // the counts back from the label texts.
    ui->label_timushuliang->setText(QString::number(questions));
    ui->label_xuanxiangshuliang->setText(QString::number(options));
    areaWidth = w;
    areaHeight = h;
    questionCount = questions;
    optionCount = options;
    applyMaxima(true);
}

void propertyKeguantiContent::updateMaxNum()
{
    applyMaxima(false);
}

void propertyKeguantiContent::valueChangedHandler()
{
    sendModifyKeguanti();
}

void propertyKeguantiContent::radioBtnSlot()
{
    // Switching direction toggles both buttons; the one being unchecked is ignored, so a switch is
    // reported once.
    auto* button = qobject_cast<QRadioButton*>(sender());
    if (button && button->isChecked())
        sendModifyKeguanti();
}

int propertyKeguantiContent::getDirection() const
{
    return ui->radioButton_hengxiang->isChecked() ? 1 : 0;
}

int propertyKeguantiContent::getBoxWidth() const
{
    return ui->spinBox_width->value();
}

int propertyKeguantiContent::getBoxHeight() const
{
    return ui->spinBox_height->value();
}

void propertyKeguantiContent::sendModifyKeguanti()
{
    const int direction = getDirection();
    int questions = ui->label_timushuliang->text().toInt();
    int options = ui->label_xuanxiangshuliang->text().toInt();
    if (!datihao)
        return;
    QStringList nos;
    for (const std::string& no : datihao->getSelectedTihao())
        nos << QString::fromUtf8(no.c_str());
    // With no question ticked, the block is reported as one question with one option.
    if (nos.isEmpty())
        questions = options = 1;
    emit modifyKeguanti(direction, options, questions, getBoxWidth(), getBoxHeight(), nos);
}

void propertyKeguantiContent::setKeguantiInfo(int w, int h, int direction, const QStringList& questionNos)
{
    // Muted so that loading the two sizes does not report a half-loaded block. The radio buttons
    // stay connected, so a changed direction is still reported, with both sizes already in place.
    connectSpinBoxes(false);
    savedWidth = w;
    savedHeight = h;
    savedDirection = direction;
    // setValue clamps to the current maxima, while the saved values keep what was passed in.
    ui->spinBox_width->setValue(w);
    ui->spinBox_height->setValue(h);
    tihaoList = questionNos;
    if (direction == 0)
        ui->radioButton_zongxiang->setChecked(true);
    else if (direction == 1)
        ui->radioButton_hengxiang->setChecked(true);
    modify = true;
    connectSpinBoxes(true);
}

bool propertyKeguantiContent::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->radioButton_hengxiang)
        followHover(hengNotice, this, ui->radioButton_hengxiang, event, kHintShift);
    else if (watched == ui->radioButton_zongxiang)
        followHover(zongNotice, this, ui->radioButton_zongxiang, event, kHintShift);
    return QWidget::eventFilter(watched, event);
}
