// Step 1's image list: numbered thumbnails in rows of four, the viewer,
// and deleting a page from every step and the template.
#include "templatetestenv.h"

#include "adjustpage.h"
#include "customerqlabel.h"
#include "imglistpage.h"
#include "lookdtika.h"
#include "qbasedialog.h"
#include "schemamodel.h"
#include "setkaohaopage.h"
#include "setquekaopage.h"
#include "setsubjectlablepage.h"
#include "settimuareapage.h"
#include "showdatikapage.h"
#include "varnel.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

// Each test holds its own window in a unique_ptr and reaches the list, thumbnails and step pages
// through that window's form, so those raw pointers are used only while the window is in scope.
class ImageList : public TemplateTestEnv {
protected:
    std::unique_ptr<Varnel> withPages(int count)
    {
        auto window = makeWindow();
        QStringList files;
        // File names count from 0 while the thumbnails count from 1: p2.png becomes "第3张". The
        // number i + 1 also goes to pageImage, so no two pages are made with the same argument.
        for (int i = 0; i < count; ++i)
            files << writeImage(QString("p%1.png").arg(i), pageImage(300, 420, i + 1));
        choose(*window, files);
        return window;
    }
    static QStringList numbers(ImgListPage* list)
    {
        // The texts come in the order of getThumbnails(), so comparing this list checks both the
        // numbering and the order.
        QStringList out;
        for (ShowDatikaPage* t : list->getThumbnails())
            out << t->numberLabel()->text();
        return out;
    }
};

TEST_F(ImageList, EightThumbnailsStandInTwoRowsOfFour)
{
    auto window = withPages(8);
    ImgListPage* list = window->form().imgListPage;
    const auto thumbs = list->getThumbnails();
    ASSERT_EQ(thumbs.size(), 8);
    EXPECT_EQ(numbers(list), QStringList({"第1张", "第2张", "第3张", "第4张", "第5张", "第6张", "第7张", "第8张"}));
    const int w = thumbs[0]->width();
    const int h = thumbs[0]->height();
    for (int i = 0; i < 8; ++i) {
        // Worked for i = 5: column 5 % 4 = 1 gives x = 20 + (w + 20), and row 5 / 4 = 1 gives y
        // one thumbnail height below the first. Columns have a gap of 20, rows have none.
        EXPECT_EQ(thumbs[i]->x(), 20 + (i % 4) * (w + 20)) << i;
        EXPECT_EQ(thumbs[i]->y(), thumbs[0]->y() + (i / 4) * h) << i;
        EXPECT_FALSE(thumbs[i]->pictureLabel()->pixmap(Qt::ReturnByValue).isNull()) << i;
    }
    // Each picture keeps the page's proportions inside its frame.
    const QPixmap picture = thumbs[0]->pictureLabel()->pixmap(Qt::ReturnByValue);
    // 300 / 420 is about 0.714; the tolerance allows for the picture's whole-pixel sides.
    EXPECT_NEAR(double(picture.width()) / picture.height(), 300.0 / 420.0, 0.03);
    EXPECT_FALSE(thumbs[0]->pictureLabel()->hasScaledContents());
    // The sizes of the first layout stay when the page grows.
    window->resize(window->width() + 300, window->height() + 200);
    list->layoutPages();
    EXPECT_EQ(thumbs[0]->size(), QSize(w, h));
}

TEST_F(ImageList, AStoredTemplateOfMorePagesTakesMoreRows)
{
    auto window = withPages(8);
    ImgListPage* list = window->form().imgListPage;
    // The number handed over is the one shown, counted from 1, so this thumbnail stands at index
    // 8: row 8 / 4 = 2, column 0.
    list->addPage(new ShowDatikaPage(9, QString(), list));
    list->layoutPages();
    list->refreshPages();
    const auto thumbs = list->getThumbnails();
    EXPECT_EQ(thumbs[8]->y(), thumbs[0]->y() + 2 * thumbs[0]->height());
    EXPECT_EQ(thumbs[8]->x(), thumbs[0]->x());
    // A thumbnail without a path shows its number and no picture.
    EXPECT_EQ(thumbs[8]->numberLabel()->text(), QString::fromUtf8("第9张"));
    EXPECT_TRUE(thumbs[8]->pictureLabel()->pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(ImageList, DeletingPageThreeOfFiveDropsItEverywhere)
{
    // Answer 1 cancels and 2 confirms. Both rounds take the same path up to the click, so the
    // Cancel round shows that the question alone changes nothing.
    for (int answer : {1, 2}) {
        SCOPED_TRACE(answer == 2 ? "OK" : "Cancel");
        auto window = withPages(5);
        auto& ui = window->form();
        window->SaveHandler();  // step 2 lists the pages too
        window->form().setKaoHaoPage->initPageList();
        // Both lists are copied before the click, because the expected results are built from the
        // state before deletion. The model's paths are kept apart from the levelled ones and are
        // checked against their own list.
        const QStringList levelled = window->levelledImages();
        const QStringList modelImages = window->model()->getPageImagePaths();
        QSignalSpy deleted(ui.imgListPage, &ImgListPage::delPage);
        // The answer has to be set before the click, which is what brings up the question.
        QBaseDialog::presetAnswer(answer);
        ui.imgListPage->getThumbnails()[2]->deleteButton()->click();
        // The old thumbnails go once the event loop runs again.
        runUntil([&] { return ui.imgListPage->findChildren<ShowDatikaPage*>().size() == (answer == 2 ? 4 : 5); });
        if (answer != 2) {
            EXPECT_TRUE(deleted.isEmpty());
            EXPECT_EQ(window->levelledImages(), levelled);
            EXPECT_EQ(window->model()->schema().pages.size(), 5u);
            EXPECT_EQ(ui.imgListPage->getThumbnails().size(), 5);
            continue;
        }
        ASSERT_EQ(deleted.size(), 1);
        // The signal carries the index from 0: the page shown as "第3张" is 2.
        EXPECT_EQ(deleted[0][0].toInt(), 2);
        QStringList expected = levelled;
        expected.removeAt(2);
        QStringList expectedModel = modelImages;
        expectedModel.removeAt(2);
        // The numbers close up after the deletion: the former fourth page now reads "第3张".
        EXPECT_EQ(numbers(ui.imgListPage), QStringList({"第1张", "第2张", "第3张", "第4张"}));
        EXPECT_EQ(ui.imgListPage->getImgList(), expected);
        EXPECT_EQ(window->levelledImages(), expected);
        EXPECT_EQ(window->originalImages().size(), 4);
        EXPECT_EQ(ui.adjustPage->getImgList(), expected);
        EXPECT_EQ(ui.adjustPage->pageList()->count(), 4);
        EXPECT_EQ(ui.setKaoHaoPage->imgList(), expected);
        EXPECT_EQ(ui.setKaoHaoPage->pageList()->count(), 4);
        // The list type is spelled out so that both step pages convert to MarkStepPage*.
        for (MarkStepPage* p : std::initializer_list<MarkStepPage*>{ui.SetSubjectLabepage, ui.page_setQuekao})
            EXPECT_EQ(p->imgList(), expected);
        EXPECT_EQ(ui.setTimuAreaPage->imgList(), expected);
        EXPECT_EQ(window->model()->getPageImagePaths(), expectedModel);
        // The files stay on disk.
        EXPECT_TRUE(QFileInfo::exists(levelled[2]));
    }
}

TEST_F(ImageList, APictureClickOpensOneViewerAtATime)
{
    auto window = withPages(2);
    ShowDatikaPage* thumb = window->form().imgListPage->getThumbnails()[1];
    thumb->clickedLabel();
    // The QPointer turns null when its viewer is destroyed. The test runs no event loop between
    // the two clicks, so the first viewer must be gone by the time the second call returns.
    QPointer<lookDtika> first = thumb->viewer();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->testAttribute(Qt::WA_ShowModal));
    EXPECT_EQ(first->parentWidget(), window->form().centralWidget);
    thumb->clickedLabel();
    EXPECT_FALSE(first);
    ASSERT_TRUE(thumb->viewer());
    thumb->viewer()->close();

    // A thumbnail without ancestors gives the viewer to its own window.
    ShowDatikaPage alone(1, window->levelledImages()[0], nullptr);
    alone.clickedLabel();
    ASSERT_TRUE(alone.viewer());
    EXPECT_EQ(alone.viewer()->parentWidget(), &alone);
    alone.viewer()->close();
}
