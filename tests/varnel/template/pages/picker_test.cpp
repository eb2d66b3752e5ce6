// The question-number picker on question lists like the marking server's:
// big questions with their small questions, kinds and option counts.
#include "propertyselectdatihao.h"
#include "screencheck.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Feeds hand-made question lists to the picker and checks the path from a big-question row to its
// number buttons and on to the announced choice. The fixture keeps the list, records each
// announcement, and supplies fake panels that answer fill-mode questions and count requests. A
// list has to be loaded before rows or buttons are used, since loading hands it over and rebuilds
// the combo. Buttons are found by question order rather than by their visible text, which may
// repeat between big questions.
TimuInfo question(const std::string& dati, const std::string& order, const std::string& text, int kind, int options = 4,
                  bool used = false)
{
    TimuInfo t;
    t.large_topic_no = dati;
    t.topic_order = order;
    t.topic_no_text = text;
    t.kind = kind;
    t.topic_option = options;
    t.used = used;
    return t;
}

// Stands in for the neighbouring panels. Tests set the two answers before changing the combo row
// and read the counters afterwards; each query is logged as one comma-joined entry, so
// asked.last() shows the full group sent.
struct FakePanels : DatihaoPickerHooks {
    int fillMode = -1;
    int chosen = 0;
    int hides = 0;
    int resends = 0;
    QStringList asked;
    int xuanzuotiFillMode(const QStringList& nos) override
    {
        asked << nos.join(",");
        return fillMode;
    }
    int chosenFillMode() override { return chosen; }
    void hidePropertyPanels() override { ++hides; }
    void resendKeguanti() override { ++resends; }
};

// One emission of setCurQuestionType. In the objective test n follows the number of checked
// questions and k their option count; type 7 goes with nothing chosen.
struct Announced {
    int type, n, k;
    std::string dati;
};

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hooks go in before the first load because showing the prompt row already asks the
        // panels to hide.
        picker.setHooks(&panels);
        QObject::connect(&picker, &PropertySelectDatihao::setCurQuestionType,
                         [this](schema::QuestionType t, int n, int k, std::string d) {
                             said.push_back({int(t), n, k, d});
                         });
    }
    // The list is moved into the fixture first because the picker receives its address, not a
    // temporary. A second load in the same test reuses that address, and initDatiCombo then
    // rebuilds the rows from the new content.
    void load(std::vector<TimuInfo> list)
    {
        questions = std::move(list);
        picker.setTimuInfoList(&questions);
        picker.initDatiCombo();
    }
    QComboBox* combo() { return picker.findChild<QComboBox*>("comboBox_datihao"); }
    QPushButton* button(const std::string& no)
    {
        for (QPushButton* b : picker.buttons())
            if (PropertySelectDatihao::numberOf(b) == no)
                return b;
        return nullptr;
    }
    QStringList enabled()
    {
        QStringList out;
        for (QPushButton* b : picker.buttons())
            if (b->isEnabled())
                out << QString::fromStdString(PropertySelectDatihao::numberOf(b));
        return out;
    }
    // Asks the picker for its selection instead of reading the buttons, so these checks cover the
    // stored choice.
    QStringList checked()
    {
        QStringList out;
        for (const std::string& no : picker.getSelectedTihao())
            out << QString::fromStdString(no);
        return out;
    }
    // QPushButton::click does nothing on a disabled button, so picking a used question would leave
    // the selection unchanged without a failure here. An absent number does fail, but the
    // assertion returns from this helper alone and the test goes on.
    void click(const std::string& no)
    {
        QPushButton* b = button(no);
        ASSERT_NE(b, nullptr) << no;
        b->click();
    }

    // Declared before the picker, like the panels, so that both outlive it: members are destroyed
    // in reverse order.
    std::vector<TimuInfo> questions;
    FakePanels panels;
    PropertySelectDatihao picker;
    std::vector<Announced> said;
};

// The sample exam's first part: choices of 4 and 5 options, true/false,
// a used choice, then subjective and fill-in questions.
std::vector<TimuInfo> mixedList()
{
    // Questions 1, 2, 4 and 5 have 4 options, 3 has 5, and 6 to 8 have none. They share one big
    // question, so the combo has a single row below the prompt.
    return {question("1", "1", "1", 0),    question("1", "2", "2", 0),          question("1", "3", "3", 1, 5),
            question("1", "4", "4", 2),    question("1", "5", "5", 0, 4, true), question("1", "6", "6", 3, 0),
            question("1", "7", "7", 4, 0), question("1", "8", "8", 6, 0)};
}

}  // namespace

TEST_F(PickerTest, BigQuestionRowsFollowTheListWhateverTheirNumbers)
{
    load({question("1", "1", "1", 0), question("1", "2", "2", 0), question("2", "3", "3", 3)});
    ASSERT_EQ(combo()->count(), 3);
    EXPECT_EQ(combo()->itemText(0), QString::fromUtf8("请选择大题题号"));
    EXPECT_EQ(combo()->itemText(1), QString::fromUtf8("第1大题（单选题）"));
    EXPECT_EQ(combo()->itemText(2), QString::fromUtf8("第2大题（解答题）"));
    EXPECT_EQ(combo()->currentIndex(), 0);
    // The prompt row hides the panels and announces nothing chosen.
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back().type, 7);
    EXPECT_EQ(said.back().k, 0);
    EXPECT_EQ(said.back().dati, "0");
    EXPECT_GE(panels.hides, 1);

    // Big questions numbered 2 and 3: row 1 is big question 2, row 2 is 3.
    load({question("2", "1", "1", 3, 0), question("2", "2", "2", 3, 0), question("3", "3", "3", 4, 0)});
    EXPECT_EQ(combo()->itemText(1), QString::fromUtf8("第2大题（解答题）"));
    EXPECT_EQ(combo()->itemText(2), QString::fromUtf8("第3大题（填空题）"));
    combo()->setCurrentIndex(1);
    EXPECT_EQ(picker.buttons().size(), 2);
    EXPECT_EQ(said.back().dati, "2");
    combo()->setCurrentIndex(2);
    ASSERT_EQ(picker.buttons().size(), 1);
    EXPECT_EQ(PropertySelectDatihao::numberOf(picker.buttons()[0]), "3");
    EXPECT_EQ(said.back().dati, "3");
    // The count is taken just before returning to the prompt row, so exactly one further hide is
    // demanded whatever the earlier steps added.
    const int hides = panels.hides;
    combo()->setCurrentIndex(0);
    EXPECT_TRUE(picker.buttons().isEmpty());
    EXPECT_EQ(panels.hides, hides + 1);
    EXPECT_EQ(said.back().type, 7);
}

// A big question is shown with its own title and the kind of its questions,
// not by its number alone.
TEST(PickerCaption, TitleAndKindOfTheBigQuestion)
{
    // The rows cover the edges of the caption: spaces around a title are trimmed, an empty title
    // leaves no gap, a non-numeric number is kept as it is, and kind 7 gets no bracketed kind.
    const struct {
        const char* big;
        const char* title;
        int kind;
        const char* caption;
    } rows[] = {
        {"1", "选择题", 0, "第1大题 选择题（单选题）"},
        {"2", "  多项选择 ", 1, "第2大题 多项选择（多选题）"},
        {"3", "", 2, "第3大题（判断题）"},
        {"四", "作文", 6, "第四大题 作文（作文题）"},
        {"5", "选做", 5, "第5大题 选做（选做题）"},
        {"6", "其他", 7, "第6大题 其他"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.caption);
        TimuInfo t = question(r.big, "1", "1", r.kind);
        t.large_topic_no_text = r.title;
        EXPECT_EQ(PropertySelectDatihao::bigQuestionCaption(t), QString::fromUtf8(r.caption));
    }
}

TEST_F(PickerTest, SeventeenButtonsInRowsOfEightAndRepeatedTexts)
{
    std::vector<TimuInfo> list;
    for (int n = 1; n <= 17; ++n)
        list.push_back(question("1", std::to_string(n), std::to_string(n), 0));
    // Big questions 2 and 3 number their small questions (1), (2) alike.
    list.push_back(question("2", "18", "(1)", 3, 0));
    list.push_back(question("2", "19", "(2)", 3, 0));
    list.push_back(question("3", "20", "(1)", 3, 0));
    list.push_back(question("3", "21", "(2)", 3, 0));
    load(list);
    combo()->setCurrentIndex(1);
    ASSERT_EQ(picker.buttons().size(), 17);
    auto* grid = picker.findChild<QWidget*>("widget_datihao")->findChild<QGridLayout*>();
    ASSERT_NE(grid, nullptr);
    // One counter per expected row: 17 buttons at 8 to a row give 8, 8 and 1. The assertion in the
    // loop stops a button in a fourth row from indexing past the end.
    QVector<int> perRow(3, 0);
    for (QPushButton* b : picker.buttons()) {
        int row, col, rs, cs;
        grid->getItemPosition(grid->indexOf(b), &row, &col, &rs, &cs);
        ASSERT_LT(row, 3);
        ++perRow[row];
        EXPECT_EQ(b->size(), QSize(30, 30));
    }
    EXPECT_EQ(perRow, QVector<int>({8, 8, 1}));
    int row, col, rs, cs;
    grid->getItemPosition(grid->indexOf(picker.buttons().last()), &row, &col, &rs, &cs);
    EXPECT_EQ(col, 0);

    // The button of (1) in big question 3 stands for question 20, not 18.
    combo()->setCurrentIndex(3);
    ASSERT_EQ(picker.buttons()[0]->text(), "(1)");
    picker.buttons()[0]->click();
    EXPECT_EQ(checked(), QStringList({"20"}));
    EXPECT_EQ(said.back().type, 3);
    EXPECT_EQ(said.back().n, 1);
    EXPECT_EQ(said.back().dati, "3");
}

TEST_F(PickerTest, ObjectivePicksKeepTheOptionCountAndUncheckingFreesTheType)
{
    load(mixedList());
    combo()->setCurrentIndex(1);
    EXPECT_EQ(enabled(), QStringList({"1", "2", "3", "4", "6", "7", "8"}));  // 5 is used
    click("1");
    EXPECT_EQ(picker.curType(), 0);
    EXPECT_EQ(picker.curOptionCount(), 4);
    // Only unused objective questions with 4 options stay enabled.
    EXPECT_EQ(enabled(), QStringList({"1", "2", "4"}));
    click("4");
    EXPECT_EQ(checked(), QStringList({"1", "4"}));
    EXPECT_EQ(said.back().type, 0);
    EXPECT_EQ(said.back().n, 2);
    EXPECT_EQ(said.back().k, 4);
    // One resend for each of the two objective picks.
    EXPECT_EQ(panels.resends, 2);
    // Both have to be unchecked before the type and option count are released; then the other
    // kinds become available again.
    click("4");
    click("1");
    EXPECT_EQ(said.back().type, 7);
    EXPECT_EQ(picker.curOptionCount(), 0);
    EXPECT_EQ(enabled(), QStringList({"1", "2", "3", "4", "6", "7", "8"}));

    // A subjective pick leaves only the last one checked.
    click("6");
    click("7");
    EXPECT_EQ(checked(), QStringList({"7"}));
    EXPECT_EQ(said.back().type, 3);  // the first pick fixed the type
    EXPECT_EQ(enabled(), QStringList({"6", "7", "8"}));
}

TEST_F(PickerTest, AnOpenedAreaKeepsItsOwnQuestions)
{
    std::vector<TimuInfo> list = mixedList();
    // Marked used before loading, so without setEditTihao these two would be disabled like
    // question 5.
    list[0].used = list[1].used = true;  // carried by the area being opened
    load(list);
    // This call moves the combo to the right row by itself and checks the area's questions. Their
    // used marks are ignored while the area is open, so they stay enabled and can be unchecked.
    picker.setEditTihao({"1", "2"});
    EXPECT_EQ(combo()->currentIndex(), 1);
    EXPECT_EQ(checked(), QStringList({"1", "2"}));
    EXPECT_EQ(enabled(), QStringList({"1", "2", "4"}));
    EXPECT_EQ(said.back().type, 0);
    EXPECT_EQ(said.back().n, 2);
    EXPECT_EQ(said.back().k, 4);
    EXPECT_FALSE(picker.isTihaoUsed("1"));
    EXPECT_TRUE(picker.isTihaoUsed("5"));
    // A new area: the combo stays on the prompt row.
    picker.initDatiCombo();
    // An empty list ends the exemption, so question 1 counts as used again.
    picker.setEditTihao({});
    EXPECT_EQ(combo()->currentIndex(), 0);
    EXPECT_TRUE(picker.isTihaoUsed("1"));
}

TEST_F(PickerTest, OptionalGroupFollowsTheFillMode)
{
    load({question("1", "1", "1", 0), question("4", "26", "26", 5, 2), question("4", "27", "27", 5, 2),
          question("4", "28", "28", 5, 2, true)});
    panels.fillMode = 0;
    combo()->setCurrentIndex(2);
    // Merged filling: the group's questions are not picked one by one.
    EXPECT_TRUE(enabled().isEmpty());
    EXPECT_EQ(said.back().type, 5);
    EXPECT_EQ(said.back().n, 0);
    EXPECT_EQ(said.back().dati, "4");
    // The group is asked about as a whole, including question 28, which is already used.
    EXPECT_EQ(panels.asked.last(), "26,27,28");
    // fillMode is left at 0, so the change that follows comes from the chosen mode alone.
    panels.chosen = 1;  // separate filling
    // Selecting the row that is already current emits no change, so the combo goes to another row
    // and back to make the picker ask again.
    combo()->setCurrentIndex(1);
    combo()->setCurrentIndex(2);
    EXPECT_EQ(enabled(), QStringList({"26", "27"}));
    click("26");
    click("27");
    EXPECT_EQ(checked(), QStringList({"27"}));
    EXPECT_EQ(said.back().type, 5);
    picker.updateXuanzuotiBtn(0);
    EXPECT_TRUE(enabled().isEmpty());
    picker.updateXuanzuotiBtn(1);
    EXPECT_EQ(enabled().size(), 3);

    // The -1 values show that both results are really written by the first call. For a big
    // question without optional questions only the count is set, so callers must not read the
    // second value as fresh.
    int count = -1, required = -1;
    picker.getXuanzuotiCount("4", count, required);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(required, 2);
    picker.getXuanzuotiCount("1", count, required);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(required, 2);  // untouched
}

TEST_F(PickerTest, LookupsOfUnknownNumbersAnswerNone)
{
    load(mixedList());
    EXPECT_EQ(picker.getTihaoType("99"), -1);
    // Here 0 does not by itself mean an unknown number, since questions 6 to 8 are listed with 0
    // options too.
    EXPECT_EQ(picker.getOptionNum("99"), 0);
    EXPECT_EQ(picker.getDatihao("99"), "");
    EXPECT_EQ(picker.getTihaoText("99"), "");
    EXPECT_EQ(picker.getDatiType("9"), -1);
    EXPECT_TRUE(picker.getSameDatiTihao("99").empty());
    EXPECT_FALSE(picker.isDatiAllUsed("1"));
    // The result includes question 3 itself and the used question 5, hence the full list of 8.
    EXPECT_EQ(picker.getSameDatiTihao("3").size(), 8u);
    EXPECT_EQ(picker.getOptionNum("3"), 5);
}

TEST_F(PickerTest, Screenshot)
{
    load(mixedList());
    picker.setEditTihao({"1", "2"});
    picker.resize(279, 160);
    picker.show();
    QApplication::processEvents();
    QDir().mkpath(SCREENSHOT_DIR);
    const QPixmap shot = picker.grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(screencheck::save(picker, shot.toImage(), QString(SCREENSHOT_DIR) + "/question_picker.png"));
}
