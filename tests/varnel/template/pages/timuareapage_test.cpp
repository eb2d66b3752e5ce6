// The question-area step page on a real template model with the sample
// pages: its page list, the panel switch, and an area framed, tied to
// questions in the picker and saved through the save bar.
#include "lianxukuangcontent.h"
#include "propertybottom.h"
#include "propertykeguanticontent.h"
#include "screencheck.h"
#include "settimuareapage.h"
#include "settimuareaview.h"
#include "viewstestenv.h"
#include "xuanzuotiproperty.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

// Drives the real step page through its own child widgets and checks what arrives in the model's
// schema records. SetUp fills ten questions into the model, then gives the page and its view that
// model, the images and a current page. From there a test frames an area, opens it with addTimu,
// picks questions, presses a save bar button and reads the outcome through record(). Page, view
// and record() share one model, so a change shows in the records without being fetched again.
class TimuAreaPageTest : public ViewsTest {
protected:
    // The base SetUp runs first because the model used below comes from it. The question list has
    // to be full before the page receives it, and the images have to be set before initPageList,
    // which makes its rows from them.
    void SetUp() override
    {
        ViewsTest::SetUp();
        // This is a reference, so the pushes below fill the model's own list and not a copy.
        std::vector<TimuInfo>& list = model->getTimuInfoList();
        // Big question 1: choices 1-5 (4 options), 2: subjective 6,
        // 3: an optional group 7-10 of which 2 are answered.
        for (int n = 1; n <= 10; ++n) {
            TimuInfo t;
            t.large_topic_no = n <= 5 ? "1" : n == 6 ? "2" : "3";
            t.topic_order = std::to_string(n);
            t.topic_no_text = std::to_string(n);
            t.kind = n <= 5 ? 0 : n == 6 ? 3 : 5;
            // For the optional group this number is how many questions must be answered, not a
            // count of bubbles: questions 7 to 10 with a 2 here become the panel text "4选2".
            t.topic_option = n <= 5 ? 4 : n == 6 ? 0 : 2;
            list.push_back(t);
        }
        page = std::make_unique<SetTimuAreaPage>();
        page->setModel(model.get());
        page->getView()->setModel(model.get());
        page->setTimuInfoList(model->getTimuInfoList());
        page->setImgList(pageFiles());
        page->resize(1200, 800);
        page->show();
        page->initPageList();
        page->setCurrentPage(0);
        page->getView()->selectPage(0);
        page->getView()->setCurType(11);
        settle();
    }
    // The page and its view hold raw pointers to the model, so the page is destroyed before the
    // base class tears down.
    void TearDown() override
    {
        page.reset();
        ViewsTest::TearDown();
    }
    SCHEMA_PAGE& record(int p = 0) { return model->schema().pages[size_t(p)]; }
    // Frames a rectangle on the current page and returns the index that is current afterwards.
    // createObj takes a pointer to a non-const rectangle, hence the copy. Callers rely on framing
    // to make the new area current and check the index with isValid() where it matters.
    QModelIndex frame(const QRect& r)
    {
        QRect copy = r;
        page->getView()->createObj(&copy);
        settle();
        return page->getView()->kuangXuan()->currentIndex();
    }
    // Sets the big question first, since the number buttons are read from the picker after that.
    // Row 1 is big question 1 and row 2 is big question 2. A number with no matching button is
    // passed over silently, so a wrong one shows up later, in the checks.
    void choose(int row, const QStringList& nos)
    {
        page->picker()->findChild<QComboBox*>("comboBox_datihao")->setCurrentIndex(row);
        for (QPushButton* b : page->picker()->buttons())
            if (nos.contains(QString::fromStdString(PropertySelectDatihao::numberOf(b))))
                b->click();
    }
    // The argument is the object name of a button inside the save bar; findChild returns null for
    // an unknown name.
    void press(const char* button) { page->saveBar()->findChild<QPushButton*>(button)->click(); }
    // isHidden() tells whether the panel itself was hidden, whatever the visibility of its
    // parents.
    bool panelOpen() const { return !page->propertyPanel()->isHidden(); }

    std::unique_ptr<SetTimuAreaPage> page;
};

TEST_F(TimuAreaPageTest, PageListAndPanelSwitch)
{
    EXPECT_FALSE(panelOpen());
    EXPECT_TRUE(page->findChild<QPushButton*>("pushButton_reset")->isHidden());
    QListWidget* list = page->pageList();
    EXPECT_EQ(list->count(), 3);
    page->initPageList();
    EXPECT_EQ(list->count(), 3);  // rebuilt, not doubled
    EXPECT_EQ(list->currentRow(), 0);
    // Choosing a row has to carry the view along, which the next check reads from the view and not
    // from the list.
    page->setCurrentPage(2);
    settle();
    EXPECT_EQ(page->getView()->currentPageRow(), 2);
    // With three rows the last valid index is 2, so 3 is ignored and the selection stays.
    page->setCurrentPage(3);
    EXPECT_EQ(list->currentRow(), 2);
    // -1 and 3 lie just outside the valid range 0 to 2 on either side. Neither may remove
    // anything, while index 1 takes away the list row and its image together.
    page->delPage(-1);
    page->delPage(3);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(page->imgList().size(), 3);
    page->delPage(1);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(page->imgList().size(), 2);

    // Zeros close a side panel and larger values open it. The view's editLock is set while the
    // property panel is open and cleared once it has closed again.
    page->showPageList(0, 0);
    page->showPropertyPanel(300, 300);
    EXPECT_TRUE(panelOpen());
    EXPECT_TRUE(list->isHidden());
    EXPECT_TRUE(page->getView()->editLock);
    page->showPropertyPanel(0, 0);
    page->showPageList(150, 1000);
    EXPECT_FALSE(panelOpen());
    EXPECT_FALSE(page->getView()->editLock);

    // Without any image: no rows, the view keeps its page.
    page->setImgList({});
    page->initPageList();
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->currentRow(), -1);
}

// Follows one block from frame to record. The two questions become rows and their four options
// columns, so the saved matrix is 2 x 4.
TEST_F(TimuAreaPageTest, AnObjectiveBlockFramedTiedAndSaved)
{
    const QModelIndex area = frame(QRect(200, 200, 300, 150));
    ASSERT_TRUE(area.isValid());
    page->getView()->addTimu(area);
    settle();
    ASSERT_TRUE(panelOpen());
    // Choosing two choices shows the objective panel with their counts.
    choose(1, {"1", "2"});
    QStackedWidget* stack = page->findChild<QStackedWidget*>("stackedWidget");
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_FALSE(page->typePanels()->isHidden());
    EXPECT_FALSE(page->saveBar()->isHidden());
    EXPECT_EQ(page->keguantiPanel()->findChild<QLabel*>("label_timushuliang")->text(), "2");
    EXPECT_EQ(page->keguantiPanel()->findChild<QLabel*>("label_xuanxiangshuliang")->text(), "4");
    // Horizontal in a 300 x 150 area: width up to 300 / 4, height up to 150 / 2.
    EXPECT_EQ(page->keguantiPanel()->findChild<QSpinBox*>("spinBox_width")->maximum(), 75);
    EXPECT_EQ(page->keguantiPanel()->findChild<QSpinBox*>("spinBox_height")->maximum(), 75);

    QDir().mkpath(SCREENSHOT_DIR);
    QApplication::processEvents();
    EXPECT_TRUE(screencheck::save(*page, QString(SCREENSHOT_DIR) + "/step5_objective_panel.png"));

    press("pushButton_save");
    settle();
    // Asserted, not just expected, because element 0 is read right after it.
    ASSERT_EQ(record().keguantiMatrix.size(), 1u);
    // The record's nID leads back to the model index, through which the tied question numbers can
    // be read.
    const QModelIndex block = page->getView()->indexOfId(record().keguantiMatrix[0].nID, 4);
    EXPECT_EQ(model->getQuestionIds(block), QStringList({"1", "2"}));
    EXPECT_EQ(record().keguantiMatrix[0].nCols, 4);
    EXPECT_EQ(record().keguantiMatrix[0].nRows, 2);
    EXPECT_FALSE(panelOpen());
    EXPECT_FALSE(page->getView()->editLock);
    EXPECT_TRUE(record().matrixsColumn5.empty());
}

// One area passes through several question types without being framed again, so each step also
// checks that the panels of the previous type have gone or been replaced.
TEST_F(TimuAreaPageTest, TypeChangesAndSaveChecks)
{
    const QModelIndex area = frame(QRect(200, 500, 300, 150));
    page->getView()->addTimu(area);
    settle();
    // Nothing chosen: the save bar stays and asks for questions.
    press("pushButton_save");
    EXPECT_EQ(page->saveBar()->noticeText(), QString::fromUtf8("请先关联题目"));
    EXPECT_TRUE(panelOpen());
    // Type 0 with no count: one question, one option.
    page->setEditedIndex(area);
    page->questionTypeChange(schema::SingleChoice, 0, 5, "1");
    EXPECT_EQ(page->keguantiPanel()->findChild<QLabel*>("label_timushuliang")->text(), "1");
    EXPECT_EQ(page->keguantiPanel()->findChild<QLabel*>("label_xuanxiangshuliang")->text(), "1");
    EXPECT_FALSE(page->saveBar()->isNoticeShown());  // a type change hides the notice
    // The optional group: its panel shows the group's size.
    page->questionTypeChange(schema::Optional, -1, 0, "3");
    EXPECT_EQ(page->findChild<QStackedWidget*>("stackedWidget")->currentIndex(), 2);
    EXPECT_EQ(page->xuanzuotiPanel()->findChild<QLabel*>("label_6")->text(), QString::fromUtf8("4选2"));
    QApplication::processEvents();
    EXPECT_TRUE(screencheck::save(*page, QString(SCREENSHOT_DIR) + "/step5_optional_panel.png"));
    // Nothing chosen: the type panels go, the save bar stays.
    page->questionTypeChange(schema::NotChosen, 0, 0, "0");
    EXPECT_TRUE(page->findChild<QStackedWidget*>("stackedWidget")->isHidden());
    EXPECT_FALSE(page->saveBar()->isHidden());

    // A subjective area saved, then opened: no continuous box, no type panel.
    choose(2, {"6"});
    press("pushButton_save");
    settle();
    ASSERT_EQ(record().clips.size(), 1u);
    const QModelIndex clip = page->getView()->indexOfId(record().clips[0].nID, 14);
    page->getView()->addTimu(clip);
    settle();
    EXPECT_TRUE(page->typePanels()->isHidden());
    EXPECT_FALSE(page->saveBar()->isHidden());
    press("pushButton_cancel");
    settle();
    EXPECT_FALSE(panelOpen());
}

// The mode comes from the saved answer areas. No area for the group gives -1, an area holding both
// 13 and 14 gives 0, and an area holding 13 alone gives 1.
TEST_F(TimuAreaPageTest, FillModeOverEveryPage)
{
    auto answerArea = [](std::vector<int> ids) {
        SCHEMA_MATRIX_XUANZUOTI m;
        setIds(m.question_ids, m.idCount, ids, "test");
        return m;
    };
    EXPECT_EQ(page->getXuanzuotiFillMode({"14"}), -1);
    record(0).matrixsXuanZuoTi.push_back(answerArea({13, 14}));
    EXPECT_EQ(page->getXuanzuotiFillMode({"14"}), 0);
    // Page 0 is emptied so that the next answer can come from page 1 alone.
    record(0).matrixsXuanZuoTi.clear();
    record(1).matrixsXuanZuoTi.push_back(answerArea({13}));
    // The shown page is 0; the group's area lies on page 1.
    EXPECT_EQ(page->getView()->currentPageRow(), 0);
    EXPECT_EQ(page->getXuanzuotiFillMode({"13", "14"}), 1);
}

// Edits to a stored block reach the record before any save, so leaving the step has to put the old
// values back.
TEST_F(TimuAreaPageTest, LeavingTheStepUndoesLiveChanges)
{
    const QModelIndex area = frame(QRect(200, 200, 300, 150));
    page->getView()->addTimu(area);
    choose(1, {"1", "2"});
    QSpinBox* width = page->keguantiPanel()->findChild<QSpinBox*>("spinBox_width");
    width->setValue(30);
    press("pushButton_save");
    settle();
    ASSERT_EQ(record().keguantiMatrix.size(), 1u);
    // The baseline is read from the record and not assumed to be the 30 typed above, so the last
    // comparison holds for whatever value was stored.
    const float saved = record().keguantiMatrix[0].optionWidth;
    // Open the block again and change its bubbles live, then leave the step.
    const QModelIndex block = page->getView()->indexOfId(record().keguantiMatrix[0].nID, 4);
    // The block was not just framed, so it is made current by hand before it is opened.
    page->getView()->kuangXuan()->setCurrentIndex(block);
    page->getView()->addTimu(block);
    settle();
    ASSERT_TRUE(panelOpen());
    ASSERT_TRUE(page->keguantiPanel()->isModify());
    width->setValue(20);
    settle();
    // No save was pressed: the spin box alone has changed the record.
    EXPECT_EQ(record().keguantiMatrix[0].optionWidth, 20.0f);
    page->resetView();
    settle();
    // Undoing must restore the block, not remove it, so the count is checked before the width.
    ASSERT_EQ(record().keguantiMatrix.size(), 1u);
    EXPECT_EQ(record().keguantiMatrix[0].optionWidth, saved);
    EXPECT_FALSE(page->keguantiPanel()->isModify());
    EXPECT_FALSE(panelOpen());
    EXPECT_FALSE(page->getView()->editLock);
}
