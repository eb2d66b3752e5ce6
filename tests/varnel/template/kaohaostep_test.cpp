// The exam-number step inside the wizard window: a bubble block framed and
// chosen as the teacher would, and the step left while its format panel is
// still open.
#include "templatetestenv.h"

#include "kaohaoeditview.h"
#include "kaohaopropertydlg.h"
#include "schemamodel.h"
#include "selectkaohaotype2.h"
#include "setkaohaopage.h"
#include "varnel.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

class KaohaoStep : public TemplateTestEnv {};

TEST_F(KaohaoStep, LeavingTheStepPutsBackAnOpenFormat)
{
    auto window = makeWindow();
    auto& ui = window->form();
    choose(*window, {writeImage("k1.png", pageImage(900, 1200, 1)), writeImage("k2.png", pageImage(900, 1200, 2))});
    window->resize(1440, 900);
    window->show();
    window->SaveHandler();  // levelling
    window->SaveHandler();  // exam number
    ASSERT_EQ(ui.stackedWidget->currentIndex(), int(Varnel::Kaohao));
    SetKaohaoPage* page = ui.setKaoHaoPage;
    kaoHaoEditView* view = page->getView();
    EXPECT_EQ(view->curType(), 11);

    // Framed, chosen as handwritten bubbles, opened in the format panel.
    QRect frame(200, 300, 300, 260);
    view->createObj(&frame);
    selectKaohaoType2* chooser = view->findChild<selectKaohaoType2*>();
    ASSERT_TRUE(chooser);
    chooser->findChild<QRadioButton*>("radioButton_shouxietiantu")->setChecked(true);
    chooser->findChild<QPushButton*>("pushButton_2")->click();
    ASSERT_TRUE(runUntil([&] { return !view->findChild<selectKaohaoType2*>(); }));
    std::vector<SCHEMA_PAGE>& pages = window->model()->schema().pages;
    ASSERT_EQ(pages[0].tiantukaohao.size(), 1u);
    const QModelIndex block = view->kuangXuan()->currentIndex();
    view->setFormat(block);
    KaoHaoPropertyDlg* panel = page->propertyDlg();
    ASSERT_FALSE(panel->isHidden());
    panel->findChild<QSpinBox*>("spinBox_weishu")->setValue(12);
    ASSERT_EQ(pages[0].tiantukaohao[0].nCols, 12);  // the live change reached the block

    // The next button leaves the step: the block is as before the panel.
    window->SaveHandler();
    EXPECT_EQ(ui.stackedWidget->currentIndex(), int(Varnel::SubjectLabel));
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(pages[0].tiantukaohao[0].nCols, 9);
    EXPECT_EQ(pages[0].tiantukaohao[0].editMode, 0);
    EXPECT_TRUE(messages().isEmpty());

    // Back on the step, the block opens again with its own values.
    ui.pushButton_3->click();
    EXPECT_EQ(ui.stackedWidget->currentIndex(), int(Varnel::Kaohao));
    EXPECT_EQ(page->pageList()->count(), 2);
    view->kuangXuan()->setCurrentIndex(block);
    view->setFormat(block);
    EXPECT_EQ(panel->findChild<QSpinBox*>("spinBox_weishu")->value(), 9);
    panel->findChild<QPushButton*>("pushButton_save")->click();
    EXPECT_TRUE(panel->isHidden());
}
