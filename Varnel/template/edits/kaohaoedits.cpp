/*
 * Carries out the changes to exam-number blocks: adding, retyping, formatting, moving and clearing
 * them. A stored block is reached through one lookup that checks page, column and row, then turned
 * into a MatrixInfo, and for handwritten bubbles that description is handed back to the model to
 * apply. Formatting keeps the frame and lets the gaps take up the difference, while moving keeps
 * the grid and changes the frame's position. The live preview and the final confirmation share one
 * formatting routine and differ in the edit mode they leave behind.
 */
#include "kaohaoedits.h"

#include "areamode.h"

#include <algorithm>
#include <cmath>

namespace edits {

EditResult addNumberElement(SchemaModel& model, int page, int type, MatrixInfo& m)
{
    if (page < 0)
        return EditResult::unchanged();
    if (type == 1) {
        // The frame comes as centre and size, so the corner is the centre less half the size,
        // rounded: centre 60 with width 20 starts at 50.
        const QRect rect(int(std::lround(m.centerX - m.width / 2.0)), int(std::lround(m.centerY - m.height / 2.0)),
                         int(std::lround(m.width)), int(std::lround(m.height)));
        return EditResult::selecting(model.addCodeArea(pageColumnIndex(model, page, PageColumn::NumberCodes), rect));
    }
    // The negated comparisons also turn away a NaN size, which a plain "less than 1" test would
    // let through.
    if (type == 0) {
        // Bubbles of no size cannot be read; the chooser computes them from
        // the frame, which may be only 10 pixels.
        if (m.matrix.cols < 1 || m.matrix.rows < 1 || !(m.matrix.optionWidth >= 1.0f) ||
            !(m.matrix.optionHeight >= 1.0f))
            return EditResult::refusal(QString::fromUtf8("你选择的区域太小，无法设置为考号填涂区域"));
        return EditResult::selecting(model.addTiantuKaohao(pageColumnIndex(model, page, PageColumn::NumberBubbles), m));
    }
    return EditResult::unchanged();
}

EditResult changeNumberElementType(SchemaModel& model, int page, int type, MatrixInfo& m, const QModelIndex& index)
{
    EditResult result = addNumberElement(model, page, type, m);
    QModelIndex added = result.select;
    if (!added.isValid()) {
        // The add step may report success and still hand back no valid index; that counts as
        // Unchanged, and the old element stays.
        if (result.done())
            result.outcome = EditResult::Unchanged;
        return result;
    }
    // Removing the old element from the same list moves the later rows up by one: with the old one
    // at row 0 and the new one at row 2, the new one ends at row 1. Its index is therefore built
    // again after the removal, from a parent taken before it.
    if (index.isValid() && index != added) {
        int row = added.row();
        if (index.parent() == added.parent() && index.row() < row)
            --row;
        const QModelIndex parent = added.parent();
        removeElement(model, index);
        added = model.index(row, 0, parent);
    }
    return EditResult::selecting(added);
}

SCHEMA_MATRIX* numberBlockAt(SchemaModel& model, int page, const QModelIndex& index)
{
    const int column = columnOf(index);
    if (page < 0 || size_t(page) >= model.schema().pages.size() || index.row() < 0 ||
        SchemaModel::pageOf(index) != page)
        return nullptr;
    // The pointer returned leads into the page's own vector, so use it before anything adds to or
    // removes from that list.
    SCHEMA_PAGE& p = model.schema().pages[size_t(page)];
    const size_t row = size_t(index.row());
    if (column == PageColumn::NumberBubbles && row < p.tiantukaohao.size())
        return &p.tiantukaohao[row];
    if (column == PageColumn::Unassigned && row < p.matrixsColumn5.size())
        return &p.matrixsColumn5[row];
    return nullptr;
}

MatrixInfo numberBlockInfo(const SCHEMA_MATRIX& b)
{
    MatrixInfo m;
    takeFrame(m, b);
    m.matrix.cols = b.nCols;
    m.matrix.optionWidth = b.optionWidth;
    // Gaps are derived, not stored: 10 columns of 11 pixels over a width of 200 leave 90 pixels
    // for 9 gaps, 10 each.
    m.matrix.colGap = gapOf(b.width, b.nCols, b.optionWidth);
    m.matrix.rows = b.nRows;
    m.matrix.optionHeight = b.optionHeight;
    m.matrix.rowGap = gapOf(b.height, b.nRows, b.optionHeight);
    m.direction = b.direction;
    const QString options = QString::fromUtf8(b.options);
    // Splitting an empty string would give a list with one empty option, so an empty text leaves
    // the options alone.
    if (!options.isEmpty())
        m.options = options.split(QLatin1Char(','));
    return m;
}

const SCHEMA_MATRIX* openNumberFormat(SchemaModel& model, int page, const QModelIndex& index)
{
    SCHEMA_MATRIX* block = numberBlockAt(model, page, index);
    if (block)
        block->editMode = ModeFormat;
    return block;
}

bool formatNumberBlock(SchemaModel& model, int page, const QModelIndex& index, int arrangement, int digits, int w,
                       int h)
{
    SCHEMA_MATRIX* block = numberBlockAt(model, page, index);
    if (!block)
        return false;
    block->editMode = ModeShown;
    // For 8 digits, arrangement 0 gives 8 columns by 10 rows and arrangement 1 gives 10 columns by
    // 8 rows. Another value keeps the grid and direction and changes just the bubble size.
    if (arrangement == 0) {
        block->direction = 1;
        block->nCols = digits;
        block->nRows = 10;
    } else if (arrangement == 1) {
        block->direction = 0;
        block->nCols = 10;
        block->nRows = digits;
    }
    block->optionWidth = float(w);
    block->optionHeight = float(h);
    // Taken after the new grid and bubble size are stored, so that the gaps are worked out from
    // them over the unchanged frame.
    MatrixInfo m = numberBlockInfo(*block);
    if (columnOf(index) == PageColumn::NumberBubbles) {
        model.modifyTiantuKaohao(index, m);
    } else {
        // An unassigned block has already been rewritten in place, so the views only need to be
        // told.
        recordChanged(model, index);
    }
    return true;
}

EditResult confirmNumberFormat(SchemaModel& model, int page, const QModelIndex& index, int arrangement, int digits,
                               int w, int h)
{
    // Looking for the block first means the notice about bad values appears only when there is a
    // block to format.
    if (!numberBlockAt(model, page, index))
        return EditResult::unchanged();
    if (digits < 1 || w < 1 || h < 1)
        return EditResult::refusal(QString::fromUtf8("考号位数和填涂框的宽、高都必须大于0"));
    return formatNumberBlock(model, page, index, arrangement, digits, w, h) ? EditResult() : EditResult::unchanged();
}

EditResult previewNumberFormat(SchemaModel& model, int page, const QModelIndex& index, int arrangement, int digits,
                               int w, int h)
{
    // The value tests come first, so a half-typed number never reaches the stored block.
    if (digits < 1 || w < 1 || h < 1 || !formatNumberBlock(model, page, index, arrangement, digits, w, h))
        return EditResult::unchanged();
    // Has to follow the formatting, which sets the block back to ModeShown.
    model.setAreaEditMode(index, ModeFormat);
    return EditResult();
}

EditResult moveNumberBlock(SchemaModel& model, int page, const QModelIndex& index, const QRect& rect,
                           const QSize& image)
{
    if (columnOf(index) != PageColumn::NumberBubbles)
        return EditResult::refusal();
    SCHEMA_MATRIX* block = numberBlockAt(model, page, index);
    // A block larger than the image would also give std::clamp an upper bound below its lower one,
    // which it does not allow.
    if (!block || block->width > float(image.width()) || block->height > float(image.height()))
        return EditResult::refusal();
    const double cx = rect.x() + rect.width() / 2.0;
    const double cy = rect.y() + rect.height() / 2.0;
    // A block 200 wide on an image 1000 wide, dropped with its centre at 950, would start at 850
    // and is held at 800.
    const double left = std::clamp(cx - block->width / 2.0, 0.0, double(image.width()) - block->width);
    const double top = std::clamp(cy - block->height / 2.0, 0.0, double(image.height()) - block->height);
    MatrixInfo m = numberBlockInfo(*block);
    m.matrix.x = int(left);
    m.matrix.y = int(top);
    // The centre is worked out again from the whole-pixel corner, so that both describe the same
    // frame.
    m.centerX = float(m.matrix.x + block->width / 2.0);
    m.centerY = float(m.matrix.y + block->height / 2.0);
    model.modifyTiantuKaohao(index, m);
    return EditResult();
}

void clearNumberPage(SchemaModel& model, int page)
{
    clearPageColumns(model, page, {PageColumn::NumberCodes, PageColumn::NumberBubbles, PageColumn::Matrices16}, false);
}

}  // namespace edits
