// The subject-label and other-settings step pages on a real template model
// with the sample pages: their forms, the tool switch, the thumbnail list,
// the restore button and framing through the tool a button chose.
#include "screencheck.h"
#include "setquekaopage.h"
#include "setsubjectlablepage.h"
#include "sheetgen.h"
#include "viewstestenv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

template <class Page>
void showPage(Page& page, SchemaModel* model, const QStringList& files)
{
    page.getView()->setModel(model);
    page.setImgList(files);
    page.resize(1200, 800);
    page.show();
    settle();
}

QStringList visibleChecked(MarkStepPage& page)
{
    QStringList names;
    for (int i = 0; i < 5; ++i)
        if (!page.toolButton(i)->isHidden() && page.toolButton(i)->isChecked())
            names << page.toolButton(i)->objectName();
    return names;
}

// Every resource picture a widget's style sheet names.
QStringList picturesOf(const QWidget& root)
{
    QStringList found;
    const QRegularExpression url(QStringLiteral("url\\((:/[^)]+)\\)"));
    for (const QWidget* w : root.findChildren<QWidget*>()) {
        auto it = url.globalMatch(w->styleSheet());
        while (it.hasNext())
            found << it.next().captured(1);
    }
    return found;
}

// A drag on the view's viewport from a to b, as the teacher frames.
void drag(QWidget* viewport, QPoint a, QPoint b)
{
    QTest::mousePress(viewport, Qt::LeftButton, {}, a);
    QMouseEvent move(QEvent::MouseMove, b, viewport->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, b);
    settle();
}

void shoot(QWidget& widget, const QString& name)
{
    QDir().mkpath(SCREENSHOT_DIR);
    settle();
    EXPECT_TRUE(screencheck::save(widget, QDir(SCREENSHOT_DIR).filePath(name + ".png"))) << name.toStdString();
}

}  // namespace

class MarkStepPagesTest : public ViewsTest {};

TEST_F(MarkStepPagesTest, FormsAfterConstruction)
{
    SetSubjectLablePage subject;
    SetQuekaoPage other;
    EXPECT_EQ(subject.windowTitle(), "SetSubjectLablePage");
    EXPECT_EQ(other.windowTitle(), "SetQuekaoPage");
    EXPECT_EQ(subject.findChild<QLabel*>("label")->text(),
              QString::fromUtf8("操作提示：请框选答题卡上一个或多个特征定位点，作为学科的标识。"));
    EXPECT_EQ(other.findChild<QLabel*>("label")->text(),
              QString::fromUtf8(
                  "操作提示：请框选答题卡上的缺考标记填涂区域；本步骤为可选操作，如无需识别缺考标记可不框选。"));
    EXPECT_EQ(subject.getView()->objectName(), "widget_img");
    EXPECT_EQ(other.getView()->objectName(), "widget_img");
    EXPECT_EQ(subject.toolButton(1)->text(), QString::fromUtf8(" 定位点"));
    EXPECT_NE(subject.findChild<QPushButton*>("pushButton_reset"), nullptr);
    EXPECT_EQ(other.findChild<QPushButton*>("pushButton_reset"), nullptr);

    // Subject labels: the point tool alone, checked; other settings: four
    // tools (no crosses), none checked, and no tool on the view yet.
    auto visible = [](MarkStepPage& page) {
        QStringList names;
        for (int i = 0; i < 5; ++i)
            if (!page.toolButton(i)->isHidden())
                names << page.toolButton(i)->objectName();
        return names;
    };
    EXPECT_EQ(visible(subject), QStringList({"toolButton_2"}));
    EXPECT_EQ(visibleChecked(subject), QStringList({"toolButton_2"}));
    EXPECT_EQ(visible(other), QStringList({"toolButton", "toolButton_2", "toolButton_4", "toolButton_5"}));
    EXPECT_TRUE(visibleChecked(other).isEmpty());
    EXPECT_EQ(other.getView()->curType(), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(other.toolButton(i)->isCheckable());
        // Both icon states come from the pages' pictures.
        const QIcon icon = other.toolButton(i)->icon();
        EXPECT_FALSE(icon.pixmap(32, QIcon::Normal, QIcon::Off).isNull()) << i;
        EXPECT_FALSE(icon.pixmap(32, QIcon::Normal, QIcon::On).isNull()) << i;
    }
    // Every picture the forms name is in the resources.
    const QStringList pictures = picturesOf(subject) + picturesOf(other);
    EXPECT_GE(pictures.size(), 8);
    for (const QString& p : pictures)
        EXPECT_TRUE(QFile::exists(p)) << p.toStdString();
}

TEST_F(MarkStepPagesTest, ToolSwitchKeepsOneVisibleToolChecked)
{
    SetQuekaoPage page;
    showPage(page, model.get(), pageFiles());
    page.initPageList();
    const struct {
        int button;
        int type;
    } clicks[] = {{4, 4}, {0, 7}, {4, 4}, {1, 1}, {1, 1}, {3, 3}};
    for (const auto& c : clicks) {
        page.toolButton(c.button)->click();
        EXPECT_EQ(visibleChecked(page), QStringList(page.toolButton(c.button)->objectName()));
        EXPECT_EQ(page.getView()->curType(), c.type);
    }
    // Hiding the sensitive-area tool leaves the active tool alone, even
    // when it is the one hidden.
    page.hideMinganquBtn();
    EXPECT_TRUE(page.minganquButton()->isHidden());
    EXPECT_EQ(page.getView()->curType(), 3);
    page.switchMinganQu();
    page.hideMinganquBtn();
    EXPECT_EQ(page.getView()->curType(), 4);
    EXPECT_TRUE(page.toolButton(4)->isChecked());
}

TEST_F(MarkStepPagesTest, ThumbnailListFollowsThePathsAndTheView)
{
    SetQuekaoPage page;
    showPage(page, model.get(), QStringList());
    QListWidget* list = page.pageList();

    // No paths: no rows, no current row, the view keeps its page.
    page.initPageList();
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_EQ(page.getView()->currentPageRow(), -1);

    // A path that cannot be read keeps its row, so rows stay with pages.
    QStringList files = pageFiles();
    files << QDir(program.path()).filePath("missing.jpg");
    page.setImgList(files);
    page.initPageList();
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(page.getView()->currentPageRow(), 0);
    EXPECT_EQ(list->iconSize(), QSize(int(list->width() * 0.8), int(list->height() * 0.194)));
    EXPECT_FALSE(list->item(0)->icon().isNull());
    EXPECT_TRUE(list->item(3)->icon().isNull());

    list->setCurrentRow(2);
    settle();
    EXPECT_EQ(page.getView()->currentPageRow(), 2);
    page.initPageList();  // again: the same rows, row 0 current again
    EXPECT_EQ(list->count(), 4);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(page.getView()->currentPageRow(), 0);

    for (int n : {-1, 4, 9}) {
        page.delPage(n);
        EXPECT_EQ(list->count(), 4) << n;
        EXPECT_EQ(page.imgList(), files) << n;
    }
    page.delPage(1);
    files.removeAt(1);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(page.imgList(), files);

    // resetView takes the picture away; on an empty view it does nothing.
    settle();
    const QPixmap* shown = page.getView()->getLabelImg()->pixmap();
    ASSERT_TRUE(shown && !shown->isNull());
    page.resetView();
    shown = page.getView()->getLabelImg()->pixmap();
    EXPECT_TRUE(!shown || shown->isNull());
    page.resetView();
    SetSubjectLablePage empty;
    empty.resetView();
}

TEST_F(MarkStepPagesTest, RestoreAsksAndLeavesThePointToolActive)
{
    SetSubjectLablePage page;
    showPage(page, model.get(), pageFiles());
    page.initPageList();
    page.getView()->setCurType(1);
    settle();  // the page's picture loads in the view's delayed layout
    const template_rect& mark = sheet().page.subject_points.at(0);
    // A drag around the printed subject mark adds it as a subject point.
    const QPoint a(mark.left - 6, mark.top - 6), b(mark.right + 6, mark.bottom + 6);
    drag(page.getView()->viewport(), a, b);
    SCHEMA_PAGE& record = model->schema().pages[0];
    ASSERT_EQ(record.subjectPoints.size(), 1u);

    QPushButton* reset = page.findChild<QPushButton*>("pushButton_reset");
    watch->answer = 1;  // no
    reset->click();
    settle();
    EXPECT_EQ(watch->boxes,
              QStringList(QString::fromUtf8("Kitra|恢复初始状态后,将还原当前所有设置操作,是否确定恢复?")));
    EXPECT_EQ(record.subjectPoints.size(), 1u);
    EXPECT_EQ(visibleChecked(page), QStringList({"toolButton_2"}));
    EXPECT_EQ(page.getView()->curType(), 1);

    // The view's tool was taken away meanwhile: restore brings it back.
    page.getView()->setCurType(0);
    page.toolButton(1)->setChecked(false);
    watch->answer = 2;
    reset->click();
    settle();
    EXPECT_TRUE(record.subjectPoints.empty());
    EXPECT_EQ(visibleChecked(page), QStringList({"toolButton_2"}));
    EXPECT_EQ(page.getView()->curType(), 1);
}

TEST_F(MarkStepPagesTest, ButtonsChooseWhatADragFrames)
{
    SetQuekaoPage page;
    showPage(page, model.get(), pageFiles());
    page.initPageList();
    SCHEMA_PAGE& record = model->schema().pages[0];
    QWidget* viewport = page.getView()->viewport();

    // No tool yet: a drag frames nothing, and the teacher is told why.
    drag(viewport, {300, 300}, {380, 350});
    EXPECT_TRUE(record.locateAreas.empty());
    EXPECT_EQ(watch->boxes.join(";"),
              QString::fromUtf8("提示|请先在右上方选择要框选的类型（如缺考标记、定位点、定位区），再在答题卡上框选"));
    watch->boxes.clear();

    page.findChild<QToolButton*>("toolButton_4")->click();
    drag(viewport, {300, 300}, {380, 350});
    EXPECT_EQ(record.locateAreas.size(), 1u);

    const template_rect& mark = sheet().page.location_points.at(0);
    page.findChild<QToolButton*>("toolButton_2")->click();
    drag(viewport, {mark.left - 5, mark.top - 5}, {mark.right + 5, mark.bottom + 5});
    EXPECT_EQ(record.locatePoints.size(), 1u);

    page.findChild<QToolButton*>("toolButton")->click();
    drag(viewport, {500, 700}, {540, 730});
    EXPECT_EQ(record.quekaobiaoji.size(), 1u);
    EXPECT_TRUE(watch->boxes.isEmpty()) << watch->boxes.join(";").toStdString();
}

TEST_F(MarkStepPagesTest, Screenshots)
{
    SetSubjectLablePage subject;
    showPage(subject, model.get(), pageFiles());
    subject.initPageList();
    subject.getView()->setCurType(1);
    model->addSubjectPoints(subject.getView()->pageIndex(0, 21),
                            {QRect(sheet().page.subject_points[0].left, sheet().page.subject_points[0].top,
                                   sheet().page.subject_points[0].width(), sheet().page.subject_points[0].height())});
    shoot(subject, "step4_subject_labels");

    SetQuekaoPage other;
    showPage(other, model.get(), pageFiles());
    other.initPageList();
    other.switchDingweiqu();
    model->addLocateArea(other.getView()->pageIndex(0, 7), QRect(300, 300, 120, 60));
    MatrixInfo absent;
    absent.matrix = {500, 700, 1, 40, 0, 1, 30, 0};
    model->addQuekaoBiaoji(other.getView()->pageIndex(0, 10), absent);
    shoot(other, "step6_other_settings");
}
