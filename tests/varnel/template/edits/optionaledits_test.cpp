// Optional groups, choice-mark rows and objective blocks on a bare model.
#include "editstestenv.h"
#include "optionaledits.h"

#include <functional>

namespace {

class OptionalEdits : public EditsTest {
protected:
    QModelIndex choiceRow(int p, const QRect& r)
    {
        // The centre is worked out in whole pixels: a 200 x 30 row at (100, 260) gets the centre
        // (200, 275). The original corner is passed along as well.
        MatrixInfo m = oneCellBlock(float(r.x() + r.width() / 2), float(r.y() + r.height() / 2), float(r.width()),
                                    float(r.height()), r.x(), r.y());
        return edits::addChoiceRow(*model, p, m);
    }
    // Frames an answer area and its row on page 0 and saves them for group 26-29.
    EditResult saveGroup(const QRect& r, int fillStyle)
    {
        // The row sits 40 pixels above the area and is 30 high, which leaves a gap: an area at y
        // 300 gets its row at 260 to 289.
        const QModelIndex area = frame(0, r);
        const QModelIndex row = choiceRow(0, QRect(r.x(), r.y() - 40, 200, 30));
        MatrixInfo mi;
        // Type 5 is the kind addSampleQuestions gives to questions 26 to 29.
        mi.type = 5;
        mi.questionNos = numbers(26, 29);
        mi.fillStyle = fillStyle;
        mi.matrix.optionWidth = 20;
        mi.matrix.optionHeight = 14;
        return edits::saveOptionalGroup(*model, 0, area, row, mi);
    }
};

TEST_F(OptionalEdits, MergedFillingTakesTheFreeSlotsThenRefuses)
{
    struct Step {
        EditResult::Outcome outcome;
        size_t answers;
        int slot;  // of the newest answer area
        bool groupUsed;
        QString notice;
    } steps[] = {
        {EditResult::Done, 1, 1, false, {}},
        {EditResult::Done, 2, 2, true, {}},  // both answered slots framed
        {EditResult::Refused, 2, 2, true, QString::fromUtf8("选做题框选超出上上限")},
    };
    int y = 300;
    // The steps build on one model. The sample group has topic_option 2, so two areas fill it and
    // the third is refused. Moving y down by 200 each time keeps the 100 high areas and their rows
    // apart.
    for (const Step& s : steps) {
        SCOPED_TRACE(y);
        const EditResult r = saveGroup(QRect(100, y, 300, 100), 0);
        y += 200;
        EXPECT_EQ(r.outcome, s.outcome);
        EXPECT_EQ(r.notice, s.notice);
        ASSERT_EQ(page().matrixsXuanZuoTi.size(), s.answers);
        // After the refusal the newest answer area is still the second one, so the slot reads 2
        // again.
        EXPECT_EQ(page().matrixsXuanZuoTi.back().curId, s.slot);
        // The first and the last number stand for the whole group. They turn used only when the
        // second slot is framed, not with the first.
        EXPECT_EQ(used(26) && used(29), s.groupUsed);
        if (r.done()) {
            EXPECT_EQ(edits::columnOf(r.select), PageColumn::OptionalAnswers);
            EXPECT_EQ(page().xuanzuoti.back().RectType, 6);  // the row carries the group now
        }
    }
    // The refused frame stays an unassigned area, shown again.
    ASSERT_EQ(page().matrixsColumn5.size(), 1u);
    EXPECT_EQ(model->getAreaEditMode(at(0, PageColumn::Unassigned)), ModeShown);

    // Deleting slot 1 takes the group's answer areas and rows of slot 1 on.
    edits::deleteArea(*model, edits::indexOfId(*model, page().matrixsXuanZuoTi[0].nID, PageColumn::OptionalAnswers));
    EXPECT_TRUE(page().matrixsXuanZuoTi.empty());
    EXPECT_EQ(page().xuanzuoti.size(), 1u);  // the refused area's row stays
    EXPECT_FALSE(used(26));

    // Separate filling: the slot is the question number, the group used at once.
    const EditResult separate = saveGroup(QRect(450, 300, 300, 100), 1);
    // One area is enough to mark the group used here, whereas merged filling needed both slots.
    EXPECT_TRUE(separate.done());
    ASSERT_EQ(page().matrixsXuanZuoTi.size(), 1u);
    EXPECT_EQ(page().matrixsXuanZuoTi[0].curId, 26);
    EXPECT_TRUE(used(26));
}

TEST_F(OptionalEdits, WhatIsNotAGroupChangesNothing)
{
    const QModelIndex area = frame(0, QRect(100, 300, 300, 100));
    const QModelIndex row = choiceRow(0, QRect(100, 260, 200, 30));
    MatrixInfo group;
    group.questionNos = numbers(26, 29);
    MatrixInfo none;
    struct Case {
        const char* name;
        QModelIndex area;
        // This is a reference, so group and none have to outlive the table.
        const MatrixInfo& mi;
    } cases[] = {
        {"no area", QModelIndex(), group},
        {"no questions", area, none},
        {"not an unassigned area", row, group},
    };
    // The last case passes the choice row as the area: a valid index, but in the wrong list. That
    // must be told apart from an invalid index and still change nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row is put into ModeEdited beforehand so that a call which resets its mode can be
        // noticed after the loop.
        model->setAreaEditMode(row, ModeEdited);
        EXPECT_EQ(edits::saveOptionalGroup(*model, 0, c.area, row, c.mi).outcome, EditResult::Unchanged);
        EXPECT_EQ(page().matrixsColumn5.size(), 1u);
        EXPECT_TRUE(page().matrixsXuanZuoTi.empty());
    }
    EXPECT_EQ(model->getAreaEditMode(row), ModeEdited);  // the last case leaves the frames as they are
}

TEST_F(OptionalEdits, ChoiceRowBubbles)
{
    const QModelIndex row = choiceRow(0, QRect(100, 500, 200, 30));
    struct Case {
        const char* name;
        QModelIndex target;
        int w, groupCount;
        EditResult::Outcome outcome;
        int cols;
        float optionWidth;
    } cases[] = {
        {"no question count yet: left alone", row, 20, 0, EditResult::Unchanged, 1, 200},
        {"the panel's count", row, 20, 4, EditResult::Done, 4, 20},
        {"the row's own count wins over the panel's", row, 30, 2, EditResult::Done, 4, 30},
        {"not a row", frame(0, QRect(100, 700, 100, 100)), 20, 4, EditResult::Refused, 4, 30},
    };
    // The row starts as one cell as wide as its frame, hence 1 column and width 200. A count of 0
    // leaves it so, and 4 splits it into 4 bubbles. The next case passes 2, but the row already
    // has 4, so only the width changes to 30. The refused case must leave 4 and 30 in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(edits::resizeChoiceRow(*model, c.target, c.w, 14, c.groupCount).outcome, c.outcome);
        EXPECT_EQ(page().xuanzuoti.at(0).nCols, c.cols);
        EXPECT_FLOAT_EQ(page().xuanzuoti.at(0).optionWidth, c.optionWidth);
    }
}

// Framing a group's choice-mark row steps the area and the row through their
// modes; the row offers "修改" only while its group is not open in the panel.
TEST_F(OptionalEdits, FramingTheChoiceRowStepsTheModes)
{
    const QModelIndex area = frame(0, QRect(100, 300, 300, 100));
    const QModelIndex row = choiceRow(0, QRect(100, 250, 200, 30));
    edits::addLocatePoints(*model, 0, {QRect(10, 10, 20, 20)});
    const QModelIndex point = at(0, PageColumn::LocatePoints);
    // A freshly framed row starts at type 7; releasing it sets 6 and holding it sets 7 again.
    ASSERT_EQ(page().xuanzuoti.at(0).RectType, 7);
    using Gesture = std::function<EditResult()>;
    struct Case {
        const char* name;
        Gesture gesture;
        EditResult::Outcome outcome;
        int areaMode, rowMode, rowType;
    } cases[] = {
        {"the area frames", [&] { return edits::switchPanelMode(*model, area, ModeFraming); }, EditResult::Done,
         ModeFraming, ModeShown, 7},
        {"the row is shown", [&] { return edits::switchPanelMode(*model, row, ModeShown); }, EditResult::Done,
         ModeFraming, ModeShown, 7},
        {"the area is back in the panel", [&] { return edits::switchPanelMode(*model, area, ModePanel); },
         EditResult::Done, ModePanel, ModeShown, 7},
        {"released: 修改 again", [&] { return edits::releaseChoiceRow(*model, row); }, EditResult::Done, ModePanel,
         ModeShown, 6},
        {"held by the open group", [&] { return edits::holdChoiceRow(*model, row); }, EditResult::Done, ModePanel,
         ModeShown, 7},
        {"a locating point has no mode", [&] { return edits::switchPanelMode(*model, point, ModeFraming); },
         EditResult::Unchanged, ModePanel, ModeShown, 7},
        {"nor a RectType", [&] { return edits::releaseChoiceRow(*model, point); }, EditResult::Unchanged, ModePanel,
         ModeShown, 7},
        {"no row", [&] { return edits::holdChoiceRow(*model, QModelIndex()); }, EditResult::Unchanged, ModePanel,
         ModeShown, 7},
    };
    // Each gesture starts from the state the previous one left, so the order of the table is part
    // of the test. Release and hold change only the row's type and leave both modes alone. The
    // last three cases must leave everything as the hold left it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.gesture().outcome, c.outcome);
        EXPECT_EQ(page().matrixsColumn5.at(0).editMode, c.areaMode);
        EXPECT_EQ(page().xuanzuoti.at(0).editMode, c.rowMode);
        EXPECT_EQ(page().xuanzuoti.at(0).RectType, c.rowType);
        // The locating point is handed to two of the gestures, so its type is checked every time
        // to catch a write to the wrong kind of element.
        EXPECT_EQ(page().locatePoints.at(0).RectType, 0);
    }
}

TEST_F(OptionalEdits, ObjectiveBlockArrangement)
{
    const QModelIndex area = frame(0, QRect(100, 300, 200, 100));
    MatrixInfo mi;
    mi.type = 0;
    mi.questionNos = numbers(1, 4);
    mi.matrix.cols = 4;
    mi.matrix.rows = 4;
    mi.matrix.optionWidth = 20;
    mi.matrix.optionHeight = 10;
    edits::saveAreaQuestions(*model, 0, area, mi, {});
    // Saving the questions moves the area out of the unassigned list, so the block is looked up
    // afresh in the objective list.
    const QModelIndex block = at(0, PageColumn::Objective);
    struct Case {
        int flag;
        int direction, rows, cols;
    } cases[] = {
        {0, 1, 4, 5},  // a rows by b columns
        {1, 0, 5, 4},  // b rows by a columns
    };
    // The same 4 and 5 are passed both times and the flag decides their roles: flag 0 gives 4 rows
    // by 5 columns, flag 1 gives 5 rows by 4 columns.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        EXPECT_TRUE(edits::modifyObjectiveBlock(*model, block, c.flag, 4, 5, 16, 12, numbers(1, 4)).done());
        const SCHEMA_MATRIX_KEGUANTI& b = page().keguantiMatrix.at(0);
        EXPECT_EQ(b.direction, c.direction);
        EXPECT_EQ(b.nRows, c.rows);
        EXPECT_EQ(b.nCols, c.cols);
        EXPECT_FLOAT_EQ(b.optionWidth, 16);
    }
    EXPECT_TRUE(edits::modifyObjectiveBlock(*model, area, 0, 4, 5, 16, 12, {}).refused());  // gone: no block
}

}  // namespace
