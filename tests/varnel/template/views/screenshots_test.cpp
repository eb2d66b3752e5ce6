// Pictures of each region view at zoom 1.0 and 1.6, and of an exam-number
// block in edit and in format mode, for review:
// build/screenshots/template_views/.
#include "kaohaoeditview.h"
#include "qadjustor.h"
#include "qelementbuttons.h"
#include "qrotator.h"
#include "screencheck.h"
#include "setquekaoview.h"
#include "setsubjectlabelview.h"
#include "sheetgen.h"
#include "viewstestenv.h"

#include <QDir>
#include <QScrollBar>

namespace {

// Answers every hook with nothing, so the exam-number view can report to its step page without a
// property panel being there.
struct NoPage : KaohaoStepHooks {
    void showPropertyDlg(bool, bool, int, int, int, int) override {}
    void setListWidth(int, int) override {}
    void setPropertySize(const QModelIndex&, const SCHEMA_MATRIX&) override {}
    void openTypeChooser(const MatrixInfo&, int, const QModelIndex&) override {}
};

// Creates the folder first, since an image can't be written into a missing one. A failed save is
// reported under the picture's name but doesn't stop the test, so the later pictures are still
// taken.
void shoot(QWidget& widget, const QString& name)
{
    QDir().mkpath(SCREENSHOT_DIR);
    settle();
    EXPECT_TRUE(screencheck::save(widget, QDir(SCREENSHOT_DIR).filePath(name + ".png"))) << name.toStdString();
}

// Scrolls only after the new zoom has settled, because the element's position scales with it. The
// view is left at zoom 1.6 for whatever the caller does next.
void shootAtZooms(RegionView& view, const QString& name)
{
    for (double zoom : {1.0, 1.6}) {
        view.setZoom(zoom);
        settle();
        view.scrollTo(view.model()->index(0, 0, view.pageIndex(0, 3)));
        shoot(view, QString("%1_zoom%2").arg(name).arg(zoom == 1.0 ? "10" : "16"));
    }
}

QRect rectOf(const template_rect& r)
{
    return QRect(r.left, r.top, r.width(), r.height());
}

}  // namespace

class ViewScreenshots : public ViewsTest {};

TEST_F(ViewScreenshots, EachView)
{
    // Every element below is placed at an offset from this first location point, so the pictures
    // depend on where the sample sheet prints it.
    const QRect mark = rectOf(sheet().page.location_points.at(0));
    {
        SetQuekaoView view;
        view.setModel(model.get());
        view.resize(700, 500);
        view.show();
        view.selectPage(0);
        settle();
        model->addLocatePoints(view.pageIndex(0, 3), {mark});
        // The last two offsets move the right and bottom edges, so the area starts 20 px up and
        // left of the mark and ends up 140 wider and 80 higher than it.
        model->addLocateArea(view.pageIndex(0, 7), mark.adjusted(-20, -20, 120, 60));
        model->addMinganArea(view.pageIndex(0, 8), mark.adjusted(140, 0, 260, 40));
        model->addLocateCrosses(view.pageIndex(0, 6), {{mark.x() + 330, mark.y() + 150, 15, 0.0}});
        MatrixInfo absent;
        absent.matrix = {mark.x() + 60, mark.y() + 120, 1, 40, 0, 1, 24, 0};
        model->addQuekaoBiaoji(view.pageIndex(0, 10), absent);
        view.setCurType(3);
        shootAtZooms(view, "SetQuekaoView");
        // Still at zoom 1.6, left over from the last picture.
        view.kuangXuan()->setCurrentIndex(model->index(0, 0, view.pageIndex(0, 7)));
        shoot(view, "SetQuekaoView_selected");
    }
    {
        // The model is shared by the blocks: what was added through the previous view is still in
        // it, including the location points that shootAtZooms scrolls to.
        SetSubjectLabelView view;
        view.setModel(model.get());
        view.resize(700, 500);
        view.show();
        view.selectPage(0);
        settle();
        std::vector<QRect> points;
        for (const template_rect& p : sheet().page.subject_points)
            points.push_back(rectOf(p));
        model->addSubjectPoints(view.pageIndex(0, 21), points);
        view.setCurType(1);
        view.verticalScrollBar()->setValue(0);
        shootAtZooms(view, "SetSubjectLabelView");
    }
    {
        // Declared before the view, which is given its address, so that it is destroyed after it.
        NoPage page;
        kaoHaoEditView view;
        view.setStepPage(&page);
        view.setModel(model.get());
        view.resize(700, 500);
        view.show();
        view.selectPage(0);
        view.setCurType(11);
        settle();
        MatrixInfo block;
        block.width = 300;
        block.height = 260;
        block.matrix.x = mark.x() + 40;
        block.matrix.y = mark.y() + 40;
        // Without a valid layout there is no block to show, so the test ends here.
        ASSERT_TRUE(kaoHaoEditView::layoutHandwritten(block, true));
        const QModelIndex b = model->addTiantuKaohao(view.pageIndex(0, 9), block);
        model->addCodeArea(view.pageIndex(0, 13), QRect(mark.x() + 380, mark.y() + 40, 200, 70));
        view.setZoom(1.0);
        settle();
        view.scrollTo(b);
        shoot(view, "kaoHaoEditView_zoom10");
        view.setZoom(1.6);
        settle();
        view.scrollTo(b);
        shoot(view, "kaoHaoEditView_zoom16");
        // Back to 1.0, so that the edit and format pictures compare directly with the first one.
        view.setZoom(1.0);
        view.kuangXuan()->setCurrentIndex(b);
        view.changeToEditMode(b);
        model->setAreaEditMode(model->index(0, 0, view.pageIndex(0, 13)), 1);
        settle();
        view.scrollTo(b);
        shoot(view, "kaoHaoEditView_editMode");
        view.setFormat(b);
        view.modifyKaohao(0, 8, 20, 14);
        settle();
        shoot(view, "kaoHaoEditView_formatMode");
    }
}

TEST(HandleScreenshots, Handles)
{
    QWidget board;
    board.resize(360, 360);
    board.setStyleSheet("background:#ffffff;");
    // The board is the parent of all four handles and deletes them when it goes out of scope.
    auto* adjustor = new QAdjustor(&board);
    adjustor->setAdjustRect(QRect(20, 20, 120, 60));
    auto* rotator = new QRotator(&board);
    rotator->setGeometry(160, 20, 180, 180);
    rotator->setAngle(60);
    auto* del = new QElementDeleteButton(&board);
    // The adjusted rectangle's top right corner is at (140, 20); the button starts 14 px left of
    // it and 14 px above, overlapping the corner.
    del->move(126, 6);
    auto* edit = new QElementEditButton(&board);
    edit->move(60, 120);
    board.show();
    shoot(board, "handles");
}
