// The question-area view's commands on areas that exist: edit mode, opening
// an area in the property panel, tying it to questions, clearing and
// deleting it, and the reset of a page.
#include "areaedits.h"
#include "optionaledits.h"
#include "qmessagedialog.h"
#include "settimuareaview.h"

void setTimuAreaView::changeToEditMode(QModelIndex index)
{
    if (schema)
        edits::startEditing(*schema, index);
    requestLayout(false, false);
}

void setTimuAreaView::save(QModelIndex index)
{
    if (schema)
        edits::stopEditing(*schema, index);
    requestLayout(false, false);
}

// Opens the area in the step page's property panel. What is loaded depends on the column: an
// answer area looks for its choice row, a choice row looks for its answer area, and an objective
// block hands over its bubble size and direction. Other kinds bring just their question ids.
void setTimuAreaView::addTimu(QModelIndex index)
{
    if (!schema)
        return;
    // Emptied before the column is looked at, so the objective settings of an area opened earlier
    // do not linger when another kind is opened.
    if (page)
        page->clearKeguantiInfo();
    const QStringList ids = schema->getQuestionIds(index);
    const int column = columnOf(index);
    if (column == PageColumn::OptionalAnswers) {
        const SCHEMA_MATRIX_XUANZUOTI* rec = recordAt<SCHEMA_MATRIX_XUANZUOTI>(index);
        const SCHEMA_MATRIX_XUANZUOTI* row = nullptr;
        // The choice row can lie on another page than its answer area, so the whole template is
        // searched. The group alone does not pick a row; curId has to match too.
        for (const SCHEMA_PAGE& p : schema->schema().pages)
            for (const SCHEMA_MATRIX_XUANZUOTI& x : p.xuanzuoti)
                if (rec && edits::sameOptionalGroup(x, *rec) && x.curId == rec->curId) {
                    row = &x;
                    break;
                }
        if (row) {
            // row points into a page's list, and holdChoiceRow is handed the template to edit. The
            // copy gives the panel the values from before that edit.
            const SCHEMA_MATRIX_XUANZUOTI copy = *row;
            const QModelIndex rowIndex = indexOfId(copy.nID, PageColumn::ChoiceRows);
            if (page)
                page->initXuanzuotiProperty(rowIndex);
            edits::holdChoiceRow(*schema, rowIndex);
            if (page)
                page->setXuanzuotiMatrix(copy);
        } else if (page) {
            page->initXuanzuotiProperty(QModelIndex());
        }
    } else if (column == PageColumn::ChoiceRows) {
        const SCHEMA_MATRIX_XUANZUOTI* rec = recordAt<SCHEMA_MATRIX_XUANZUOTI>(index);
        SCHEMA_PAGE* current = currentPageRecord();
        if (rec && current) {
            const SCHEMA_MATRIX_XUANZUOTI copy = *rec;
            // The search runs the other way here and stays on the current page. Without a matching
            // answer area on it, no optional settings are loaded.
            for (const SCHEMA_MATRIX_XUANZUOTI& a : current->matrixsXuanZuoTi)
                if (edits::sameOptionalGroup(a, copy) && a.curId == copy.curId) {
                    const QModelIndex answer = indexOfId(a.nID, PageColumn::OptionalAnswers);
                    if (answer.isValid() && page) {
                        page->initXuanzuotiProperty(index);
                        page->setXuanzuotiRect(answer);
                        // The edited index is the answer area, not the choice row that was
                        // clicked. That is why the general setEditedIndex further down leaves out
                        // ChoiceRows.
                        page->setEditedIndex(answer);
                    }
                    if (answer.isValid()) {
                        edits::holdChoiceRow(*schema, index);
                        if (page)
                            page->setXuanzuotiMatrix(copy);
                    }
                    break;
                }
        }
    } else if (column == PageColumn::Objective) {
        const SCHEMA_MATRIX_KEGUANTI* rec = recordAt<SCHEMA_MATRIX_KEGUANTI>(index);
        // Direction 1 goes to the panel as 0, and any other value, such as 0, goes as 1.
        if (rec && page)
            page->setKeguantiInfo(int(rec->optionWidth), int(rec->optionHeight), rec->direction == 1 ? 0 : 1, ids);
    }
    if (column != PageColumn::ChoiceRows && page)
        page->setEditedIndex(index);
    if (page)
        page->selectTihao(ids);
    edits::openInPanel(*schema, index);
    openPanel();
    requestLayout(false, false);
}

void setTimuAreaView::saveAddtimu(MatrixInfo& mi)
{
    const QModelIndex idx = kuangXuanTool.currentIndex();
    // Released before the first return, so a refused save does not leave the box tool locked to
    // its element.
    editLock = false;
    if (!schema) {
        requestLayout(true, false);
        return;
    }
    // The questions the area had before this save. While the panel modifies an objective block
    // they come from the panel's own list, otherwise from the record.
    const QStringList former =
        idx.isValid() && page && page->isKeguantiModify() ? page->getKeguantiTihaoList() : schema->getQuestionIds(idx);
    const EditResult saved = edits::saveAreaQuestions(*schema, pageRow, idx, mi, former);
    // A refusal returns before closePanel, so the panel is not closed over an unsaved choice.
    if (saved.refused()) {
        requestLayout(true, false);
        return;
    }
    if (saved.selects)
        kuangXuanTool.setCurrentIndex(saved.select);
    closePanel();
    requestLayout(saved.done(), false);
}

void setTimuAreaView::cancelSetTimuArea()
{
    const QModelIndex current = kuangXuanTool.currentIndex();
    if (current.isValid() && schema)
        edits::stopEditing(*schema, current);
    if (page) {
        page->showPropertyPanel(0, 0);
        page->showPageList(300, 300);
    }
    requestLayout(false, false);
}

// Turns an area back into an unassigned one and frees its questions. Kinds
// without questions of their own (choice-mark rows, unassigned areas) are
// left alone: their record is no clip.
void setTimuAreaView::clear(QModelIndex index)
{
    if (schema) {
        const EditResult cleared = edits::clearArea(*schema, pageRow, index);
        // An unassigned area lives in its own list, so the old index does not name it; the edit
        // reports which index to select.
        if (cleared.selects)
            kuangXuanTool.setCurrentIndex(cleared.select);
    }
    requestLayout(false, false);
}

void setTimuAreaView::del(QModelIndex index)
{
    if (schema) {
        // Read before the delete, after which index may name another record or none.
        const bool choiceRow = edits::columnOf(index) == PageColumn::ChoiceRows;
        edits::deleteArea(*schema, index);
        if (choiceRow && deleteChoiceMarksFlag)
            emit delXuanzuoTiantu();
    }
    requestLayout(false, false);
}

void setTimuAreaView::originalImg_2()
{
    if (ask(nullptr, QStringLiteral("Kitra"), QString::fromUtf8("恢复初始状态后,将还原当前所有设置操作,是否确定恢复?"),
            QMessageDialog::Ok | QMessageDialog::Cancel) != QMessageDialog::Ok)
        return;
    if (schema)
        edits::clearQuestionPage(*schema, pageRow);
    // Dropped before originalImg runs, since the selected record may have gone with the cleared
    // questions.
    kuangXuanTool.setCurrentIndex(QModelIndex());
    originalImg();
}
