// The save bar's checks, in their order, and the records it sends for each
// kind of area; cancel's restores.
#include "propertybottom.h"
#include "propertykeguanticontent.h"
#include "propertyselectdatihao.h"
#include "screencheck.h"
#include "xuanzuotipanelstate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>

namespace {

// Presses save and cancel on a bar wired to a real picker, a real objective panel and a fake
// optional panel. Every signal adds its name to one list, and the four save signals also add their
// record to another. Tests first choose a big question and its numbers, then set up the panel
// state and press. The name list is cleared between steps while the records keep growing, so later
// checks read the last record.
TimuInfo question(const std::string& dati, const std::string& order, int kind, int options = 4, bool used = false)
{
    TimuInfo t;
    t.large_topic_no = dati;
    t.topic_order = order;
    t.topic_no_text = order;
    t.kind = kind;
    t.topic_option = options;
    t.used = used;
    return t;
}

// Supplies the optional panel's state as plain fields and logs the calls the bar makes back.
// clearIndexes really empties both indexes, so a test needing them after a save has to assign them
// again.
struct FakeOptionalPanel : XuanzuotiPanelState {
    int fillMode = 0;
    int count = 4;
    bool modify = false;
    QModelIndex area, tudian;
    QStringList calls;
    int getFillMode() const override { return fillMode; }
    int getQuestionCount() const override { return count; }
    int getBoxWidth() const override { return 20; }
    int getBoxHeight() const override { return 12; }
    QModelIndex getAreaIndex() const override { return area; }
    QModelIndex getTudianIndex() const override { return tudian; }
    bool isModify() const override { return modify; }
    void clearModify() override { modify = false; }
    void resetFraming() override { calls << "resetFraming"; }
    void restoreTudian() override { calls << "restoreTudian"; }
    void clearIndexes() override
    {
        area = tudian = QModelIndex();
        calls << "clearIndexes";
    }
};

class SaveBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The combo rows below the prompt follow this list: row 1 is the single-choice block, row
        // 2 question 6, row 3 question 7, and row 4 the optional group 26 to 29, where 2 are to be
        // answered.
        questions = {question("1", "1", 0),     question("1", "2", 0),     question("1", "3", 0),
                     question("1", "4", 0),     question("1", "5", 0),     question("2", "6", 1),
                     question("3", "7", 3, 0),  question("4", "26", 5, 2), question("4", "27", 5, 2),
                     question("4", "28", 5, 2), question("4", "29", 5, 2)};
        picker.setTimuInfoList(&questions);
        picker.initDatiCombo();
        keguanti.setSelectDatihao(&picker);
        bar.setPropertyWidgets(&keguanti, &picker, &optional);
        // The comma joins two appends, so the name is logged before the record and both belong to
        // one emission.
        QObject::connect(&bar, &propertyBottom::saveAddTimu, [this](MatrixInfo& mi) { sent << "add", records << mi; });
        QObject::connect(&bar, &propertyBottom::saveKeguanti,
                         [this](MatrixInfo& mi) { sent << "keguanti", records << mi; });
        QObject::connect(&bar, &propertyBottom::saveXuanzuoti,
                         [this](QModelIndex, QModelIndex, MatrixInfo mi) { sent << "xuanzuoti", records << mi; });
        QObject::connect(&bar, &propertyBottom::updateXuanzuoti,
                         [this](QModelIndex, QModelIndex, MatrixInfo mi) { sent << "updateXuanzuoti", records << mi; });
        QObject::connect(&bar, &propertyBottom::cancelSetTimuArea, [this] { sent << "cancel"; });
        QObject::connect(&bar, &propertyBottom::delXuanzuotiTudianIndex, [this](QModelIndex) { sent << "delTudian"; });
    }
    // Clicks run in button order, not in the order of nos, and a number that is missing or
    // disabled is passed over silently. Choosing the current row again triggers no rebuild.
    void choose(int row, const QStringList& nos = {})
    {
        picker.findChild<QComboBox*>("comboBox_datihao")->setCurrentIndex(row);
        for (QPushButton* b : picker.buttons())
            if (nos.contains(QString::fromStdString(PropertySelectDatihao::numberOf(b))))
                b->click();
    }
    void press() { bar.findChild<QPushButton*>("pushButton_save")->click(); }

    // The picker works on this vector through its address, so a test may change entries in place.
    // It is declared first to outlive the picker.
    std::vector<TimuInfo> questions;
    PropertySelectDatihao picker;
    propertyKeguantiContent keguanti;
    FakeOptionalPanel optional;
    propertyBottom bar;
    QStringList sent;
    QVector<MatrixInfo> records;
    QStandardItemModel rows{3, 1};
};

}  // namespace

TEST_F(SaveBarTest, ChecksInOrder)
{
    EXPECT_FALSE(bar.isNoticeShown());
    press();  // prompt row, nothing checked
    EXPECT_EQ(bar.noticeText(), QString::fromUtf8("请先关联题目"));
    EXPECT_TRUE(bar.isNoticeShown());

    // An opened objective area saved under a subjective big question.
    picker.initDatiCombo();
    // Opening question 1 fixes the area's type as objective; moving to row 3 then makes the chosen
    // type subjective, and the save is refused.
    picker.setEditTihao({"1"});
    choose(3);
    press();
    EXPECT_EQ(bar.noticeText(), QString::fromUtf8("题型不一致"));

    // A group whose questions are all used, on a new choice-mark row.
    for (TimuInfo& t : questions)
        if (t.kind == 5)
            t.used = true;
    picker.initDatiCombo();
    // The empty list drops the objective area opened above. Otherwise the save could stop at the
    // type check before reaching the limit.
    picker.setEditTihao({});
    choose(4);
    press();
    EXPECT_EQ(bar.noticeText(), QString::fromUtf8("选做题框选超出上上限"));
    EXPECT_TRUE(sent.isEmpty());
    // The same save while the group's row is edited updates it.
    optional.modify = true;
    press();
    EXPECT_EQ(sent, QStringList({"updateXuanzuoti"}));
    EXPECT_TRUE(bar.isNoticeShown());  // a good save leaves the notice
    bar.findChild<QPushButton*>("pushButton_cancel")->click();
    EXPECT_FALSE(bar.isNoticeShown());
}

TEST_F(SaveBarTest, RecordsForEachKind)
{
    // Horizontal objective block of 5 questions of 4 options.
    choose(1, {"1", "2", "3", "4", "5"});
    // In the horizontal layout each question is a row: 5 rows by 4 option columns. The vertical
    // layout swaps them to 4 rows by 5 columns.
    keguanti.setBlockShape(400, 200, 5, 4);
    press();
    // Asserted so that records[0] is not read when nothing was sent.
    ASSERT_EQ(sent, QStringList({"add"}));
    EXPECT_EQ(records[0].direction, 0);
    EXPECT_EQ(records[0].matrix.cols, 4);
    EXPECT_EQ(records[0].matrix.rows, 5);
    EXPECT_EQ(records[0].type, 0);
    EXPECT_EQ(records[0].questionNos, QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_FALSE(propertyKeguantiContent::isDefaultBoxSizePending());
    // Vertical.
    keguanti.findChild<QRadioButton*>("radioButton_zongxiang")->click();
    press();
    EXPECT_EQ(records[1].direction, 1);
    EXPECT_EQ(records[1].matrix.rows, 4);
    EXPECT_EQ(records[1].matrix.cols, 5);

    // A multiple-choice block keeps its kind.
    choose(2, {"6"});
    press();
    EXPECT_EQ(records.last().type, 1);

    // A subjective area carries its type and number only.
    choose(3, {"7"});
    press();
    EXPECT_EQ(records.last().type, 3);
    EXPECT_EQ(records.last().questionNos, QStringList({"7"}));
    EXPECT_EQ(records.last().matrix.cols, 0);

    // Merged optional group of 4: one row of 4 and every question.
    sent.clear();
    // Both indexes are set by hand because the fake panel has no view to supply them.
    optional.area = rows.index(0, 0);
    optional.tudian = rows.index(1, 0);
    // No number is clicked: with merged filling the record takes the whole group, giving 1 row by
    // 4 columns.
    choose(4);
    press();
    ASSERT_EQ(sent, QStringList({"xuanzuoti"}));
    EXPECT_EQ(records.last().matrix.rows, 1);
    EXPECT_EQ(records.last().matrix.cols, 4);
    EXPECT_EQ(records.last().fillStyle, 0);
    EXPECT_EQ(records.last().type, 5);
    EXPECT_EQ(records.last().questionNos, QStringList({"26", "27", "28", "29"}));
    EXPECT_TRUE(optional.calls.contains("clearIndexes"));
    // A group of no questions is refused.
    optional.count = 0;
    press();
    EXPECT_EQ(bar.noticeText(), QString::fromUtf8("请先关联题目"));
    // Separate filling: the checked question alone.
    optional.count = 4;
    optional.fillMode = 1;
    // The picker needs hooks that answer 1 before it enables the group's buttons; the fake panel's
    // fillMode informs the bar, not the picker.
    struct Separate : DatihaoPickerHooks {
        int xuanzuotiFillMode(const QStringList&) override { return 1; }
        int chosenFillMode() override { return 1; }
        void hidePropertyPanels() override {}
        void resendKeguanti() override {}
    } separate;
    picker.setHooks(&separate);
    sent.clear();
    // The combo is still on row 4, so it goes through row 1 to force a fresh set of buttons under
    // the new hooks.
    choose(1);
    choose(4, {"27"});
    press();
    ASSERT_EQ(sent, QStringList({"xuanzuoti"}));
    EXPECT_EQ(records.last().matrix.cols, 1);
    EXPECT_EQ(records.last().fillStyle, 1);
    EXPECT_EQ(records.last().questionNos, QStringList({"27"}));
}

TEST_F(SaveBarTest, CancelRestores)
{
    // An existing vertical block of 3 questions, 30 x 20, with 4 options.
    keguanti.setBlockShape(400, 200, 3, 4);
    // The values given here are the ones cancel has to send back: 30 by 20 marks, with 4 option
    // rows by 3 question columns.
    keguanti.setKeguantiInfo(30, 20, 0, {"1", "2", "3"});
    optional.tudian = rows.index(2, 0);
    bar.findChild<QPushButton*>("pushButton_cancel")->click();
    // The objective block is restored before the choice row is dropped, and both come from a
    // single press.
    ASSERT_EQ(sent, QStringList({"keguanti", "delTudian"}));
    EXPECT_EQ(records[0].direction, 1);
    EXPECT_EQ(records[0].matrix.rows, 4);
    EXPECT_EQ(records[0].matrix.cols, 3);
    EXPECT_EQ(records[0].matrix.optionWidth, 30.0f);
    EXPECT_EQ(records[0].matrix.optionHeight, 20.0f);
    EXPECT_FALSE(keguanti.isModify());
    EXPECT_FALSE(optional.tudian.isValid());

    // A new area: the view cancels; an edited choice-mark row is restored.
    sent.clear();
    // An edited choice row is put back rather than deleted, which is why no "delTudian" appears
    // this time.
    optional.modify = true;
    optional.tudian = rows.index(2, 0);
    bar.findChild<QPushButton*>("pushButton_cancel")->click();
    EXPECT_EQ(sent, QStringList({"cancel"}));
    EXPECT_TRUE(optional.calls.contains("restoreTudian"));
    EXPECT_FALSE(optional.modify);
}

TEST_F(SaveBarTest, Screenshot)
{
    // The notice is raised directly, so the picture shows it without going through a failed save.
    bar.showNotice(QString::fromUtf8("请先关联题目"));
    bar.resize(286, 173);
    bar.show();
    QApplication::processEvents();
    QDir().mkpath(SCREENSHOT_DIR);
    EXPECT_TRUE(screencheck::save(bar, QString(SCREENSHOT_DIR) + "/save_bar.png"));
}
