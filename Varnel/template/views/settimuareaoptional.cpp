// The commands the optional-question and objective-question panels send
// while an area is open: the choice-mark row of an optional group, saving
// and rewriting the group, and the live settings of an objective block.
#include "settimuareaview.h"

#include <algorithm>
#include <set>

namespace {

float gapOf(float extent, int count, float size)
{
    return count > 1 ? (extent - float(count) * size) / float(count - 1) : 0.0f;
}

// An answer area of the group named by nos: each of its ids equals the
// number at the same position.
bool answersGroup(const SCHEMA_MATRIX_XUANZUOTI& a, const QStringList& nos)
{
    const std::vector<int> ids = idsInUse(a.question_ids, a.idCount);
    if (ids.empty() || int(ids.size()) > nos.size())
        return false;
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] != nos[int(i)].toInt())
            return false;
    return true;
}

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

}  // namespace

void setTimuAreaView::changeQmodeIndexMode(QModelIndex* index, Mode mode)
{
    if (!index || !schema)
        return;
    schema->setAreaEditMode(*index, mode);
    editLock = false;
    kuangXuanTool.setCurrentIndex(*index);
    if (mode == ModeFraming)
        choiceFramingIdle = false;
    requestLayout(false, false);
    editLock = true;
}

void setTimuAreaView::resetEditMode(QModelIndex row)
{
    choiceFramingIdle = true;
    if (row.isValid() && schema)
        schema->setAreaRectType(row, 6);
}

// The row's bubble columns come from its own question count, or, for a row
// framed for a group not saved yet, from the panel's; no count, no change.
void setTimuAreaView::modifyXuanzuotiTudian(int w, int h, QModelIndex row)
{
    const SCHEMA_MATRIX_XUANZUOTI* rec = recordAt<SCHEMA_MATRIX_XUANZUOTI>(row);
    if (!rec || !schema || columnOf(row) != 12)
        return;
    const int cols = rec->idCount > 0 ? rec->idCount : groupQuestionCount;
    if (cols < 1) {
        requestLayout(false, false);
        return;
    }
    MatrixInfo mi;
    rowGeometry(mi, *rec);
    mi.matrix.rows = 1;
    mi.matrix.cols = cols;
    mi.matrix.optionWidth = float(w);
    mi.matrix.optionHeight = float(h);
    mi.matrix.colGap = gapOf(mi.width, cols, float(w));
    mi.matrix.rowGap = 0;
    mi.idCount = cols;
    mi.chooseCount = rec->xuantishu;
    mi.curId = rec->curId;
    mi.editMode = rec->editMode;
    mi.answerKind = false;
    for (int id : idsInUse(rec->question_ids, rec->idCount))
        mi.questionNos << QString::number(id);
    schema->modifyXuanzuotiMatrix(row, mi);
    requestLayout(false, false);
}

void setTimuAreaView::resetXuanzuoTudian(QModelIndex row, SCHEMA_MATRIX_XUANZUOTI saved)
{
    if (row.isValid())
        modifyXuanzuotiTudian(int(saved.optionWidth), int(saved.optionHeight), row);
    requestLayout(false, false);
}

void setTimuAreaView::delQmodeIndex(QModelIndex row)
{
    removeElement(row);
    requestLayout(false, false);
}

void setTimuAreaView::sendDelSignal(bool on)
{
    deleteChoiceMarksFlag = on;
}

void setTimuAreaView::createTudianFlag(bool on)
{
    createChoiceMarksFlag = on;
}

void setTimuAreaView::delXuanzuotiTudianInde(QModelIndex row)
{
    const bool wasCurrent = row.isValid() && row == kuangXuanTool.currentIndex();
    removeElement(row);
    if (wasCurrent)
        kuangXuanTool.setCurrentIndex(QModelIndex());
    requestLayout(false, false);
}

void setTimuAreaView::saveXuanzuoti(QModelIndex area, QModelIndex row, MatrixInfo mi)
{
    editLock = false;
    if (!schema)
        return;
    if (!area.isValid()) {
        if (row.isValid())
            schema->setAreaEditMode(row, ModeShown);
        closePanel();
        requestLayout(false, false);
        return;
    }
    if (mi.questionNos.isEmpty()) {
        schema->setAreaEditMode(area, ModeShown);
        schema->setAreaEditMode(row, ModeShown);
        closePanel();
        requestLayout(false, false);
        return;
    }
    const SCHEMA_MATRIX* rec = recordAt<SCHEMA_MATRIX>(area);
    if (!rec || columnOf(area) != 5) {
        closePanel();
        requestLayout(false, false);
        return;
    }
    const SCHEMA_MATRIX copy = *rec;
    std::vector<SCHEMA_MATRIX> chain = chainOf(copy);
    chain.push_back(copy);
    std::sort(chain.begin(), chain.end(), [](const auto& a, const auto& b) { return a.nID < b.nID; });
    const int count = mi.questionNos.size();
    const int required = schema->getOptionCountByNo(mi.questionNos.first().toStdString());

    // The answer slot, chosen once for all blocks of the area.
    int slot = 0;
    std::set<int> used;
    if (mi.fillStyle == 0) {
        for (const SCHEMA_PAGE& p : schema->schema().pages)
            for (const SCHEMA_MATRIX_XUANZUOTI& a : p.matrixsXuanZuoTi)
                if (answersGroup(a, mi.questionNos))
                    used.insert(a.curId);
        for (int s = 1; s <= count && slot == 0; ++s)
            if (!used.count(s))
                slot = s;
        if (slot == 0 || slot > required) {
            // Every slot taken: the teacher's frames stay as they are.
            schema->setAreaEditMode(area, ModeShown);
            if (row.isValid())
                schema->setAreaEditMode(row, ModeShown);
            if (page)
                page->showSaveNotice(QString::fromUtf8("选做题框选超出上上限"));
            requestLayout(false, false);
            return;
        }
    } else {
        slot = mi.questionNos.first().toInt();
    }

    MatrixInfo block;
    block.type = 5;
    block.questionNos = mi.questionNos;
    block.idCount = count;
    block.chooseCount = required;
    block.curId = slot;
    for (size_t j = 0; j < chain.size(); ++j) {
        const SCHEMA_MATRIX& b = chain[j];
        block.centerX = b.centerx;
        block.centerY = b.centery;
        block.width = b.width;
        block.height = b.height;
        block.matrix.x = int(b.centerx - b.width / 2);
        block.matrix.y = int(b.centery - b.height / 2);
        block.matrix.rows = block.matrix.cols = 1;
        block.matrix.colGap = block.matrix.rowGap = 0;
        block.matrix.optionWidth = b.width;
        block.matrix.optionHeight = b.height;
        block.direction = 0;
        block.lianxuKuang = chain.size() > 1;
        block.lianxuKuangId = block.markUnit = int(j) + 1;
        block.scores << 0.0f;
        block.groupSizes << (mi.fillStyle == 0 ? count : 1);
        const int blockPage = schema->findPageByAreaId(b.nID, 5);
        removeById(b.nID, 5);
        const QModelIndex added = schema->addXuanzuotiTiantu(pageIndex(blockPage, 18), block);
        kuangXuanTool.setCurrentIndex(added);
    }
    if (mi.fillStyle != 0 || int(used.size()) + 1 >= required)
        schema->markQuestionsUsed(mi.questionNos);

    const SCHEMA_MATRIX_XUANZUOTI* rowRec = recordAt<SCHEMA_MATRIX_XUANZUOTI>(row);
    if (rowRec && columnOf(row) == 12) {
        const SCHEMA_MATRIX_XUANZUOTI rowCopy = *rowRec;
        rowGeometry(mi, rowCopy);
        mi.matrix.rows = 1;
        mi.matrix.cols = mi.idCount = mi.chooseCount = count;
        mi.answerKind = true;
        mi.curId = slot;
        mi.matrix.colGap = gapOf(mi.width, count, mi.matrix.optionWidth);
        mi.matrix.rowGap = 0;
        const int rowPage = schema->findPageByAreaId(rowCopy.nID, 12);
        removeById(rowCopy.nID, 12);
        schema->addXuanzuotiMatrix(pageIndex(rowPage >= 0 ? rowPage : pageRow, 12), mi);
    }
    closePanel();
    requestLayout(false, false);
}

void setTimuAreaView::updateXuanzuoti(QModelIndex area, QModelIndex row, MatrixInfo mi)
{
    editLock = false;
    const SCHEMA_MATRIX_XUANZUOTI* a = recordAt<SCHEMA_MATRIX_XUANZUOTI>(area);
    const SCHEMA_MATRIX_XUANZUOTI* r = recordAt<SCHEMA_MATRIX_XUANZUOTI>(row);
    const int count = mi.questionNos.size();
    if (a && r && schema) {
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
        schema->modifyXuanzuotiMatrix(row, rowInfo);
    }
    a = recordAt<SCHEMA_MATRIX_XUANZUOTI>(area);
    if (a && schema && count > 0) {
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
        answer.chooseCount = schema->getOptionCountByNo(mi.questionNos.first().toStdString());
        answer.curId = mi.fillStyle == 1 ? mi.questionNos.first().toInt() : a->curId;
        schema->modifyXuanzuotiTiantu(area, answer);
        schema->setAreaEditMode(area, ModeShown);
        kuangXuanTool.setCurrentIndex(area);
    }
    closePanel();
    requestLayout(false, false);
}

void setTimuAreaView::modifyKeguanti(int flag, int a, int b, int w, int h, QStringList numbers)
{
    const QModelIndex current = kuangXuanTool.currentIndex();
    SCHEMA_MATRIX_KEGUANTI* rec = columnOf(current) == 4 ? recordAt<SCHEMA_MATRIX_KEGUANTI>(current) : nullptr;
    if (!rec || !schema)
        return;
    rec->editMode = 0;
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
    mi.centerX = rec->centerx;
    mi.centerY = rec->centery;
    mi.width = rec->width;
    mi.height = rec->height;
    mi.matrix.x = int(rec->centerx - rec->width / 2);
    mi.matrix.y = int(rec->centery - rec->height / 2);
    mi.matrix.cols = rec->nCols;
    mi.matrix.rows = rec->nRows;
    mi.matrix.optionWidth = rec->optionWidth;
    mi.matrix.optionHeight = rec->optionHeight;
    mi.matrix.colGap = gapOf(rec->width, rec->nCols, rec->optionWidth);
    mi.matrix.rowGap = gapOf(rec->height, rec->nRows, rec->optionHeight);
    mi.direction = rec->direction;
    mi.type = rec->question_type;
    mi.questionNos = numbers;
    schema->modifyKeguantiMatrix(current, mi);
    requestLayout(false, false);
}

void setTimuAreaView::saveKeguanti(MatrixInfo& mi)
{
    const QModelIndex current = kuangXuanTool.currentIndex();
    SCHEMA_MATRIX_KEGUANTI* rec = columnOf(current) == 4 ? recordAt<SCHEMA_MATRIX_KEGUANTI>(current) : nullptr;
    if (rec && schema) {
        rec->editMode = 0;
        mi.centerX = rec->centerx;
        mi.centerY = rec->centery;
        mi.width = rec->width;
        mi.height = rec->height;
        mi.matrix.x = int(rec->centerx - rec->width / 2);
        mi.matrix.y = int(rec->centery - rec->height / 2);
        mi.matrix.colGap = gapOf(rec->width, mi.matrix.cols, mi.matrix.optionWidth);
        mi.matrix.rowGap = gapOf(rec->height, mi.matrix.rows, mi.matrix.optionHeight);
        schema->modifyKeguantiMatrix(current, mi);
    }
    closePanel();
    requestLayout(true, false);
}
