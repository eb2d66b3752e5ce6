// The paper row, the question row and the answer-option row.
#include "backyichangitem.h"
#include "correctionrecords.h"
#include "correctionresources.h"
#include "correctiontestenv.h"
#include "keguantiitem.h"
#include "keguantioption.h"

#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each row under test is a widget, and Qt aborts when a widget is built before the application
// object, so the application is ensured ahead of the test body.
class CorrectionRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCorrectionApplication();
        // QSignalSpy keeps a signal's arguments as QVariants looked up by type name. Without this
        // registration the vector sent by sigAnswerchange could not be recorded, and lastAnswer
        // would have nothing to read back.
        qRegisterMetaType<std::vector<int>>("std::vector<int>");
    }
};

// Index 4 and number "12" differ on purpose of checking: a signal has to carry 4 while the label
// shows 12, so mixing them up fails. `labels` may be at most 7, the length of the letter table,
// and is ignored for KindTrueFalse, which gets two options whatever is passed.
TimuHandleInfo entryOf(int kind, int labels, std::vector<int> answer = {})
{
    static const char* const letters[] = {"A", "B", "C", "D", "E", "F", "G"};
    TimuHandleInfo e;
    e.kind = kind;
    e.index = 4;
    e.timuNo = "12";
    if (kind == KindTrueFalse)
        e.options = {"√", "×"};
    else
        for (int i = 0; i < labels; ++i)
            e.options.push_back(letters[i]);
    e.answer = std::move(answer);
    return e;
}

// Reads argument 1 of the newest emission; argument 0 is the entry's index. The spy must hold at
// least one emission, because last() on an empty list is undefined.
std::vector<int> lastAnswer(const QSignalSpy& spy)
{
    return spy.last().at(1).value<std::vector<int>>();
}

}  // namespace

TEST_F(CorrectionRows, PaperRowNamesThePaperAndAsksToHandleIt)
{
    // Declared ahead of the rows that are given its address, so it is destroyed after them.
    QListWidget list;
    ErrorStudentPaper paper;
    paper.name = QString::fromUtf8("张三");
    paper.studentCode = "00123";
    backYichangItem first(0, paper, &list);
    EXPECT_EQ(first.findChild<QLabel*>("label")->text(), QString::fromUtf8("张三"));
    EXPECT_EQ(first.findChild<QLabel*>("label_2")->text(), "00123");
    EXPECT_EQ(first.findChild<QLabel*>("label_3")->text(), QString::fromUtf8("(已处理)"));
    QSignalSpy spy(&first, &backYichangItem::gotoHandle);
    first.findChild<QPushButton*>("pushButton")->click();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 0);

    // Empty texts stay empty, and a handled row can still be opened.
    backYichangItem blank(3, ErrorStudentPaper(), &list);
    EXPECT_EQ(blank.findChild<QLabel*>("label")->text(), "");
    EXPECT_EQ(blank.findChild<QLabel*>("label_2")->text(), "");
    blank.setHandled(true);
    EXPECT_TRUE(blank.isHandled());
    QSignalSpy blankSpy(&blank, &backYichangItem::gotoHandle);
    blank.findChild<QPushButton*>("pushButton")->click();
    ASSERT_EQ(blankSpy.size(), 1);
    EXPECT_EQ(blankSpy[0][0].toInt(), 3);
}

TEST_F(CorrectionRows, QuestionRowNamesItsEntry)
{
    keguantiItem row;
    row.setTimu(4, 3, "12", timuKindName(3));
    EXPECT_EQ(row.findChild<QLabel*>("label_index")->text(), QString::fromUtf8("第12题"));
    EXPECT_EQ(row.findChild<QLabel*>("label_type")->text(), QString::fromUtf8("填空"));
    QSignalSpy spy(&row, &keguantiItem::sigDoHandle);
    row.findChild<QToolButton*>("toolButton")->click();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 4);
    EXPECT_EQ(spy[0][1].toInt(), 3);
}

TEST_F(CorrectionRows, OptionRowShowsOneButtonPerLabel)
{
    struct Case {
        const char* name;
        int kind;
        int labels;
        int height;
        std::vector<QString> shown;
    };
    // Height follows the number of labels: up to four fit the 60 pixel row, while the fifth brings
    // out widget_2 and raises it to 100. Zero labels still give a full 60 pixel row with no button
    // shown.
    const std::vector<Case> cases = {
        {"four letters", KindSingle, 4, 60, {"A", "B", "C", "D"}},
        {"five letters", KindMultiple, 5, 100, {"A", "B", "C", "D", "E"}},
        {"true/false", KindTrueFalse, 2, 60, {QString::fromUtf8("√"), "X"}},
        {"one letter", KindSingle, 1, 60, {"A"}},
        {"no label", KindSingle, 0, 60, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keguantioption row;
        const QSize size = row.prepare(entryOf(c.kind, c.labels));
        EXPECT_EQ(size, QSize(230, c.height));
        std::vector<QString> shown;
        // The row itself is not shown here, so isVisible() would be false for each button.
        // isHidden() tells whether a button was hidden explicitly, which is what prepare decides.
        // For true/false the second button reads the letter "X" although the entry carries "×".
        for (QToolButton* button : row.buttons)
            if (!button->isHidden())
                shown.push_back(button->text());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(row.findChild<QWidget*>("widget_2")->isHidden(), c.labels < 5);
        EXPECT_EQ(row.findChild<QLabel*>("label_index")->text(), QString::fromUtf8("第12题"));
    }
}

TEST_F(CorrectionRows, ClicksReportTheCheckedPositions)
{
    keguantioption single;
    single.prepare(entryOf(KindSingle, 4));
    QSignalSpy singleSpy(&single, &keguantioption::sigAnswerchange);
    // A single choice moves with the click: position 0, then 1, leaves {1} and unchecks button 0.
    // Clicking the checked button again takes the answer back, so an empty vector is reported,
    // still under index 4.
    single.buttons[0]->click();
    single.buttons[1]->click();
    EXPECT_EQ(lastAnswer(singleSpy), std::vector<int>{1});
    EXPECT_FALSE(single.buttons[0]->isChecked());
    single.buttons[1]->click();
    EXPECT_EQ(lastAnswer(singleSpy), std::vector<int>{});
    EXPECT_EQ(singleSpy.last().at(0).toInt(), 4);

    keguantioption multiple;
    multiple.prepare(entryOf(KindMultiple, 4));
    QSignalSpy multipleSpy(&multiple, &keguantioption::sigAnswerchange);
    // Here checks add up, and the report lists positions in ascending order: 0 and 2 give {0, 2},
    // and a second click on 0 leaves {2}.
    multiple.buttons[0]->click();
    multiple.buttons[2]->click();
    EXPECT_EQ(lastAnswer(multipleSpy), (std::vector<int>{0, 2}));
    multiple.buttons[0]->click();
    EXPECT_EQ(lastAnswer(multipleSpy), std::vector<int>{2});

    keguantioption judge;
    judge.prepare(entryOf(KindTrueFalse, 2));
    QSignalSpy judgeSpy(&judge, &keguantioption::sigAnswerchange);
    judge.buttons[0]->click();
    judge.buttons[1]->click();
    EXPECT_EQ(lastAnswer(judgeSpy), std::vector<int>{1});

    keguantioption stored;
    // Position 9 lies beyond the four labels, so a stored answer may hold positions that have no
    // button. Position 3 must still be checked.
    stored.prepare(entryOf(KindSingle, 4, {3, 9}));
    EXPECT_TRUE(stored.buttons[3]->isChecked());
    EXPECT_FALSE(stored.buttons[0]->isChecked());
}

TEST_F(CorrectionRows, EveryPictureOfThePageExists)
{
    initCorrectionResources();
    for (const char* name : {"拖拽未点击", "顺时针未点击", "放大未点击", "缩小未点击", "还原未点击", "叉号红色"}) {
        SCOPED_TRACE(name);
        // The ":/" prefix sends the lookup to Qt's resource system. A missing picture yields a
        // null pixmap instead of an error, which makes isNull() the check.
        const QPixmap picture(
            QString::fromUtf8(":/new/exchandle/Resources/exchandle/%1.png").arg(QString::fromUtf8(name)));
        EXPECT_FALSE(picture.isNull());
    }
}
