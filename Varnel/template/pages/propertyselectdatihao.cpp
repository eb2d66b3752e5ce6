/*
 * Builds the button grid for the chosen big question and narrows it as questions are ticked. A
 * combo change runs changeDati, which replaces the buttons; a click runs selectXiaotihao, which
 * fixes or resets the current type and enables the buttons that still fit. Both end by emitting
 * setCurQuestionType, whose first number is a question count or, for optional questions, the
 * group's fill mode. The state they share is curQuestionType, curOptionNum and editTihao, the
 * edited area's own questions. The question list and edit list must be set before the combo moves,
 * as changeDati reads both.
 */
#include "propertyselectdatihao.h"

#include "ui_propertyselectdatihao.h"

#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char kNumberProperty[] = "topicOrder";
constexpr int kButtonsPerRow = 8;

const char kButtonStyle[] =
    "QPushButton{border-color:#EEEEEE;border-width:1px;border-style:solid;background-color:#FFFFFF;} "
    "QPushButton:checked{border-color:#EEEEEE;border-width:1px;border-style:solid;background-color:#3296FA;} "
    "QPushButton:disabled{border-color:#EEEEEE;border-width:1px;border-style:solid;background-color:#EEEEEE ;}";

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.c_str());
}

// The leading decimal digits of a big question's number; 0 without any.
int leadingNumber(const std::string& text)
{
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // Stops before the int can overflow: a value of at most 100000000 times ten plus nine
        // still fits. "12a" gives 12.
        if (value > 100000000)
            break;
    }
    return value;
}

}  // namespace

PropertySelectDatihao::PropertySelectDatihao(QWidget* parent) : QWidget(parent), ui(new Ui::PropertySelectDatihao)
{
    // Registered by name so that setCurQuestionType can also carry these types over a queued
    // connection.
    qRegisterMetaType<schema::QuestionType>("schema::QuestionType");
    qRegisterMetaType<std::string>("std::string");
    ui->setupUi(this);
    auto* column = new QVBoxLayout(ui->widget_datihao);
    column->setContentsMargins(0, 0, 0, 0);
    grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    column->addLayout(grid);
    column->addStretch();
    connect(ui->comboBox_datihao, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PropertySelectDatihao::changeDati);
}

PropertySelectDatihao::~PropertySelectDatihao()
{
    delete ui;
}

void PropertySelectDatihao::setTimuInfoList(std::vector<TimuInfo>* list)
{
    timuList = list;
}

void PropertySelectDatihao::initDatiCombo()
{
    datiList.clear();
    // Clearing moves the combo to row -1, which changeDati ignores; adding the prompt then selects
    // row 0, which drops the old buttons and announces NotChosen. Big questions follow in order of
    // first appearance, so row r matches datiList[r - 1].
    ui->comboBox_datihao->clear();
    ui->comboBox_datihao->addItem(QString::fromUtf8("请选择大题题号"));
    if (!timuList)
        return;
    for (const TimuInfo& t : *timuList) {
        const QString dati = utf8(t.large_topic_no);
        if (datiList.contains(dati))
            continue;
        datiList << dati;
        ui->comboBox_datihao->addItem(bigQuestionCaption(t));
    }
}

// "第N大题", then the big question's own title and the kind of its questions,
// so that the teacher tells the big questions apart without the paper.
QString PropertySelectDatihao::bigQuestionCaption(const TimuInfo& first)
{
    // Indexed by QuestionType, so the order must follow the enum from SingleChoice (0) to Essay
    // (6); the range check below keeps other kinds out.
    static const char* const kinds[] = {"单选题", "多选题", "判断题", "解答题", "填空题", "选做题", "作文题"};
    // A number written in words ("四") is shown as written.
    const QString number =
        !first.large_topic_no.empty() && (first.large_topic_no[0] < '0' || first.large_topic_no[0] > '9')
        ? utf8(first.large_topic_no)
        : QString::number(leadingNumber(first.large_topic_no));
    QString caption = QString::fromUtf8("第%1大题").arg(number);
    const QString title = utf8(first.large_topic_no_text).trimmed();
    if (!title.isEmpty())
        caption += QLatin1Char(' ') + title;
    if (first.kind >= schema::SingleChoice && first.kind <= schema::Essay)
        caption += QString::fromUtf8("（%1）").arg(QString::fromUtf8(kinds[first.kind]));
    return caption;
}

void PropertySelectDatihao::setEditTihao(const QStringList& questionNos)
{
    // Stored before the combo moves, because changeDati takes the type, the ticks and the free
    // questions from it. setCurrentIndex triggers changeDati only when the row really changes.
    editTihao = questionNos;
    if (questionNos.isEmpty()) {
        ui->comboBox_datihao->setCurrentIndex(0);
        return;
    }
    const QString dati = utf8(getDatihao(questionNos.first().toStdString()));
    for (int j = 0; j < datiList.size(); ++j)
        if (datiList[j] == dati)
            ui->comboBox_datihao->setCurrentIndex(j + 1);
}

int PropertySelectDatihao::getCurDatiIndex() const
{
    return ui->comboBox_datihao->currentIndex();
}

std::string PropertySelectDatihao::getCurDatihao() const
{
    const int r = getCurDatiIndex();
    return r >= 1 && r - 1 < datiList.size() ? datiList[r - 1].toStdString() : std::string();
}

// The result points into the model's vector, so it is valid only until that vector is changed.
// Null for an unknown number or when no list is set.
const TimuInfo* PropertySelectDatihao::find(const std::string& no) const
{
    if (!timuList)
        return nullptr;
    for (const TimuInfo& t : *timuList)
        if (t.topic_order == no)
            return &t;
    return nullptr;
}

std::string PropertySelectDatihao::numberOf(const QPushButton* button)
{
    return button ? button->property(kNumberProperty).toString().toStdString() : std::string();
}

std::vector<std::string> PropertySelectDatihao::getSelectedTihao() const
{
    std::vector<std::string> nos;
    for (const QPushButton* b : tihaoBtns)
        if (b->isChecked())
            nos.push_back(numberOf(b));
    return nos;
}

std::vector<std::string> PropertySelectDatihao::getDatiTihaoList(const std::string& datihao) const
{
    std::vector<std::string> nos;
    if (timuList)
        for (const TimuInfo& t : *timuList)
            if (t.large_topic_no == datihao)
                nos.push_back(t.topic_order);
    return nos;
}

// Goes by the stored used marks alone, without the exception isTihaoUsed makes for the edited
// area. A big question without records counts as all used.
bool PropertySelectDatihao::isDatiAllUsed(const std::string& datihao) const
{
    if (timuList)
        for (const TimuInfo& t : *timuList)
            if (t.large_topic_no == datihao && !t.used)
                return false;
    return true;
}

int PropertySelectDatihao::getTihaoType(const std::string& no) const
{
    const TimuInfo* t = find(no);
    return t ? t->kind : -1;
}

// The first record's kind stands for the whole big question, even if later records differ.
int PropertySelectDatihao::getDatiType(const std::string& datihao) const
{
    if (timuList)
        for (const TimuInfo& t : *timuList)
            if (t.large_topic_no == datihao)
                return t.kind;
    return -1;
}

int PropertySelectDatihao::getOptionNum(const std::string& no) const
{
    const TimuInfo* t = find(no);
    return t ? t->topic_option : 0;
}

std::string PropertySelectDatihao::getDatihao(const std::string& no) const
{
    const TimuInfo* t = find(no);
    return t ? t->large_topic_no : std::string();
}

std::string PropertySelectDatihao::getTihaoText(const std::string& no) const
{
    const TimuInfo* t = find(no);
    return t ? t->topic_no_text : std::string();
}

bool PropertySelectDatihao::isTihaoUsed(const std::string& no) const
{
    // The edited area's own questions carry a used mark too, but must stay selectable while it is
    // edited.
    if (editTihao.contains(utf8(no)))
        return false;
    const TimuInfo* t = find(no);
    return t && t->used;
}

std::vector<std::string> PropertySelectDatihao::getSameDatiTihao(const std::string& no) const
{
    const TimuInfo* t = find(no);
    return t ? getDatiTihaoList(t->large_topic_no) : std::vector<std::string>();
}

void PropertySelectDatihao::getXuanzuotiCount(const std::string& datihao, int& count, int& required) const
{
    // count is reset here, but required is written only when an optional question is found, so the
    // caller must give it a starting value. For optional questions topic_option holds the required
    // number, not an option count.
    count = 0;
    if (!timuList)
        return;
    for (const TimuInfo& t : *timuList)
        if (t.large_topic_no == datihao && t.kind == schema::Optional) {
            ++count;
            required = t.topic_option;
        }
}

// Deletes the buttons at once, so it must not be reached from a button's own clicked signal.
void PropertySelectDatihao::clearTihaoBtns()
{
    for (QPushButton* b : tihaoBtns) {
        disconnect(b, &QPushButton::clicked, this, &PropertySelectDatihao::selectXiaotihao);
        grid->removeWidget(b);
        delete b;
    }
    tihaoBtns.clear();
}

QStringList PropertySelectDatihao::toList(const std::vector<std::string>& nos) const
{
    QStringList out;
    for (const std::string& no : nos)
        out << utf8(no);
    return out;
}

// Asks about all questions of the same big question, since the fill mode belongs to the group.
// Gives -1 when no hooks are set.
int PropertySelectDatihao::groupFillMode(const std::string& no) const
{
    return panels ? panels->xuanzuotiFillMode(toList(getSameDatiTihao(no))) : -1;
}

// With a current type of SingleChoice and 4 options, an unused MultipleChoice question with 4
// options is enabled, but one with 5 is not. Written kinds mix freely, and optional questions open
// only in separate filling. bigType matters just while nothing is chosen; -1 leaves it out.
void PropertySelectDatihao::applyRule(QPushButton* button, int bigType)
{
    const std::string no = numberOf(button);
    const int kind = getTihaoType(no);
    const bool used = isTihaoUsed(no);
    const bool separate = panels && panels->chosenFillMode() == 1;
    if (schema::isObjective(curQuestionType)) {
        button->setEnabled(schema::isObjective(kind) && getOptionNum(no) == curOptionNum && !used);
    } else if (schema::isWritten(curQuestionType)) {
        button->setEnabled(schema::isWritten(kind) && !used);
    } else if (curQuestionType == schema::Optional ||
               (curQuestionType == schema::NotChosen && bigType == schema::Optional)) {
        button->setEnabled(separate && !used);
    } else {
        button->setEnabled(!used);
    }
}

void PropertySelectDatihao::changeDati()
{
    const int r = ui->comboBox_datihao->currentIndex();
    if (r < 0)
        return;
    clearTihaoBtns();
    curQuestionType = schema::NotChosen;
    curOptionNum = 0;
    if (r == 0 || r - 1 >= datiList.size()) {
        if (panels)
            panels->hidePropertyPanels();
        emit setCurQuestionType(schema::NotChosen, editTihao.size(), 0, "0");
        return;
    }
    // Row r stands for entry r - 1 of the list the combo was filled from,
    // whatever the big questions are numbered.
    const std::string dati = datiList[r - 1].toStdString();
    const int bigType = getDatiType(dati);
    const std::vector<std::string> nos = getDatiTihaoList(dati);
    // An edited area keeps its type even if the user moves to another big question, so that the
    // grid there offers only questions that fit the area.
    if (!editTihao.isEmpty()) {
        const std::string first = editTihao.first().toStdString();
        if (getTihaoType(first) >= 0) {
            curQuestionType = getTihaoType(first);
            curOptionNum = getOptionNum(first);
        }
    }
    for (size_t i = 0; i < nos.size(); ++i) {
        // Eight buttons to a row: index 10 lands in row 1, column 2.
        const int row = int(i) / kButtonsPerRow, col = int(i) % kButtonsPerRow;
        auto* b = new QPushButton(ui->widget_datihao);
        b->setCheckable(true);
        b->setFlat(true);
        b->setFixedSize(buttonWidth, buttonHeight);
        b->setGeometry(col * buttonWidth, row * buttonHeight, buttonWidth, buttonHeight);
        b->setText(utf8(getTihaoText(nos[i])));
        // Must precede applyRule, which looks the question up by this property.
        b->setProperty(kNumberProperty, utf8(nos[i]));
        b->setStyleSheet(QString::fromLatin1(kButtonStyle));
        connect(b, &QPushButton::clicked, this, &PropertySelectDatihao::selectXiaotihao);
        applyRule(b, bigType);
        // setChecked does not emit clicked, so restoring the ticks does not run selectXiaotihao.
        b->setChecked(editTihao.contains(utf8(nos[i])));
        b->show();
        grid->addWidget(b, row, col);
        tihaoBtns << b;
    }
    if (bigType == schema::Optional) {
        // Any question of the group will do for the lookup, so the first is used.
        const int g = nos.empty() ? -1 : groupFillMode(nos.front());
        emit setCurQuestionType(schema::Optional, g, curOptionNum, dati);
    } else {
        emit setCurQuestionType(schema::QuestionType(curQuestionType), editTihao.size(), curOptionNum, dati);
    }
}

void PropertySelectDatihao::selectXiaotihao()
{
    auto* clicked = qobject_cast<QPushButton*>(sender());
    if (!clicked || !tihaoBtns.contains(clicked))
        return;
    const std::string dati = getCurDatihao();
    // The first tick in a new area decides what the rest of the grid may offer. The option count
    // is kept for objective kinds alone, as they are matched by it.
    if (clicked->isChecked() && curQuestionType == schema::NotChosen) {
        const std::string t = numberOf(clicked);
        const int kind = getTihaoType(t);
        curQuestionType = kind >= 0 ? kind : int(schema::NotChosen);
        curOptionNum = schema::isObjective(kind) ? getOptionNum(t) : 0;
    } else if (!clicked->isChecked()) {
        bool anyChecked = false;
        for (const QPushButton* b : tihaoBtns)
            anyChecked = anyChecked || b->isChecked();
        // The last tick was removed. A new area forgets its type and offers all unused questions
        // again; an edited one keeps its type, so it can only be given questions of a fitting
        // kind.
        if (!anyChecked) {
            int g = -1;
            for (QPushButton* b : tihaoBtns) {
                const std::string t = numberOf(b);
                if (editTihao.isEmpty()) {
                    curQuestionType = schema::NotChosen;
                    curOptionNum = 0;
                    b->setEnabled(!isTihaoUsed(t));
                } else if (curQuestionType == schema::Optional) {
                    if (isTihaoUsed(t))
                        b->setEnabled(false);
                    // All buttons belong to one big question, so each pass gets the same group's
                    // mode.
                    g = groupFillMode(t);
                } else {
                    applyRule(b, -1);
                }
            }
            emit setCurQuestionType(schema::QuestionType(curQuestionType), g, curOptionNum, dati);
            if (schema::isObjective(curQuestionType) && panels)
                panels->resendKeguanti();
            return;
        }
    }
    // Objective questions may be ticked together to form a block. For written and optional ones
    // the new tick replaces the old, leaving at most one.
    for (QPushButton* b : tihaoBtns) {
        const std::string t = numberOf(b);
        const int kind = getTihaoType(t);
        const bool used = isTihaoUsed(t);
        if (schema::isObjective(curQuestionType)) {
            b->setEnabled(schema::isObjective(kind) && getOptionNum(t) == curOptionNum && !used);
        } else if (schema::isWritten(curQuestionType) || curQuestionType == schema::Optional) {
            if (schema::isWritten(curQuestionType))
                b->setEnabled(schema::isWritten(kind));
            if (b->isChecked() && b != clicked)
                b->setChecked(false);
            if (used)
                b->setEnabled(false);
        } else {
            b->setEnabled(false);
        }
    }
    QList<QPushButton*> checked;
    for (QPushButton* b : tihaoBtns)
        if (b->isChecked())
            checked << b;
    if (curQuestionType == schema::Optional) {
        const int g = checked.isEmpty() ? -1 : groupFillMode(numberOf(checked.first()));
        emit setCurQuestionType(schema::Optional, g, curOptionNum, dati);
    } else {
        emit setCurQuestionType(schema::QuestionType(curQuestionType), checked.size(), curOptionNum, dati);
    }
    // Sent after the ticks and enabled states are settled, because the objective panel reads the
    // ticked numbers back from this picker.
    if (schema::isObjective(curQuestionType) && panels)
        panels->resendKeguanti();
}

// Sets the whole grid alike, regardless of the rules applied to single buttons; changeDati applies
// those again when it rebuilds the grid.
void PropertySelectDatihao::updateXuanzuotiBtn(int enable)
{
    for (QPushButton* b : tihaoBtns)
        b->setEnabled(enable != 0);
}
