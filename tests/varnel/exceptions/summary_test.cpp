// The exception summary: the subject card's six rows from the real store,
// the empty and failed states, opening a kind, and a kind that has papers
// but nothing to handle.
#include "exceptionenv.h"

#include "scanmainwnd.h"
#include "schemamodel.h"
#include "tovick.h"
#include "yichanghandlepage.h"
#include "yichangmainpage.h"
#include "yichangsubject.h"
#include "yichangsubjectitem.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

namespace {

QString text(QWidget* widget, const char* name)
{
    auto* label = widget->findChild<QLabel*>(name);
    return label ? label->text() : QString("<none>");
}

class SummaryTest : public ExceptionEnv {};

TEST_F(SummaryTest, RowsCountEveryKindOfTheStore)
{
    seed(1);
    seed(128, 2);
    seedMerged("m1", "9001");  // two kind-1 papers merged: one merged row
    seed(512);
    seed(512);
    seed(16);
    seed(32, 1, "7777");
    seedConflict("1001", 2);
    seedConflict("1002", 3);
    seed(256);
    auto window = openWindow();
    window->switchToyichangPage();
    yichangSubject* card = summary(*window)->card();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->items().size(), 6);

    const char* expected[] = {"数量:3份", "数量:2份", "数量:1份", "数量:1份", "数量:2组5份", "数量:1份"};
    const char* titles[] = {"图片异常", "学科异常", "考号未填涂", "考号不存在", "考号重复", "填涂异常"};
    for (int group = 0; group < 6; ++group) {
        SCOPED_TRACE(group);
        yichangSubjectItem* row = card->items()[group];
        EXPECT_EQ(text(row, "label_text"), QString::fromUtf8(titles[group]));
        EXPECT_EQ(text(row, "label_text_num"), QString::fromUtf8(expected[group]));
        EXPECT_TRUE(row->findChild<QPushButton*>("pushButton")->isEnabled());
        EXPECT_EQ(row->findChild<QPushButton*>("pushButton_2")->isVisibleTo(row), group == 0 || group == 5);
    }
    EXPECT_FALSE(card->findChild<QWidget*>("widget_notice")->isVisibleTo(card));
    EXPECT_EQ(text(card, "label_7"), QString::fromUtf8("数学"));

    // Every showing rebuilds the rows: still exactly six.
    for (int i = 0; i < 3; ++i)
        window->switchToyichangPage();
    settle();
    EXPECT_EQ(card->findChildren<yichangSubjectItem*>().size(), 6);
}

TEST_F(SummaryTest, EmptySubjectShowsTheNoticeAndDisabledRows)
{
    auto window = openWindow();
    window->switchToyichangPage();
    yichangSubject* card = summary(*window)->card();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->findChild<QWidget*>("widget_notice")->isVisibleTo(card));
    EXPECT_FALSE(card->findChild<QWidget*>("widget_content")->isVisibleTo(card));
    EXPECT_EQ(text(card->findChild<QWidget*>("widget_notice"), "label_2"),
              QString::fromUtf8("当前科目暂无扫描异常数据"));
    for (yichangSubjectItem* row : card->items()) {
        EXPECT_FALSE(row->findChild<QPushButton*>("pushButton")->isEnabled());
        EXPECT_FALSE(row->findChild<QPushButton*>("pushButton_download")->isEnabled());
    }
}

TEST_F(SummaryTest, NoSubjectGivesNoCardAndRefreshDoesNothing)
{
    yichangMainPage page;
    page.refresh();  // before any subject
    SchemaModel model;
    page.setSubject(&model);  // a model without subjects
    page.refresh();
    EXPECT_EQ(page.card(), nullptr);
}

TEST_F(SummaryTest, UnknownCurrentSubjectTakesTheFirst)
{
    auto window = openWindow();
    SubjectInfo other;
    other.subject_id = subject + 1000;
    other.subject_name = "英语";
    auto& subjects = window->schemaModel()->getSubjects();
    subjects.insert(subjects.begin(), other);
    window->schemaModel()->setSubjectId(-5);
    summary(*window)->setSubject(window->schemaModel());
    settle();
    ASSERT_NE(summary(*window)->card(), nullptr);
    EXPECT_EQ(summary(*window)->card()->subjectId(), subject + 1000);
}

TEST_F(SummaryTest, ViewAndHandleOpensTheKindOnTheHandlingPage)
{
    seed(16);
    const int fill = seed(256);
    auto window = openWindow();
    window->switchToyichangPage();
    yichangSubjectItem* row = summary(*window)->card()->items()[5];
    QSignalSpy opened(row, &yichangSubjectItem::lookYichang);
    row->findChild<QPushButton*>("pushButton")->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toInt(), subject);
    EXPECT_EQ(opened[0][1].toInt(), 5);
    auto* stack = window->findChild<QStackedWidget*>("stackedWidget");
    ASSERT_TRUE(runUntil([&] { return stack->currentIndex() == ScanMainWnd::PageYichangDetail; }));
    EXPECT_EQ(handling(*window)->currentGroup(), 5);
    ASSERT_EQ(handling(*window)->exceptionList(4).size(), 1u);
    EXPECT_EQ(handling(*window)->exceptionList(4)[0].student_paper_id, fill);
}

// A paper flagged 64 without an exam number counts on the summary but forms
// no duplicate group: the handling page finds nothing and goes back, and
// the row whose button was clicked is not deleted under its own click.
TEST_F(SummaryTest, FlaggedDuplicateWithoutExamNumberReturnsSafely)
{
    seed(64);
    auto window = openWindow();
    window->switchToyichangPage();
    yichangSubjectItem* row = summary(*window)->card()->items()[4];
    EXPECT_EQ(text(row, "label_text_num"), QString::fromUtf8("数量:0组1份"));
    QPointer<yichangSubjectItem> guard(row);
    row->findChild<QPushButton*>("pushButton")->click();
    EXPECT_FALSE(guard.isNull());  // nothing was deleted inside the click
    auto* stack = window->findChild<QStackedWidget*>("stackedWidget");
    ASSERT_TRUE(runUntil([&] { return boxes.size() == 1; }));
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("所有异常已经处理完成!")));
    ASSERT_TRUE(runUntil([&] { return stack->currentIndex() == ScanMainWnd::PageYichang; }));
    settle();
    EXPECT_TRUE(guard.isNull());  // the rebuild deleted it afterwards
    EXPECT_EQ(summary(*window)->card()->findChildren<yichangSubjectItem*>().size(), 6);
}

}  // namespace
