// The objective-question block panel and the layout hints it shows.
#include "optionnotices.h"
#include "propertykeguanticontent.h"
#include "propertyselectdatihao.h"
#include "screencheck.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>

namespace {

struct Emitted {
    int direction, options, questions, width, height;
    QStringList nos;
};

class KeguantiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&panel, &propertyKeguantiContent::modifyKeguanti,
                         [this](int d, int o, int q, int w, int h, QStringList nos) {
                             said.push_back({d, o, q, w, h, nos});
                         });
    }
    QSpinBox* spin(const char* name) { return panel.findChild<QSpinBox*>(name); }
    QRadioButton* radio(const char* name) { return panel.findChild<QRadioButton*>(name); }
    QString label(const char* name) { return panel.findChild<QLabel*>(name)->text(); }

    propertyKeguantiContent panel;
    std::vector<Emitted> said;
};

}  // namespace

// One test walks the process-wide default size from the first block on.
TEST_F(KeguantiTest, LimitsDefaultsAndTheSavedBlock)
{
    EXPECT_EQ(label("label_timushuliang"), "- -");
    EXPECT_EQ(label("label_xuanxiangshuliang"), "- -");
    EXPECT_TRUE(radio("radioButton_hengxiang")->isChecked());
    EXPECT_EQ(spin("spinBox_width")->minimum(), 1);
    EXPECT_EQ(spin("spinBox_height")->maximum(), 1000);
    EXPECT_TRUE(said.empty());  // no picker yet

    std::vector<TimuInfo> list;
    PropertySelectDatihao picker;
    picker.setTimuInfoList(&list);
    panel.setSelectDatihao(&picker);
    ASSERT_TRUE(propertyKeguantiContent::isDefaultBoxSizePending());
    // Horizontal, 5 questions of 4 options in 400 x 200.
    panel.setBlockShape(400, 200, 5, 4);
    EXPECT_EQ(spin("spinBox_width")->maximum(), 100);
    EXPECT_EQ(spin("spinBox_height")->maximum(), 40);
    EXPECT_EQ(panel.getBoxWidth(), 36);
    EXPECT_EQ(panel.getBoxHeight(), 26);
    ASSERT_FALSE(said.empty());
    // Nothing checked in the picker: one question, one option.
    EXPECT_EQ(said.back().questions, 1);
    EXPECT_EQ(said.back().options, 1);
    EXPECT_EQ(said.back().direction, 1);

    // Vertical: the height is shared by the options, the width by the questions.
    said.clear();
    radio("radioButton_zongxiang")->click();
    EXPECT_EQ(spin("spinBox_height")->maximum(), 50);
    EXPECT_EQ(spin("spinBox_width")->maximum(), 80);
    ASSERT_EQ(said.size(), 1u);  // one change of direction, one announcement
    EXPECT_EQ(said.back().direction, 0);

    // A count of 0 gives the whole area.
    panel.setBlockShape(400, 200, 0, 0);
    EXPECT_EQ(spin("spinBox_height")->maximum(), 200);
    EXPECT_EQ(spin("spinBox_width")->maximum(), 400);

    // An existing block: its values, no announcement for them, one for the direction.
    radio("radioButton_hengxiang")->click();
    said.clear();
    panel.setKeguantiInfo(30, 20, 0, {"1", "2"});
    EXPECT_TRUE(radio("radioButton_zongxiang")->isChecked());
    EXPECT_EQ(panel.getBoxWidth(), 30);
    EXPECT_EQ(panel.getBoxHeight(), 20);
    EXPECT_EQ(said.size(), 1u);
    EXPECT_TRUE(panel.isModify());
    EXPECT_EQ(panel.getSavedDirection(), 0);
    EXPECT_EQ(panel.getTihaoList(), QStringList({"1", "2"}));
    // An existing block keeps its size when the shape changes within limits.
    panel.setBlockShape(400, 200, 5, 4);
    EXPECT_EQ(panel.getBoxWidth(), 30);
    EXPECT_EQ(panel.getBoxHeight(), 20);

    // After the first objective block is saved, a new block keeps the last size.
    propertyKeguantiContent::objectiveBlockSaved();
    panel.clearModify();
    panel.clearTihaoList();
    spin("spinBox_width")->setValue(22);
    spin("spinBox_height")->setValue(18);
    panel.setBlockShape(400, 200, 5, 4);
    EXPECT_EQ(panel.getBoxWidth(), 22);
    EXPECT_EQ(panel.getBoxHeight(), 18);
    // Unless the new limits cut it.
    panel.setBlockShape(60, 40, 5, 4);  // vertical: height 40/4, width 60/5
    EXPECT_EQ(panel.getBoxHeight(), 10);
    EXPECT_EQ(panel.getBoxWidth(), 12);
}

TEST_F(KeguantiTest, HintsFollowThePointerAndGoWithThePanel)
{
    QRadioButton* across = radio("radioButton_hengxiang");
    EXPECT_EQ(panel.horizontalNotice(), nullptr);
    const QPoint at = across->mapToGlobal(across->rect().center());
    const int below = across->mapToGlobal(QPoint(0, across->height())).y() + 2;
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(at));
    QApplication::sendEvent(across, &enter);
    hengXiangNotice* hint = panel.horizontalNotice();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->pos(), QPoint(at.x() - 100, below));
    EXPECT_EQ(hint->parent(), &panel);
    EXPECT_TRUE(hint->windowFlags() & Qt::FramelessWindowHint);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(across, &leave);
    EXPECT_FALSE(hint->isVisible());
    QEnterEvent again(QPointF(5, 5), QPointF(5, 5), QPointF(50, at.y()));
    QApplication::sendEvent(across, &again);
    EXPECT_EQ(panel.horizontalNotice(), hint);   // made once
    EXPECT_EQ(hint->pos(), QPoint(-50, below));  // no clamping to the screen
    // The radio button still sees its events.
    EXPECT_TRUE(across->isChecked());
    QApplication::sendEvent(radio("radioButton_zongxiang"), &enter);
    ASSERT_NE(panel.verticalNotice(), nullptr);
    // A hint is the panel's: it goes with it.
    auto* other = new propertyKeguantiContent;
    QPointer<hengXiangNotice> hers;
    followHover(hers, other, across, &enter, 180);
    ASSERT_TRUE(hers);
    EXPECT_EQ(hers->pos(), QPoint(at.x() - 180, below));
    delete other;
    EXPECT_TRUE(hers.isNull());
}

TEST_F(KeguantiTest, Screenshots)
{
    const QString dir = QString(SCREENSHOT_DIR);
    QDir().mkpath(dir);
    panel.setBlockShape(400, 200, 5, 4);
    panel.findChild<QSpinBox*>("spinBox_width")->setValue(36);
    panel.findChild<QSpinBox*>("spinBox_height")->setValue(26);
    panel.show();
    QApplication::processEvents();
    EXPECT_TRUE(screencheck::save(panel, dir + "/objective_panel.png"));
    hengXiangNotice heng(&panel);
    zongXiangNotice zong(&panel);
    xuanzuoNotice1 merged(&panel);
    xuanzuoNotice2 separate(&panel);
    const std::vector<std::pair<QWidget*, const char*>> hints = {{&heng, "hint_horizontal"},
                                                                 {&zong, "hint_vertical"},
                                                                 {&merged, "hint_merged_filling"},
                                                                 {&separate, "hint_separate_filling"}};
    for (const auto& h : hints) {
        h.first->show();
        QApplication::processEvents();
        EXPECT_TRUE(screencheck::save(*h.first, dir + "/" + h.second + ".png")) << h.second;
    }
    EXPECT_EQ(heng.size(), QSize(132, 173));
    EXPECT_EQ(separate.size(), QSize(211, 191));
}
