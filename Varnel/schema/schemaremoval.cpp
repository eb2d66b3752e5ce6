// Removing areas, question rows and pages, and the clean-up of the question
// rows that no remaining area uses.
#include "schemamodel.h"

#include <string>

namespace {

// An objective matrix uses the rows of the question numbers it holds; a
// subjective area every row of its mark unit.
void keepUsedBy(const SCHEMA_MATRIX_KEGUANTI& m, const std::vector<SCHEMA_QUESTION>& questions,
                std::vector<bool>& flags, bool value)
{
    for (int id : idsInUse(m.question_ids, m.idCount))
        for (size_t i = 0; i < questions.size(); ++i)
            if (std::to_string(id) == questions[i].qid)
                flags[i] = value;
}

void keepUsedBy(const SCHEMA_CLIP& c, const std::vector<SCHEMA_QUESTION>& questions, std::vector<bool>& flags,
                bool value)
{
    for (size_t i = 0; i < questions.size(); ++i)
        if (questions[i].markUnit == c.markUnit)
            flags[i] = value;
}

bool inRange(int row, int first, int count)
{
    return row >= first && row < first + count;
}

}  // namespace

bool SchemaModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (!parent.isValid() || parent.model() != this || row < 0 || count < 1)
        return false;
    modified = true;
    const int kind = SchemaModel::kindOf(parent);
    // The clean-up runs only for a range that the removal will accept.
    auto fits = [row, count](size_t size) { return size_t(row) + size_t(count) <= size; };
    if (kind == 1) {
        if (parent.row() < 0 || size_t(parent.row()) >= curSchema.pages.size())
            return false;
        const size_t page = size_t(parent.row());
        auto pageList = [this, page]() -> SCHEMA_PAGE& { return curSchema.pages[page]; };
        switch (parent.column()) {
        case 3:
            return removeAreaRows(row, count, parent, pageList().locatePoints);
        case 21:
            return removeAreaRows(row, count, parent, pageList().subjectPoints);
        case 5:
            return removeAreaRows(row, count, parent, pageList().matrixsColumn5);
        case 16:
            return removeAreaRows(row, count, parent, pageList().matrixsColumn16);
        case 17:
            return removeAreaRows(row, count, parent, pageList().matrixsColumn17);
        case 6:
            return removeAreaRows(row, count, parent, pageList().locateCrosses);
        case 7:
            return removeAreaRows(row, count, parent, pageList().locateAreas);
        case 8:
            return removeAreaRows(row, count, parent, pageList().minganAreas);
        case 9:
            return removeAreaRows(row, count, parent, pageList().tiantukaohao);
        case 10:
            return removeAreaRows(row, count, parent, pageList().quekaobiaoji);
        case 11:
            return removeAreaRows(row, count, parent, pageList().matrixsColumn11);
        case 12:
            return removeAreaRows(row, count, parent, pageList().xuanzuoti);
        case 13:
            return removeAreaRows(row, count, parent, pageList().codes);
        case 18:
            return removeAreaRows(row, count, parent, pageList().matrixsXuanZuoTi);
        case 4:
            if (fits(pageList().keguantiMatrix.size()))
                removeQuestionsOfKeguanti(row, count, parent);
            return removeAreaRows(row, count, parent, pageList().keguantiMatrix);
        case 14:
            if (fits(pageList().clips.size()))
                removeQuestionsOfClips(row, count, parent);
            return removeAreaRows(row, count, parent, pageList().clips);
        case 15:
            if (fits(pageList().clips2.size()))
                removeQuestionsOfClips2(row, count, parent);
            return removeAreaRows(row, count, parent, pageList().clips2);
        default:
            return false;
        }
    }
    if (kind == 0 && parent.row() == 0) {
        if (parent.column() == 0)
            return removeAreaRows(row, count, parent, curSchema.questions);
        if (parent.column() == 1) {
            if (fits(curSchema.pages.size()))
                removeQuestionsOfPages(row, count);
            return removeAreaRows(row, count, parent, curSchema.pages);
        }
    }
    return false;
}

// Row by row from the last, each through removeRow, so that a view sees one
// notification pair per question row.
void SchemaModel::removeFlaggedQuestions(const std::vector<bool>& flags)
{
    const QModelIndex questionParent = index(0, 0, QModelIndex());
    for (size_t i = flags.size(); i-- > 0;)
        if (flags[i])
            removeRow(int(i), questionParent);
}

bool SchemaModel::removeQuestionsOfKeguanti(int row, int count, const QModelIndex& page)
{
    if (curSchema.questions.empty() || size_t(page.row()) >= curSchema.pages.size())
        return false;
    std::vector<bool> flags(curSchema.questions.size(), false);
    const auto& matrices = curSchema.pages[size_t(page.row())].keguantiMatrix;
    for (int i = row; i < row + count && size_t(i) < matrices.size(); ++i)
        keepUsedBy(matrices[size_t(i)], curSchema.questions, flags, true);
    removeFlaggedQuestions(flags);
    return true;
}

bool SchemaModel::removeQuestionsOfClips(int row, int count, const QModelIndex& page)
{
    if (curSchema.questions.empty())
        return false;
    std::vector<bool> flags(curSchema.questions.size(), true);
    for (size_t p = 0; p < curSchema.pages.size(); ++p) {
        const SCHEMA_PAGE& pg = curSchema.pages[p];
        for (const auto& m : pg.keguantiMatrix)
            keepUsedBy(m, curSchema.questions, flags, false);
        for (size_t i = 0; i < pg.clips.size(); ++i)
            if (int(p) != page.row() || !inRange(int(i), row, count))
                keepUsedBy(pg.clips[i], curSchema.questions, flags, false);
        for (const auto& c : pg.clips2)
            keepUsedBy(c, curSchema.questions, flags, false);
    }
    removeFlaggedQuestions(flags);
    return true;
}

bool SchemaModel::removeQuestionsOfClips2(int row, int count, const QModelIndex& page)
{
    if (curSchema.questions.empty())
        return false;
    std::vector<bool> flags(curSchema.questions.size(), true);
    for (size_t p = 0; p < curSchema.pages.size(); ++p) {
        const SCHEMA_PAGE& pg = curSchema.pages[p];
        for (const auto& m : pg.keguantiMatrix)
            keepUsedBy(m, curSchema.questions, flags, false);
        for (const auto& c : pg.clips)
            keepUsedBy(c, curSchema.questions, flags, false);
        for (size_t i = 0; i < pg.clips2.size(); ++i)
            if (int(p) != page.row() || !inRange(int(i), row, count))
                keepUsedBy(pg.clips2[i], curSchema.questions, flags, false);
    }
    removeFlaggedQuestions(flags);
    return true;
}

bool SchemaModel::removeQuestionsOfPages(int row, int count)
{
    if (curSchema.questions.empty())
        return false;
    std::vector<bool> flags(curSchema.questions.size(), true);
    for (size_t p = 0; p < curSchema.pages.size(); ++p) {
        if (inRange(int(p), row, count))
            continue;
        const SCHEMA_PAGE& pg = curSchema.pages[p];
        for (const auto& m : pg.keguantiMatrix)
            keepUsedBy(m, curSchema.questions, flags, false);
        for (const auto& c : pg.clips)
            keepUsedBy(c, curSchema.questions, flags, false);
        for (const auto& c : pg.clips2)
            keepUsedBy(c, curSchema.questions, flags, false);
    }
    removeFlaggedQuestions(flags);
    return true;
}
