// The optional-question panel and the continuous-box panel.
#include "lianxukuangcontent.h"
#include "schemamodel.h"
#include "screencheck.h"
#include "xuanzuotiproperty.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>

namespace {

// Drives the two panels through their named child widgets and public calls, then compares what
// they show and emit. The fixture turns each connected signal into a short line of text in one
// list, so a test can check which signals went out and in what order. The choice-row test is one
// long sequence in which each step starts from the state the previous one left. The continuous-box
// test stands apart: it builds a three-page schema and reads the numbered squares made from it.
class OptionalPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer itself is compared, so "area" is logged when the panel hands back the very
        // address given to setXuanzuotiInfo. A pointer to an equal copy would be logged as "row".
        QObject::connect(&panel, &xuanZuoTiProperty::changeIndexMode, [this](QModelIndex* index, Mode mode) {
            said << QString("mode %1 %2").arg(index == &area ? "area" : index ? "row" : "null").arg(int(mode));
        });
        QObject::connect(&panel, &xuanZuoTiProperty::createTudianFlag,
                         [this](bool on) { said << QString("flag %1").arg(on); });
        QObject::connect(&panel, &xuanZuoTiProperty::modifyXuanzuotiTudian,
                         [this](int w, int h, QModelIndex) { said << QString("size %1 %2").arg(w).arg(h); });
        QObject::connect(&panel, &xuanZuoTiProperty::delQmodeIndex,
                         [this](QModelIndex row) { said << QString("del %1").arg(row.row()); });
        QObject::connect(&panel, &xuanZuoTiProperty::updateXuanzuotiBtn,
                         [this](int on) { said << QString("buttons %1").arg(on); });
        area = rows.index(0, 0);
    }
    QRadioButton* radio(const char* name) { return panel.findChild<QRadioButton*>(name); }
    QSpinBox* spin(const char* name) { return panel.findChild<QSpinBox*>(name); }

    // Row 0 serves as the question area and rows 1 to 3 as choice rows, so "del 2" in the log
    // names the row passed as second. The model is never changed after construction, which keeps
    // these plain indexes valid.
    QStandardItemModel rows{4, 1};
    QModelIndex area;
    xuanZuoTiProperty panel;
    QStringList said;
};

}  // namespace

TEST_F(OptionalPanelTest, FillModesAndTheGroupCaption)
{
    // With -1 both fill modes stay open and the first button is preselected; 0 or 1 fixes the mode
    // and disables the other button. The caption is built from the last two arguments, 4 and 2.
    panel.setXuanzuotiInfo(&area, -1, 4, 2);
    EXPECT_EQ(panel.findChild<QLabel*>("label_6")->text(), QString::fromUtf8("4选2"));
    EXPECT_TRUE(radio("radioButton")->isEnabled());
    EXPECT_TRUE(radio("radioButton_2")->isEnabled());
    EXPECT_TRUE(radio("radioButton")->isChecked());
    panel.setXuanzuotiInfo(&area, 1, 4, 2);
    EXPECT_FALSE(radio("radioButton")->isEnabled());
    EXPECT_TRUE(radio("radioButton_2")->isChecked());
    EXPECT_EQ(panel.getFillMode(), 1);
    panel.setXuanzuotiInfo(&area, 0, 4, 2);
    EXPECT_FALSE(radio("radioButton_2")->isEnabled());
    EXPECT_EQ(panel.getFillMode(), 0);
    panel.setXuanzuotiInfo(&area, -1, 4, 2);
    radio("radioButton_2")->click();
    radio("radioButton")->click();
    // The whole log is compared, so this also shows that the four setXuanzuotiInfo calls emitted
    // none of the connected signals. The two lines come from the clicks.
    EXPECT_EQ(said, QStringList({"buttons 1", "buttons 0"}));
}

TEST_F(OptionalPanelTest, FramingTheChoiceRow)
{
    panel.setXuanzuotiInfo(&area, -1, 4, 2);
    spin("spinBox_width")->setValue(9);  // no row yet: nothing goes out
    EXPECT_TRUE(said.isEmpty());
    QPushButton* framing = panel.findChild<QPushButton*>("pushButton");
    framing->click();
    EXPECT_EQ(panel.framingText(), QString::fromUtf8("退出框选选项"));
    EXPECT_EQ(said, QStringList({"flag 0", "mode area 4"}));

    // Merged: a 200 x 30 row for 4 questions gives marks of 50 x 30.
    said.clear();
    QModelIndex row = rows.index(1, 0);
    panel.createTiantuOver(row, 200, 30);
    EXPECT_EQ(panel.getBoxWidth(), 50);
    EXPECT_EQ(panel.getBoxHeight(), 30);
    EXPECT_EQ(spin("spinBox_width")->maximum(), 50);
    EXPECT_EQ(spin("spinBox_height")->maximum(), 30);
    // Only the presence of these two messages is required here, not their order or the absence of
    // others.
    EXPECT_TRUE(said.contains("flag 1"));
    EXPECT_TRUE(said.contains("size 50 30"));
    // A second row goes at once; the first stays.
    QModelIndex second = rows.index(2, 0);
    panel.createTiantuOver(second, 200, 30);
    EXPECT_EQ(said.last(), "del 2");
    // The refused row must not replace the stored one; otherwise the later steps would act on row
    // 2.
    EXPECT_EQ(panel.getTudianIndex(), row);
    // Leaving framing: the row shown, the area back in the panel, framing free.
    said.clear();
    framing->click();
    // The order is part of the check: the row's mode goes out before the area's, and the flag
    // comes last.
    EXPECT_EQ(said, QStringList({"mode row 0", "mode area 3", "flag 0"}));
    // The view deleted the row: framing resumes in the area.
    said.clear();
    panel.delXuanzuoTiantu();
    EXPECT_FALSE(panel.getTudianIndex().isValid());
    EXPECT_EQ(said, QStringList({"flag 0", "mode area 4"}));

    // Separate filling takes the whole row as one mark.
    panel.setXuanzuotiInfo(&area, 1, 4, 2);
    QModelIndex third = rows.index(3, 0);
    panel.createTiantuOver(third, 200, 30);
    EXPECT_EQ(panel.getBoxWidth(), 200);
    EXPECT_EQ(panel.getBoxHeight(), 30);
    panel.clearIndexes();
    EXPECT_FALSE(panel.getAreaIndex().isValid());
}

TEST_F(OptionalPanelTest, AGroupOfNoQuestionsDividesNothing)
{
    panel.setXuanzuotiInfo(&area, 0, 0, 0);
    QModelIndex row = rows.index(1, 0);
    // With a question count of 0 the width must stay at 200 instead of being divided by zero.
    panel.createTiantuOver(row, 200, 30);
    EXPECT_EQ(panel.getBoxWidth(), 200);
    SCHEMA_MATRIX_XUANZUOTI record;
    record.width = 120;
    record.height = 30;
    // Zero columns leave the full width of 120 as the limit; with 4 columns it becomes 120 / 4 =
    // 30.
    record.nCols = 0;
    // The fractions show that sizes are cut, not rounded: 20.7 must read back as 20, where
    // rounding would give 21.
    record.optionWidth = 20.7f;
    record.optionHeight = 12.2f;
    panel.setXuanzuotiMatrix(record);
    EXPECT_EQ(spin("spinBox_width")->maximum(), 120);
    record.nCols = 4;
    panel.setXuanzuotiMatrix(record);
    EXPECT_EQ(spin("spinBox_width")->maximum(), 30);
    EXPECT_EQ(panel.getBoxWidth(), 20);
    EXPECT_EQ(panel.getBoxHeight(), 12);
}

TEST_F(OptionalPanelTest, SeparateFillingHintAndScreenshots)
{
    // A pointer 50 pixels from the screen's left edge: the hint is not
    // clamped to the screen.
    QRadioButton* separate = radio("radioButton_2");
    const QPoint at(50, separate->mapToGlobal(separate->rect().center()).y());
    // The arguments are the local, scene and global positions. The expected x of -130 is 180 left
    // of the global 50, so the hint follows the global position and not the local 5.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(at));
    // sendEvent delivers at once, so the hint can be checked on the next line without running the
    // event loop.
    QApplication::sendEvent(separate, &enter);
    ASSERT_NE(panel.separateNotice(), nullptr);
    EXPECT_EQ(panel.separateNotice()->pos(),
              QPoint(-130, separate->mapToGlobal(QPoint(0, separate->height())).y() + 2));

    QDir().mkpath(SCREENSHOT_DIR);
    panel.setXuanzuotiInfo(&area, -1, 4, 2);
    panel.show();
    QApplication::processEvents();
    EXPECT_TRUE(screencheck::save(panel, QString(SCREENSHOT_DIR) + "/optional_panel.png"));
}

TEST(ContinuousBoxPanel, BlocksInPageAndListOrder)
{
    SchemaModel model;
    model.schema().pages.resize(3);
    auto clip = [](int tihao, int unit, bool flag) {
        SCHEMA_CLIP c;
        c.tihao = tihao;
        c.unitId = unit;
        c.lianxuKuang = flag;
        return c;
    };
    model.schema().pages[0].clips = {clip(30, 1, true), clip(31, 1, false)};
    // Question 30 has four clips in page order: unit 1, unit 2, unit 3 and unit 2 again. Unit 3 is
    // counted although its flag is off, while question 31 is left out by its number.
    model.schema().pages[1].clips = {clip(30, 2, true), clip(30, 3, false)};
    model.schema().pages[2].clips = {clip(30, 2, true)};
    model.schema().pages[2].clips2 = {clip(40, 1, true), clip(32, 1, false)};
    lianxuKuangContent panel;
    // Row 0 under page 1 is the clip of question 30 with unit 2. Its unit decides which squares
    // are coloured, hence the second and the fourth.
    const QModelIndex edited = model.index(0, 0, model.createKindIndex(1, 14, 1));
    panel.showBlocks(&edited, &model);
    ASSERT_EQ(panel.squares().size(), 4);
    EXPECT_EQ(panel.summary(), QString::fromUtf8("已为第30题设置了4个分块"));
    QStringList greens;
    for (QLabel* s : panel.squares())
        if (s->styleSheet().contains("background-color"))
            greens << s->text();
    EXPECT_EQ(greens, QStringList({"2", "4"}));  // the same unit on two pages
    EXPECT_EQ(panel.squares()[3]->geometry(), QRect(106, 0, 30, 30));
    panel.showBlocks(&edited, &model);
    EXPECT_EQ(panel.squares().size(), 4);  // rebuilt, not doubled

    QApplication::processEvents();
    QDir().mkpath(SCREENSHOT_DIR);
    panel.show();
    QApplication::processEvents();
    EXPECT_TRUE(screencheck::save(panel, QString(SCREENSHOT_DIR) + "/continuous_box_panel.png"));

    // A fill-in area with no matching subjective blocks: none.
    const QModelIndex fillIn = model.index(0, 0, model.createKindIndex(2, 15, 1));
    panel.showBlocks(&fillIn, &model);
    EXPECT_TRUE(panel.squares().isEmpty());
    EXPECT_EQ(panel.summary(), QString::fromUtf8("已为第40题设置了0个分块"));
    // An area without the flag clears the squares and keeps the line.
    const QModelIndex plain = model.index(1, 0, model.createKindIndex(0, 14, 1));
    panel.showBlocks(&plain, &model);
    EXPECT_EQ(panel.summary(), QString::fromUtf8("已为第40题设置了0个分块"));
}
