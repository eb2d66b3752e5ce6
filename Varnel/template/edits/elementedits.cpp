/*
 * Finds, removes and reshapes elements of the SchemaModel on behalf of the template edits. An
 * element is reached through its page and column: pageColumnIndex builds the parent index,
 * indexOfId finds a row beneath it by object id, and columnOf goes the other way, from an element
 * to its column. Geometry changes are followed by dataChanged, whether they went through setData
 * or straight into a record. Frames are held as centre and size while grids start at their top
 * left corner, and takeFrame and frameOfGrid convert between the two.
 */
#include "elementedits.h"

#include "areamode.h"

namespace edits {

namespace {

template <class T>
int rowOfId(const std::vector<T>& list, int nID)
{
    // The first match wins; -1 sends indexOfId on to the next page.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].nID == nID)
            return int(i);
    return -1;
}

}  // namespace

// Serves edits written straight into a record, past setData: it marks the template modified and
// has the views reread columns 0 to 5 of the row. The empty role list means that all roles may
// have changed.
void recordChanged(SchemaModel& model, const QModelIndex& index)
{
    model.setModified(true);
    emit model.dataChanged(model.index(index.row(), 0, index.parent()), model.index(index.row(), 5, index.parent()),
                           {});
}

QModelIndex pageColumnIndex(const SchemaModel& model, int page, int column)
{
    // Only a negative page is caught here. A page past the end is passed on, so a caller that can
    // get one checks it first, as clearPageColumns does.
    if (page < 0)
        return QModelIndex();
    return model.createKindIndex(page, column, 1);
}

// An element counts only if its kind is 3 to 19 and its parent is a page column, known by internal
// id 1. The parent's column number is then the PageColumn; anything else, an invalid index
// included, gives -1.
int columnOf(const QModelIndex& element)
{
    const QModelIndex parent = element.parent();
    const int kind = SchemaModel::kindOf(element);
    const bool isElement = element.isValid() && kind >= 3 && kind <= 19;
    const bool onPage = parent.isValid() && parent.internalId() == 1;
    return isElement && onPage ? parent.column() : -1;
}

// Searches the pages in order and returns the first hit, so an id should occur once per column. An
// unknown id and a column without a case below both give an invalid index.
QModelIndex indexOfId(const SchemaModel& model, int nID, int column)
{
    const std::vector<SCHEMA_PAGE>& pages = model.schema().pages;
    for (size_t p = 0; p < pages.size(); ++p) {
        int row = -1;
        switch (column) {
        case PageColumn::Objective:
            row = rowOfId(pages[p].keguantiMatrix, nID);
            break;
        case PageColumn::Unassigned:
            row = rowOfId(pages[p].matrixsColumn5, nID);
            break;
        case PageColumn::ChoiceRows:
            row = rowOfId(pages[p].xuanzuoti, nID);
            break;
        case PageColumn::Clips:
            row = rowOfId(pages[p].clips, nID);
            break;
        case PageColumn::FillIns:
            row = rowOfId(pages[p].clips2, nID);
            break;
        case PageColumn::OptionalAnswers:
            row = rowOfId(pages[p].matrixsXuanZuoTi, nID);
            break;
        default:
            return QModelIndex();
        }
        if (row >= 0)
            return model.index(row, 0, pageColumnIndex(model, int(p), column));
    }
    return QModelIndex();
}

// Indexes held for later rows of the same parent no longer fit after a removal; get them again
// with indexOfId.
bool removeElement(SchemaModel& model, const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    return model.removeRow(index.row(), index.parent());
}

void setElementRect(SchemaModel& model, const QModelIndex& index, const QRect& r)
{
    const QModelIndex parent = index.parent();
    // Columns 1 to 4 take centre x, centre y, width and height. Dividing by 2.0 keeps half pixels:
    // x 10 with width 5 gives 12.5, not 12.
    model.setData(model.index(index.row(), 1, parent), r.x() + r.width() / 2.0);
    model.setData(model.index(index.row(), 2, parent), r.y() + r.height() / 2.0);
    model.setData(model.index(index.row(), 3, parent), r.width());
    model.setData(model.index(index.row(), 4, parent), r.height());
    emit model.dataChanged(model.index(index.row(), 0, parent), model.index(index.row(), 5, parent), {});
}

// The block is written directly, so it has to be the record that index names; recordChanged then
// reports that row.
void setBlockRect(SchemaModel& model, const QModelIndex& index, SCHEMA_MATRIX& block, const QRect& r)
{
    block.centerx = float(r.x() + r.width() / 2.0);
    block.centery = float(r.y() + r.height() / 2.0);
    block.width = float(r.width());
    block.height = float(r.height());
    // Options shrink when together they would overrun the new frame, and never grow: 4 columns of
    // 30 in a width of 100 become 25 wide. A count of 0 skips the division.
    if (block.nCols > 0 && float(block.nCols) * block.optionWidth > block.width)
        block.optionWidth = block.width / float(block.nCols);
    if (block.nRows > 0 && float(block.nRows) * block.optionHeight > block.height)
        block.optionHeight = block.height / float(block.nRows);
    recordChanged(model, index);
}

void turnPage(SchemaModel& model, int page, double angle)
{
    // The angle is the value of the page column's own cell, with no element row beneath it, so
    // this index itself is written and announced.
    const QModelIndex angleIndex = pageColumnIndex(model, page, PageColumn::PageAngle);
    model.setData(angleIndex, angle, Qt::EditRole);
    emit model.dataChanged(angleIndex, angleIndex, {});
}

void clearPageColumns(SchemaModel& model, int page, std::initializer_list<int> columns, bool freeQuestions)
{
    if (page < 0 || size_t(page) >= model.schema().pages.size())
        return;
    for (int column : columns) {
        const QModelIndex parent = pageColumnIndex(model, page, column);
        const int rows = model.rowCount(parent);
        // The questions are read before the removal, while the rows still exist. Marking them does
        // not remove rows, so the count taken above still holds for removeRows.
        if (freeQuestions)
            for (int row = 0; row < rows; ++row)
                model.markQuestionsUnused(model.getQuestionIds(model.index(row, 0, parent)));
        if (rows > 0)
            model.removeRows(0, rows, parent);
    }
}

void addLocatePoints(SchemaModel& model, int page, const std::vector<QRect>& points)
{
    model.addLocatePoints(pageColumnIndex(model, page, PageColumn::LocatePoints), points);
}

void addLocateCrosses(SchemaModel& model, int page, const std::vector<CvCross>& crosses)
{
    model.addLocateCrosses(pageColumnIndex(model, page, PageColumn::LocateCrosses), crosses);
}

void addLocateArea(SchemaModel& model, int page, const QRect& rect)
{
    model.addLocateArea(pageColumnIndex(model, page, PageColumn::LocateAreas), rect);
}

void addSensitiveArea(SchemaModel& model, int page, const QRect& rect)
{
    model.addMinganArea(pageColumnIndex(model, page, PageColumn::SensitiveAreas), rect);
}

void addSubjectPoints(SchemaModel& model, int page, const std::vector<QRect>& points)
{
    model.addSubjectPoints(pageColumnIndex(model, page, PageColumn::SubjectPoints), points);
}

// Sets only the frame and the grid's origin; columns, rows, option sizes and gaps stay as the
// caller had them. The origin is cut to whole pixels: centre 10.3 with width 5 gives 7.8, stored
// as 7.
void takeFrame(MatrixInfo& mi, const SCHEMA_RECT& r)
{
    mi.centerX = r.centerx;
    mi.centerY = r.centery;
    mi.width = r.width;
    mi.height = r.height;
    mi.matrix.x = int(r.centerx - r.width / 2);
    mi.matrix.y = int(r.centery - r.height / 2);
}

float gapOf(float extent, int count, float size)
{
    // What the options leave free is shared among the gaps between them: 4 options of 16 in 100
    // leave 36 for 3 gaps, 12 each. A single option has no gap, which also avoids dividing by
    // zero. Options wider than the extent give a negative gap.
    return count > 1 ? (extent - float(count) * size) / float(count - 1) : 0.0f;
}

MatrixInfo frameOfGrid(const IDF::MATRIX& g)
{
    // The reverse of gapOf: 4 columns of 16 with gaps of 12 span 64 + 36 = 100, and from x 10 the
    // centre is 60. The grid itself is not copied into the result, so the caller sets m.matrix.
    MatrixInfo m;
    m.width = float(g.cols) * g.optionWidth + float(g.cols - 1) * g.colGap;
    m.height = float(g.rows) * g.optionHeight + float(g.rows - 1) * g.rowGap;
    m.centerX = float(double(g.x) + double(m.width) / 2.0);
    m.centerY = float(double(g.y) + double(m.height) / 2.0);
    return m;
}

EditResult startEditing(SchemaModel& model, const QModelIndex& element)
{
    return model.setAreaEditMode(element, ModeEdited) ? EditResult() : EditResult::unchanged();
}

EditResult stopEditing(SchemaModel& model, const QModelIndex& element)
{
    return model.setAreaEditMode(element, ModeShown) ? EditResult() : EditResult::unchanged();
}

EditResult addAbsentMark(SchemaModel& model, int page, const QRect& r)
{
    const QModelIndex parent = pageColumnIndex(model, page, PageColumn::AbsentMarks);
    // A page holds one absent mark at most; a second is refused without a notice.
    if (model.rowCount(parent) >= 1)
        return EditResult::refusal();
    // A single cell covering r, so the frame equals the rectangle: 40 by 20 at (100, 200) gets its
    // centre at (120, 210).
    IDF::MATRIX grid;
    grid.x = r.x();
    grid.y = r.y();
    grid.cols = 1;
    grid.optionWidth = float(r.width());
    grid.colGap = 0.0f;
    grid.rows = 1;
    grid.optionHeight = float(r.height());
    grid.rowGap = 0.0f;
    MatrixInfo m = frameOfGrid(grid);
    m.matrix = grid;
    m.direction = 0;
    m.options = QStringLiteral("Q").split(QLatin1Char(','));
    return EditResult::selecting(model.addQuekaoBiaoji(parent, m));
}

}  // namespace edits
