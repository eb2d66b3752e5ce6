/*
 * Turns framed areas into the answer areas and choice-mark row of an optional group, and applies
 * panel settings to saved groups and objective blocks. Saving picks one answer slot for the whole
 * area, replaces each of its blocks with an answer area, marks the questions used when the group
 * is complete, and then replaces the row. Later changes rewrite the existing records through the
 * model's modify operations. Stored records are read through pointers into the model's lists, so
 * they are copied or fetched again around operations that change those lists.
 */
#include "optionaledits.h"

#include "areaedits.h"
#include "areamode.h"

#include <algorithm>
#include <set>

namespace edits {

namespace {

// An answer area of the group named by nos: each of its ids equals the
// number at the same position.
bool answersGroup(const SCHEMA_MATRIX_XUANZUOTI& a, const QStringList& nos)
{
    const std::vector<int> ids = idsInUse(a.question_ids, a.idCount);
    // The ids need only match the start of the list: ids 21, 22 belong to the group 21, 22, 23. An
    // area without ids belongs to no group.
    if (ids.empty() || int(ids.size()) > nos.size())
        return false;
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] != nos[int(i)].toInt())
            return false;
    return true;
}

// Puts the frame on whole pixels, cutting fractions off, and halves the size as an integer. A
// centre of 100.5 with width 41 gives x 80 and centre 100.
void rowGeometry(MatrixInfo& mi, const SCHEMA_RECT& r)
{
    const int x = int(r.centerx - r.width / 2);
    const int y = int(r.centery - r.height / 2);
    const int w = int(r.width);
    const int h = int(r.height);
    mi.centerX = float(x + w / 2);
    mi.centerY = float(y + h / 2);
    mi.width = float(w);
    mi.height = float(h);
    mi.matrix.x = x;
    mi.matrix.y = y;
}

// The objective block behind index, or null.
SCHEMA_MATRIX_KEGUANTI* objectiveAt(SchemaModel& model, const QModelIndex& index)
{
    return columnOf(index) == PageColumn::Objective ? recordAt<SCHEMA_MATRIX_KEGUANTI>(model, index) : nullptr;
}

}  // namespace

// Works on a copy of the panel's settings, because the geometry and counts of the choice-mark row
// are written into it further down. The checks that can end the save come before the first
// removal, so a refusal leaves the frames in place.
EditResult saveOptionalGroup(SchemaModel& model, int page, const QModelIndex& area, const QModelIndex& row,
                             const MatrixInfo& given)
{
    MatrixInfo mi = given;
    if (!area.isValid()) {
        if (row.isValid())
            model.setAreaEditMode(row, ModeShown);
        return EditResult::unchanged();
    }
    if (mi.questionNos.isEmpty()) {
        model.setAreaEditMode(area, ModeShown);
        model.setAreaEditMode(row, ModeShown);
        return EditResult::unchanged();
    }
    const SCHEMA_MATRIX* rec = recordAt<SCHEMA_MATRIX>(model, area);
    if (!rec || columnOf(area) != PageColumn::Unassigned)
        return EditResult::unchanged();
    // The record is copied because its block is removed below, which would leave the pointer
    // dangling.
    const SCHEMA_MATRIX copy = *rec;
    std::vector<SCHEMA_MATRIX> chain = chainOf(model, page, copy);
    chain.push_back(copy);
    // Sorting by nID fixes the order in which the blocks of a continuous box get their numbers.
    std::sort(chain.begin(), chain.end(), [](const auto& a, const auto& b) { return a.nID < b.nID; });
    const int count = mi.questionNos.size();
    // The required count is looked up by the group's first question alone.
    const int required = model.getOptionCountByNo(mi.questionNos.first().toStdString());

    // The answer slot, chosen once for all blocks of the area.
    int slot = 0;
    std::set<int> used;
    if (mi.fillStyle == 0) {
        // Answer areas of the group may lie on any page, so the taken slots are gathered from the
        // whole template.
        for (const SCHEMA_PAGE& p : model.schema().pages)
            for (const SCHEMA_MATRIX_XUANZUOTI& a : p.matrixsXuanZuoTi)
                if (answersGroup(a, mi.questionNos))
                    used.insert(a.curId);
        // Takes the lowest free number. With three questions, two required and slot 1 taken, the
        // result is 2; with 1 and 2 taken it is 3, above the required count, and the save is
        // refused.
        for (int s = 1; s <= count && slot == 0; ++s)
            if (!used.count(s))
                slot = s;
        if (slot == 0 || slot > required) {
            // Every slot taken: the teacher's frames stay as they are.
            model.setAreaEditMode(area, ModeShown);
            if (row.isValid())
                model.setAreaEditMode(row, ModeShown);
            return EditResult::refusal(QString::fromUtf8("选做题框选超出上上限"));
        }
    } else {
        slot = mi.questionNos.first().toInt();
    }

    EditResult result;
    MatrixInfo block;
    block.type = 5;
    block.questionNos = mi.questionNos;
    block.idCount = count;
    block.chooseCount = required;
    block.curId = slot;
    for (size_t j = 0; j < chain.size(); ++j) {
        const SCHEMA_MATRIX& b = chain[j];
        takeFrame(block, b);
        // An answer area is a grid of one cell, as large as the frame itself, hence no gaps.
        block.matrix.rows = block.matrix.cols = 1;
        block.matrix.colGap = block.matrix.rowGap = 0;
        block.matrix.optionWidth = b.width;
        block.matrix.optionHeight = b.height;
        block.direction = 0;
        block.lianxuKuang = chain.size() > 1;
        // Blocks count from 1 in nID order, and the same number serves as the mark unit; the
        // answer slot is shared by them all.
        block.lianxuKuangId = block.markUnit = int(j) + 1;
        block.scores << 0.0f;
        block.groupSizes << (mi.fillStyle == 0 ? count : 1);
        // The page has to be found before the removal, while the id is still in the unassigned
        // list. Blocks may sit on different pages, and the index is looked up by id each time
        // because earlier removals shift the rows.
        const int blockPage = model.findPageByAreaId(b.nID, PageColumn::Unassigned);
        removeElement(model, indexOfId(model, b.nID, PageColumn::Unassigned));
        result = EditResult::selecting(
            model.addXuanzuotiTiantu(pageColumnIndex(model, blockPage, PageColumn::OptionalAnswers), block));
    }
    // The slot just filled is not in the set, hence the 1 added: with two required, the first save
    // gives 1 and leaves the questions open, the second gives 2 and marks them used.
    if (mi.fillStyle != 0 || int(used.size()) + 1 >= required)
        model.markQuestionsUsed(mi.questionNos);

    const SCHEMA_MATRIX_XUANZUOTI* rowRec = recordAt<SCHEMA_MATRIX_XUANZUOTI>(model, row);
    if (rowRec && columnOf(row) == PageColumn::ChoiceRows) {
        // Copied for the same reason as the area above: the row's record is removed before its
        // replacement is added.
        const SCHEMA_MATRIX_XUANZUOTI rowCopy = *rowRec;
        rowGeometry(mi, rowCopy);
        mi.matrix.rows = 1;
        // One bubble per question, in a single line.
        mi.matrix.cols = mi.idCount = mi.chooseCount = count;
        mi.answerKind = true;
        mi.curId = slot;
        mi.matrix.colGap = gapOf(mi.width, count, mi.matrix.optionWidth);
        mi.matrix.rowGap = 0;
        const int rowPage = model.findPageByAreaId(rowCopy.nID, PageColumn::ChoiceRows);
        removeElement(model, indexOfId(model, rowCopy.nID, PageColumn::ChoiceRows));
        // Falls back to the teacher's page when the row's own page was not found.
        model.addXuanzuotiMatrix(pageColumnIndex(model, rowPage >= 0 ? rowPage : page, PageColumn::ChoiceRows), mi);
    }
    return result;
}

// The row is rewritten only when both records exist, since it takes its answer slot from the area;
// the area can be rewritten without a row.
EditResult updateOptionalGroup(SchemaModel& model, const QModelIndex& area, const QModelIndex& row,
                               const MatrixInfo& mi)
{
    const SCHEMA_MATRIX_XUANZUOTI* a = recordAt<SCHEMA_MATRIX_XUANZUOTI>(model, area);
    const SCHEMA_MATRIX_XUANZUOTI* r = recordAt<SCHEMA_MATRIX_XUANZUOTI>(model, row);
    const int count = mi.questionNos.size();
    if (a && r) {
        MatrixInfo rowInfo = mi;
        rowGeometry(rowInfo, *r);
        rowInfo.idCount = rowInfo.chooseCount = count;
        rowInfo.matrix.rows = 1;
        rowInfo.matrix.cols = count;
        rowInfo.answerKind = true;
        rowInfo.curId = a->curId;
        rowInfo.editMode = 0;
        rowInfo.matrix.colGap = gapOf(rowInfo.width, count, rowInfo.matrix.optionWidth);
        rowInfo.matrix.rowGap = 0;
        model.modifyXuanzuotiMatrix(row, rowInfo);
    }
    // Fetched again, so that nothing below relies on a pointer from before the model's change.
    a = recordAt<SCHEMA_MATRIX_XUANZUOTI>(model, area);
    // The test for questions also guards the calls to first() below, which must not be made on an
    // empty list.
    if (!a || count <= 0)
        return EditResult::unchanged();
    MatrixInfo answer;
    rowGeometry(answer, *a);
    answer.matrix.rows = answer.matrix.cols = 1;
    answer.matrix.optionWidth = answer.width;
    answer.matrix.optionHeight = answer.height;
    answer.lianxuKuang = false;
    answer.lianxuKuangId = -1;
    answer.markUnit = 1;
    answer.idCount = count;
    answer.groupSizes = {1};
    answer.scores = {0.0f};
    answer.type = 5;
    answer.questionNos = mi.questionNos;
    answer.chooseCount = model.getOptionCountByNo(mi.questionNos.first().toStdString());
    // Separate filling uses the first question number as the slot, so a group starting at 21 gets
    // 21; otherwise the area keeps the slot it has.
    answer.curId = mi.fillStyle == 1 ? mi.questionNos.first().toInt() : a->curId;
    model.modifyXuanzuotiTiantu(area, answer);
    model.setAreaEditMode(area, ModeShown);
    return EditResult::selecting(area);
}

EditResult resizeChoiceRow(SchemaModel& model, const QModelIndex& row, int w, int h, int groupQuestionCount)
{
    const SCHEMA_MATRIX_XUANZUOTI* rec = recordAt<SCHEMA_MATRIX_XUANZUOTI>(model, row);
    if (!rec || columnOf(row) != PageColumn::ChoiceRows)
        return EditResult::refusal();
    // The row's own question count wins over the caller's. Three columns of 20 pixels over a width
    // of 200 leave 140 for two gaps, 70 each.
    const int cols = rec->idCount > 0 ? rec->idCount : groupQuestionCount;
    if (cols < 1)
        return EditResult::unchanged();
    MatrixInfo mi;
    rowGeometry(mi, *rec);
    mi.matrix.rows = 1;
    mi.matrix.cols = cols;
    mi.matrix.optionWidth = float(w);
    mi.matrix.optionHeight = float(h);
    mi.matrix.colGap = gapOf(mi.width, cols, float(w));
    mi.matrix.rowGap = 0;
    mi.idCount = cols;
    // The required count, slot, mode and questions are carried over from the record, because the
    // MatrixInfo starts out blank and is what the model receives.
    mi.chooseCount = rec->xuantishu;
    mi.curId = rec->curId;
    mi.editMode = rec->editMode;
    mi.answerKind = false;
    for (int id : idsInUse(rec->question_ids, rec->idCount))
        mi.questionNos << QString::number(id);
    model.modifyXuanzuotiMatrix(row, mi);
    return EditResult();
}

EditResult modifyObjectiveBlock(SchemaModel& model, const QModelIndex& current, int flag, int a, int b, int w, int h,
                                const QStringList& numbers)
{
    SCHEMA_MATRIX_KEGUANTI* rec = objectiveAt(model, current);
    if (!rec)
        return EditResult::refusal();
    rec->editMode = 0;
    // With a = 5 and b = 4, flag 0 gives 5 rows by 4 columns and flag 1 gives 4 rows by 5 columns.
    // Another flag keeps the grid and direction.
    if (flag == 0) {
        rec->direction = 1;
        rec->nRows = a;
        rec->nCols = b;
    } else if (flag == 1) {
        rec->direction = 0;
        rec->nRows = b;
        rec->nCols = a;
    }
    rec->optionWidth = float(w);
    rec->optionHeight = float(h);
    MatrixInfo mi;
    // The frame and question type come from the record, so a change of grid or bubble size shows
    // up in the gaps.
    takeFrame(mi, *rec);
    mi.matrix.cols = rec->nCols;
    mi.matrix.rows = rec->nRows;
    mi.matrix.optionWidth = rec->optionWidth;
    mi.matrix.optionHeight = rec->optionHeight;
    mi.matrix.colGap = gapOf(rec->width, rec->nCols, rec->optionWidth);
    mi.matrix.rowGap = gapOf(rec->height, rec->nRows, rec->optionHeight);
    mi.direction = rec->direction;
    mi.type = rec->question_type;
    mi.questionNos = numbers;
    model.modifyKeguantiMatrix(current, mi);
    return EditResult();
}

// Unlike the live change, this leaves the stored grid to the model and takes it from mi, where
// only the frame and the gaps are overwritten. Without an objective block, mi stays untouched.
void saveObjectiveBlock(SchemaModel& model, const QModelIndex& current, MatrixInfo& mi)
{
    SCHEMA_MATRIX_KEGUANTI* rec = objectiveAt(model, current);
    if (!rec)
        return;
    rec->editMode = 0;
    takeFrame(mi, *rec);
    mi.matrix.colGap = gapOf(rec->width, mi.matrix.cols, mi.matrix.optionWidth);
    mi.matrix.rowGap = gapOf(rec->height, mi.matrix.rows, mi.matrix.optionHeight);
    model.modifyKeguantiMatrix(current, mi);
}

EditResult switchPanelMode(SchemaModel& model, const QModelIndex& element, Mode mode)
{
    // The model answers false when it set no mode, and that becomes Unchanged.
    return model.setAreaEditMode(element, mode) ? EditResult() : EditResult::unchanged();
}

EditResult holdChoiceRow(SchemaModel& model, const QModelIndex& row)
{
    // The pair of hold and release only switches the row's RectType between 7 and 6; its edit mode
    // is left alone.
    return model.setAreaRectType(row, 7) ? EditResult() : EditResult::unchanged();
}

EditResult releaseChoiceRow(SchemaModel& model, const QModelIndex& row)
{
    return model.setAreaRectType(row, 6) ? EditResult() : EditResult::unchanged();
}

}  // namespace edits
