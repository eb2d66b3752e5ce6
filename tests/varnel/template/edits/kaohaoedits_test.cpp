// The exam-number step's edits and the framing edits of the locating step
// on a bare model.
#include "editstestenv.h"
#include "kaohaoedits.h"

namespace {

const QString kTooSmall = QString::fromUtf8("你选择的区域太小，无法设置为考号填涂区域");

class KaohaoEdits : public EditsTest {
protected:
    // A 300 x 400 frame at (100, 100); handwritten bubbles of the given size.
    static MatrixInfo chosen(float bubble)
    {
        // The centre and the corner must agree: 250 - 300 / 2 = 100 across and 300 - 400 / 2 = 100
        // down.
        MatrixInfo m = oneCellBlock(250, 300, 300, 400, 100, 100);
        m.matrix.cols = 9;
        m.matrix.rows = 10;
        // One value sets both sides of the bubble, so 0.5 makes it less than a pixel wide and
        // high.
        m.matrix.optionWidth = m.matrix.optionHeight = bubble;
        m.direction = 1;
        return m;
    }
};

TEST_F(KaohaoEdits, TheChosenElement)
{
    struct Case {
        const char* name;
        int type;
        float bubble;
        EditResult::Outcome outcome;
        QString notice;
        size_t bubbles, codes;
    } cases[] = {
        {"handwritten bubbles", 0, 20, EditResult::Done, {}, 1, 0},
        {"bubbles under a pixel: refused", 0, 0.5f, EditResult::Refused, kTooSmall, 0, 0},
        {"bar code over the frame", 1, 0, EditResult::Done, {}, 0, 1},
        {"an unknown type", 4, 20, EditResult::Unchanged, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case lets the sizes below be absolute counts instead of growing
        // from case to case.
        reset();
        MatrixInfo m = chosen(c.bubble);
        const EditResult added = edits::addNumberElement(*model, 0, c.type, m);
        EXPECT_EQ(added.outcome, c.outcome);
        EXPECT_EQ(added.notice, c.notice);
        EXPECT_EQ(page().tiantukaohao.size(), c.bubbles);
        EXPECT_EQ(page().codes.size(), c.codes);
        // An index comes back exactly when something was added; a refused or unchanged result
        // carries an invalid one.
        EXPECT_EQ(added.select.isValid(), added.done());
        // The bar code has to cover the chosen frame exactly. For bubbles only the count is
        // checked here.
        if (c.codes)
            EXPECT_EQ(storedRect(page().codes[0]), QRect(100, 100, 300, 400));
    }
}

TEST_F(KaohaoEdits, ChangingTheTypeKeepsTheElementUntilTheNewOneIsThere)
{
    MatrixInfo first = chosen(20);
    edits::addNumberElement(*model, 0, 0, first);
    MatrixInfo second = chosen(20);
    const QModelIndex later = edits::addNumberElement(*model, 0, 0, second).select;
    ASSERT_EQ(later.row(), 1);
    // Rows shift when an element is removed, so the id is kept to tell which of the two blocks
    // survived.
    const int laterId = page().tiantukaohao[1].nID;

    // Refused: the element stays, nothing is selected.
    MatrixInfo tiny = chosen(0.5f);
    // The replacement is tried before the old block is given up, so a refusal has to leave both
    // blocks in the list.
    const EditResult refused = edits::changeNumberElementType(*model, 0, 0, tiny, at(0, PageColumn::NumberBubbles, 0));
    EXPECT_TRUE(refused.refused());
    EXPECT_EQ(refused.notice, kTooSmall);
    EXPECT_FALSE(refused.select.isValid());
    EXPECT_EQ(page().tiantukaohao.size(), 2u);

    // Same list, the old row before the new one: the new element moves up a row.
    MatrixInfo again = chosen(20);
    // The list goes from [first, later] to [later, new]. The new block would be row 2 while the
    // old one is still there, so the returned index must name row 1, its place after the removal.
    const EditResult changed = edits::changeNumberElementType(*model, 0, 0, again, at(0, PageColumn::NumberBubbles, 0));
    ASSERT_TRUE(changed.done());
    ASSERT_EQ(page().tiantukaohao.size(), 2u);
    EXPECT_EQ(page().tiantukaohao[0].nID, laterId);
    EXPECT_EQ(changed.select.row(), 1);
    EXPECT_NE(page().tiantukaohao[1].nID, laterId);

    // To a bar code, with a code on the page already: the block goes, the
    // new code (the second of its list) is selected.
    MatrixInfo existing = chosen(20);
    edits::addNumberElement(*model, 0, 1, existing);
    MatrixInfo code = chosen(20);
    // Here the old and the new element live in different lists. Removing bubble block 0 does not
    // shift the codes, so the new code stays at row 1 behind the existing one, and one of the two
    // blocks is left.
    const EditResult coded = edits::changeNumberElementType(*model, 0, 1, code, at(0, PageColumn::NumberBubbles, 0));
    EXPECT_EQ(edits::columnOf(coded.select), PageColumn::NumberCodes);
    EXPECT_EQ(coded.select.row(), 1);
    EXPECT_EQ(page().tiantukaohao.size(), 1u);
    EXPECT_EQ(page().codes.size(), 2u);
}

TEST_F(KaohaoEdits, FormatOfABubbleBlock)
{
    MatrixInfo m = chosen(20);
    const QModelIndex block = edits::addNumberElement(*model, 0, 0, m).select;
    struct Case {
        const char* name;
        int arrangement, digits, w, h;
        EditResult::Outcome outcome;
        int direction, cols, rows;
    } cases[] = {
        {"horizontal", 0, 8, 16, 12, EditResult::Done, 1, 8, 10},
        {"vertical", 1, 6, 16, 12, EditResult::Done, 0, 10, 6},
        {"no digits: refused", 0, 0, 16, 12, EditResult::Refused, 0, 10, 6},
        {"no bubble width: refused", 0, 8, 0, 12, EditResult::Refused, 0, 10, 6},
    };
    // The cases run on the same block without a reset, so their order matters. Eight digits laid
    // out horizontally give 8 columns of 10 rows; six laid out vertically give 10 columns of 6
    // rows. Both refused cases must still show that vertical state: direction 0, 10 columns, 6
    // rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditResult r = edits::confirmNumberFormat(*model, 0, block, c.arrangement, c.digits, c.w, c.h);
        EXPECT_EQ(r.outcome, c.outcome);
        // A notice goes with a refusal and with nothing else, so a successful change must leave it
        // empty.
        EXPECT_EQ(r.notice.isEmpty(), !r.refused());
        const SCHEMA_MATRIX& b = page().tiantukaohao.at(0);
        EXPECT_EQ(b.direction, c.direction);
        EXPECT_EQ(b.nCols, c.cols);
        EXPECT_EQ(b.nRows, c.rows);
    }
    // A block of another page is not the current page's.
    EXPECT_EQ(edits::confirmNumberFormat(*model, 1, block, 0, 8, 16, 12).outcome, EditResult::Unchanged);
}

// Each change in the open format dialog reaches the block at once and keeps
// it in format mode; an empty field waits for a usable value.
TEST_F(KaohaoEdits, TheFormatDialogsLiveChanges)
{
    MatrixInfo m = chosen(20);
    const QModelIndex block = edits::addNumberElement(*model, 0, 0, m).select;
    // The dialog has to be open first, since the loop expects ModeFormat after every case,
    // including those that change nothing.
    ASSERT_NE(edits::openNumberFormat(*model, 0, block), nullptr);
    struct Case {
        const char* name;
        int page, arrangement, digits, w, h;
        EditResult::Outcome outcome;
        int direction, cols, rows;
        float optionWidth;
    } cases[] = {
        {"horizontal", 0, 0, 8, 16, 12, EditResult::Done, 1, 8, 10, 16},
        {"vertical", 0, 1, 6, 18, 12, EditResult::Done, 0, 10, 6, 18},
        {"no digits: waits", 0, 0, 0, 16, 12, EditResult::Unchanged, 0, 10, 6, 18},
        {"no bubble width: waits", 0, 0, 8, 0, 12, EditResult::Unchanged, 0, 10, 6, 18},
        {"no bubble height: waits", 0, 0, 8, 16, 0, EditResult::Unchanged, 0, 10, 6, 18},
        {"another page's block", 1, 0, 8, 16, 12, EditResult::Unchanged, 0, 10, 6, 18},
    };
    // State carries over from case to case. The vertical case stores a bubble width of 18, while
    // two of the waiting cases pass 16, so a partly applied change would show up as 16 in the
    // block. The waiting cases must keep 10 columns, 6 rows and width 18.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditResult r = edits::previewNumberFormat(*model, c.page, block, c.arrangement, c.digits, c.w, c.h);
        EXPECT_EQ(r.outcome, c.outcome);
        // The same empty digits or width that confirmNumberFormat refuses with a notice pass
        // silently here, because the user may still be typing.
        EXPECT_TRUE(r.notice.isEmpty());
        const SCHEMA_MATRIX& b = page().tiantukaohao.at(0);
        EXPECT_EQ(b.direction, c.direction);
        EXPECT_EQ(b.nCols, c.cols);
        EXPECT_EQ(b.nRows, c.rows);
        EXPECT_FLOAT_EQ(b.optionWidth, c.optionWidth);
        EXPECT_EQ(b.editMode, ModeFormat);
    }
    // "OK" closes format mode; "取消" shows the block again as well.
    ASSERT_TRUE(edits::confirmNumberFormat(*model, 0, block, 0, 8, 16, 12).done());
    EXPECT_EQ(page().tiantukaohao.at(0).editMode, ModeShown);
    // Confirming has already left format mode, so the block is opened again to give stopEditing a
    // mode to end.
    edits::openNumberFormat(*model, 0, block);
    EXPECT_TRUE(edits::stopEditing(*model, block).done());
    EXPECT_EQ(page().tiantukaohao.at(0).editMode, ModeShown);
}

TEST_F(KaohaoEdits, MovingABlockKeepsItOnThePage)
{
    MatrixInfo m = chosen(20);
    const QModelIndex block = edits::addNumberElement(*model, 0, 0, m).select;
    // The size is read back from the stored block, so the expected corners below follow whatever
    // size the block was given.
    const QSize size = storedRect(page().tiantukaohao.at(0)).size();
    const QSize image(1000, 1400);
    struct Case {
        const char* name;
        QRect dragged;
        QPoint topLeft;  // where the block lands, its size kept
    } cases[] = {
        {"inside: centred on the frame", QRect(450, 650, 100, 100),
         QPoint(500, 700) - QPoint(size.width() / 2, size.height() / 2)},
        {"past the left and top", QRect(-80, -50, 10, 10), QPoint(0, 0)},
        {"past the right and bottom", QRect(980, 1380, 20, 20), QPoint(1000 - size.width(), 1400 - size.height())},
    };
    // Only the centre of the dragged frame counts, not its size. The frame at (450, 650) of 100 x
    // 100 has its centre at (500, 700), and half the block comes off that. The frame at (-80, -50)
    // would put the block outside the image, so it is held at 0, 0. The one at (980, 1380) is held
    // where the block's right and bottom edges meet 1000 and 1400.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(edits::moveNumberBlock(*model, 0, block, c.dragged, image).done());
        const QRect stored = storedRect(page().tiantukaohao.at(0));
        EXPECT_EQ(stored.size(), size);
        // The distance is the sum of both axes, so rounding between centre and corner may cost one
        // pixel in each direction, but the size has to match exactly.
        EXPECT_LE((stored.topLeft() - c.topLeft).manhattanLength(), 2)
            << stored.x() << "," << stored.y() << " for " << c.topLeft.x() << "," << c.topLeft.y();
    }
    // A block larger than the image stays where it is.
    const QRect before = storedRect(page().tiantukaohao.at(0));
    // No position could keep the block inside this image, so the move is refused instead of being
    // clamped, and the stored rectangle must not change at all.
    EXPECT_TRUE(edits::moveNumberBlock(*model, 0, block, QRect(0, 0, 10, 10), QSize(100, 100)).refused());
    EXPECT_EQ(storedRect(page().tiantukaohao.at(0)), before);
}

TEST_F(KaohaoEdits, OneAbsentMarkPerPage)
{
    const EditResult first = edits::addAbsentMark(*model, 0, QRect(100, 100, 40, 20));
    ASSERT_TRUE(first.done());
    EXPECT_EQ(edits::columnOf(first.select), PageColumn::AbsentMarks);
    EXPECT_EQ(storedRect(page().quekaobiaoji.at(0)), QRect(100, 100, 40, 20));
    // This frame does not overlap the first one, so the refusal comes from the count on the page
    // and not from the position. The same rectangle is accepted on page 1 just below.
    EXPECT_TRUE(edits::addAbsentMark(*model, 0, QRect(300, 100, 40, 20)).refused());
    EXPECT_TRUE(edits::addAbsentMark(*model, 1, QRect(300, 100, 40, 20)).done());
    // page() means page 0, so this shows that neither the refused call nor the one for page 1
    // added a mark here.
    EXPECT_EQ(page().quekaobiaoji.size(), 1u);
    edits::clearNumberPage(*model, 0);
    EXPECT_EQ(page().quekaobiaoji.size(), 1u);  // not an exam-number element
}

}  // namespace
