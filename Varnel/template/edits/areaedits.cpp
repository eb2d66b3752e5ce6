/*
 * Carries out the question-area edits on the SchemaModel: an area changes kind by being added in
 * the new kind's page column and removed from its old one, and its questions are marked used or
 * unused to match. An edit that removes an element first reads what it still needs from it,
 * because the record is gone afterwards. Elements are mostly found again by object id, since
 * removals shift rows and make held indexes stale. Continuous boxes and optional groups can span
 * pages, so their members are gathered into copies or id lists before the loop that changes the
 * model.
 */
#include "areaedits.h"

#include "areamode.h"

#include <algorithm>

namespace edits {

namespace {

MatrixInfo plainRect(const SCHEMA_RECT& r)
{
    MatrixInfo mi;
    takeFrame(mi, r);
    // One cell as large as the frame: a 200 by 80 rectangle becomes a 1 by 1 grid with an option
    // of 200 by 80.
    mi.matrix.cols = mi.matrix.rows = 1;
    mi.matrix.optionWidth = r.width;
    mi.matrix.optionHeight = r.height;
    return mi;
}

// Adds a plain one-cell area over rec to the unassigned list of `page`.
QModelIndex addUnassigned(SchemaModel& model, const SCHEMA_RECT& rec, int page)
{
    MatrixInfo mi = plainRect(rec);
    return model.addMatrixColumn5(pageColumnIndex(model, page, PageColumn::Unassigned), mi);
}

// The id is resolved at the moment of removal, so a caller can remove several elements in turn
// without minding shifted rows. An id the column no longer holds gives an invalid index, for which
// removeElement returns false.
bool removeById(SchemaModel& model, int nID, int column)
{
    return removeElement(model, indexOfId(model, nID, column));
}

// The blocks of the continuous box of question t, on every page.
std::vector<SCHEMA_CLIP> boxOf(const SchemaModel& model, int t)
{
    // Copies, so callers can remove the blocks while looping over them. The question number alone
    // decides here; callers test lianxuKuang on the block they start from.
    std::vector<SCHEMA_CLIP> blocks;
    for (const SCHEMA_PAGE& p : model.schema().pages)
        for (const SCHEMA_CLIP& c : p.clips)
            if (c.tihao == t)
                blocks.push_back(c);
    return blocks;
}

}  // namespace

// The comparison is one-sided: r may hold fewer ids than ref but not more. Ids {21, 22} match a
// ref of {21, 22, 23}, the reverse does not, and an r without ids matches any ref. Callers pass
// the element under test as r and the chosen record as ref.
bool sameOptionalGroup(const SCHEMA_MATRIX_XUANZUOTI& r, const SCHEMA_MATRIX_XUANZUOTI& ref)
{
    const std::vector<int> a = idsInUse(r.question_ids, r.idCount);
    const std::vector<int> b = idsInUse(ref.question_ids, ref.idCount);
    if (a.size() > b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

std::vector<SCHEMA_MATRIX> chainOf(const SchemaModel& model, int page, const SCHEMA_MATRIX& area)
{
    std::vector<SCHEMA_MATRIX> chain;
    const std::vector<SCHEMA_PAGE>& pages = model.schema().pages;
    // A page past the end starts the walk at the last page; a negative page or an empty schema
    // skips the loop and gives an empty chain.
    for (int p = std::min(page, int(pages.size()) - 1); p >= 0; --p) {
        const std::vector<SCHEMA_MATRIX>& list = pages[size_t(p)].matrixsColumn5;
        // The id looked for drops by one with each hit: for an area with id 12 the walk looks for
        // 11, then 10, and if 9 is missing nothing older is added. The walk does not turn back, so
        // a block counts only if it lies before its successor in page and list order.
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (it->nID == area.nID - int(chain.size() + 1))
                chain.push_back(*it);
    }
    return chain;
}

QModelIndex addUnassignedArea(SchemaModel& model, int page, MatrixInfo& frame)
{
    return model.addMatrixColumn5(pageColumnIndex(model, page, PageColumn::Unassigned), frame);
}

QModelIndex addChoiceRow(SchemaModel& model, int page, MatrixInfo& frame)
{
    // Written into the caller's frame, so the row starts without questions whatever these fields
    // held before.
    frame.answerKind = false;
    frame.idCount = 0;
    return model.addXuanzuotiMatrix(pageColumnIndex(model, page, PageColumn::ChoiceRows), frame);
}

// The area is replaced rather than changed in place: its frame goes into mi, the old element is
// removed and a new one is added in the column of its kind. The caller gets mi back changed, with
// its frame and, depending on the kind, its gaps or box fields overwritten.
EditResult saveAreaQuestions(SchemaModel& model, int page, const QModelIndex& idx, MatrixInfo& mi,
                             const QStringList& old)
{
    if (!idx.isValid())
        return EditResult::refusal();
    if (mi.questionNos.isEmpty()) {
        model.setAreaEditMode(idx, ModeShown);
        return EditResult::unchanged();
    }
    const int column = columnOf(idx);
    // Each column's record is fetched by its own type and then held as the shared SCHEMA_RECT
    // base. The static_casts further down rely on this pairing of column and type.
    const SCHEMA_RECT* area = recordAt<SCHEMA_RECT>(model, idx);
    if (column == PageColumn::Objective)
        area = recordAt<SCHEMA_MATRIX_KEGUANTI>(model, idx);
    else if (column == PageColumn::Unassigned)
        area = recordAt<SCHEMA_MATRIX>(model, idx);
    else if (column == PageColumn::Clips || column == PageColumn::FillIns)
        area = recordAt<SCHEMA_CLIP>(model, idx);
    if (!area)
        return EditResult::refusal();
    // The frame has to be taken now, since the branches below remove the record that area points
    // to.
    takeFrame(mi, *area);
    const int type = mi.type & 0xff;
    const bool written = type == 3 || type == 4 || type == 6;
    // The written area goes back in place of `element`, on page `targetPage`.
    auto rewrite = [&](const QModelIndex& element, int targetPage) {
        mi.groupSizes << 1;
        mi.scores << 0.0f;
        // The element can be asked for its questions only while it is still in the model.
        model.markQuestionsUnused(model.getQuestionIds(element));
        removeElement(model, element);
        if (type == 4)
            model.addClip2(pageColumnIndex(model, targetPage, PageColumn::FillIns), mi);
        else
            model.addClip(pageColumnIndex(model, targetPage, PageColumn::Clips), mi);
    };
    auto single = [&](int targetPage) {
        // The box fields are reset so that an area saved alone carries no block number left in mi.
        mi.lianxuKuang = false;
        mi.lianxuKuangId = -1;
        mi.markUnit = 1;
        rewrite(idx, targetPage);
    };
    // Each block of a continuous box in turn, numbered from 1 in the given order.
    auto rewriteChain = [&](const auto& chain, int column) {
        for (size_t i = 0; i < chain.size(); ++i) {
            takeFrame(mi, chain[i]);
            mi.lianxuKuang = true;
            mi.lianxuKuangId = mi.markUnit = int(i) + 1;
            // Index and page are both looked up before rewrite removes the block, as its old id
            // would find neither afterwards. They are looked up afresh for each block because the
            // round before may have shifted the rows.
            rewrite(indexOfId(model, chain[i].nID, column), model.findPageByAreaId(chain[i].nID, column));
        }
    };
    if (type <= 2) {
        // The gaps follow from the frame just taken and the option sizes in mi: 5 columns of 30 in
        // a width of 230 leave 80 for 4 gaps, 20 each.
        mi.matrix.colGap = gapOf(mi.width, mi.matrix.cols, mi.matrix.optionWidth);
        mi.matrix.rowGap = gapOf(mi.height, mi.matrix.rows, mi.matrix.optionHeight);
        model.markQuestionsUnused(old);
        removeElement(model, idx);
        model.addKeguantiMatrix(pageColumnIndex(model, page, PageColumn::Objective), mi);
    } else if (written && column == PageColumn::Unassigned) {
        const SCHEMA_MATRIX copy = *static_cast<const SCHEMA_MATRIX*>(area);
        std::vector<SCHEMA_MATRIX> chain = chainOf(model, page, copy);
        // A fill-in area stays single even when blocks precede it; the other written kinds join
        // the chain into one box.
        if (chain.empty() || type == 4) {
            single(page);
        } else {
            chain.push_back(copy);
            // chainOf gives the nearest block first, so sorting by id puts the earliest at the
            // front. Area 12 with the chain {11, 10} becomes 10, 11, 12, numbered 1, 2, 3.
            std::sort(chain.begin(), chain.end(), [](const auto& a, const auto& b) { return a.nID < b.nID; });
            rewriteChain(chain, PageColumn::Unassigned);
        }
    } else if (written && (column == PageColumn::Clips || column == PageColumn::FillIns)) {
        const SCHEMA_CLIP clip = *static_cast<const SCHEMA_CLIP*>(area);
        std::vector<SCHEMA_CLIP> blocks;
        // Saving one block of a box rewrites every block of it, so they all get the same
        // questions. Their numbers follow page order, then list order within a page.
        if (clip.lianxuKuang)
            for (const SCHEMA_PAGE& p : model.schema().pages)
                for (const SCHEMA_CLIP& c : p.clips)
                    if (c.tihao == clip.tihao && c.lianxuKuang)
                        blocks.push_back(c);
        if (blocks.empty()) {
            single(page);
        } else {
            rewriteChain(blocks, PageColumn::Clips);
        }
    }
    // Must come last: a question that was freed above and is also in the new list has to end up
    // used.
    model.markQuestionsUsed(mi.questionNos);
    return EditResult::selecting(QModelIndex());
}

EditResult clearArea(SchemaModel& model, int page, const QModelIndex& index)
{
    if (!index.isValid())
        return EditResult::unchanged();
    const QStringList ids = model.getQuestionIds(index);
    const int column = columnOf(index);
    if (ids.isEmpty() ||
        (column != PageColumn::Objective && column != PageColumn::Clips && column != PageColumn::FillIns &&
         column != PageColumn::OptionalAnswers))
        return EditResult::unchanged();
    EditResult result;
    if (column == PageColumn::OptionalAnswers) {
        // A copy, because the record itself is removed below while rec is still being compared.
        const SCHEMA_MATRIX_XUANZUOTI rec = *recordAt<SCHEMA_MATRIX_XUANZUOTI>(model, index);
        std::vector<int> rows;
        for (const SCHEMA_PAGE& p : model.schema().pages) {
            // The break takes at most one choice row of this slot from each page. The rows are
            // removed outright; only the answer areas turn into unassigned ones.
            for (const SCHEMA_MATRIX_XUANZUOTI& x : p.xuanzuoti)
                if (sameOptionalGroup(x, rec) && x.curId == rec.curId) {
                    rows.push_back(x.nID);
                    break;
                }
        }
        for (int id : rows)
            removeById(model, id, PageColumn::ChoiceRows);
        std::vector<std::pair<SCHEMA_MATRIX_XUANZUOTI, int>> collected;
        const std::vector<SCHEMA_PAGE>& pages = model.schema().pages;
        // Only the slot of rec is cleared, whereas deleteArea takes the later slots too. The page
        // number is kept so that each unassigned area lands on the page its answer area came from.
        for (size_t p = 0; p < pages.size(); ++p)
            for (const SCHEMA_MATRIX_XUANZUOTI& a : pages[p].matrixsXuanZuoTi)
                if (sameOptionalGroup(a, rec) && a.curId == rec.curId)
                    collected.emplace_back(a, int(p));
        for (const auto& a : collected)
            result = EditResult::selecting(addUnassigned(model, a.first, a.second));
        for (auto it = collected.rbegin(); it != collected.rend(); ++it)
            removeById(model, it->first.nID, PageColumn::OptionalAnswers);
        model.markQuestionsUnused(ids);
    } else if (column == PageColumn::Objective) {
        const SCHEMA_MATRIX_KEGUANTI block = *recordAt<SCHEMA_MATRIX_KEGUANTI>(model, index);
        // The new index outlasts the removal below, which shifts rows in the Objective column
        // while the added area sits in Unassigned.
        const QModelIndex added = addUnassigned(model, block, page);
        model.markQuestionsUnused(ids);
        removeById(model, block.nID, PageColumn::Objective);
        result = EditResult::selecting(added);
    } else {
        const SCHEMA_CLIP clip = *recordAt<SCHEMA_CLIP>(model, index);
        if (clip.lianxuKuang) {
            for (const SCHEMA_CLIP& c : boxOf(model, ids.first().toInt())) {
                // Blocks may lie on pages other than the current one, and the page is found
                // through the block's id, so it has to be asked for before the removal.
                const int blockPage = model.findPageByAreaId(c.nID, PageColumn::Clips);
                removeById(model, c.nID, PageColumn::Clips);
                const QModelIndex added = addUnassigned(model, c, blockPage);
                model.markQuestionsUnused(ids);
                result = EditResult::selecting(added);
            }
        } else {
            const QModelIndex added = addUnassigned(model, clip, page);
            model.markQuestionsUnused(ids);
            // The column is passed on rather than fixed to Clips, because this branch serves
            // fill-in areas too.
            removeById(model, clip.nID, column);
            result = EditResult::selecting(added);
        }
    }
    return result;
}

void deleteArea(SchemaModel& model, const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const QStringList ids = model.getQuestionIds(index);
    const int column = columnOf(index);
    if (column == PageColumn::Clips) {
        const SCHEMA_CLIP rec = *recordAt<SCHEMA_CLIP>(model, index);
        if (rec.lianxuKuang && !ids.isEmpty()) {
            std::vector<SCHEMA_CLIP> blocks = boxOf(model, ids.first().toInt());
            std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.nID < b.nID; });
            std::vector<SCHEMA_CLIP> kept;
            for (const SCHEMA_CLIP& c : blocks) {
                // The chosen block goes together with those of a higher unitId. With units 1, 2
                // and 3, deleting 3 keeps two blocks, which stay a box; deleting 2 keeps only 1,
                // which becomes an ordinary area below; deleting 1 keeps none and frees the
                // question.
                if (c.unitId < rec.unitId)
                    kept.push_back(c);
                else
                    removeById(model, c.nID, PageColumn::Clips);
            }
            if (kept.empty()) {
                model.markQuestionsUnused(ids);
            } else if (kept.size() == 1) {
                // The remaining block keeps its place, question and kind, all taken from its copy,
                // and only stops being part of a box. Its question is not freed, since this area
                // still holds it.
                MatrixInfo mi;
                takeFrame(mi, kept[0]);
                mi.lianxuKuang = false;
                mi.lianxuKuangId = 1;
                mi.markUnit = 1;
                mi.groupSizes = {1};
                mi.scores = {0.0f};
                mi.questionNos = QStringList{QString::number(kept[0].tihao)};
                mi.type = kept[0].question_type;
                model.modifyClip(indexOfId(model, kept[0].nID, PageColumn::Clips), mi);
            }
        } else {
            removeElement(model, index);
            model.markQuestionsUnused(ids);
        }
    } else if (column == PageColumn::ChoiceRows) {
        // The row itself, found by its own index: another element at its
        // centre is never the one removed.
        removeElement(model, index);
    } else if (column == PageColumn::OptionalAnswers) {
        const SCHEMA_MATRIX_XUANZUOTI rec = *recordAt<SCHEMA_MATRIX_XUANZUOTI>(model, index);
        // Ids are collected instead of indexes, since each removal can shift the rows of elements
        // still waiting.
        std::vector<std::pair<int, int>> collected;  // (nID, column)
        // The chosen slot and the later ones are taken: deleting curId 2 out of 1 to 3 leaves slot
        // 1 alone.
        for (const SCHEMA_PAGE& p : model.schema().pages)
            for (const SCHEMA_MATRIX_XUANZUOTI& x : p.xuanzuoti)
                if (sameOptionalGroup(x, rec) && x.curId >= rec.curId)
                    collected.emplace_back(x.nID, PageColumn::ChoiceRows);
        for (const SCHEMA_PAGE& p : model.schema().pages)
            for (const SCHEMA_MATRIX_XUANZUOTI& a : p.matrixsXuanZuoTi)
                if (sameOptionalGroup(a, rec) && a.curId >= rec.curId)
                    collected.emplace_back(a.nID, PageColumn::OptionalAnswers);
        // Running backwards removes the answer areas first, from the last page on, and then the
        // choice rows.
        for (auto it = collected.rbegin(); it != collected.rend(); ++it)
            removeById(model, it->first, it->second);
        model.markQuestionsUnused(ids);
    } else {
        removeElement(model, index);
        model.markQuestionsUnused(ids);
    }
}

void clearQuestionPage(SchemaModel& model, int page)
{
    // The last argument has the questions of each row freed before the rows are removed.
    clearPageColumns(model, page,
                     {PageColumn::Objective, PageColumn::OptionalAnswers, PageColumn::Clips, PageColumn::FillIns,
                      PageColumn::Unassigned, PageColumn::Matrices17},
                     true);
}

EditResult openInPanel(SchemaModel& model, const QModelIndex& area)
{
    // The default EditResult is Done without a selection, so the box tool keeps its current
    // element.
    return model.setAreaEditMode(area, ModePanel) ? EditResult() : EditResult::unchanged();
}

}  // namespace edits
