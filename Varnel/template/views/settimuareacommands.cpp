// The question-area view's commands on areas that exist: edit mode, opening
// an area in the property panel, tying it to questions, clearing and
// deleting it, and the reset of a page.
#include "qmessagedialog.h"
#include "settimuareaview.h"

#include <algorithm>

namespace {

// Same optional group: each of r's ids equals ref's at the same position.
bool sameGroup(const SCHEMA_MATRIX_XUANZUOTI& r, const SCHEMA_MATRIX_XUANZUOTI& ref)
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

float gapOf(float extent, int count, float size)
{
    return count > 1 ? (extent - float(count) * size) / float(count - 1) : 0.0f;
}

void areaGeometry(MatrixInfo& mi, const SCHEMA_RECT& r)
{
    mi.centerX = r.centerx;
    mi.centerY = r.centery;
    mi.width = r.width;
    mi.height = r.height;
    mi.matrix.x = int(r.centerx - r.width / 2);
    mi.matrix.y = int(r.centery - r.height / 2);
}

MatrixInfo plainRect(const SCHEMA_RECT& r)
{
    MatrixInfo mi;
    areaGeometry(mi, r);
    mi.matrix.cols = mi.matrix.rows = 1;
    mi.matrix.optionWidth = r.width;
    mi.matrix.optionHeight = r.height;
    return mi;
}

}  // namespace

void setTimuAreaView::changeToEditMode(QModelIndex index)
{
    if (schema)
        schema->setAreaEditMode(index, ModeEdited);
    requestLayout(false, false);
}

void setTimuAreaView::save(QModelIndex index)
{
    if (schema)
        schema->setAreaEditMode(index, ModeShown);
    requestLayout(false, false);
}

bool setTimuAreaView::removeById(int nID, int column)
{
    return removeElement(indexOfId(nID, column));
}

QModelIndex setTimuAreaView::addUnassigned(const SCHEMA_RECT& rec, int p)
{
    MatrixInfo mi = plainRect(rec);
    return schema->addMatrixColumn5(pageIndex(p, 5), mi);
}

std::vector<SCHEMA_MATRIX> setTimuAreaView::chainOf(const SCHEMA_MATRIX& area) const
{
    std::vector<SCHEMA_MATRIX> chain;
    const std::vector<SCHEMA_PAGE>& pages = schema->schema().pages;
    for (int p = std::min(pageRow, int(pages.size()) - 1); p >= 0; --p) {
        const std::vector<SCHEMA_MATRIX>& list = pages[size_t(p)].matrixsColumn5;
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (it->nID == area.nID - int(chain.size() + 1))
                chain.push_back(*it);
    }
    return chain;
}

void setTimuAreaView::addTimu(QModelIndex index)
{
    if (!schema)
        return;
    if (page)
        page->clearKeguantiInfo();
    const QStringList ids = schema->getQuestionIds(index);
    const int column = columnOf(index);
    if (column == 18) {
        const SCHEMA_MATRIX_XUANZUOTI* rec = recordAt<SCHEMA_MATRIX_XUANZUOTI>(index);
        const SCHEMA_MATRIX_XUANZUOTI* row = nullptr;
        for (const SCHEMA_PAGE& p : schema->schema().pages)
            for (const SCHEMA_MATRIX_XUANZUOTI& x : p.xuanzuoti)
                if (rec && sameGroup(x, *rec) && x.curId == rec->curId) {
                    row = &x;
                    break;
                }
        if (row) {
            const SCHEMA_MATRIX_XUANZUOTI copy = *row;
            const QModelIndex rowIndex = indexOfId(copy.nID, 12);
            if (page)
                page->initXuanzuotiProperty(rowIndex);
            schema->setAreaRectType(rowIndex, 7);
            if (page)
                page->setXuanzuotiMatrix(copy);
        } else if (page) {
            page->initXuanzuotiProperty(QModelIndex());
        }
    } else if (column == 12) {
        const SCHEMA_MATRIX_XUANZUOTI* rec = recordAt<SCHEMA_MATRIX_XUANZUOTI>(index);
        SCHEMA_PAGE* current = currentPageRecord();
        if (rec && current) {
            const SCHEMA_MATRIX_XUANZUOTI copy = *rec;
            for (const SCHEMA_MATRIX_XUANZUOTI& a : current->matrixsXuanZuoTi)
                if (sameGroup(a, copy) && a.curId == copy.curId) {
                    const QModelIndex answer = indexOfId(a.nID, 18);
                    if (answer.isValid() && page) {
                        page->initXuanzuotiProperty(index);
                        page->setXuanzuotiRect(answer);
                        page->setEditedIndex(answer);
                    }
                    if (answer.isValid()) {
                        schema->setAreaRectType(index, 7);
                        if (page)
                            page->setXuanzuotiMatrix(copy);
                    }
                    break;
                }
        }
    } else if (column == 4) {
        const SCHEMA_MATRIX_KEGUANTI* rec = recordAt<SCHEMA_MATRIX_KEGUANTI>(index);
        if (rec && page)
            page->setKeguantiInfo(int(rec->optionWidth), int(rec->optionHeight), rec->direction == 1 ? 0 : 1, ids);
    }
    if (column != 12 && page)
        page->setEditedIndex(index);
    if (page)
        page->selectTihao(ids);
    schema->setAreaEditMode(index, ModePanel);
    openPanel();
    requestLayout(false, false);
}

void setTimuAreaView::saveAddtimu(MatrixInfo& mi)
{
    const QModelIndex idx = kuangXuanTool.currentIndex();
    editLock = false;
    if (!idx.isValid() || !schema) {
        requestLayout(true, false);
        return;
    }
    QStringList old = schema->getQuestionIds(idx);
    if (page && page->isKeguantiModify())
        old = page->getKeguantiTihaoList();
    if (mi.questionNos.isEmpty()) {
        schema->setAreaEditMode(idx, ModeShown);
        closePanel();
        requestLayout(false, false);
        return;
    }
    const int column = columnOf(idx);
    const SCHEMA_RECT* area = recordAt<SCHEMA_RECT>(idx);
    if (column == 4)
        area = recordAt<SCHEMA_MATRIX_KEGUANTI>(idx);
    else if (column == 5)
        area = recordAt<SCHEMA_MATRIX>(idx);
    else if (column == 14 || column == 15)
        area = recordAt<SCHEMA_CLIP>(idx);
    if (!area) {
        requestLayout(true, false);
        return;
    }
    areaGeometry(mi, *area);
    const int type = mi.type & 0xff;
    const bool written = type == 3 || type == 4 || type == 6;
    // The written area goes back in place of `element`, on page `targetPage`.
    auto rewrite = [&](const QModelIndex& element, int targetPage) {
        mi.groupSizes << 1;
        mi.scores << 0.0f;
        schema->markQuestionsUnused(schema->getQuestionIds(element));
        removeElement(element);
        if (type == 4)
            schema->addClip2(pageIndex(targetPage, 15), mi);
        else
            schema->addClip(pageIndex(targetPage, 14), mi);
    };
    auto single = [&](int targetPage) {
        mi.lianxuKuang = false;
        mi.lianxuKuangId = -1;
        mi.markUnit = 1;
        rewrite(idx, targetPage);
    };
    // Each block of a continuous box in turn, numbered from 1 in the given order.
    auto rewriteChain = [&](const auto& chain, int column) {
        for (size_t i = 0; i < chain.size(); ++i) {
            areaGeometry(mi, chain[i]);
            mi.lianxuKuang = true;
            mi.lianxuKuangId = mi.markUnit = int(i) + 1;
            rewrite(indexOfId(chain[i].nID, column), schema->findPageByAreaId(chain[i].nID, column));
        }
    };
    if (type <= 2) {
        mi.matrix.colGap = gapOf(mi.width, mi.matrix.cols, mi.matrix.optionWidth);
        mi.matrix.rowGap = gapOf(mi.height, mi.matrix.rows, mi.matrix.optionHeight);
        schema->markQuestionsUnused(old);
        removeElement(idx);
        schema->addKeguantiMatrix(pageIndex(pageRow, 4), mi);
    } else if (written && column == 5) {
        const SCHEMA_MATRIX copy = *static_cast<const SCHEMA_MATRIX*>(area);
        std::vector<SCHEMA_MATRIX> chain = chainOf(copy);
        if (chain.empty() || type == 4) {
            single(pageRow);
        } else {
            chain.push_back(copy);
            std::sort(chain.begin(), chain.end(), [](const auto& a, const auto& b) { return a.nID < b.nID; });
            rewriteChain(chain, 5);
        }
    } else if (written && (column == 14 || column == 15)) {
        const SCHEMA_CLIP clip = *static_cast<const SCHEMA_CLIP*>(area);
        std::vector<SCHEMA_CLIP> blocks;
        if (clip.lianxuKuang)
            for (const SCHEMA_PAGE& p : schema->schema().pages)
                for (const SCHEMA_CLIP& c : p.clips)
                    if (c.tihao == clip.tihao && c.lianxuKuang)
                        blocks.push_back(c);
        if (blocks.empty()) {
            single(pageRow);
        } else {
            rewriteChain(blocks, 14);
        }
    }
    kuangXuanTool.setCurrentIndex(QModelIndex());
    schema->markQuestionsUsed(mi.questionNos);
    closePanel();
    requestLayout(true, false);
}

void setTimuAreaView::cancelSetTimuArea()
{
    const QModelIndex current = kuangXuanTool.currentIndex();
    if (current.isValid() && schema)
        schema->setAreaEditMode(current, ModeShown);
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
    if (!index.isValid() || !schema) {
        requestLayout(false, false);
        return;
    }
    const QStringList ids = schema->getQuestionIds(index);
    const int column = columnOf(index);
    if (ids.isEmpty() || (column != 4 && column != 14 && column != 15 && column != 18)) {
        requestLayout(false, false);
        return;
    }
    if (column == 18) {
        const SCHEMA_MATRIX_XUANZUOTI rec = *recordAt<SCHEMA_MATRIX_XUANZUOTI>(index);
        std::vector<int> rows, areas;
        for (const SCHEMA_PAGE& p : schema->schema().pages) {
            for (const SCHEMA_MATRIX_XUANZUOTI& x : p.xuanzuoti)
                if (sameGroup(x, rec) && x.curId == rec.curId) {
                    rows.push_back(x.nID);
                    break;
                }
        }
        for (int id : rows)
            removeById(id, 12);
        std::vector<std::pair<SCHEMA_MATRIX_XUANZUOTI, int>> collected;
        const std::vector<SCHEMA_PAGE>& pages = schema->schema().pages;
        for (size_t p = 0; p < pages.size(); ++p)
            for (const SCHEMA_MATRIX_XUANZUOTI& a : pages[p].matrixsXuanZuoTi)
                if (sameGroup(a, rec) && a.curId == rec.curId)
                    collected.emplace_back(a, int(p));
        for (const auto& a : collected)
            kuangXuanTool.setCurrentIndex(addUnassigned(a.first, a.second));
        for (auto it = collected.rbegin(); it != collected.rend(); ++it)
            removeById(it->first.nID, 18);
        schema->markQuestionsUnused(ids);
    } else if (column == 4) {
        const SCHEMA_MATRIX_KEGUANTI block = *recordAt<SCHEMA_MATRIX_KEGUANTI>(index);
        const QModelIndex added = addUnassigned(block, pageRow);
        schema->markQuestionsUnused(ids);
        removeById(block.nID, 4);
        kuangXuanTool.setCurrentIndex(added);
    } else {
        const SCHEMA_CLIP clip = *recordAt<SCHEMA_CLIP>(index);
        if (clip.lianxuKuang) {
            const int t = ids.first().toInt();
            std::vector<SCHEMA_CLIP> blocks;
            for (const SCHEMA_PAGE& p : schema->schema().pages)
                for (const SCHEMA_CLIP& c : p.clips)
                    if (c.tihao == t)
                        blocks.push_back(c);
            for (const SCHEMA_CLIP& c : blocks) {
                const int blockPage = schema->findPageByAreaId(c.nID, 14);
                removeById(c.nID, 14);
                const QModelIndex added = addUnassigned(c, blockPage);
                schema->markQuestionsUnused(ids);
                kuangXuanTool.setCurrentIndex(added);
            }
        } else {
            const QModelIndex added = addUnassigned(clip, pageRow);
            schema->markQuestionsUnused(ids);
            removeById(clip.nID, column);
            kuangXuanTool.setCurrentIndex(added);
        }
    }
    requestLayout(false, false);
}

void setTimuAreaView::del(QModelIndex index)
{
    if (!schema || !index.isValid()) {
        requestLayout(false, false);
        return;
    }
    const QStringList ids = schema->getQuestionIds(index);
    const int column = columnOf(index);
    if (column == 14) {
        const SCHEMA_CLIP rec = *recordAt<SCHEMA_CLIP>(index);
        if (rec.lianxuKuang && !ids.isEmpty()) {
            const int t = ids.first().toInt();
            std::vector<SCHEMA_CLIP> blocks;
            for (const SCHEMA_PAGE& p : schema->schema().pages)
                for (const SCHEMA_CLIP& c : p.clips)
                    if (c.tihao == t)
                        blocks.push_back(c);
            std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.nID < b.nID; });
            std::vector<SCHEMA_CLIP> kept;
            for (const SCHEMA_CLIP& c : blocks) {
                if (c.unitId < rec.unitId)
                    kept.push_back(c);
                else
                    removeById(c.nID, 14);
            }
            if (kept.empty()) {
                schema->markQuestionsUnused(ids);
            } else if (kept.size() == 1) {
                MatrixInfo mi;
                areaGeometry(mi, kept[0]);
                mi.lianxuKuang = false;
                mi.lianxuKuangId = 1;
                mi.markUnit = 1;
                mi.groupSizes = {1};
                mi.scores = {0.0f};
                mi.questionNos = QStringList{QString::number(kept[0].tihao)};
                mi.type = kept[0].question_type;
                schema->modifyClip(indexOfId(kept[0].nID, 14), mi);
            }
        } else {
            removeElement(index);
            schema->markQuestionsUnused(ids);
        }
    } else if (column == 12) {
        // The row itself, found by its own index: another element at its
        // centre is never the one removed.
        removeElement(index);
        if (deleteChoiceMarksFlag)
            emit delXuanzuoTiantu();
    } else if (column == 18) {
        const SCHEMA_MATRIX_XUANZUOTI rec = *recordAt<SCHEMA_MATRIX_XUANZUOTI>(index);
        std::vector<std::pair<int, int>> collected;  // (nID, column)
        for (const SCHEMA_PAGE& p : schema->schema().pages)
            for (const SCHEMA_MATRIX_XUANZUOTI& x : p.xuanzuoti)
                if (sameGroup(x, rec) && x.curId >= rec.curId)
                    collected.emplace_back(x.nID, 12);
        for (const SCHEMA_PAGE& p : schema->schema().pages)
            for (const SCHEMA_MATRIX_XUANZUOTI& a : p.matrixsXuanZuoTi)
                if (sameGroup(a, rec) && a.curId >= rec.curId)
                    collected.emplace_back(a.nID, 18);
        for (auto it = collected.rbegin(); it != collected.rend(); ++it)
            removeById(it->first, it->second);
        schema->markQuestionsUnused(ids);
    } else {
        removeElement(index);
        schema->markQuestionsUnused(ids);
    }
    requestLayout(false, false);
}

void setTimuAreaView::originalImg_2()
{
    if (ask(nullptr, QStringLiteral("Kitra"), QString::fromUtf8("恢复初始状态后,将还原当前所有设置操作,是否确定恢复?"),
            QMessageDialog::Ok | QMessageDialog::Cancel) != QMessageDialog::Ok)
        return;
    if (schema && currentPageRecord())
        for (int column : {4, 18, 14, 15, 5, 17}) {
            const QModelIndex parent = pageIndex(pageRow, column);
            const int rows = schema->rowCount(parent);
            for (int row = 0; row < rows; ++row)
                schema->markQuestionsUnused(schema->getQuestionIds(schema->index(row, 0, parent)));
            if (rows > 0)
                schema->removeRows(0, rows, parent);
        }
    kuangXuanTool.setCurrentIndex(QModelIndex());
    setZoom(1.0);
}
