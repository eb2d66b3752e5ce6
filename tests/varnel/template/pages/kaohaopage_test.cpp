// The exam-number step page on a real template model with the sample pages:
// its page list, the type chooser's bubble layout and refusals, the format
// panel's limits and filling, leaving format mode through the panel's cancel,
// and the layout hints.
#include "kaohaoeditview.h"
#include "kaohaonotices.h"
#include "kaohaopropertydlg.h"
#include "screencheck.h"
#include "selectkaohaotype2.h"
#include "setkaohaopage.h"
#include "viewstestenv.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <algorithm>

namespace {

template <class T = QWidget>
T* child(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
}

void dropDeleted()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
}

// What the chooser hands over, and how often.
struct ChooserAnswer {
    int calls = 0;
    int type = -1;
    MatrixInfo block;
    QModelIndex index;
    void listen(selectKaohaoType2* chooser)
    {
        QObject::connect(chooser, &selectKaohaoType2::sendKaohaoType, [this](int t, MatrixInfo& m) {
            ++calls;
            type = t;
            block = m;
        });
        QObject::connect(chooser, &selectKaohaoType2::changeKaoHaoType, [this](int t, MatrixInfo& m, QModelIndex i) {
            ++calls;
            type = t;
            block = m;
            index = i;
        });
    }
};

MatrixInfo frameOf(int w, int h)
{
    MatrixInfo m;
    m.centerX = 100 + w / 2;
    m.centerY = 100 + h / 2;
    m.width = float(w);
    m.height = float(h);
    m.matrix.x = m.matrix.y = 100;
    m.matrix.cols = m.matrix.rows = 1;
    m.matrix.optionWidth = float(w);
    m.matrix.optionHeight = float(h);
    return m;
}

}  // namespace

class KaohaoPageTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        page = std::make_unique<SetKaohaoPage>();
        page->getView()->setModel(model.get());
        page->setImgList(pageFiles());
        page->resize(1200, 800);
        page->show();
        page->initPageList();
        page->getView()->selectPage(0);
        page->getView()->setCurType(11);
        settle();
    }
    void TearDown() override
    {
        page.reset();
        ViewsTest::TearDown();
    }
    SCHEMA_PAGE& record() { return model->schema().pages[0]; }
    kaoHaoEditView* view() { return page->getView(); }
    selectKaohaoType2* chooser() { return view()->findChild<selectKaohaoType2*>(); }
    // Frames rect on page 0; the page opens its chooser.
    selectKaohaoType2* frame(const QRect& rect)
    {
        QRect copy = rect;
        view()->createObj(&copy);
        settle();
        return chooser();
    }
    // Frames rect and makes it handwritten bubbles in the chooser.
    QModelIndex frameHandwritten(const QRect& rect)
    {
        selectKaohaoType2* c = frame(rect);
        if (!c)
            return QModelIndex();
        child<QRadioButton>(c, "radioButton_shouxietiantu")->setChecked(true);
        child<QPushButton>(c, "pushButton_2")->click();
        dropDeleted();
        return view()->kuangXuan()->currentIndex();
    }
    bool panelOpen() const { return !page->propertyDlg()->isHidden(); }
    QSpinBox* spin(const char* name) { return child<QSpinBox>(page->propertyDlg(), name); }

    std::unique_ptr<SetKaohaoPage> page;
};

TEST_F(KaohaoPageTest, PageListAndPanelSwitch)
{
    EXPECT_FALSE(panelOpen());
    QListWidget* list = page->pageList();
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentRow(), 0);
    page->initPageList();
    EXPECT_EQ(list->count(), 3);  // rebuilt, not doubled
    list->setCurrentRow(2);
    settle();
    EXPECT_EQ(view()->currentPageRow(), 2);

    page->setImgList(pageFiles().mid(0, 1));
    EXPECT_EQ(list->count(), 3);  // only the next initPageList changes the thumbnails
    page->setImgList(pageFiles());
    for (int n : {-1, 3})
        page->delPage(n);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(page->imgList().size(), 3);
    page->delPage(1);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(page->imgList(), QStringList({pageFiles()[0], pageFiles()[2]}));

    // Only both flags show the panel.
    page->showPropertyDlg(true, true, 1, 10, 12, 14);
    EXPECT_TRUE(panelOpen());
    EXPECT_EQ(page->propertyDlg()->direction(), 1);
    EXPECT_EQ(spin("spinBox_weishu")->value(), 10);
    for (bool flag : {false, true}) {
        page->showPropertyDlg(flag, !flag, 1, 10, 12, 14);
        EXPECT_FALSE(panelOpen());
    }
    page->setListWidth(0, 0);
    EXPECT_EQ(list->maximumWidth(), 0);
    page->setListWidth(150, 1000);
    EXPECT_EQ(list->minimumWidth(), 150);
    EXPECT_EQ(list->maximumWidth(), 1000);

    // A path that cannot be read keeps its row; no image, no row.
    page->setImgList({QDir(program.path()).filePath("missing.png")});
    page->initPageList();
    EXPECT_EQ(list->count(), 1);
    page->setImgList({});
    page->initPageList();
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->currentRow(), -1);
}

// The chooser's bubble grid, for a new frame and for an element switched to
// handwritten, and the frames too small for it.
TEST_F(KaohaoPageTest, ChooserLaysOutHandwrittenBubblesAndRefusesSmallFrames)
{
    struct Case {
        const char* name;
        bool change;
        int w, h;
        bool fits;
        int cols, rows, direction;
        float cellW, cellH;
    } cases[] = {
        {"new 170 x 190", false, 170, 190, true, 9, 10, 1, 10, 10},
        {"new 300 x 260", false, 300, 260, true, 9, 10, 1, (300 - 80) / 9.0f, (260 - 90) / 10.0f},
        {"new 89 x 100: one-pixel bubbles", false, 89, 100, true, 9, 10, 1, 1, 1},
        {"new 88 px wide", false, 88, 200, false},
        {"new 99 px high", false, 200, 99, false},
        {"new 60 x 60", false, 60, 60, false},
        {"change 190 x 170", true, 190, 170, true, 10, 9, 0, 10, 10},
        {"change 99 px wide", true, 99, 200, false},
        {"change 88 px high", true, 200, 88, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MatrixInfo block = frameOf(c.w, c.h);
        const QModelIndex element = model->index(0, 0, view()->pageIndex(0, 13));
        auto* dlg = c.change ? new selectKaohaoType2(element, block, true, 0, nullptr)
                             : new selectKaohaoType2(block, 0, nullptr);
        QPointer<selectKaohaoType2> alive(dlg);
        ChooserAnswer answer;
        answer.listen(dlg);
        dlg->show();
        QRadioButton* handwritten = child<QRadioButton>(dlg, "radioButton_shouxietiantu");
        EXPECT_EQ(dlg->handwrittenFits(), c.fits);
        EXPECT_EQ(handwritten->isEnabled(), c.fits);
        EXPECT_EQ(handwritten->isChecked(), c.fits);  // preselected only where it fits
        EXPECT_EQ(child<QRadioButton>(dlg, "radioButton_bar")->isChecked(), !c.fits);
        if (c.fits) {
            child<QPushButton>(dlg, "pushButton_2")->click();
            ASSERT_EQ(answer.calls, 1);
            EXPECT_EQ(answer.type, 0);
            EXPECT_EQ(answer.block.direction, c.direction);
            EXPECT_EQ(answer.block.matrix.cols, c.cols);
            EXPECT_EQ(answer.block.matrix.rows, c.rows);
            EXPECT_FLOAT_EQ(answer.block.matrix.optionWidth, c.cellW);
            EXPECT_FLOAT_EQ(answer.block.matrix.optionHeight, c.cellH);
            EXPECT_FLOAT_EQ(answer.block.matrix.colGap, 10);
            EXPECT_FLOAT_EQ(answer.block.matrix.rowGap, 10);
            EXPECT_FLOAT_EQ(answer.block.width, float(c.w));
        } else {
            // Even when set from outside, "确定" refuses and the window stays.
            handwritten->setChecked(true);
            watch->boxes.clear();
            child<QPushButton>(dlg, "pushButton_2")->click();
            EXPECT_EQ(answer.calls, 0);
            EXPECT_EQ(watch->boxes.join(";"), QString::fromUtf8("提示|你选择的区域太小，无法设置为考号填涂区域"));
            EXPECT_TRUE(dlg->isVisible());
            child<QPushButton>(dlg, "pushButton_3")->click();
        }
        dropDeleted();
        EXPECT_TRUE(alive.isNull());  // closing frees the window
    }
}

TEST_F(KaohaoPageTest, ChooserAnswersReachTheModel)
{
    // A frame that holds bubbles opens the chooser with handwritten
    // preselected, over the view; "确定" is the filled, primary button.
    selectKaohaoType2* dlg = frame(QRect(200, 300, 190, 170));
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(dlg->isWindow());
    EXPECT_TRUE(dlg->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dlg->testAttribute(Qt::WA_ShowModal));
    EXPECT_TRUE(child<QRadioButton>(dlg, "radioButton_shouxietiantu")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(dlg, "radioButton_bar")->isChecked());
    EXPECT_TRUE(
        child<QPushButton>(dlg, "pushButton_2")->styleSheet().startsWith("background-color: rgb(85, 170, 255);"));
    EXPECT_TRUE(
        child<QPushButton>(dlg, "pushButton_3")->styleSheet().startsWith("background-color: rgb(255, 255, 255);"));

    // "取消" and the close button send nothing and free the window.
    child<QPushButton>(dlg, "pushButton_3")->click();
    dropDeleted();
    EXPECT_FALSE(chooser());
    dlg = frame(QRect(200, 300, 190, 170));
    child<QPushButton>(dlg, "pushButton")->click();
    dropDeleted();
    EXPECT_FALSE(chooser());
    EXPECT_TRUE(record().codes.empty());

    // The bar code keeps the frame as it is.
    dlg = frame(QRect(200, 300, 190, 170));
    child<QRadioButton>(dlg, "radioButton_bar")->click();
    child<QPushButton>(dlg, "pushButton_2")->click();
    dropDeleted();
    ASSERT_EQ(record().codes.size(), 1u);
    EXPECT_FLOAT_EQ(record().codes[0].width, 190);
    EXPECT_FLOAT_EQ(record().codes[0].height, 170);

    // Switched to handwritten, it becomes nine rows of ten bubbles.
    view()->switchIndexType(model->index(0, 0, view()->pageIndex(0, 13)));
    settle();
    dlg = chooser();
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("选择考号类型"));
    EXPECT_TRUE(child<QRadioButton>(dlg, "radioButton_bar")->isChecked());  // its present type
    child<QRadioButton>(dlg, "radioButton_shouxietiantu")->setChecked(true);
    child<QPushButton>(dlg, "pushButton_2")->click();
    dropDeleted();
    EXPECT_TRUE(record().codes.empty());
    ASSERT_EQ(record().tiantukaohao.size(), 1u);
    EXPECT_EQ(record().tiantukaohao[0].direction, 0);
    EXPECT_EQ(record().tiantukaohao[0].nCols, 10);
    EXPECT_EQ(record().tiantukaohao[0].nRows, 9);
    EXPECT_FLOAT_EQ(record().tiantukaohao[0].optionWidth, 10);

    // A frame too small for bubbles can only be a bar code.
    dlg = frame(QRect(600, 900, 80, 80));
    ASSERT_TRUE(dlg);
    EXPECT_FALSE(child<QRadioButton>(dlg, "radioButton_shouxietiantu")->isEnabled());
    child<QPushButton>(dlg, "pushButton_3")->click();
    dropDeleted();
    EXPECT_EQ(record().tiantukaohao.size(), 1u);
}

TEST_F(KaohaoPageTest, PanelLimitsFollowTheBlockAndNeverGoBelowOnePixel)
{
    KaoHaoPropertyDlg dlg;
    auto* weishu = child<QSpinBox>(&dlg, "spinBox_weishu");
    auto* height = child<QSpinBox>(&dlg, "spinBox_height");
    auto* width = child<QSpinBox>(&dlg, "spinBox_width");
    EXPECT_EQ(weishu->minimum(), 8);
    EXPECT_EQ(weishu->maximum(), 14);
    EXPECT_EQ(weishu->value(), 8);
    EXPECT_EQ(dlg.direction(), 0);  // neither checked reads as "纵向"
    QSignalSpy modify(&dlg, &KaoHaoPropertyDlg::modifyKaohao);
    QSignalSpy over(&dlg, &KaoHaoPropertyDlg::setFormatOver);

    // Neither direction checked: the block size alone changes no limit.
    dlg.setBlockSize(180, 200);
    EXPECT_EQ(height->maximum(), 99);
    EXPECT_TRUE(modify.isEmpty());

    struct Case {
        const char* name;
        int direction, digits;
        int maxHeight, maxWidth;
    } cases[] = {
        {"纵向, 9 digits", 0, 9, 20, 20},
        {"横向, 9 digits", 1, 9, 22, 18},
        {"横向, 14 digits", 1, 14, 14, 18},
        {"纵向, 14 digits", 0, 14, 20, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.setFormatValues(c.direction, c.digits, 5, 5);
        EXPECT_EQ(height->maximum(), c.maxHeight);
        EXPECT_EQ(width->maximum(), c.maxWidth);
    }
    EXPECT_TRUE(modify.isEmpty());  // filling sends nothing when the values fit

    // Live changes: each reaches the view with the values shown.
    child<QRadioButton>(&dlg, "radioButton_hengxiang")->click();
    weishu->setValue(9);
    height->setValue(50);  // cut to 200 / 9
    ASSERT_FALSE(modify.isEmpty());
    EXPECT_EQ(modify.last(), QVariantList({1, 9, 5, 22}));
    EXPECT_EQ(height->value(), 22);
    weishu->setValue(10);  // the limit lowers the value with it
    EXPECT_EQ(height->value(), 20);
    EXPECT_EQ(modify.last(), QVariantList({1, 10, 5, 20}));

    // A block too small for ten boxes still keeps boxes of one pixel, and
    // "保存" never sends a box of 0.
    modify.clear();
    dlg.setBlockSize(8, 8);
    dlg.setFormatValues(0, 8, 3, 3);
    EXPECT_EQ(width->value(), 1);
    EXPECT_EQ(height->value(), 1);
    EXPECT_EQ(modify.size(), 1);  // the cut values are applied once
    width->setValue(0);
    EXPECT_EQ(width->value(), 1);
    child<QPushButton>(&dlg, "pushButton_save")->click();
    ASSERT_EQ(over.size(), 1);
    EXPECT_EQ(over.last(), QVariantList({0, 8, 1, 1}));
}

// Opening the panel on a block sends nothing of the block opened before.
TEST_F(KaohaoPageTest, OpeningABlockSendsNothingOfThePreviousOne)
{
    const QModelIndex a = frameHandwritten(QRect(200, 300, 300, 260));
    ASSERT_TRUE(a.isValid());
    view()->setFormat(a);
    ASSERT_TRUE(panelOpen());
    EXPECT_EQ(page->pageList()->maximumWidth(), 0);
    spin("spinBox_width")->setValue(20);  // a live change of block a
    view()->setFormatOk(0, 9, 20, 17);
    EXPECT_FALSE(panelOpen());
    EXPECT_FLOAT_EQ(record().tiantukaohao[0].optionWidth, 20);

    const QModelIndex b = frameHandwritten(QRect(700, 300, 400, 300));
    ASSERT_TRUE(b.isValid());
    const SCHEMA_MATRIX before = record().tiantukaohao[1];
    QSignalSpy modify(page->propertyDlg(), &KaoHaoPropertyDlg::modifyKaohao);
    view()->setFormat(b);
    EXPECT_TRUE(modify.isEmpty());
    EXPECT_FLOAT_EQ(record().tiantukaohao[1].optionWidth, before.optionWidth);
    EXPECT_EQ(spin("spinBox_width")->value(), int(before.optionWidth));
    EXPECT_EQ(spin("spinBox_height")->value(), int(before.optionHeight));
    EXPECT_EQ(model->getAreaEditMode(b), 2);
}

// "取消" and a step change while the panel is open put back the block the
// panel was opened on; "保存" keeps the live changes.
TEST_F(KaohaoPageTest, LeavingFormatModeRestoresOrKeeps)
{
    const QModelIndex block = frameHandwritten(QRect(200, 300, 300, 260));
    ASSERT_TRUE(block.isValid());
    enum Way { CancelButton, StepChange, SaveButton };
    for (Way way : {CancelButton, StepChange, SaveButton}) {
        SCOPED_TRACE(way);
        // Start each round from a block of whole-pixel bubbles.
        view()->kuangXuan()->setCurrentIndex(block);
        view()->setFormat(block);
        view()->setFormatOk(0, 9, 24, 17);
        view()->setFormat(block);
        ASSERT_TRUE(panelOpen());
        child<QRadioButton>(page->propertyDlg(), "radioButton_hengxiang")->click();
        spin("spinBox_weishu")->setValue(12);
        spin("spinBox_height")->setValue(15);
        const SCHEMA_MATRIX& b = record().tiantukaohao[0];
        ASSERT_EQ(b.direction, 0);  // the live change reached the block
        ASSERT_EQ(b.nRows, 12);

        if (way == CancelButton)
            child<QPushButton>(page->propertyDlg(), "pushButton_cancel")->click();
        else if (way == StepChange)
            page->resetView();
        else
            child<QPushButton>(page->propertyDlg(), "pushButton_save")->click();
        settle();
        const SCHEMA_MATRIX& after = record().tiantukaohao[0];
        EXPECT_FALSE(panelOpen());
        EXPECT_EQ(page->pageList()->maximumWidth(), 1000);
        EXPECT_EQ(after.editMode, 0);
        if (way == SaveButton) {
            EXPECT_EQ(after.direction, 0);
            EXPECT_EQ(after.nCols, 10);
            EXPECT_EQ(after.nRows, 12);
            EXPECT_FLOAT_EQ(after.optionHeight, 15);
        } else {
            EXPECT_EQ(after.direction, 1);
            EXPECT_EQ(after.nCols, 9);
            EXPECT_EQ(after.nRows, 10);
            EXPECT_FLOAT_EQ(after.optionWidth, 24);
            EXPECT_FLOAT_EQ(after.optionHeight, 17);
        }
    }
    // Without a block in format mode a step change only clears the picture.
    const SCHEMA_MATRIX kept = record().tiantukaohao[0];
    ASSERT_FALSE(view()->getLabelImg()->pixmap(Qt::ReturnByValue).isNull());
    page->resetView();
    EXPECT_TRUE(view()->getLabelImg()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FLOAT_EQ(record().tiantukaohao[0].optionHeight, kept.optionHeight);
    EXPECT_TRUE(watch->boxes.isEmpty());
}

TEST_F(KaohaoPageTest, HoverHintsFollowThePointerAndGoWithThePanel)
{
    auto* dlg = new KaoHaoPropertyDlg;
    dlg->show();
    auto* heng = child<QRadioButton>(dlg, "radioButton_hengxiang");
    auto* zong = child<QRadioButton>(dlg, "radioButton_zongxiang");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(heng, &leave);  // a leave before any enter does nothing
    EXPECT_FALSE(dlg->hengxiangNotice());

    struct Case {
        QRadioButton* button;
        int shift;
    } cases[] = {{heng, 180}, {zong, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        const QPoint at = c.button->mapToGlobal(c.button->rect().center());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(at));
        QApplication::sendEvent(c.button, &enter);
        QWidget* notice = c.shift == 180 ? static_cast<QWidget*>(dlg->hengxiangNotice())
                                         : static_cast<QWidget*>(dlg->zongxiangNotice());
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->isVisible());
        // Left of the pointer, and never under it: just below the choice.
        const int below = c.button->mapToGlobal(QPoint(0, c.button->height())).y() + 2;
        EXPECT_EQ(notice->pos(), QPoint(at.x() - c.shift, std::max(at.y(), below)));
        EXPECT_FALSE(notice->geometry().contains(at));
        EXPECT_EQ(notice->parent(), dlg);
        EXPECT_TRUE(notice->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(notice->windowType(), Qt::ToolTip);
        QApplication::sendEvent(c.button, &leave);
        EXPECT_FALSE(notice->isVisible());
        QApplication::sendEvent(c.button, &enter);  // the same hint again
        EXPECT_EQ(c.shift == 180 ? static_cast<QWidget*>(dlg->hengxiangNotice())
                                 : static_cast<QWidget*>(dlg->zongxiangNotice()),
                  notice);
        QApplication::sendEvent(c.button, &leave);
    }

    // The rows of bracketed digits, top to bottom.
    auto rows = [](QWidget* notice) {
        QList<QLabel*> labels;
        for (QLabel* l : notice->findChildren<QLabel*>())
            if (l->text().startsWith('['))
                labels << l;
        std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
        QStringList texts;
        for (QLabel* l : labels)
            texts << l->text();
        return texts;
    };
    const QStringList horizontal = rows(dlg->hengxiangNotice());
    EXPECT_EQ(horizontal, QStringList(QVector<QString>(9, "[0][1][2][3][4][5][6][7][8][9]").toList()));
    const QStringList vertical = rows(dlg->zongxiangNotice());
    ASSERT_EQ(vertical.size(), 10);
    for (int d = 0; d < 10; ++d)
        EXPECT_EQ(vertical[d], QString("[%1]").arg(d).repeated(9));

    QPointer<QWidget> hint(dlg->hengxiangNotice());
    delete dlg;
    EXPECT_TRUE(hint.isNull());
}

TEST_F(KaohaoPageTest, Screenshots)
{
    const QString dir = QString(SCREENSHOT_DIR);
    QDir().mkpath(dir);
    // Step 3 with a bar-code area and a bubble block in format mode.
    selectKaohaoType2* dlg = frame(QRect(520, 100, 260, 120));
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(screencheck::save(*dlg, dir + "/kaohao_type_new.png"));
    child<QRadioButton>(dlg, "radioButton_bar")->click();
    child<QPushButton>(dlg, "pushButton_2")->click();
    dropDeleted();
    EXPECT_TRUE(screencheck::save(*page, dir + "/kaohao_step.png"));
    const QModelIndex block = frameHandwritten(QRect(200, 300, 300, 260));
    ASSERT_TRUE(block.isValid());
    view()->setFormat(block);
    settle();
    EXPECT_TRUE(screencheck::save(*page, dir + "/kaohao_step_format.png"));
    EXPECT_TRUE(screencheck::save(*page->propertyDlg(), dir + "/kaohao_property.png"));
    page->propertyDlg()->cancel();

    // The chooser switching the bar-code area, and a frame too small for
    // bubbles.
    view()->switchIndexType(model->index(0, 0, view()->pageIndex(0, 13)));
    settle();
    ASSERT_TRUE(chooser());
    EXPECT_TRUE(screencheck::save(*chooser(), dir + "/kaohao_type_change.png"));
    chooser()->close();
    dropDeleted();
    dlg = frame(QRect(600, 900, 70, 70));
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(screencheck::save(*dlg, dir + "/kaohao_type_too_small.png"));
    dlg->close();
    dropDeleted();

    kaohaohengxiangnotice heng;
    kaohaoZongxiangNotice zong;
    EXPECT_TRUE(screencheck::save(heng, dir + "/kaohao_notice_hengxiang.png"));
    EXPECT_TRUE(screencheck::save(zong, dir + "/kaohao_notice_zongxiang.png"));
}
