// The exception handling page on the real store: the order of the next
// exception, the image view, the page order of an image paper, a paper
// without images, a failed rotation and failed "全部设为正常".
#include "exceptionenv.h"

#include "daanqueyehandle.h"
#include "scanmainwnd.h"
#include "tovick.h"
#include "weishibielistwidget.h"
#include "yichanghandlepage.h"

#include "platform/system.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolBox>

#include <set>

namespace {

// The page gets the logic as a raw pointer, so `logic` is declared before `page`: members are
// destroyed in reverse order and the page goes first.
class HandlingTest : public ExceptionEnv {
protected:
    // Seeds the lists named in kinds (64: one group of two papers).
    void seedKinds(const std::set<int>& kinds)
    {
        // Every kind gives one paper, except 64, where a single paper would not be a duplicate and
        // a group of two is seeded. Kind 32 also gets a code.
        for (int kind : kinds) {
            if (kind == 64)
                seedConflict("5001", 2);
            else
                seed(kind, 1, kind == 32 ? "8888" : "");
        }
    }
    void open()
    {
        // When a test opens a second page, this assignment destroys the old one while the logic it
        // points to still exists. Swapping it with the next line would leave the old page with a
        // dangling pointer for a moment.
        page = std::make_unique<yichangHandlePage>();
        logic = makeTovickScanLogic();
        page->setScanLogic(logic.get());
        page->resize(1220, 716);
    }
    std::unique_ptr<ScanLogic> logic;
    std::unique_ptr<yichangHandlePage> page;
};

TEST_F(HandlingTest, NextExceptionFollowsTheOrderOfEachKind)
{
    // `row`, `index` and `kind` are the position to search from, the next* fields the position
    // expected. Row 5 lies past the end of each list seeded here, which forces the search on to
    // another kind.
    struct Case {
        std::set<int> present;
        int row, index, kind;
        bool found;
        int nextRow, nextIndex, nextKind;
    };
    const std::set<int> all{1, 512, 16, 32, 64, 256};
    // A position that still holds a paper is returned as it is. Past the end the search goes on
    // through 1, 16, 32, 64, 256 and round to 1, skipping empty kinds. 512 is the exception: {16,
    // 512} leads from 16 to 512, but from 256 the search passes it over, so {256, 512} comes back
    // to 256 itself. Kind 7 has no list and finds nothing.
    const Case cases[] = {
        {all, 0, 0, 1, true, 0, 0, 1},
        {all, 5, 0, 1, true, 0, 0, 16},
        {{1, 512, 256}, 5, 0, 1, true, 0, 0, 256},
        {{1}, 5, 0, 1, true, 0, 0, 1},
        {all, 0, 0, 16, true, 0, 0, 16},
        {all, 5, 0, 16, true, 0, 0, 32},
        {{16, 512}, 5, 0, 16, true, 0, 0, 512},
        {all, 5, 0, 32, true, 0, 0, 64},
        {{32, 1}, 5, 0, 32, true, 0, 0, 1},
        {all, 0, 1, 64, true, 0, 1, 64},
        {all, 0, 2, 64, true, 0, 0, 256},
        {{64}, 0, 5, 64, true, 0, 0, 64},
        {all, 5, 0, 256, true, 0, 0, 1},
        {{256, 512}, 5, 0, 256, true, 0, 0, 256},
        {all, 0, 0, 512, true, 0, 0, 512},
        {{1}, 5, 0, 512, true, 0, 0, 1},
        {{16}, 5, 0, 512, true, 0, 0, 16},
        {all, 0, 0, 7, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " row " << c.row << " index " << c.index << " of "
                                          << c.present.size() << " kinds");
        // Each case needs exactly its own kinds present, so it starts on an empty store and a new
        // page.
        useNewSubject();
        seedKinds(c.present);
        open();
        // The page itself is opened on a valid kind even for the kind 7 case; the unknown kind
        // goes to findNextException alone.
        page->initData(subject, c.kind == 7 ? 1 : c.kind);
        int row = -1, index = -1, kind = -1;
        ASSERT_EQ(page->findNextException(c.row, c.index, c.kind, row, index, kind), c.found);
        if (c.found) {
            EXPECT_EQ(row, c.nextRow);
            EXPECT_EQ(index, c.nextIndex);
            EXPECT_EQ(kind, c.nextKind);
        }
    }
}

TEST_F(HandlingTest, TwoDuplicateGroupsCountGroupAfterGroup)
{
    seedConflict("6001", 2);
    seedConflict("6002", 2);
    open();
    page->initData(subject, 64);
    int row, index, kind;
    // For kind 64 the row is the group and the index the paper within it. An index beyond its
    // group runs on into the next: index 3 from group 0 uses up that group's two papers and lands
    // on group 1, index 1.
    ASSERT_TRUE(page->findNextException(1, 0, 64, row, index, kind));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(page->findNextException(0, 3, 64, row, index, kind));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(index, 1);
    auto* toolBox = page->findChild<QToolBox*>("toolBox");
    EXPECT_EQ(toolBox->itemText(4), QString::fromUtf8("考号重复(2组 4份)"));
    EXPECT_EQ(toolBox->currentIndex(), 4);
    // There are no papers of kind 1 in this subject, so the first tool box entry has nothing to
    // open and is disabled.
    EXPECT_FALSE(toolBox->isItemEnabled(0));
}

TEST_F(HandlingTest, ZoomStepsBetweenItsBounds)
{
    seed(1);
    open();
    page->initData(subject, 1);
    auto click = [&](const char* name, int times) {
        for (int i = 0; i < times; ++i)
            page->findChild<QPushButton*>(name)->click();
    };
    // The steps build on one another, starting from 1.0. pushButton_3 adds 0.2 up to a ceiling of
    // 2.2, pushButton_4 takes off 0.1 down to a floor of 0.1, and pushButton_5 returns to 1.0.
    // Eight steps down from 1.0 therefore give 0.2, one more gives 0.1, and two further clicks
    // change nothing.
    struct Step {
        const char* button;
        int times;
        double factor;
    } steps[] = {
        {"pushButton_3", 1, 1.2}, {"pushButton_3", 4, 2.0}, {"pushButton_3", 1, 2.2}, {"pushButton_3", 3, 2.2},
        {"pushButton_5", 1, 1.0}, {"pushButton_4", 8, 0.2}, {"pushButton_4", 1, 0.1}, {"pushButton_4", 2, 0.1},
    };
    for (const Step& step : steps) {
        click(step.button, step.times);
        // Repeated steps of 0.1 and 0.2 are not exact in binary, hence the tolerance.
        EXPECT_NEAR(page->zoomFactor(), step.factor, 1e-9) << step.button << " x" << step.times;
    }
    // Back to full size first, so that a single zoom step is measured: a page 320 wide must be
    // drawn 384 wide.
    page->originalImg();
    page->zommInImg();
    auto* image = page->findChild<QLabel*>("label_img");
    const QImage shown(page->currentImagePath());
    EXPECT_EQ(image->pixmap()->width(), int(shown.width() * 1.2));
}

TEST_F(HandlingTest, MovingAPageDownStoresTheNewOrder)
{
    // A paper of state 128 is listed together with kind 1, which is why the page is opened on 1
    // below.
    const int id = seed(128, 3);
    const std::vector<std::string> before = pagesOf(id);
    open();
    page->show();
    page->initData(subject, 1);
    auto* panel = page->findChild<daanQueyeHandle*>("page_queyeHandle");
    auto* list = panel->findChild<QListWidget*>("listWidget");
    ASSERT_EQ(list->count(), 3);
    ASSERT_EQ(list->currentRow(), 0);

    panel->findChild<QPushButton*>("pushButton_up")->click();  // first row: nothing
    EXPECT_EQ(pagesOf(id), before);
    panel->findChild<QPushButton*>("pushButton_down")->click();
    // pagesOf asks the library, not the widget, so this proves that the swap of the first two
    // pages reached the store.
    EXPECT_EQ(pagesOf(id), (std::vector<std::string>{before[1], before[0], before[2]}));
    // The page shows the paper again from the store, row 0 current.
    EXPECT_EQ(panel->images(), pagesOf(id));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(page->currentImagePath(), QString::fromStdString(before[1]));
    list->setCurrentRow(2);
    panel->findChild<QPushButton*>("pushButton_down")->click();  // last row: nothing
    EXPECT_EQ(pagesOf(id), (std::vector<std::string>{before[1], before[0], before[2]}));

    // The paper deleted meanwhile: nothing is saved, and the teacher is told
    // so rather than shown an order that was never kept.
    ASSERT_EQ(IgnorePaper(subject, id), 0);
    // Emptied so that the count below covers just the message of this one click.
    boxes.clear();
    list->setCurrentRow(0);
    panel->findChild<QPushButton*>("pushButton_down")->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("该答题卡已不存在"))) << boxes[0].toStdString();
}

TEST_F(HandlingTest, APaperWithoutImagesIsTheOneItsPanelActsOn)
{
    const int first = seed(1);
    const int bare = seed(1);
    // The paper's row stays but its pages are gone, so it still appears in the list as row 1.
    db().execDML(("delete from page where student_paper_id = " + std::to_string(bare)).c_str());
    open();
    page->initData(subject, 1);
    auto* panel = page->findChild<daanQueyeHandle*>("page_queyeHandle");
    EXPECT_EQ(panel->paperId(), first);
    page->yichangItemChange(1, EXCEPTION_NOT_RECOGNISED);
    // Had the panel kept the first paper when the second has nothing to show, the delete button
    // further down would remove the wrong one.
    EXPECT_EQ(panel->paperId(), bare);
    EXPECT_TRUE(panel->images().empty());
    EXPECT_TRUE(page->currentImagePath().isEmpty());
    EXPECT_FALSE(page->findChild<QLabel*>("label_img")->isVisibleTo(page.get()));

    // "删除" asks; cancel keeps the paper, OK deletes this one only.
    boxAnswer = 1;
    panel->findChild<QPushButton*>("pushButton_ignore")->click();
    EXPECT_EQ(storetest::count(db(), "select count(*) from student_paper"), 2);
    boxAnswer = 2;
    panel->findChild<QPushButton*>("pushButton_ignore")->click();
    EXPECT_EQ(
        storetest::count(db(), "select count(*) from student_paper where student_paper_id = " + std::to_string(bare)),
        0);
    EXPECT_EQ(
        storetest::count(db(), "select count(*) from student_paper where student_paper_id = " + std::to_string(first)),
        1);
}

// A page whose file cannot be read (broken, or gone) says so in the view,
// with its path, as shown and after a zoom; a readable one shows no text.
TEST_F(HandlingTest, AnUnreadableImageSaysSoInTheView)
{
    const int broken = seed(1);
    const int gone = seed(1);
    const int fine = seed(1);
    {
        QFile file(QString::fromStdString(pagesOf(broken)[0]));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // This file exists but can't be decoded, while the next one is missing altogether. Both
        // have to end in the same message.
        file.write("not an image");
    }
    ASSERT_TRUE(QFile::remove(QString::fromStdString(pagesOf(gone)[0])));
    open();
    page->show();
    page->initData(subject, 1);
    auto* view = page->findChild<QLabel*>("label_img");
    // In the order of seeding, which is also the order of the rows in the page's list.
    const struct {
        int paper;
        bool readable;
    } cases[] = {{broken, false}, {gone, false}, {fine, true}};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        page->yichangItemChange(row, EXCEPTION_NOT_RECOGNISED);
        const QString path = QString::fromStdString(pagesOf(cases[row].paper)[0]);
        EXPECT_TRUE(view->isVisibleTo(page.get()));
        if (cases[row].readable) {
            EXPECT_TRUE(view->text().isEmpty());
            EXPECT_FALSE(view->pixmap()->isNull());
            continue;
        }
        EXPECT_EQ(view->text(), QString::fromUtf8("图片无法读取：%1").arg(path));
        // Zooming redraws the view, and with no image to scale the message has to survive that.
        page->zommInImg();
        EXPECT_EQ(view->text(), QString::fromUtf8("图片无法读取：%1").arg(path));
    }
}

TEST_F(HandlingTest, RotationTurnsACopyAndAFailedOneKeepsTheImage)
{
    seed(1);
    const int second = seed(1);
    open();
    page->initData(subject, 1);
    const QString original = page->currentImagePath();
    const QSize size = QImage(original).size();
    // The result is written to one fixed file, which then becomes the current image. The second
    // turn starts from that copy: 320 x 440 becomes 440 x 320 and then 320 x 440 again.
    page->right90();
    const QString target = QString::fromStdString(platform::programFolder()) + "/tempXuanzhuan/xuanzhuan.jpg";
    EXPECT_EQ(page->currentImagePath(), target);
    EXPECT_EQ(QImage(target).size(), size.transposed());
    page->right90();
    EXPECT_EQ(QImage(target).size(), size);
    EXPECT_EQ(QImage(original).size(), size);  // the paper's own file is untouched

    // The second paper's image is not readable: no stale copy of the first
    // paper stands in for it.
    const QString broken = QString::fromStdString(pagesOf(second).front());
    // Opening for writing cuts the file to zero length, and the temporary QFile closes it at the
    // end of the statement.
    QFile(broken).open(QIODevice::WriteOnly);  // emptied
    page->yichangItemChange(1, EXCEPTION_NOT_RECOGNISED);
    ASSERT_EQ(page->currentImagePath(), broken);
    page->right90();
    EXPECT_EQ(page->currentImagePath(), broken);
    // The target still held the first paper's turned page. A failed turn must not leave it there,
    // or it could be taken for the second paper's image.
    EXPECT_FALSE(QFile::exists(target));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("图片旋转失败")));
}

TEST_F(HandlingTest, SettingAGroupNormalReportsPapersItCouldNotSet)
{
    const int a = seed(512);
    const int b = seed(512);
    open();
    page->initData(subject, 512);
    // The page has now read both papers into its list. The change to b below goes straight to the
    // library, so the page goes on to act on an outdated list.
    ASSERT_EQ(page->exceptionList(1).size(), 2u);
    // Another hand settled b meanwhile.
    ASSERT_EQ(DeleteSubjectError(subject, b), 0);
    page->findChild<QToolBox*>("toolBox")->setCurrentIndex(1);
    page->findChild<QPushButton*>("pushButton_hebing")->click();
    // Box 0 is the question and box 1 the report. More boxes may follow, so the count is a lower
    // bound.
    ASSERT_GE(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("确定要把学科异常图片全部设置正常吗")));
    EXPECT_TRUE(boxes[1].contains(QString::fromUtf8("有1份答题卡未能设置为正常")));
    // One paper that can't be set does not hold up the rest: a is stored with state 0.
    EXPECT_EQ(
        storetest::count(db(), "select paper_state from student_paper where student_paper_id = " + std::to_string(a)),
        0);
}

}  // namespace
