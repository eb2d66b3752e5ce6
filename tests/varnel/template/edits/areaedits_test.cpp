// Framing, saving, clearing and deleting question areas on a bare model.
#include "editstestenv.h"
#include "samplequestions.h"

#include <functional>

namespace {

class AreaEdits : public EditsTest {
public:
    // Saves `area` on page p with these questions, as the panel hands them.
    EditResult save(int p, const QModelIndex& area, int type, const QStringList& nos)
    {
        MatrixInfo mi = panelChoice(type, nos);
        // The ids the area holds before the save go along, so that a save with other questions can
        // free the former ones.
        return edits::saveAreaQuestions(*model, p, area, mi, model->getQuestionIds(area));
    }
    size_t unassigned() const
    {
        // Areas without a question are kept per page in matrixsColumn5; the sum covers all pages,
        // because a frame may be left behind on a page other than the one saved.
        size_t n = 0;
        for (const SCHEMA_PAGE& p : model->schema().pages)
            n += p.matrixsColumn5.size();
        return n;
    }
    // A subjective area of question 30 over `blocks` frames of page 0, saved from the last.
    void box(int blocks)
    {
        QModelIndex last;
        // The frames are 80 high and start 100 apart, so they never touch. Only the last index is
        // kept: saving from it takes in the frames before it. `blocks` must be at least 1, or
        // there is no area to save.
        for (int i = 0; i < blocks; ++i)
            last = frame(0, QRect(100, 100 + 100 * i, 300, 80));
        save(0, last, 6, {"30"});
    }
};

TEST_F(AreaEdits, SavingAnArea)
{
    struct Case {
        const char* name;
        std::function<QModelIndex(AreaEdits&)> area;
        int page, type;
        QStringList nos;
        EditResult::Outcome outcome;
        size_t objective, clipsPage0, clipsPage1, fillIns, unassigned;
        bool firstUsed;
    } cases[] = {
        {"objective block", [](AreaEdits& t) { return t.frame(0, QRect(100, 300, 200, 100)); }, 0, 0, numbers(1, 4),
         EditResult::Done, 1, 0, 0, 0, 0, true},
        {"written after a frame on the page before: a continuous box",
         [](AreaEdits& t) {
             // Only the second index is returned, yet both frames are saved: one clip on each page
             // and nothing left unassigned.
             t.frame(0, QRect(100, 900, 400, 150));
             return t.frame(1, QRect(100, 100, 400, 150));
         },
         1,
         3,
         {"30"},
         EditResult::Done,
         0,
         1,
         1,
         0,
         0,
         true},
        {"fill-in after a frame: alone, the frame stays",
         [](AreaEdits& t) {
             // The same order of framing as above, but type 4 takes only the area it is given, so
             // one fill-in and one unassigned frame remain.
             t.frame(0, QRect(100, 400, 300, 40));
             return t.frame(0, QRect(100, 460, 300, 40));
         },
         0,
         4,
         {"31"},
         EditResult::Done,
         0,
         0,
         0,
         1,
         1,
         true},
        {"no questions: shown again, nothing saved",
         [](AreaEdits& t) {
             // The area is put in the panel's mode first, so the later check for ModeShown proves
             // that saving without questions puts it back.
             const QModelIndex a = t.frame(0, QRect(100, 300, 200, 100));
             t.model->setAreaEditMode(a, ModePanel);
             return a;
         },
         0,
         0,
         {},
         EditResult::Unchanged,
         0,
         0,
         0,
         0,
         1,
         false},
        {"no area: refused", [](AreaEdits&) { return QModelIndex(); }, 0, 0, numbers(1, 4), EditResult::Refused, 0, 0,
         0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh model, since questions used and frames left by the case before
        // would change the counts.
        reset();
        const QModelIndex area = c.area(*this);
        const EditResult r = save(c.page, area, c.type, c.nos);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(page(0).keguantiMatrix.size(), c.objective);
        EXPECT_EQ(page(0).clips.size(), c.clipsPage0);
        EXPECT_EQ(page(1).clips.size(), c.clipsPage1);
        EXPECT_EQ(page(0).clips2.size(), c.fillIns);
        EXPECT_EQ(unassigned(), c.unassigned);
        // Without questions in the case, question 1 stands in and must still be unused.
        EXPECT_EQ(used(c.nos.isEmpty() ? 1 : c.nos.first().toInt()), c.firstUsed);
        if (r.done())
            EXPECT_TRUE(r.selects && !r.select.isValid());  // nothing stays current
        if (c.outcome == EditResult::Unchanged)
            EXPECT_EQ(model->getAreaEditMode(area), ModeShown);
    }
    // The objective block spreads its 4 x 4 bubbles over the frame; the
    // continuous box numbers its blocks in framing order.
    reset();
    save(0, frame(0, QRect(100, 300, 200, 100)), 0, numbers(1, 4));
    ASSERT_EQ(page(0).keguantiMatrix.size(), 1u);
    EXPECT_EQ(page(0).keguantiMatrix[0].nCols, 4);
    // The stored block has to give back the very frame that was drawn, although it is kept as a
    // grid of bubbles.
    EXPECT_EQ(storedRect(page(0).keguantiMatrix[0]), QRect(100, 300, 200, 100));
    // Saved again with other questions: the former ones are free again.
    EXPECT_TRUE(save(0, at(0, PageColumn::Objective), 0, numbers(5, 8)).done());
    ASSERT_EQ(page(0).keguantiMatrix.size(), 1u);
    EXPECT_FALSE(used(1) || used(4));
    EXPECT_TRUE(used(5) && used(8));
    reset();
    frame(0, QRect(100, 900, 400, 150));
    save(1, frame(1, QRect(100, 100, 400, 150)), 3, {"30"});
    // The count runs on across pages: the frame on page 0 is block 1 and the one on page 1 is
    // block 2, though the save was made from page 1.
    EXPECT_EQ(page(0).clips.at(0).unitId, 1);
    EXPECT_EQ(page(1).clips.at(0).unitId, 2);
    EXPECT_TRUE(page(0).clips.at(0).lianxuKuang && page(1).clips.at(0).lianxuKuang);
}

TEST_F(AreaEdits, ClearingAnArea)
{
    struct Case {
        const char* name;
        std::function<QModelIndex(AreaEdits&)> area;
        EditResult::Outcome outcome;
        size_t unassignedPage0, unassignedPage1;
        int freed;  // a question that is unused afterwards; 0 for none
    } cases[] = {
        {"objective block",
         [](AreaEdits& t) {
             t.save(0, t.frame(0, QRect(100, 300, 200, 100)), 0, numbers(1, 4));
             return t.at(0, PageColumn::Objective);
         },
         EditResult::Done, 1, 0, 1},
        {"continuous box over two pages: each block back on its page",
         [](AreaEdits& t) {
             t.frame(0, QRect(100, 900, 400, 150));
             // Saved and later cleared through the clip on page 1. The block on page 0 must go
             // back as well, or the question would be freed while one of its areas still held it.
             t.save(1, t.frame(1, QRect(100, 100, 400, 150)), 3, {"30"});
             return t.at(1, PageColumn::Clips);
         },
         EditResult::Done, 1, 1, 30},
        {"fill-in area",
         [](AreaEdits& t) {
             t.save(0, t.frame(0, QRect(100, 400, 300, 40)), 4, {"31"});
             return t.at(0, PageColumn::FillIns);
         },
         EditResult::Done, 1, 0, 31},
        {"unassigned area: left alone", [](AreaEdits& t) { return t.frame(0, QRect(100, 300, 200, 100)); },
         EditResult::Unchanged, 1, 0, 0},
        {"choice-mark row: left alone",
         [](AreaEdits& t) {
             // A choice-mark row is no question area, so both unassigned counts stay 0 and the row
             // is not turned into a frame.
             MatrixInfo m = oneCellBlock(200, 215, 200, 30, 100, 200);
             return edits::addChoiceRow(*t.model, 0, m);
         },
         EditResult::Unchanged, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const QModelIndex area = c.area(*this);
        // Page 0 is passed in each case, even where the area lies on page 1, so the result has to
        // follow the area itself and not the page number.
        const EditResult r = edits::clearArea(*model, 0, area);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(page(0).matrixsColumn5.size(), c.unassignedPage0);
        EXPECT_EQ(page(1).matrixsColumn5.size(), c.unassignedPage1);
        EXPECT_TRUE(page(0).clips.empty() && page(1).clips.empty() && page(0).keguantiMatrix.empty());
        if (c.freed)
            EXPECT_FALSE(used(c.freed));
        // A cleared area is selected as its unassigned self.
        EXPECT_EQ(r.selects, r.done());
        // The old index belonged to the assigned area, which no longer exists; the selection has
        // to name the new entry among the unassigned ones.
        if (r.done())
            EXPECT_EQ(edits::columnOf(r.select), PageColumn::Unassigned);
    }
}

TEST_F(AreaEdits, DeletingABlockOfAContinuousBox)
{
    struct Case {
        int unit;  // the block deleted, from 1
        // Deleting a block takes the later ones with it, so unit - 1 blocks are left: of three,
        // deleting the second leaves one.
        size_t left;
        bool stillContinuous, questionUsed;
    } cases[] = {
        {1, 0, false, false},  // all go, the question is free again
        {2, 1, false, true},   // one left: an ordinary area of the question
        {3, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        reset();
        box(3);
        ASSERT_EQ(page(0).clips.size(), 3u);
        // The index is looked up by the block's id, not by its place, and `unit` counts from 1
        // while the clips count from 0.
        edits::deleteArea(*model, edits::indexOfId(*model, page(0).clips[size_t(c.unit - 1)].nID, PageColumn::Clips));
        ASSERT_EQ(page(0).clips.size(), c.left);
        if (c.left > 0) {
            EXPECT_EQ(page(0).clips[0].lianxuKuang, c.stillContinuous);
            // What is left still begins with block 1 and keeps its type, also when a single block
            // stops being a continuous box.
            EXPECT_EQ(page(0).clips[0].unitId, 1);
            EXPECT_EQ(page(0).clips[0].question_type, 6);
        }
        EXPECT_EQ(used(30), c.questionUsed);
    }
    // A choice-mark row goes alone; an area under it stays.
    reset();
    // This frame is placed around the row made next, so that deleting the row could wrongly take
    // it along.
    frame(0, QRect(90, 190, 260, 60));
    MatrixInfo m = oneCellBlock(200, 215, 200, 30, 100, 200);
    edits::deleteArea(*model, edits::addChoiceRow(*model, 0, m));
    EXPECT_TRUE(page(0).xuanzuoti.empty());
    EXPECT_EQ(page(0).matrixsColumn5.size(), 1u);
}

TEST_F(AreaEdits, ClearingAPageFreesItsQuestionsOnly)
{
    save(0, frame(0, QRect(100, 300, 200, 100)), 0, numbers(1, 4));
    save(0, frame(0, QRect(100, 500, 300, 80)), 3, {"30"});
    save(1, frame(1, QRect(100, 500, 300, 40)), 4, {"31"});
    // An area without a question on the same page: it has nothing to free but must go with the
    // rest.
    frame(0, QRect(500, 500, 100, 100));
    edits::clearQuestionPage(*model, 0);
    EXPECT_TRUE(page(0).keguantiMatrix.empty() && page(0).clips.empty() && page(0).matrixsColumn5.empty());
    // Questions 1 to 4 and 30 belonged to page 0 alone. Question 31 has its area on page 1 and so
    // must stay used.
    EXPECT_FALSE(used(1) || used(4) || used(30));
    EXPECT_EQ(page(1).clips2.size(), 1u);
    EXPECT_TRUE(used(31));
    edits::clearQuestionPage(*model, 7);  // no such page: nothing happens
    EXPECT_EQ(page(1).clips2.size(), 1u);
}

// The buttons under an element put it in a mode the model keeps (and the
// template stores); what keeps no mode is left alone.
TEST_F(AreaEdits, TheButtonsPutTheElementInItsMode)
{
    const QModelIndex area = frame(0, QRect(100, 300, 200, 100));
    edits::addLocateArea(*model, 0, QRect(500, 300, 100, 60));
    // Locating areas are kept in a list of their own, so this index serves to show that the
    // gestures below do not reach that list.
    const QModelIndex locating = at(0, PageColumn::LocateAreas);
    using Gesture = std::function<EditResult(const QModelIndex&)>;
    const Gesture start = [&](const QModelIndex& i) { return edits::startEditing(*model, i); };
    const Gesture stop = [&](const QModelIndex& i) { return edits::stopEditing(*model, i); };
    const Gesture panel = [&](const QModelIndex& i) { return edits::openInPanel(*model, i); };
    // The rows run in order on one model without a reset, so each starts in the mode the row
    // before left behind: the cancel works because the panel was open. A row that is Unchanged
    // expects the mode of the row before, so new rows must be put in with care.
    struct Case {
        const char* name;
        Gesture gesture;
        QModelIndex target;
        EditResult::Outcome outcome;
        int areaMode;
    } cases[] = {
        {"编辑", start, area, EditResult::Done, ModeEdited},
        {"添加题目 opens the panel", panel, area, EditResult::Done, ModePanel},
        {"the panel cancelled", stop, area, EditResult::Done, ModeShown},
        {"编辑 again", start, area, EditResult::Done, ModeEdited},
        {"保存", stop, area, EditResult::Done, ModeShown},
        {"a locating area keeps no mode", start, locating, EditResult::Unchanged, ModeShown},
        {"nor opens in a panel", panel, locating, EditResult::Unchanged, ModeShown},
        {"no element", start, QModelIndex(), EditResult::Unchanged, ModeShown},
        {"a page", panel, edits::pageColumnIndex(*model, 0, PageColumn::PageId), EditResult::Unchanged, ModeShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each gesture, so that the check at the end judges this gesture alone and
        // not the framing above.
        model->setModified(false);
        const EditResult r = c.gesture(c.target);
        EXPECT_EQ(r.outcome, c.outcome);
        // Changing a mode neither moves the selection nor shows a notice, also where the element
        // is refused one.
        EXPECT_FALSE(r.selects);
        EXPECT_TRUE(r.notice.isEmpty());
        EXPECT_EQ(page().matrixsColumn5.at(0).editMode, c.areaMode);
        // The locating area's own mode stays 0 even in the rows that aim at it, so the gesture is
        // ignored and not stored in the wrong place.
        EXPECT_EQ(page().locateAreas.at(0).editMode, 0);
        // A mode is no change of the teacher's template.
        EXPECT_FALSE(model->isModified());
    }
}

}  // namespace
