// A teacher's road through the exception pages in the scanning window, on
// the real library and store, with pictures of the pages for review.
#include "exceptionenv.h"
#include "screencheck.h"

#include "daanqueyehandle.h"
#include "scanmainwnd.h"
#include "yichanghandlepage.h"
#include "yichangmainpage.h"
#include "yichangsubject.h"
#include "yichangsubjectitem.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBox>
#include <QToolButton>

namespace {

// Adds to the shared environment a few readers and a screenshot helper. The row texts come from
// the widgets and the paper checks from the store, so a test can compare what the teacher sees
// with what was really written.
class RoadTest : public ExceptionEnv {
protected:
    QString rowCount(ScanMainWnd& window, int group)
    {
        // Showing the summary rebuilds its rows, so pending events run first and the label is
        // looked up afresh on each call instead of being kept.
        settle();
        return summary(window)->card()->items()[group]->findChild<QLabel*>("label_text_num")->text();
    }
    int state(int paper)
    {
        return storetest::count(
            db(), "select paper_state from student_paper where student_paper_id = " + std::to_string(paper));
    }
    // Gives 1 while the paper's row is in the store and 0 once it has been deleted.
    int exists(int paper)
    {
        return storetest::count(db(),
                                "select count(*) from student_paper where student_paper_id = " + std::to_string(paper));
    }
    void picture(QWidget& window, const QString& name)
    {
        QDir().mkpath(SCREENSHOT_DIR);
        settle();
        // A failed ASSERT returns from this helper alone; the calling test is marked failed but
        // carries on.
        ASSERT_TRUE(screencheck::save(window, QString(SCREENSHOT_DIR) + "/" + name));
    }
};

TEST_F(RoadTest, ImageAndSubjectExceptionsFromSummaryAndBack)
{
    // The first argument is the exception flag. Flags 128 and 1 both land in row 0 and the two 512
    // papers in row 1. The 256 paper and the conflict keep other groups filled, so emptying row 1
    // does not finish the subject.
    const int missing = seed(128, 3);
    const int unread = seed(1);
    const int otherA = seed(512);
    const int otherB = seed(512);
    seedConflict("1201", 2);
    seed(256, 2);
    // Taken before any button is pressed, so the reordering below can be compared with the
    // original page order.
    const std::vector<std::string> pages = pagesOf(missing);
    auto window = openWindow();
    window->show();
    auto* stack = window->findChild<QStackedWidget*>("stackedWidget");

    // "处理异常卷"
    window->findChild<QToolButton*>("toolButton_yichang")->click();
    ASSERT_EQ(stack->currentIndex(), ScanMainWnd::PageYichang);
    // Papers are counted, not pages: the three-page paper and the one-page paper make 2.
    EXPECT_EQ(rowCount(*window, 0), QString::fromUtf8("数量:2份"));
    EXPECT_EQ(rowCount(*window, 1), QString::fromUtf8("数量:2份"));
    picture(*window, "summary.png");

    // "查看并处理" on "图片异常"
    summary(*window)->card()->items()[0]->findChild<QPushButton*>("pushButton")->click();
    // Unlike the switch to the summary, this one may come after the click has returned, so the
    // test runs events until the page is up.
    ASSERT_TRUE(runUntil([&] { return stack->currentIndex() == ScanMainWnd::PageYichangDetail; }));
    yichangHandlePage* page = handling(*window);
    auto* toolBox = page->findChild<QToolBox*>("toolBox");
    EXPECT_EQ(toolBox->currentIndex(), 0);
    EXPECT_EQ(toolBox->itemText(0), QString::fromUtf8("图片异常(2份)"));
    EXPECT_EQ(page->findChild<QPushButton*>("pushButton_hebing")->text(), QString::fromUtf8("标记学生"));
    auto* panel = page->findChild<daanQueyeHandle*>("page_queyeHandle");
    ASSERT_EQ(panel->paperId(), missing);
    EXPECT_EQ(page->findChild<QLabel*>("label_info")->text(), QFileInfo(QString::fromStdString(pages[0])).fileName());
    picture(*window, "handling_group0.png");

    // "下移"
    panel->findChild<QPushButton*>("pushButton_down")->click();
    // The store itself must hold the new order: pages 0, 1, 2 become 1, 0, 2.
    EXPECT_EQ(pagesOf(missing), (std::vector<std::string>{pages[1], pages[0], pages[2]}));
    EXPECT_EQ(panel->findChild<QListWidget*>("listWidget")->currentRow(), 0);

    // "删除": cancel keeps the paper, OK deletes it.
    boxAnswer = 1;
    panel->findChild<QPushButton*>("pushButton_ignore")->click();
    EXPECT_EQ(exists(missing), 1);
    boxAnswer = 2;
    panel->findChild<QPushButton*>("pushButton_ignore")->click();
    EXPECT_EQ(exists(missing), 0);
    EXPECT_EQ(toolBox->itemText(0), QString::fromUtf8("图片异常(1份)"));
    // With its paper gone, the panel moves on to the other paper of the same group.
    EXPECT_EQ(panel->paperId(), unread);

    // "全部设为正常" on "学科异常"
    toolBox->setCurrentIndex(1);
    EXPECT_EQ(page->findChild<QPushButton*>("pushButton_hebing")->text(), QString::fromUtf8("全部设为正常"));
    EXPECT_TRUE(page->findChild<QPushButton*>("pushButton_hebing")->isEnabled());
    picture(*window, "handling_group1.png");
    // The delete questions are already in the list, so the check is relative. The answer 2 set
    // above still stands and also confirms this question.
    const int before = boxes.size();
    page->findChild<QPushButton*>("pushButton_hebing")->click();
    ASSERT_EQ(boxes.size(), before + 1);  // the question, and no failure
    EXPECT_EQ(state(otherA), 0);
    EXPECT_EQ(state(otherB), 0);
    EXPECT_EQ(toolBox->itemText(1), QString::fromUtf8("学科异常(0份)"));
    EXPECT_FALSE(toolBox->isItemEnabled(1));

    // "  返回"
    page->findChild<QPushButton*>("pushButton_back")->click();
    EXPECT_EQ(stack->currentIndex(), ScanMainWnd::PageYichang);
    // The summary must reflect the work done: 2 - 1 deleted leaves 1, 2 - 2 set to normal leaves
    // 0, and the untouched conflict is still one group of two.
    EXPECT_EQ(rowCount(*window, 0), QString::fromUtf8("数量:1份"));
    EXPECT_EQ(rowCount(*window, 1), QString::fromUtf8("数量:0份"));
    EXPECT_EQ(rowCount(*window, 4), QString::fromUtf8("数量:1组2份"));
}

namespace {

// A Qt message handler is a plain function and cannot capture a local list, so the test hands its
// list over through this pointer. While it is null, nothing is collected.
QStringList* styleWarnings = nullptr;

// Keeps messages that look like style-sheet complaints and drops the rest, since nothing is passed
// on to the previous handler.
void keepStyleWarnings(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (styleWarnings &&
        (text.contains("QCssParser") || text.contains("Unknown property") || text.contains("Could not parse")))
        *styleWarnings << text;
}

}  // namespace

// Qt reads every style sheet of the pages a teacher meets after a scan as it
// is written: no group of the handling page, no panel, search box or dialog
// leaves a style-sheet warning on the terminal.
TEST_F(RoadTest, EveryPageReadsItsStyleSheetsWithoutAWarning)
{
    // One entry for each of the six groups, in group order. A group with nothing to handle would
    // send the window back to the summary, and its panel would not be seen.
    seed(1);
    seed(512);
    seed(16);
    seed(32, 1, "8888");
    seedConflict("1201", 2, 0);
    seed(256, 2);
    QStringList warnings;
    styleWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(keepStyleWarnings);
    {
        // Built after the handler is installed, so that warnings raised while the window is being
        // constructed are collected too.
        auto window = openWindow();
        window->show();
        window->findChild<QToolButton*>("toolButton_yichang")->click();
        settle();
        auto* stack = window->findChild<QStackedWidget*>("stackedWidget");
        for (int group = 0; group < 6; ++group) {
            window->switchToyichangDetailPage(subject, group);
            ASSERT_TRUE(runUntil([&] { return stack->currentIndex() == ScanMainWnd::PageYichangDetail; }));
            settle();
            // Each panel's search view and the merge dialog are shown too.
            for (QPushButton* search : handling(*window)->findChildren<QPushButton*>("pushButton"))
                if (search->isVisible())
                    search->click();
            // Limited to group 0, where this button marks a student. In group 1 the same button
            // sets all papers to normal, which would empty the group.
            if (group == 0)
                handling(*window)->findChild<QPushButton*>("pushButton_hebing")->click();
            settle();
        }
    }
    qInstallMessageHandler(previous);
    styleWarnings = nullptr;
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

}  // namespace
