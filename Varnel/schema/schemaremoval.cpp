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
    // Ids are matched to the rows by their decimal text, so 7 finds "7" but not "07". The caller
    // picks the direction: false protects a row from removal, true marks it for removal.
    for (int id : idsInUse(m.question_ids, m.idCount))
        for (size_t i = 0; i < questions.size(); ++i)
            if (std::to_string(id) == questions[i].qid)
                flags[i] = value;
}

void keepUsedBy(const SCHEMA_CLIP& c, const std::vector<SCHEMA_QUESTION>& questions, std::vector<bool>& flags,
                bool value)
{
    // The question numbers of the area play no part here; two areas with the same mark unit hold
    // the same rows.
    for (size_t i = 0; i < questions.size(); ++i)
        if (questions[i].markUnit == c.markUnit)
            flags[i] = value;
}

// The range is half open: row 2 with count 3 covers 2, 3 and 4.
bool inRange(int row, int first, int count)
{
    return row >= first && row < first + count;
}

// The question rows that no area uses once the areas `gone` names are
// removed; an area is named by its page, its page column (4, 14 or 15) and
// its row.
template <typename Gone>
std::vector<bool> unusedAfter(const SCHEMA& schema, Gone gone)
{
    // Every row starts as unused and each surviving area clears the rows it needs, so a row shared
    // with a surviving area stays. With mark units 1, 1, 2 and only an area of unit 2 left, the
    // flags are true, true, false. Rows that no area ever used come out true as well.
    std::vector<bool> flags(schema.questions.size(), true);
    for (size_t p = 0; p < schema.pages.size(); ++p) {
        const SCHEMA_PAGE& pg = schema.pages[p];
        for (size_t i = 0; i < pg.keguantiMatrix.size(); ++i)
            if (!gone(p, 4, i))
                keepUsedBy(pg.keguantiMatrix[i], schema.questions, flags, false);
        for (size_t i = 0; i < pg.clips.size(); ++i)
            if (!gone(p, 14, i))
                keepUsedBy(pg.clips[i], schema.questions, flags, false);
        for (size_t i = 0; i < pg.clips2.size(); ++i)
            if (!gone(p, 15, i))
                keepUsedBy(pg.clips2[i], schema.questions, flags, false);
    }
    return flags;
}

}  // namespace

// The parent index selects the list. Below a page, its row is the page and its column the kind of
// area; at the top level, column 0 is the question list and column 1 the pages. Question rows are
// cleaned up before the areas themselves go, because the clean-up reads the areas still in place.
bool SchemaModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // With negative rows and empty counts turned away here, the casts to size_t further down keep
    // their value, and the sum of row and count cannot overflow an int.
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
            // Must come before the removal, since it reads the question numbers out of the
            // matrices about to go. Unlike the clip lists below, this removes the rows these
            // matrices name, not all rows left without an area.
            if (fits(pageList().keguantiMatrix.size()))
                removeQuestionsOfKeguanti(row, count, parent);
            return removeAreaRows(row, count, parent, pageList().keguantiMatrix);
        case 14:
        case 15: {
            const int column = parent.column();
            // The reference stays good through the clean-up, which shortens the question list and
            // leaves the page's lists alone.
            std::vector<SCHEMA_CLIP>& clips = column == 14 ? pageList().clips : pageList().clips2;
            if (fits(clips.size()))
                removeFlaggedQuestions(unusedAfter(curSchema, [=](size_t p, int c, size_t i) {
                    // Page, list and row must all match. Removing row 1 of column 14 on page 0
                    // ends the protection by that clip alone; row 1 of column 15 on the same page
                    // still protects its questions.
                    return p == page && c == column && inRange(int(i), row, count);
                }));
            return removeAreaRows(row, count, parent, clips);
        }
        default:
            return false;
        }
    }
    if (kind == 0 && parent.row() == 0) {
        // removeFlaggedQuestions comes back through this branch for each row. It starts no
        // clean-up of its own, so the nesting ends here.
        if (parent.column() == 0)
            return removeAreaRows(row, count, parent, curSchema.questions);
        if (parent.column() == 1) {
            // Every area on a removed page counts as gone, whatever its column, so the predicate
            // looks at the page number alone.
            if (fits(curSchema.pages.size()))
                removeFlaggedQuestions(
                    unusedAfter(curSchema, [=](size_t p, int, size_t) { return inRange(int(p), row, count); }));
            return removeAreaRows(row, count, parent, curSchema.pages);
        }
    }
    return false;
}

// Row by row from the last, each through removeRow, so that a view sees one
// notification pair per question row.
void SchemaModel::removeFlaggedQuestions(const std::vector<bool>& flags)
{
    // Names the question list node itself, which stays while rows below it are removed, so one
    // index serves the whole loop.
    const QModelIndex questionParent = index(0, 0, QModelIndex());
    // Going from the last row to the first keeps the remaining flags in step with the rows. The
    // test comes before the decrement, so three flags visit 2, 1, 0 and an empty list visits
    // nothing, although size_t has no negative values.
    for (size_t i = flags.size(); i-- > 0;)
        if (flags[i])
            removeRow(int(i), questionParent);
}

// Here page is the index of the matrix list, whose row is the page number. The flags start false,
// the reverse of unusedAfter, and only rows named by the given matrices become true. A row named
// by two matrices is removed once, because all flags are set before the first removal.
bool SchemaModel::removeQuestionsOfKeguanti(int row, int count, const QModelIndex& page)
{
    if (curSchema.questions.empty() || size_t(page.row()) >= curSchema.pages.size())
        return false;
    std::vector<bool> flags(curSchema.questions.size(), false);
    const auto& matrices = curSchema.pages[size_t(page.row())].keguantiMatrix;
    // Rows past the end of the list are skipped, so a range that is too long stays within the
    // vector.
    for (int i = row; i < row + count && size_t(i) < matrices.size(); ++i)
        keepUsedBy(matrices[size_t(i)], curSchema.questions, flags, true);
    removeFlaggedQuestions(flags);
    return true;
}
