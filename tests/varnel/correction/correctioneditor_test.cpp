// The crop editor: cuts, clipping, ids, selection, zoom, pan and turns.
#include "correctiontestenv.h"
#include "manuashibielimgcut.h"
#include "qregionselectdlg.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Press, one move and release, as events: the test library's mouse move does
// not reach a widget on every platform.
void send(QWidget* widget, QEvent::Type type, QPoint at)
{
    // A release event lists the buttons still held afterwards, so the left one is already gone
    // from the set.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    // sendEvent delivers at once, so the widget has handled the event when this returns and a test
    // can check the outcome without waiting.
    QApplication::sendEvent(widget, &event);
}

void drag(QWidget* widget, QPoint from, QPoint to)
{
    send(widget, QEvent::MouseButtonPress, from);
    send(widget, QEvent::MouseMove, to);
    send(widget, QEvent::MouseButtonRelease, to);
}

// The editor gets the addresses of the four current indexes, the entries and the paper. A test can
// therefore steer it by assigning to these members and read its choices back from them. At zoom 1
// and offset 0 a position in the editor is the same position on the page.
class CropEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Widgets can't be made before the application object exists, hence also the pointer for
        // the editor.
        ensureCorrectionApplication();
        ASSERT_TRUE(dir.isValid());
        // A 300 x 200 page: small enough that the editor is wider and taller.
        QImage page(300, 200, QImage::Format_RGB32);
        page.fill(Qt::white);
        // One red pixel marks the top-left corner, so the turn test can tell which way the page
        // went.
        page.setPixel(0, 0, qRgb(255, 0, 0));
        ASSERT_TRUE(page.save(dir.path() + "/1.png"));
        paper = paperOf("a", "1", "s1", {dir.path() + "/1.png"});
        entries = buildTimuList(sampleQuestions());
        editor = std::make_unique<manuashibielimgcut>();
        editor->resize(400, 300);
        editor->bindCurrent(&curTimu, &curPage, &curSub, &curBlock);
        editor->setTimuList(&entries);
        editor->setPaper(&paper);
        editor->show();
        curTimu = 3;  // the fill-in question
    }
    // A finished cut puts the editor back to selecting, so the mode is set again before each drag.
    void cut(QPoint from, QPoint to)
    {
        editor->setCutMode(manuashibielimgcut::ModeCut);
        drag(editor.get(), from, to);
    }
    std::vector<CutBlock>& blocks() { return entries[3].cutBlocks; }

    QTemporaryDir dir;
    ErrorStudentPaper paper;
    // The editor points into the members above it. It is declared last and so destroyed first,
    // while they still exist.
    std::vector<TimuHandleInfo> entries;
    int curTimu = 0, curPage = 0, curSub = 0, curBlock = 0;
    // Made in SetUp, once the application stands.
    std::unique_ptr<manuashibielimgcut> editor;
};

}  // namespace

TEST_F(CropEditor, CutsAreFramedClippedAndNumbered)
{
    struct Case {
        const char* name;
        QPoint from, to;
        QRect expected;  // null: no block
    };
    // A block is the dragged area widened by 2 pixels on each side, then clipped to the page. A
    // drag from (10,10) to (50,40) gives (8,8) to (52,42). One from (280,180) to (390,290) starts
    // at (278,178) and stops at the last pixel, (299,199). Both corners belong to the rectangle.
    const std::vector<Case> cases = {
        {"inside", {10, 10}, {50, 40}, QRect(QPoint(8, 8), QPoint(52, 42))},
        {"from left of the image", {-20, 50}, {30, 60}, QRect(QPoint(0, 48), QPoint(32, 62))},
        {"past the bottom right", {280, 180}, {390, 290}, QRect(QPoint(278, 178), QPoint(299, 199))},
        {"beside the image", {320, 20}, {380, 60}, QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        blocks().clear();
        // A new spy for each case starts its count at 0; clearing the blocks likewise makes the
        // next one number 0.
        QSignalSpy changed(editor.get(), &manuashibielimgcut::sigRCchange);
        cut(c.from, c.to);
        EXPECT_EQ(editor->mode(), manuashibielimgcut::ModeSelect);
        if (c.expected.isNull()) {
            EXPECT_TRUE(blocks().empty());
            EXPECT_TRUE(editor->selectionBox()->isHidden());
            continue;
        }
        ASSERT_EQ(blocks().size(), 1u);
        EXPECT_EQ(blocks()[0].rect, c.expected);
        EXPECT_EQ(blocks()[0].timuIndex, 3);
        EXPECT_EQ(blocks()[0].page, 0);
        EXPECT_EQ(curBlock, 0);
        EXPECT_EQ(changed.size(), 1);
        EXPECT_FALSE(editor->selectionBox()->isHidden());
        EXPECT_FALSE(editor->closeButton()->isHidden());
    }
}

TEST_F(CropEditor, APressSelectsOrHidesAndTheCloseButtonDeletes)
{
    cut({10, 10}, {50, 40});
    cut({100, 100}, {150, 150});
    ASSERT_EQ(blocks().size(), 2u);
    // Back in mode 0: a press selects rather than cuts.
    curTimu = 0;
    // The point lies in the first block, (8,8) to (52,42). Selecting it also brings its question
    // back into curTimu, which was set to 0 just before.
    QTest::mouseClick(editor.get(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(blocks().size(), 2u);
    EXPECT_EQ(curTimu, 3);
    EXPECT_EQ(curBlock, 0);
    // The box stands 2 pixels outside the block on each side: 8 - 2 = 6 and 52 + 2 = 54.
    EXPECT_EQ(editor->selectionBox()->geometry(), QRect(QPoint(6, 6), QPoint(54, 44)));
    // The button is 31 x 31. Its right edge is the block's, 52, and its bottom row, 7, lies just
    // above the block's top, 8.
    EXPECT_EQ(editor->closeButton()->geometry(), QRect(QPoint(22, -23), QPoint(52, 7)));
    QTest::mouseClick(editor.get(), Qt::LeftButton, {}, QPoint(250, 20));
    EXPECT_TRUE(editor->selectionBox()->isHidden());
    EXPECT_TRUE(editor->closeButton()->isHidden());

    QTest::mouseClick(editor.get(), Qt::LeftButton, {}, QPoint(120, 120));
    // Deletes the selected block, here the second, which the click at (120,120) picked. With only
    // id 0 left, the next cut gets id 1.
    editor->closeCutdlg();
    ASSERT_EQ(blocks().size(), 1u);
    EXPECT_EQ(blocks()[0].id, 0);
    cut({200, 10}, {220, 30});
    EXPECT_EQ(blocks().back().id, 1);
}

TEST_F(CropEditor, AMovedBoxIsClippedAndABoxMovedOffDropsItsBlock)
{
    cut({10, 10}, {50, 40});
    QregionSelectDlg* box = editor->selectionBox();
    // Moving the box from code stands in for the user's drag, and the signal is emitted by hand to
    // make the editor take over the new place. Less its margin of 2, the box gives a left edge of
    // -18, clipped to 0, and a top of 102.
    box->move(-20, 100);  // partly left of the image
    emit box->poschange();
    ASSERT_EQ(blocks().size(), 1u);
    EXPECT_EQ(blocks()[0].rect.left(), 0);
    EXPECT_EQ(blocks()[0].rect.top(), 102);
    // The block would start at 332, beyond the page's last column 299, so nothing of it is left to
    // keep.
    box->move(330, 10);  // wholly beside it
    emit box->poschange();
    EXPECT_TRUE(blocks().empty());
}

TEST_F(CropEditor, ZoomAndPanStayWithinTheImage)
{
    for (int i = 0; i < 3; ++i)
        editor->zoomImage(2);
    // Each step enlarges by a tenth, and 1.1 cubed is 1.331. The comparison allows for rounding,
    // while the reset below must give exactly 1.
    EXPECT_NEAR(editor->zoom(), 1.331, 1e-9);
    editor->zoomImage(0);
    EXPECT_EQ(editor->zoom(), 1.0);
    EXPECT_EQ(editor->imageOffset(), QPoint(0, 0));

    const auto pan = [&](QPoint by) {
        editor->setCutMode(manuashibielimgcut::ModePan);
        drag(editor.get(), QPoint(200, 150), QPoint(200, 150) + by);
    };
    pan({60, 40});  // narrower than the editor: stays at 0
    EXPECT_EQ(editor->imageOffset(), QPoint(0, 0));
    editor->zoomImage(2);
    editor->zoomImage(2);  // 363 x 242 in a 400 x 300 editor
    // Five steps in all make 1.61051, so the 300 x 200 page measures about 483 x 322 and now
    // exceeds the editor both ways.
    for (int i = 0; i < 3; ++i)
        editor->zoomImage(2);  // 483 x 322
    pan({-150, -150});
    // The offset stops where the image's far edge meets the editor's: -83 and -22 instead of the
    // -150 asked for. In the other direction it stops at 0.
    EXPECT_EQ(editor->imageOffset(), QPoint(400 - 483, 300 - 322));
    pan({300, 300});
    EXPECT_EQ(editor->imageOffset(), QPoint(0, 0));
}

TEST_F(CropEditor, ATurnRewritesThePageAndTurnsItsBlocks)
{
    cut({10, 10}, {50, 40});  // (8,8)-(52,42): 45 x 35
    ASSERT_TRUE(editor->rotateImage());
    // Loaded from the file again, so this checks what was written to disk and not just the
    // editor's picture.
    const QImage turned(paper.images[0].path);
    EXPECT_EQ(turned.size(), QSize(200, 300));
    EXPECT_EQ(QColor(turned.pixel(199, 0)), QColor(255, 0, 0));  // the old top-left corner
    ASSERT_EQ(blocks().size(), 1u);
    // A clockwise turn takes the distance from the old bottom edge as the new left: 200 - 8 - 35 =
    // 157. The old left, 8, becomes the top, and width and height change places.
    EXPECT_EQ(blocks()[0].rect, QRect(200 - 8 - 35, 8, 35, 45));

    // A page that cannot be written stays as it was, blocks included.
    paper.images[0].path = dir.path() + "/missing/1.png";
    EXPECT_FALSE(editor->rotateImage());
    EXPECT_EQ(editor->pageImage().size(), QSize(200, 300));
    EXPECT_EQ(blocks()[0].rect, QRect(157, 8, 35, 45));
}

TEST_F(CropEditor, APaperWithoutImagesOrPagesShowsNothing)
{
    ErrorStudentPaper empty = paperOf("b", "2", "s2", {});
    editor->setPaper(&empty);
    EXPECT_TRUE(editor->pageImage().isNull());
    cut({10, 10}, {50, 40});
    EXPECT_TRUE(blocks().empty());
    EXPECT_FALSE(editor->rotateImage());
    editor->setPaper(&paper);
    // Page 5 is past the end of a paper with one page. Assigning the index alone tells the editor
    // nothing; loadImage makes it look again.
    curPage = 5;
    editor->loadImage();
    EXPECT_TRUE(editor->pageImage().isNull());
}

// A page file that cannot be read shows its path, not an empty view; the
// next readable page shows again.
TEST_F(CropEditor, AnUnreadablePageSaysSo)
{
    const QString broken = dir.path() + "/2.png";
    {
        // The inner block closes the file, so its bytes are written out before the editor tries to
        // read it.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
    }
    ErrorStudentPaper twoPages = paperOf("a", "1", "s1", {dir.path() + "/1.png", broken});
    editor->setPaper(&twoPages);
    curPage = 1;
    editor->loadImage();
    EXPECT_TRUE(editor->pageImage().isNull());
    EXPECT_EQ(editor->unreadableFile(), broken);
    // The message is checked by its dark pixels, not by its wording: with no page image to draw,
    // more than 50 pixels darker than mid-grey have to come from what the view paints itself.
    const QImage shown = editor->grab().toImage();
    int ink = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ink += qGray(shown.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(ink, 50) << "the view says what it cannot show";
    curPage = 0;
    editor->loadImage();
    EXPECT_TRUE(editor->unreadableFile().isEmpty());
    EXPECT_FALSE(editor->pageImage().isNull());
}
