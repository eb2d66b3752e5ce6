// The three region views on a real template model with generated sample
// pages: framing, the checks and messages, and the changes that reach the
// model. At zoom 1 with the view scrolled to its corner, viewport and page
// pixels coincide, so frames are given in page pixels.
#include "kaohaoeditview.h"
#include "regionpainters.h"
#include "setquekaoview.h"
#include "setsubjectlabelview.h"
#include "sheetgen.h"
#include "viewstestenv.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <functional>

namespace {

// The expected boxes have the form title|text. The tests join the recorded boxes with a semicolon
// and compare the whole string, so a second, unexpected box fails them too.
const QString kTooSmall = QString::fromUtf8("提示|你选择的区域太小");
const QString kOverlap = QString::fromUtf8("提示|你选择的区域重叠");
const QString kTooWide = QString::fromUtf8("提示|选择区域过大！宽度不可超过一栏");

QRect rectOf(const template_rect& r)
{
    return QRect(r.left, r.top, r.width(), r.height());
}

// The model stores centre and size as floats. Adding 0.5 before the cut to int rounds to the
// nearest pixel: centre 25.5 with width 11 gives 20.5, so x is 20 again. This holds for the
// non-negative positions used here.
QRect storedRect(const SCHEMA_RECT& r)
{
    return QRect(int(r.centerx - r.width / 2 + 0.5f), int(r.centery - r.height / 2 + 0.5f), int(r.width + 0.5f),
                 int(r.height + 0.5f));
}

template <class View>
void showPage(View& view, SchemaModel* model, int page, int type)
{
    // The model goes in first because the page is chosen from it. The fixed window size matters
    // too: the pages must overflow it for the scrolling tests to have room to move.
    view.setModel(model);
    view.resize(900, 700);
    view.show();
    view.selectPage(page);
    view.setCurType(type);
    settle();
}

// Records what the exam-number view asks of its step page.
struct FakeKaohaoPage : KaohaoStepHooks {
    // What one request for the type chooser carried. An invalid element means a newly framed area;
    // a valid one is the existing element whose type is to be switched.
    struct Chooser {
        MatrixInfo block;
        int preselected;
        QModelIndex element;
    };
    std::vector<Chooser> choosers;
    QStringList calls;
    void showPropertyDlg(bool show, bool fill, int arrangement, int digits, int w, int h) override
    {
        // The booleans print as 1 or 0, so a call reads for instance "dlg 1 1 0 9 24 17": show,
        // fill, arrangement, digits, width, height. Keeping calls as text lets a test compare
        // their order as well as their values.
        calls << QString("dlg %1 %2 %3 %4 %5 %6").arg(show).arg(fill).arg(arrangement).arg(digits).arg(w).arg(h);
    }
    void setListWidth(int minimum, int maximum) override { calls << QString("list %1 %2").arg(minimum).arg(maximum); }
    void setPropertySize(const QModelIndex&, const SCHEMA_MATRIX& block) override
    {
        calls << QString("size %1 %2").arg(block.width).arg(block.height);
    }
    void openTypeChooser(const MatrixInfo& block, int preselected, const QModelIndex& element) override
    {
        // Only records the request and returns at once. The test gives the teacher's answer itself
        // afterwards, by calling the view with a type and a block.
        choosers.push_back({block, preselected, element});
    }
};

}  // namespace

class QuekaoViewTest : public ViewsTest {};

TEST_F(QuekaoViewTest, FramesByTypeChecksAndLists)
{
    SetQuekaoView view;
    showPage(view, model.get(), 0, 3);
    ASSERT_EQ(view.imageSize(), QSize(sheet().image.cols, sheet().image.rows));
    // A reference into the live schema, so the counters below see each change as soon as it
    // reaches the model.
    SCHEMA_PAGE& page = model->schema().pages[0];
    const QRect subject = rectOf(sheet().page.subject_points.at(0));
    const QRect mark = rectOf(sheet().page.location_points.at(0));
    // A subject point of this page, set in the subject-label step.
    model->addSubjectPoints(view.pageIndex(0, 21), {subject});
    const int w = view.imageSize().width();

    struct Case {
        const char* name;
        int type;
        QRect frame;
        QString message;
        // A function rather than a number, because the list has to be measured after the frame has
        // been handled.
        std::function<size_t()> count;
        size_t expected;
    };
    auto areas = [&] { return page.locateAreas.size(); };
    auto sensitive = [&] { return page.minganAreas.size(); };
    auto points = [&] { return page.locatePoints.size(); };
    auto crosses = [&] { return page.locateCrosses.size(); };
    auto absent = [&] { return page.quekaobiaoji.size(); };
    // The cases run in order on one page and build on each other: the locating area added by an
    // early case is what a later locating point collides with. Sizes are judged after clipping, so
    // a 12-px frame starting at w - 6 counts as 6 px. A sensitive area may lie over a locating
    // area, whereas a locating point may not.
    const std::vector<Case> cases = {
        {"under 5 px: nothing at all", 3, {300, 500, 4, 30}, "", areas, 0},
        {"9 x 40: too small", 3, {300, 500, 9, 40}, kTooSmall, areas, 0},
        {"half off the image, 6 px left: too small", 3, {w - 6, 500, 12, 40}, kTooSmall, areas, 0},
        {"locating area", 3, {300, 500, 100, 60}, "", areas, 1},
        {"sensitive area over the locating area", 4, {310, 510, 50, 30}, "", sensitive, 1},
        {"locating point over the subject point", 1, subject.adjusted(-4, -4, 4, 4),
         QString::fromUtf8("提示|你选择的区域与学科标识页的定位点区域重叠"), points, 0},
        {"locating point over the locating area", 1, {320, 520, 30, 20}, kOverlap, points, 0},
        {"locating point over blank paper: said",
         1,
         {kCrossX + 8, kCrossY + 8, 40, 40},
         QString::fromUtf8("提示|框选的区域内没有找到定位点，请框选答题卡上印刷的黑色定位点"),
         points,
         0},
        {"cross over blank paper: said",
         2,
         {300, 650, 60, 40},
         QString::fromUtf8("提示|框选的区域内没有找到交叉点，请框选答题卡上印刷的十字交叉点"),
         crosses,
         0},
        {"locating point over the printed mark", 1, mark.adjusted(-5, -5, 5, 5), "", points, 1},
        {"cross", 2, {kCrossX - 45, kCrossY - 45, 90, 90}, "", crosses, 1},
        {"absent mark", 7, {500, 700, 40, 30}, "", absent, 1},
        {"a second absent mark is ignored", 7, {600, 700, 40, 30}, "", absent, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        watch->boxes.clear();
        view.setCurType(c.type);
        // createObj takes a pointer to a frame it may change, so it gets a copy and the table
        // stays const.
        QRect frame = c.frame;
        view.createObj(&frame);
        settle();
        EXPECT_EQ(c.count(), c.expected);
        EXPECT_EQ(watch->boxes.join(";"), c.message);
    }
    EXPECT_EQ(storedRect(page.locateAreas[0]), QRect(300, 500, 100, 60));
    EXPECT_EQ(storedRect(page.locatePoints[0]), mark);  // the whole printed mark
    EXPECT_NEAR(page.locateCrosses[0].centerx, kCrossX, 1);
    EXPECT_NEAR(page.locateCrosses[0].centery, kCrossY, 1);
    // All four arms were seen: 1 + 2 + 4 + 8.
    EXPECT_EQ(page.locateCrosses[0].sign, 15);
    EXPECT_EQ(QString::fromUtf8(page.quekaobiaoji[0].options), "Q");
    EXPECT_EQ(view.kuangXuan()->currentIndex().row(), 0);  // the new absent mark carries the frame
    // The parent's column tells the kind of element: absent marks hang under column 10 of their
    // page, as locating areas do under 7 and subject points under 21.
    EXPECT_EQ(view.kuangXuan()->currentIndex().parent().column(), 10);

    // Another page takes its own absent mark; one over a bubble matrix is refused.
    view.selectPage(1);
    settle();
    view.setCurType(7);
    QRect frame(500, 700, 40, 30);
    view.createObj(&frame);
    EXPECT_EQ(model->schema().pages[1].quekaobiaoji.size(), 1u);
    view.selectPage(0);
    settle();
    // A second absent mark on a page is ignored without a word. Emptying the list first leaves the
    // overlap with the matrix as the only ground for refusing the next frame.
    page.quekaobiaoji.clear();
    MatrixInfo block;
    // One cell of 80 by 80 at 600, 200; the 30-px frame at 620, 220 lies wholly inside it.
    block.matrix = {600, 200, 1, 80, 0, 1, 80, 0};
    model->addTiantuKaohao(view.pageIndex(0, 9), block);
    watch->boxes.clear();
    frame = QRect(620, 220, 30, 30);
    view.createObj(&frame);
    EXPECT_EQ(page.quekaobiaoji.size(), 0u);
    EXPECT_EQ(watch->boxes.join(";"), kOverlap);
}

TEST_F(QuekaoViewTest, MovesAndResizesAreCheckedBeforeTheyAreStored)
{
    SetQuekaoView view;
    showPage(view, model.get(), 2, 3);  // the landscape page
    // With three columns on the sheet, one column is about a third of the page, so an area half
    // the page wide must be refused as too wide.
    view.setSheetColumnCount(3);
    const QSize image = view.imageSize();
    ASSERT_GT(image.width(), image.height());
    const QModelIndex area = model->addLocateArea(view.pageIndex(2, 7), QRect(100, 100, 200, 100));
    settle();
    // A result of 1 means refused, 0 means stored. The refused cases come first, which is why they
    // can all expect the original rectangle; the last one starts 50 px from the right edge and
    // keeps just those 50 of its 120 px.
    struct Case {
        const char* name;
        QRect rect;
        int result;
        QString message;
        QRect stored;
    } cases[] = {
        {"shrunk to nothing", {100, 100, 2, 100}, 1, kTooSmall, {100, 100, 200, 100}},
        {"9 px high", {100, 100, 200, 9}, 1, kTooSmall, {100, 100, 200, 100}},
        {"half the page wide", {0, 100, image.width() / 2, 100}, 1, kTooWide, {100, 100, 200, 100}},
        {"past the right edge: clipped", {image.width() - 50, 100, 120, 80}, 0, "", {image.width() - 50, 100, 50, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        watch->boxes.clear();
        EXPECT_EQ(view.updateElementGeometry(area, c.rect), c.result);
        EXPECT_EQ(watch->boxes.join(";"), c.message);
        EXPECT_EQ(storedRect(model->schema().pages[2].locateAreas.at(0)), c.stored);
        EXPECT_EQ(model->schema().pages[2].locateAreas.size(), 1u);  // never deleted
    }
    // A frame drag through the tool's adjust frame lands in the same place.
    view.kuangXuan()->setCurrentIndex(area);
    ASSERT_TRUE(view.kuangXuan()->adjustor());
    // Calls the handler directly with the rectangle that a finished drag of the adjust frame would
    // deliver.
    view.kuangXuan()->adjustorAdjustCompletedHandler(QRect(120, 140, 60, 30));
    EXPECT_EQ(storedRect(model->schema().pages[2].locateAreas.at(0)), QRect(120, 140, 60, 30));
    // The adjust frame has to follow the stored rectangle, or the next drag would start from an
    // outdated position.
    EXPECT_EQ(view.kuangXuan()->adjustor()->adjustRect(), view.visualRect(area));
}

TEST_F(QuekaoViewTest, DeleteTagAndFramingThroughTheTool)
{
    SetQuekaoView view;
    showPage(view, model.get(), 0, 3);
    // Counts completed frames, so that a release without a press can be shown to produce none.
    QSignalSpy framed(view.kuangXuan(), &QKuangXuanTool3::selectCompleted);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(400, 300));
    {
        // Built by hand because a drag needs the left button in the held-buttons argument, while
        // the button that caused the event is none, as for any mouse move.
        QMouseEvent move(QEvent::MouseMove, QPoint(300, 250), view.viewport()->mapToGlobal(QPoint(300, 250)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
    }
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(300, 250));
    settle();
    ASSERT_EQ(model->schema().pages[0].locateAreas.size(), 1u);  // dragged up and left, normalised
    // Both end pixels belong to the frame: from 400 back to 300 is 101 columns, and from 300 back
    // to 250 is 51 rows.
    EXPECT_EQ(storedRect(model->schema().pages[0].locateAreas[0]), QRect(300, 250, 101, 51));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(10, 10));  // a bare release
    EXPECT_EQ(framed.count(), 1);
    // Pick it, then click its delete tag under the bottom-right corner.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(320, 270));
    ASSERT_TRUE(view.kuangXuan()->currentIndex().isValid());
    // The area ends at x 400 and y 300, so this point lies 10 px below it and 25 px in from its
    // right edge, on the tag and outside the area itself.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(375, 310));
    settle();
    EXPECT_TRUE(model->schema().pages[0].locateAreas.empty());
    // The selection must go together with the element, or the tool would keep an index to a
    // removed row.
    EXPECT_FALSE(view.kuangXuan()->currentIndex().isValid());
}

// Before a type is chosen (type 0, no tool) a drag frames nothing; the
// teacher is told to choose one first. A plain click says nothing.
TEST_F(QuekaoViewTest, ADragBeforeATypeIsChosenSaysWhatToDo)
{
    SetQuekaoView view;
    showPage(view, model.get(), 0, 0);
    watch->boxes.clear();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_TRUE(watch->boxes.isEmpty());
    // The same start point as the click above, but now with a move of 100 by 80 before the
    // release, which makes it an attempt to frame.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(300, 300));
    QMouseEvent move(QEvent::MouseMove, QPoint(400, 380), view.viewport()->mapToGlobal(QPoint(400, 380)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(400, 380));
    settle();
    EXPECT_EQ(watch->boxes.join(";"),
              QString::fromUtf8("提示|请先在右上方选择要框选的类型（如缺考标记、定位点、定位区），再在答题卡上框选"));
    const SCHEMA_PAGE& page = model->schema().pages[0];
    // The message replaces the framing: none of these lists may have gained an element.
    EXPECT_TRUE(page.locateAreas.empty() && page.locatePoints.empty() && page.minganAreas.empty());
}

// A wheel notch moves the page by three whole steps, not by three pixels.
TEST_F(QuekaoViewTest, TheWheelScrollsByWholeSteps)
{
    SetQuekaoView view;
    showPage(view, model.get(), 0, 0);
    QScrollBar* bar = view.verticalScrollBar();
    // The page must have enough room to scroll, otherwise the bar would stop at its maximum and
    // the step could not be measured.
    ASSERT_GT(bar->maximum(), 200);
    ASSERT_EQ(bar->value(), 0);
    const QPoint at(100, 100);
    // An angle delta of 120 is one notch of an ordinary wheel, and a negative one scrolls down.
    QWheelEvent notch(QPointF(at), QPointF(view.viewport()->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &notch);
    // The number of lines per notch is a setting of the platform, so it is asked for instead of
    // assumed. With the usual 3 lines the bar moves by 60.
    EXPECT_EQ(bar->value(), QApplication::wheelScrollLines() * 20);
    EXPECT_EQ(view.horizontalScrollBar()->singleStep(), 20);
}

// The zoom steps in by 0.2 while under 2 and out by 0.1 while over 0.2: a
// step is taken whenever the zoom is short of the limit, so the last one
// passes it (to 2.2 and 0.1). Ctrl with the wheel steps it too; the plain
// wheel only scrolls.
TEST_F(QuekaoViewTest, ZoomStepsAndLimits)
{
    SetQuekaoView view;
    showPage(view, model.get(), 0, 0);
    const QPoint at(100, 100);
    // Sends one notch with the given modifier keys, so the same event can be tried with and
    // without Ctrl.
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent notch(QPointF(at), QPointF(view.viewport()->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &notch);
    };
    struct Case {
        const char* name;
        std::function<void()> step;
        int times;
        double expected;
    };
    // Five additions of 0.2 to 1 end a hair below 2 in double arithmetic, so a sixth step is still
    // taken and gives 2.2. Going out, eight steps of 0.1 end a hair above 0.2 and the ninth gives
    // 0.1. Further steps change nothing. The expected value is counted from zoom 1 in each case.
    const std::vector<Case> cases = {
        {"one step in", [&] { view.zommInImg(); }, 1, 1.2},
        {"five steps in", [&] { view.zommInImg(); }, 5, 2.0},
        {"six steps in pass 2", [&] { view.zommInImg(); }, 6, 2.2},
        {"more stay there", [&] { view.zommInImg(); }, 9, 2.2},
        {"one step out", [&] { view.zommOutImg(); }, 1, 0.9},
        {"eight steps out", [&] { view.zommOutImg(); }, 8, 0.2},
        {"nine steps out pass 0.2", [&] { view.zommOutImg(); }, 9, 0.1},
        {"more stay there", [&] { view.zommOutImg(); }, 14, 0.1},
        {"ctrl and wheel up", [&] { wheel(120, Qt::ControlModifier); }, 2, 1.4},
        {"ctrl and wheel down", [&] { wheel(-120, Qt::ControlModifier); }, 2, 0.8},
        {"the plain wheel", [&] { wheel(-120, Qt::NoModifier); }, 2, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from zoom 1, so the order of the table does not matter here.
        view.originalImg();
        ASSERT_EQ(view.zoom(), 1.0);
        for (int i = 0; i < c.times; ++i)
            c.step();
        EXPECT_NEAR(view.zoom(), c.expected, 1e-9);
        settle();
        // The picture label must take the size of the page times the zoom; one pixel is allowed
        // for rounding to whole pixels.
        const QSize shown = view.getLabelImg()->size();
        EXPECT_NEAR(shown.width(), view.imageSize().width() * c.expected, 1.0);
        EXPECT_NEAR(shown.height(), view.imageSize().height() * c.expected, 1.0);
    }
    // Every step tells the page, even one that stays at the limit.
    QSignalSpy scaled(&view, &RegionView::scaleChanged);
    view.zommInImg();
    view.originalImg();
    // One signal for the step in and one for the return to the original size.
    EXPECT_EQ(scaled.count(), 2);
}

class SubjectLabelViewTest : public ViewsTest {};

TEST_F(SubjectLabelViewTest, SubjectPointsHitsAndRestore)
{
    SetSubjectLabelView view;
    showPage(view, model.get(), 0, 1);
    SCHEMA_PAGE& page = model->schema().pages[0];
    const QRect subject = rectOf(sheet().page.subject_points.at(0));
    const QRect mark = rectOf(sheet().page.location_points.at(0));
    // The locating point and the area belong to another settings step. They share the page with
    // the subject points, so the overlap check must know them although this view does not show
    // them.
    model->addLocatePoints(view.pageIndex(0, 3), {mark});
    const QModelIndex area = model->addLocateArea(view.pageIndex(0, 7), QRect(300, 500, 100, 60));
    Q_UNUSED(area);

    // Blank paper holds no subject label: said, nothing added.
    QRect frame(kCrossX + 8, kCrossY + 8, 40, 40);
    view.createObj(&frame);
    EXPECT_TRUE(page.subjectPoints.empty());
    EXPECT_EQ(watch->boxes.join(";"),
              QString::fromUtf8("提示|框选的区域内没有找到学科标识，请框选答题卡上已填涂的学科标识"));
    frame = subject.adjusted(-5, -5, 5, 5);
    view.createObj(&frame);
    ASSERT_EQ(page.subjectPoints.size(), 1u);
    // The stored rectangle is the printed mark itself, not the frame drawn 5 px wider around it.
    EXPECT_EQ(storedRect(page.subjectPoints[0]), subject);
    watch->boxes.clear();
    frame = mark.adjusted(-3, -3, 3, 3);
    view.createObj(&frame);
    // A collision with a point set in another step has its own text, because the teacher cannot
    // see here what is in the way. A collision with a subject point of this view gives the plain
    // overlap message below.
    EXPECT_EQ(watch->boxes.join(";"), QString::fromUtf8("提示|你选择的区域与其他设置页的定位点区域重叠"));
    frame = subject.adjusted(2, 2, 8, 8);
    watch->boxes.clear();
    view.createObj(&frame);
    EXPECT_EQ(watch->boxes.join(";"), kOverlap);
    EXPECT_EQ(page.subjectPoints.size(), 1u);

    // What this view does not paint cannot be hit.
    EXPECT_FALSE(view.indexAt(QPoint(350, 530)).isValid());
    // The locating point is in the model and lies under this position, yet the hit test must pass
    // over it; otherwise a click could pick or delete something invisible.
    EXPECT_FALSE(view.indexAt(mark.center()).isValid());
    EXPECT_EQ(view.indexAt(subject.center()).parent().column(), 21);

    MatrixInfo absent;
    absent.matrix = {500, 700, 1, 40, 0, 1, 30, 0};
    // This absent mark, together with the subject point on page 1, is there to survive the
    // restore: it may touch only this step's elements on the current page.
    model->addQuekaoBiaoji(view.pageIndex(0, 10), absent);
    model->addSubjectPoints(view.pageIndex(1, 21), {subject});
    // Leaves the zoom away from 1, so that its return to 1 after the restore can be seen.
    view.zommInImg();
    settle();
    // The restore asks first and takes its answer from watch->answer: 1 leaves everything as it
    // is, and 2 carries it out.
    watch->answer = 1;  // cancel
    view.originalImg_2();
    EXPECT_EQ(page.subjectPoints.size(), 1u);
    watch->answer = 2;
    // Clears the flag that the setup has raised, so that a set flag afterwards must come from the
    // restore.
    model->setModified(false);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
    view.originalImg_2();
    settle();
    EXPECT_TRUE(page.subjectPoints.empty());
    // One removal is announced for the one subject point. It goes through the model's row signals,
    // which tell the attached views and tools to drop their indexes.
    EXPECT_EQ(removed.count(), 1);
    EXPECT_TRUE(model->isModified());
    EXPECT_EQ(page.quekaobiaoji.size(), 1u);
    EXPECT_EQ(page.locatePoints.size(), 1u);
    EXPECT_EQ(model->schema().pages[1].subjectPoints.size(), 1u);
    EXPECT_EQ(view.zoom(), 1.0);
    EXPECT_EQ(watch->boxes.last(), QString::fromUtf8("Kitra|恢复初始状态后,将还原当前所有设置操作,是否确定恢复?"));
}

// Shows page 0 in the exam-number view with a recording step page attached. The tests frame areas
// through frameAs and then look at the schema record, the recorded hook calls and the message
// boxes.
class KaohaoViewTest : public ViewsTest {
protected:
    void SetUp() override
    {
        // The base must run first, because showPage below needs the model it provides. The step
        // page is attached before the view is shown, so early calls to it are recorded as well.
        ViewsTest::SetUp();
        view = std::make_unique<kaoHaoEditView>();
        view->setStepPage(&page);
        showPage(*view, model.get(), 0, 11);
    }
    void TearDown() override
    {
        // The view goes before the base is torn down, so that it is not left holding a model that
        // has already been released.
        view.reset();
        ViewsTest::TearDown();
    }
    // Looks the page up anew on each call instead of keeping a reference across changes to the
    // model.
    SCHEMA_PAGE& record() { return model->schema().pages[0]; }
    // Frames rect and answers the chooser with the type, as the teacher would.
    QModelIndex frameAs(const QRect& rect, int type)
    {
        page.choosers.clear();
        QRect frame = rect;
        view->createObj(&frame);
        // No chooser was opened, so the frame itself was refused and there is nothing to answer.
        if (page.choosers.size() != 1)
            return QModelIndex();
        MatrixInfo m = page.choosers[0].block;
        // layoutHandwritten fills the block with bubbles in the upright arrangement and returns
        // false when they do not fit. The zero bubble size then passes that failure on, and the
        // view has to refuse the choice.
        if (type == 0 && !kaoHaoEditView::layoutHandwritten(m, true))
            m.matrix.optionWidth = m.matrix.optionHeight = 0;  // what the chooser would hand over
        view->selectKaohaoType(type, m);
        settle();
        // Handwritten blocks (type 0) are kept under column 9, bar-code areas under column 13.
        const int column = type == 0 ? 9 : 13;
        const QModelIndex parent = view->pageIndex(0, column);
        // New elements are appended, so the last row is the one just added. After a refused choice
        // this is whatever was last before, so a test of a refusal must look at the record and not
        // at this index.
        return model->index(model->rowCount(parent) - 1, 0, parent);
    }
    // Declared before the view, which is given a pointer to it; members are destroyed in reverse
    // order, so the page outlives the view.
    FakeKaohaoPage page;
    std::unique_ptr<kaoHaoEditView> view;
};

TEST_F(KaohaoViewTest, FramingOpensTheChooserAndAddsTheChoice)
{
    // The limits match those of the absent-mark view: 4 px is ignored silently, 9 px gets the
    // message, and the frame reaching off the page counts with the 8 px left on it. Ten pixels
    // each way are enough to be asked for a type.
    struct Case {
        const char* name;
        QRect frame;
        QString message;
        bool chooser;
    } cases[] = {
        {"4 x 40 ignored", {100, 900, 4, 40}, "", false},
        {"9 x 40 too small", {100, 900, 9, 40}, kTooSmall, false},
        {"12 px wide, 4 of them off the page", {view->imageSize().width() - 8, 900, 12, 40}, kTooSmall, false},
        {"10 x 10 opens the chooser", {100, 900, 10, 10}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        watch->boxes.clear();
        page.choosers.clear();
        QRect frame = c.frame;
        view->createObj(&frame);
        EXPECT_EQ(watch->boxes.join(";"), c.message);
        EXPECT_EQ(page.choosers.size(), c.chooser ? 1u : 0u);
    }
    EXPECT_EQ(page.choosers[0].preselected, 0);  // handwritten first, where it fits
    EXPECT_FALSE(page.choosers[0].element.isValid());

    // An 11-px bar-code area framed at x 20 keeps its rectangle exactly.
    const QModelIndex code = frameAs(QRect(20, 950, 11, 40), 1);
    ASSERT_TRUE(code.isValid());
    // 20 + 11 / 2 = 25.5: the half pixel has to survive in the centre, or converting back would
    // move an area of odd width.
    EXPECT_FLOAT_EQ(record().codes[0].centerx, 25.5f);
    EXPECT_FLOAT_EQ(record().codes[0].width, 11.0f);
    EXPECT_EQ(record().codes[0].RectType, 1);
    EXPECT_EQ(view->kuangXuan()->currentIndex(), code);  // its "编辑" answers the next click

    // Handwritten bubbles: a 300 x 260 frame holds them, a 60 x 60 one cannot.
    const QModelIndex block = frameAs(QRect(200, 300, 300, 260), 0);
    ASSERT_EQ(record().tiantukaohao.size(), 1u);
    // Direction 1 gives each of the nine digits a column of its own, with ten rows for the values
    // 0 to 9.
    EXPECT_EQ(record().tiantukaohao[0].nCols, 9);
    EXPECT_EQ(record().tiantukaohao[0].nRows, 10);
    EXPECT_EQ(record().tiantukaohao[0].direction, 1);
    // Eight gaps of 10 px separate nine columns, so 300 - 80 = 220 px are shared among them, about
    // 24.4 px each.
    EXPECT_FLOAT_EQ(record().tiantukaohao[0].optionWidth, (300 - 80) / 9.0f);
    EXPECT_TRUE(block.isValid());
    watch->boxes.clear();
    frameAs(QRect(600, 900, 60, 60), 0);
    // Still the one block from before: the refused choice must not leave a half-made element
    // behind.
    EXPECT_EQ(record().tiantukaohao.size(), 1u);
    EXPECT_EQ(watch->boxes.join(";"), QString::fromUtf8("提示|你选择的区域太小，无法设置为考号填涂区域"));

    // A frame meeting the block by one pixel is refused.
    watch->boxes.clear();
    // The block covers x 200 to 499, so a frame starting at 499 shares exactly one column with it.
    // The chooser list is emptied because the refusal has to come before any question about the
    // type.
    page.choosers.clear();
    QRect frame(499, 400, 40, 40);
    view->createObj(&frame);
    EXPECT_TRUE(page.choosers.empty());
    EXPECT_EQ(watch->boxes.join(";"), kOverlap);
}

TEST_F(KaohaoViewTest, SwitchingTheTypeReplacesOnlyWhenTheNewElementStands)
{
    const QModelIndex code = frameAs(QRect(100, 300, 320, 280), 1);
    ASSERT_EQ(record().codes.size(), 1u);
    page.choosers.clear();
    view->switchIndexType(code);
    ASSERT_EQ(page.choosers.size(), 1u);
    // The chooser opens with the element's present type selected and carries its index, so the
    // answer can replace that element instead of adding another.
    EXPECT_EQ(page.choosers[0].preselected, 1);
    EXPECT_EQ(page.choosers[0].element, code);

    // The two answers that must keep the area come first. The last one replaces it, after which
    // there is no bar-code area left to switch.
    struct Case {
        const char* name;
        int type;
        bool fits;
        size_t codes, blocks;
    } cases[] = {
        {"an unknown answer keeps the area", 5, true, 1, 0},
        {"bubbles that do not fit keep the area", 0, false, 1, 0},
        {"handwritten replaces the area", 0, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from the block offered by the chooser, unaffected by what an earlier
        // case wrote into its copy.
        MatrixInfo m = page.choosers[0].block;
        if (c.type == 0 && c.fits) {
            // The second argument false asks for the arrangement with one digit per row, which the
            // checks after the loop see as direction 0 with 10 columns.
            ASSERT_TRUE(kaoHaoEditView::layoutHandwritten(m, false));
        }
        if (c.type == 0 && !c.fits) {  // what the chooser computes for a frame too small
            m.matrix.cols = 10;
            m.matrix.rows = 9;
            m.matrix.optionWidth = -3;
        }
        QModelIndex old = view->pageIndex(0, 13);
        // The index is looked up afresh for each case, since an index kept from before a change to
        // the model may no longer be valid.
        view->changeKaohaoType(c.type, m, model->index(0, 0, old));
        settle();
        EXPECT_EQ(record().codes.size(), c.codes);
        EXPECT_EQ(record().tiantukaohao.size(), c.blocks);
    }
    EXPECT_EQ(record().tiantukaohao[0].direction, 0);
    EXPECT_EQ(record().tiantukaohao[0].nCols, 10);
    // The selection has to move to the new block, because the index it held went away with the old
    // area.
    EXPECT_EQ(view->kuangXuan()->currentIndex().parent().column(), 9);
    EXPECT_EQ(view->kuangXuan()->currentIndex().row(), 0);
}

TEST_F(KaohaoViewTest, FormatDialogRoundTrip)
{
    const QModelIndex block = frameAs(QRect(200, 300, 300, 260), 0);
    view->kuangXuan()->setCurrentIndex(block);
    page.calls.clear();
    view->setFormat(block);
    EXPECT_EQ(model->getAreaEditMode(block), 2);
    // The step page learns the block's size before the dialog opens with its values, and the list
    // is folded to zero width last. The bubble sizes arrive as whole pixels: 24 from 24.4, and 17
    // from (260 - 9 * 10) / 10.
    EXPECT_EQ(page.calls.join(";"), "size 300 260;dlg 1 1 0 9 24 17;list 0 0");

    // The cases form one dialog session and build on each other. Arrangement 0 is stored as
    // direction 1 and the other way round; the ten values take the rows in the first and the
    // columns in the second. An unusable value leaves the previous one standing, here a width of
    // 22 with mode 2 still open.
    struct Case {
        const char* name;
        bool live;
        int arrangement, digits, w, h;
        int direction, cols, rows, mode;
        float optionWidth;
    } cases[] = {
        {"纵向 8 digits, live", true, 0, 8, 20, 14, 1, 8, 10, 2, 20},
        {"横向 8 digits, live", true, 1, 8, 22, 15, 0, 10, 8, 2, 22},
        {"0 digits, live: waits", true, 0, 0, 20, 14, 0, 10, 8, 2, 22},
        {"0-px bubbles on save: refused, still open", false, 0, 8, 0, 14, 0, 10, 8, 2, 22},
        {"cancel restores the opening values", false, 0, 9, 24, 17, 1, 9, 10, 0, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Live changes keep the dialog open, while setFormatOk closes it if the values are usable.
        // Cancelling takes the same path, with the values the dialog opened with.
        if (c.live)
            view->modifyKaohao(c.arrangement, c.digits, c.w, c.h);
        else
            view->setFormatOk(c.arrangement, c.digits, c.w, c.h);
        const SCHEMA_MATRIX& b = record().tiantukaohao[0];
        EXPECT_EQ(b.direction, c.direction);
        EXPECT_EQ(b.nCols, c.cols);
        EXPECT_EQ(b.nRows, c.rows);
        EXPECT_EQ(b.editMode, c.mode);
        EXPECT_FLOAT_EQ(b.optionWidth, c.optionWidth);
        // The block keeps its outer width whatever the digits and bubble size; the gaps take up
        // the difference.
        EXPECT_FLOAT_EQ(b.width, 300.0f);
    }
    // Closing the dialog gives the list its width back, and this must be the last thing the step
    // page hears.
    EXPECT_TRUE(page.calls.endsWith("list 150 1000"));
    EXPECT_EQ(watch->boxes.size(), 1);  // the refused save

    // The column gap follows from the width: 300 wide, 10 columns of 20.
    view->setFormatOk(1, 6, 20, 14);
    const SCHEMA_MATRIX& b = record().tiantukaohao[0];
    EXPECT_EQ(b.nCols, 10);
    const QVector<QRectF> cells = matrixCells(b, 1.0);
    EXPECT_EQ(cells[1].x() - cells[0].x(), 31.0);  // 20 + 100/9, whole pixels
    // The last column ends at the block's right edge: 300 - 20 = 280. Each position is therefore
    // rounded on its own; adding up nine rounded steps of 31 would stop at 279.
    EXPECT_EQ(cells[9].x() - cells[0].x(), 280.0);

    // A bar-code area has no format.
    const QModelIndex code = frameAs(QRect(100, 650, 200, 60), 1);
    page.calls.clear();
    view->setFormat(code);
    // setFormat must leave such an element alone: no edit mode is set and the step page is not
    // called.
    EXPECT_EQ(model->getAreaEditMode(code), 0);
    EXPECT_TRUE(page.calls.isEmpty());
}

TEST_F(KaohaoViewTest, MovesResizesAndRestore)
{
    const QModelIndex block = frameAs(QRect(200, 300, 300, 260), 0);
    const QModelIndex code = frameAs(QRect(100, 650, 200, 60), 1);
    const QSize image = view->imageSize();
    // A moved block keeps its size and takes only the centre of the new rectangle. The last one
    // has its centre at 150, 150, so a block of 300 by 260 lands at 0, 20. One that would leave
    // the page is pushed back until its right edge meets the page's.
    struct Case {
        const char* name;
        QRect rect;
        QRect stored;
    } cases[] = {
        {"moved by its frame's centre", {250, 200, 300, 260}, {250, 200, 300, 260}},
        {"past the right edge: kept on the page",
         {image.width() - 100, 200, 300, 260},
         {image.width() - 300, 200, 300, 260}},
        {"resized frame: only the centre counts", {100, 100, 100, 100}, {0, 20, 300, 260}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->moveIndex(block, c.rect);
        EXPECT_EQ(storedRect(record().tiantukaohao[0]), c.stored);
        // A move may change the position but not the layout inside the block.
        EXPECT_EQ(record().tiantukaohao[0].nCols, 9);
    }
    // Bubble blocks do not take geometry through the resize path.
    EXPECT_EQ(view->updateElementGeometry(block, QRect(10, 10, 50, 50)), 0);
    // The 0 above means no refusal, not that the rectangle was taken: the block stays where the
    // last move put it.
    EXPECT_EQ(storedRect(record().tiantukaohao[0]), QRect(0, 20, 300, 260));
    // A bar-code area: too small is refused and kept; a clipped size is stored.
    EXPECT_EQ(view->updateElementGeometry(code, QRect(100, 650, 200, 6)), 1);
    EXPECT_EQ(storedRect(record().codes[0]), QRect(100, 650, 200, 60));
    EXPECT_EQ(view->updateElementGeometry(code, QRect(-20, 650, 120, 60)), 0);
    // The 20 px left of the page are cut off the width as well, so 120 becomes 100 and the area
    // starts at 0.
    EXPECT_EQ(storedRect(record().codes[0]), QRect(0, 650, 100, 60));

    // Restore empties the current page's exam-number elements, through the model.
    frameAs(QRect(100, 800, 200, 60), 1);
    // Written straight into the schema of another page, to show that the restore keeps to the
    // current one.
    model->schema().pages[1].codes.push_back(record().codes[0]);
    watch->answer = 1;
    view->originalImg_2();
    EXPECT_EQ(record().codes.size(), 2u);
    watch->answer = 2;
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
    view->originalImg_2();
    settle();
    EXPECT_TRUE(record().codes.empty());
    EXPECT_TRUE(record().tiantukaohao.empty());
    // Three elements go in two removals: each signal covers one parent, so the two bar-code areas
    // leave as one range and the bubble block on its own.
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(model->schema().pages[1].codes.size(), 1u);
    EXPECT_FALSE(view->kuangXuan()->currentIndex().isValid());
}

TEST_F(KaohaoViewTest, ToolButtonsDriveTheEditMode)
{
    const QModelIndex block = frameAs(QRect(200, 300, 300, 260), 0);
    // Framing leaves the new block selected. Dropping the selection makes the click below prove
    // that the block can be picked.
    view->kuangXuan()->setCurrentIndex(QModelIndex());
    const QRect r = view->visualRect(block);
    // Clicks at a distance from the block's right end (x + width, one past its last pixel) and by
    // default 10 px below its bottom row, where the tool draws its buttons. An offset of 0
    // therefore falls just outside the last button.
    auto click = [&](int offsetFromRight, int dy = 10) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          QPoint(r.x() + r.width() - offsetFromRight, r.bottom() + dy));
        settle();
    };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());  // pick
    EXPECT_EQ(view->kuangXuan()->currentIndex(), block);
    click(50);  // 编辑, its left edge
    // Mode 1 is editing and mode 2, reached through the next button, is the format dialog; 0 is an
    // element at rest.
    EXPECT_EQ(model->getAreaEditMode(block), 1);
    click(240);  // 设置格式
    EXPECT_EQ(model->getAreaEditMode(block), 2);
    EXPECT_TRUE(page.calls.contains("list 0 0"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, 10));  // swallowed in format mode
    // While the format dialog is open a click on empty paper must not drop the selection, or the
    // live changes would lose their block.
    EXPECT_EQ(view->kuangXuan()->currentIndex(), block);
    view->cancelSetFormat();
    model->setAreaEditMode(block, 1);
    click(0);  // x + w: just right of 保存
    EXPECT_EQ(model->getAreaEditMode(block), 1);
    // Selected again, so that the next click does not depend on what the miss beside the button
    // did to the selection.
    view->kuangXuan()->setCurrentIndex(block);
    click(50);  // 保存
    // The place that starts editing at rest saves and ends it in mode 1, so the mode decides what
    // a click there means.
    EXPECT_EQ(model->getAreaEditMode(block), 0);
    model->setAreaEditMode(block, 1);
    click(100);  // 删除
    EXPECT_TRUE(record().tiantukaohao.empty());
}

TEST_F(QuekaoViewTest, SelectToolPicksPansAndDeletes)
{
    SetQuekaoView view;
    showPage(view, model.get(), 0, 13);
    const QModelIndex area = model->addLocateArea(view.pageIndex(0, 7), QRect(300, 300, 100, 60));
    settle();
    // Without mouse tracking a widget gets move events only while a button is held, and the delete
    // button that appears on hovering would not show.
    ASSERT_TRUE(view.viewport()->hasMouseTracking());
    QXuanZeTool* tool = view.selectTool();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(320, 320));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(320, 320));
    EXPECT_EQ(tool->currentIndex(), area);
    // A refused resize keeps the area; the select tool deletes nothing for it.
    tool->adjustorAdjustCompletedHandler(QRect(300, 300, 3, 60));
    EXPECT_EQ(model->schema().pages[0].locateAreas.size(), 1u);
    EXPECT_EQ(storedRect(model->schema().pages[0].locateAreas[0]), QRect(300, 300, 100, 60));
    // Empty paper pans the page.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(600, 600));
    {
        // The held left button makes this a drag, going up by 100 px.
        QMouseEvent move(QEvent::MouseMove, QPoint(600, 500), view.viewport()->mapToGlobal(QPoint(600, 500)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
    }
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(600, 500));
    // The paper follows the pointer: dragging up by 100 scrolls the page down by 100.
    EXPECT_EQ(view.verticalScrollBar()->value(), 100);
    // Hovering shows the delete button centred on the top-right corner.
    view.verticalScrollBar()->setValue(0);
    settle();
    // No button is held this time, which separates hovering from panning.
    QMouseEvent hover(QEvent::MouseMove, QPoint(330, 330), view.viewport()->mapToGlobal(QPoint(330, 330)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &hover);
    ASSERT_TRUE(tool->deleteButton());
    EXPECT_EQ(tool->deleteButton()->pos(), view.visualRect(area).topRight() - QPoint(14, 14));
    tool->deleteButton()->click();
    settle();
    EXPECT_TRUE(model->schema().pages[0].locateAreas.empty());
    EXPECT_FALSE(tool->currentIndex().isValid());
    view.setCurType(3);
    // Choosing another type takes the select tool off the view, and the tracking it had switched
    // on must go with it.
    EXPECT_FALSE(view.viewport()->hasMouseTracking());  // restored on detach
}

TEST_F(QuekaoViewTest, RotateToolTurnsThePage)
{
    SetQuekaoView view;
    showPage(view, model.get(), 0, 14);
    const QSize before = view.imageSize();
    const QPoint centre(before.width() / 2, before.height() / 2);
    // The drag starts 200 px to the right of the centre and ends 200 px below it; the angle
    // between the two points is the turn.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, centre + QPoint(200, 0));
    // A quarter turn clockwise on the screen (y pointing down).
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centre + QPoint(0, 200));
    settle();
    // A clockwise quarter turn is stored as 270, so the page angle counts counter-clockwise.
    EXPECT_NEAR(model->schema().pages[0].angle, 270.0, 0.5);  // the centre lies between pixels
    // After a quarter turn, width and height change places.
    EXPECT_EQ(view.imageSize(), QSize(before.height(), before.width()));
    // Presses near the (turned) page's centre start nothing.
    const double angle = model->schema().pages[0].angle;
    // The centre has to be worked out again, because the turned page has other dimensions.
    const QPoint turned(view.imageSize().width() / 2, view.imageSize().height() / 2);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, turned + QPoint(50, 0));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, turned + QPoint(0, 50));
    // The same quarter turn at 50 px from the centre has no effect, and exact equality shows that
    // the angle was not touched at all. So near the centre a small slip of the hand would mean a
    // large turn.
    EXPECT_EQ(model->schema().pages[0].angle, angle);
}
