/*
 * Turns the state of the question picker and the objective and optional panels into a MatrixInfo
 * and sends it out by signal when the user saves or cancels. setPropertyWidgets must supply the
 * panels first: save does nothing without the picker and the objective panel, while the optional
 * panel may be null. Save checks the selection, shows a notice and stops if it does not fit, and
 * otherwise picks the signal by question type. Cancel sends an edited objective block back with
 * its saved values, or reports that framing was cancelled, and then undoes a pending optional row.
 */
#include "propertybottom.h"

#include "propertykeguanticontent.h"
#include "propertyselectdatihao.h"
#include "questiontype.h"
#include "ui_propertybottom.h"
#include "xuanzuotipanelstate.h"

propertyBottom::propertyBottom(QWidget* parent) : QWidget(parent), ui(new Ui::propertyBottom)
{
    ui->setupUi(this);
    ui->label_2->hide();
    connect(ui->pushButton_save, &QPushButton::clicked, this, &propertyBottom::save);
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &propertyBottom::cancel);
}

propertyBottom::~propertyBottom()
{
    delete ui;
}

void propertyBottom::setPropertyWidgets(propertyKeguantiContent* k, PropertySelectDatihao* d, XuanzuotiPanelState* x)
{
    // The panels are borrowed; the destructor deletes only the form.
    keguanti = k;
    datihao = d;
    xuanzuoti = x;
}

QString propertyBottom::noticeText() const
{
    return ui->label_2->text();
}

bool propertyBottom::isNoticeShown() const
{
    // isHidden tells whether the label itself was hidden, whereas isVisible would also be false
    // while the panel around it is not on screen.
    return !ui->label_2->isHidden();
}

void propertyBottom::hideNotice()
{
    ui->label_2->hide();
}

void propertyBottom::showNotice(const QString& text)
{
    ui->label_2->setText(text);
    ui->label_2->show();
}

void propertyBottom::save()
{
    if (!datihao || !keguanti)
        return;
    MatrixInfo mi;
    // The big question of the combo's row, by its place in the picker's list.
    const std::string dati = datihao->getCurDatihao();
    // An empty big question gives type -1. While questions are being edited, the first of them
    // must have the type of the big question now chosen.
    const int datiType = dati.empty() ? -1 : datihao->getDatiType(dati);
    const QStringList edited = datihao->getEditTihao();
    if (!edited.isEmpty() && datihao->getTihaoType(edited.first().toStdString()) != datiType) {
        showNotice(QString::fromUtf8("题型不一致"));
        return;
    }
    std::vector<std::string> nos;
    if (datiType == schema::Optional) {
        const bool editing = xuanzuoti && xuanzuoti->isModify();
        // A group whose questions are all used is refused for a new block, but an existing one may
        // still be edited.
        if (datihao->isDatiAllUsed(dati) && !editing) {
            showNotice(QString::fromUtf8("选做题框选超出上上限"));
            return;
        }
        if (!xuanzuoti)
            return;
        mi.type = schema::Optional;
        mi.direction = 0;
        mi.matrix.rows = 1;
        mi.matrix.optionWidth = float(xuanzuoti->getBoxWidth());
        mi.matrix.optionHeight = float(xuanzuoti->getBoxHeight());
        if (xuanzuoti->getFillMode() == 0) {
            // Merged: one row of bubbles for the whole group; a group of no
            // questions has no row to lay out.
            if (xuanzuoti->getQuestionCount() <= 0) {
                showNotice(QString::fromUtf8("请先关联题目"));
                return;
            }
            nos = datihao->getDatiTihaoList(dati);
            mi.matrix.cols = xuanzuoti->getQuestionCount();
            mi.fillStyle = 0;
        } else {
            // Separate filling: the block holds a single column and takes only the selected
            // questions, not the whole group.
            nos = datihao->getSelectedTihao();
            mi.matrix.cols = 1;
            mi.fillStyle = 1;
        }
    } else {
        nos = datihao->getSelectedTihao();
    }
    for (const std::string& no : nos)
        mi.questionNos << QString::fromUtf8(no.c_str());
    if (mi.questionNos.isEmpty()) {
        showNotice(QString::fromUtf8("请先关联题目"));
        return;
    }
    // The first question decides the final type and replaces the one set in the optional branch
    // above.
    const int type = datihao->getTihaoType(nos.front());
    mi.type = type;
    if (schema::isObjective(type)) {
        // The two direction codes are opposite. With 4 options and 5 questions, panel direction 0
        // becomes 1 with 4 rows and 5 columns; otherwise it becomes 0 with 5 rows and 4 columns.
        if (keguanti->getDirection() == 0) {
            mi.direction = 1;
            mi.matrix.rows = keguanti->getOptionCount();
            mi.matrix.cols = keguanti->getQuestionCount();
        } else {
            mi.direction = 0;
            mi.matrix.cols = keguanti->getOptionCount();
            mi.matrix.rows = keguanti->getQuestionCount();
        }
        mi.matrix.optionWidth = float(keguanti->getBoxWidth());
        mi.matrix.optionHeight = float(keguanti->getBoxHeight());
        // The block keeps the kind picked (single, multiple, true/false),
        // which the package sent to the marking server reports.
        propertyKeguantiContent::objectiveBlockSaved();
        emit saveAddTimu(mi);
        if (keguanti->isModify())
            keguanti->clearModify();
    } else if (schema::isWritten(type)) {
        emit saveAddTimu(mi);
    } else if (type == schema::Optional && xuanzuoti) {
        // Both indexes are copied before clearIndexes drops them from the panel. The modify flag
        // is cleared only after this branch, since it still chooses between update and save.
        const QModelIndex area = xuanzuoti->getAreaIndex();
        const QModelIndex row = xuanzuoti->getTudianIndex();
        xuanzuoti->clearIndexes();
        if (xuanzuoti->isModify())
            emit updateXuanzuoti(area, row, mi);
        else
            emit saveXuanzuoti(area, row, mi);
    }
    if (xuanzuoti) {
        xuanzuoti->clearModify();
        xuanzuoti->resetFraming();
    }
}

void propertyBottom::cancel()
{
    hideNotice();
    if (xuanzuoti)
        xuanzuoti->resetFraming();
    // Cancelling an edit rebuilds the block from the saved direction, box size and question list,
    // with the columns or rows counted from that list, and sends it as a save.
    if (keguanti && keguanti->isModify()) {
        MatrixInfo mi;
        const QStringList saved = keguanti->getTihaoList();
        if (keguanti->getSavedDirection() == 0) {
            mi.direction = 1;
            mi.matrix.rows = keguanti->getOptionCount();
            mi.matrix.cols = saved.size();
        } else if (keguanti->getSavedDirection() == 1) {
            mi.direction = 0;
            mi.matrix.cols = keguanti->getOptionCount();
            mi.matrix.rows = saved.size();
        }
        mi.matrix.optionWidth = float(keguanti->getSavedWidth());
        mi.matrix.optionHeight = float(keguanti->getSavedHeight());
        // Type 0 stands unless the picker knows the first saved question as an objective one.
        mi.type = 0;
        if (datihao && !saved.isEmpty()) {
            const int kind = datihao->getTihaoType(saved.first().toStdString());
            if (schema::isObjective(kind))
                mi.type = kind;
        }
        mi.questionNos = saved;
        emit saveKeguanti(mi);
        keguanti->clearModify();
    } else {
        emit cancelSetTimuArea();
    }
    if (!xuanzuoti)
        return;
    // A bubble row placed for a new block has no saved state to return to, so its removal is
    // requested; an edited row is restored instead.
    if (xuanzuoti->getTudianIndex().isValid() && !xuanzuoti->isModify())
        emit delXuanzuotiTudianIndex(xuanzuoti->getTudianIndex());
    if (xuanzuoti->isModify())
        xuanzuoti->restoreTudian();
    // Cleared last, because the two tests above still read the flag and the index.
    xuanzuoti->clearModify();
    xuanzuoti->clearIndexes();
}
