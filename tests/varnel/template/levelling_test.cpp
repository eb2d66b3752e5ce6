// Step 2: turning the working copies through the engine, restoring them,
// and the page view with its grid.
#include "templatetestenv.h"

#include "adjustpage.h"
#include "imglistpage.h"
#include "imgrotateview.h"
#include "qbasedialog.h"
#include "schemamodel.h"
#include "sheetgen.h"
#include "varnel.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// Reads the whole file for exact comparisons. A file that cannot be opened gives an empty array,
// so callers pass paths that are expected to exist.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

cv::Mat read(const QString& path)
{
    // IMREAD_COLOR gives three 8-bit channels in BGR order whatever the file holds, which the
    // three-channel mean and the grey conversion below rely on.
    return cv::imread(path.toStdString(), cv::IMREAD_COLOR);
}

// Mean absolute difference per channel of two images of one size; 255 for sizes apart.
double difference(const cv::Mat& a, const cv::Mat& b)
{
    // absdiff needs equal sizes. 255 is the largest mean that 8-bit channels can reach, so a page
    // of the wrong size fails the limit of 2.0 used below.
    if (a.size() != b.size())
        return 255;
    cv::Mat d;
    cv::absdiff(a, b, d);
    const cv::Scalar m = cv::mean(d);
    return (m[0] + m[1] + m[2]) / 3;
}

// The angle, in degrees, of the line through the two top corner marks of a
// sheet: the two largest solid squares in the top fifth of the page.
double topMarksAngle(const cv::Mat& colour)
{
    cv::Mat grey, dark;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    // The inverted threshold turns grey values up to 100 white and the rest black, since
    // findContours looks for white shapes on black.
    cv::threshold(grey, dark, 100, 255, cv::THRESH_BINARY_INV);
    std::vector<std::vector<cv::Point>> contours;
    // The crop begins at the page's origin, so the contour points are page coordinates without any
    // offset. Only outer contours are taken, which leaves out the edges of holes.
    cv::findContours(dark(cv::Rect(0, 0, dark.cols, dark.rows / 5)).clone(), contours, cv::RETR_EXTERNAL,
                     cv::CHAIN_APPROX_SIMPLE);
    std::vector<std::pair<double, cv::Point2d>> squares;
    for (const auto& c : contours) {
        const cv::Rect box = cv::boundingRect(c);
        const double area = cv::contourArea(c);
        // A mark has sides of at least 15 pixels, fills at least 0.8 * 0.9 = 0.72 of its box, and
        // is nearly as wide as high. For a box 30 wide and 30 high that means an area of 648 or
        // more; at width 30, heights from 20 to 40 pass. A square tilted by 2 degrees still fills
        // about 0.93 of its box.
        if (box.width < 15 || box.height < 15 || area < 0.8 * box.area() * 0.9 ||
            std::abs(box.width - box.height) > box.width / 3)
            continue;
        const cv::Moments m = cv::moments(c);
        // The centre is the first moments divided by m00, the contour's area, which the filter
        // above has kept well over zero.
        squares.push_back({area, cv::Point2d(m.m10 / m.m00, m.m01 / m.m00)});
    }
    // atan2 never gives more than 180 degrees, so 1e9 cannot be taken for a measured angle, least
    // of all for a level page.
    if (squares.size() < 2)
        return 1e9;
    std::sort(squares.begin(), squares.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // The line has to run from left to right, or a level page would read as 180 degrees. Image y
    // grows downwards, so a positive angle means that the right mark is lower: (100, 100) to
    // (1100, 135) gives about 2 degrees.
    cv::Point2d l = squares[0].second, r = squares[1].second;
    if (l.x > r.x)
        std::swap(l, r);
    return std::atan2(r.y - l.y, r.x - l.x) * 180.0 / CV_PI;
}

}  // namespace

class Levelling : public TemplateTestEnv {
protected:
    // A window at step 2 with `count` listed pages.
    std::unique_ptr<Varnel> atStep2(int count)
    {
        auto window = makeWindow();
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << writeImage(QString("page%1.png").arg(i), pageImage(300, 420, i + 1));
        choose(*window, files);
        window->SaveHandler();
        // This stays an EXPECT because gtest's ASSERT macros only work in functions that return
        // void.
        EXPECT_EQ(window->form().stackedWidget->currentIndex(), int(Varnel::Adjust));
        return window;
    }
    AdjustPage* page(Varnel& w) { return w.form().adjustPage; }
};

TEST_F(Levelling, TurnsAreAppliedToTheUntouchedCopyByTheirTotal)
{
    enum Act { Left1, Right1, Left90, Right90, Type360 };
    // The turn is the clockwise total brought into 0 to 359: -1 gives 359, a typed 360 gives 0,
    // five quarter turns make 450 and so 90, and -1 then +90 gives 89. That last row is a free
    // turn although it ends with a quarter-turn button.
    const struct {
        const char* name;
        std::vector<Act> acts;
        int turn;
        int quarter;  // cv::rotate code of the expected result; -1 none (level), -2 a free turn
    } table[] = {
        {"+1", {Right1}, 1, -2},
        {"-1", {Left1}, 359, -2},
        {"+90", {Right90}, 90, cv::ROTATE_90_CLOCKWISE},
        {"-90", {Left90}, 270, cv::ROTATE_90_COUNTERCLOCKWISE},
        {"typed 360", {Type360}, 0, -1},
        {"five times 90", {Right90, Right90, Right90, Right90, Right90}, 90, cv::ROTATE_90_CLOCKWISE},
        {"-1 then +90 is 89, free", {Left1, Right90}, 89, -2},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh window, so its total starts from 0.
        auto window = atStep2(1);
        AdjustPage* p = page(*window);
        QSignalSpy changed(p, &AdjustPage::imgChange);
        const QByteArray untouchedBytes = bytesOf(window->originalImages()[0]);
        for (Act a : row.acts) {
            switch (a) {
            case Left1:
                p->leftRotate1();
                break;
            case Right1:
                p->rightRotate1();
                break;
            case Left90:
                p->leftRotate90();
                break;
            case Right90:
                p->rightRotate90();
                break;
            case Type360:
                // setText replaces the whole text at once; the turn is made only by the Return key
                // that follows.
                p->angleEdit()->setText("360");
                QTest::keyClick(p->angleEdit(), Qt::Key_Return);
                break;
            }
        }
        EXPECT_EQ(p->turnOf(0), row.turn);
        // One signal is sent per act, even for the typed 360, which leaves the total at 0.
        EXPECT_EQ(changed.size(), int(row.acts.size()));
        const cv::Mat untouched = read(window->originalImages()[0]);
        const cv::Mat working = read(window->levelledImages()[0]);
        if (row.quarter == -1) {
            // The pixels are compared with a mean tolerance of 2 out of 255, which leaves room for
            // re-encoding where a byte comparison would not.
            EXPECT_LT(difference(working, untouched), 2.0);
        } else if (row.quarter >= 0) {
            cv::Mat expected;
            cv::rotate(untouched, expected, row.quarter);
            EXPECT_LT(difference(working, expected), 2.0);
        } else {
            // A free turn draws the page on a larger white canvas.
            EXPECT_GT(working.cols, std::min(untouched.cols, untouched.rows));
            EXPECT_NE(working.size(), untouched.size());
            EXPECT_NE(working.size(), cv::Size(untouched.rows, untouched.cols));
        }
        // Every turn starts again from the untouched copy, which stays as it was.
        EXPECT_EQ(bytesOf(window->originalImages()[0]), untouchedBytes);
        // The template's page image is the working copy.
        EXPECT_EQ(bytesOf(window->model()->getPageImagePaths()[0]), bytesOf(window->levelledImages()[0]));
        // The page record has to follow the new size too: after a quarter turn its width is 420,
        // not 300.
        EXPECT_EQ(window->model()->schema().pages[0].width, working.cols);
    }
}

TEST_F(Levelling, TheAngleEditTakesWholeDegreesUpToAFullCircleEitherWay)
{
    auto window = atStep2(1);
    AdjustPage* p = page(*window);
    QSignalSpy changed(p, &AdjustPage::imgChange);
    for (const char* typed : {"361", "-5", "1.5"}) {
        // Text that was refused stays in the edit, so it is cleared before the next entry. The
        // text is typed key by key because setText would go round the validator.
        p->angleEdit()->clear();
        QTest::keyClicks(p->angleEdit(), typed);
        QTest::keyClick(p->angleEdit(), Qt::Key_Return);
    }
    p->angleEdit()->clear();
    QTest::keyClick(p->angleEdit(), Qt::Key_Return);
    // "361" is not acceptable, so Enter does nothing; "-5" turns
    // anticlockwise, as the anticlockwise buttons do; the validator drops
    // the point of "1.5" as it is typed.
    EXPECT_EQ(p->turnOf(0), -5 + 15);
    // Only "-5" and "15" send a signal; "361" and the empty edit send none.
    EXPECT_EQ(changed.size(), 2);
}

// The page list shows each page in its own proportions, and a turned page
// as it now lies.
TEST_F(Levelling, ThePageListShowsTheTurnedPageInItsProportions)
{
    auto window = atStep2(2);
    AdjustPage* p = page(*window);
    QListWidget* list = p->pageList();
    // The item is looked up on every call, so the ratio is that of the icon shown now. A missing
    // icon gives 0, which matches neither 0.71 nor 1.4.
    auto iconRatio = [&](int row) {
        const QPixmap icon = list->item(row)->icon().pixmap(list->iconSize());
        return icon.isNull() ? 0.0 : double(icon.width()) / icon.height();
    };
    const double portrait = 300.0 / 420.0;
    EXPECT_NEAR(iconRatio(0), portrait, 0.03);
    EXPECT_NEAR(iconRatio(1), portrait, 0.03);
    // The turn applies to the current row, which is row 0 here, so row 1 has to keep its portrait
    // icon.
    p->rightRotate90();
    EXPECT_NEAR(iconRatio(0), 1.0 / portrait, 0.03);
    EXPECT_NEAR(iconRatio(1), portrait, 0.03);
}

TEST_F(Levelling, AFailedTurnOrRestoreKeepsThePageAndSaysSo)
{
    auto window = atStep2(2);
    AdjustPage* p = page(*window);
    // One good turn comes first, so that the kept state, 90, differs from both a reset to 0 and a
    // wrongly counted 91.
    p->rightRotate90();
    const QByteArray before = bytesOf(window->levelledImages()[0]);
    const QByteArray modelBefore = bytesOf(window->model()->getPageImagePaths()[0]);
    QSignalSpy changed(p, &AdjustPage::imgChange);
    // The untouched copy is gone: the engine reads nothing and writes nothing.
    ASSERT_TRUE(QFile::remove(window->originalImages()[0]));
    messages().clear();
    QBaseDialog::presetAnswer(2);
    p->rightRotate1();
    EXPECT_EQ(p->turnOf(0), 90);
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(messages(), QStringList(QString::fromUtf8("提示:图片旋转失败，请重新上传答题卡图片")));
    EXPECT_EQ(bytesOf(window->levelledImages()[0]), before);
    EXPECT_EQ(bytesOf(window->model()->getPageImagePaths()[0]), modelBefore);

    messages().clear();
    // Restoring needs two answers: one for the question whether to restore and one for the message
    // that it failed.
    QBaseDialog::presetAnswer(2);
    QBaseDialog::presetAnswer(2);
    p->original2();
    EXPECT_EQ(p->turnOf(0), 90);
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(messages().size(), 2);
    // value(1) gives an empty string when there is no second message, so the check fails instead
    // of reading past the end.
    EXPECT_EQ(messages().value(1), QString::fromUtf8("提示:恢复初始状态失败"));
    EXPECT_EQ(bytesOf(window->levelledImages()[0]), before);
}

TEST_F(Levelling, RestoreBringsBackTheUntouchedBytesOfThatPageOnly)
{
    auto window = atStep2(3);
    AdjustPage* p = page(*window);
    // The turns now stand at 1, 91 and 1. The middle page differs from its neighbours, so a
    // restore of the wrong row would show.
    for (int row : {0, 1, 2}) {
        p->pageList()->setCurrentRow(row);
        p->rightRotate1();
        if (row == 1)
            p->rightRotate90();
    }
    p->pageList()->setCurrentRow(1);
    QSignalSpy changed(p, &AdjustPage::imgChange);
    QBaseDialog::presetAnswer(1);  // Cancel
    p->original2();
    EXPECT_EQ(p->turnOf(1), 91);
    EXPECT_TRUE(changed.isEmpty());
    QBaseDialog::presetAnswer(2);
    p->original2();
    EXPECT_EQ(p->turnOf(0), 1);
    EXPECT_EQ(p->turnOf(1), 0);
    EXPECT_EQ(p->turnOf(2), 1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 1);
    // Equal bytes, not just similar pixels: restoring leaves no trace of re-encoding, in the
    // working copy or in the model's image.
    EXPECT_EQ(bytesOf(window->levelledImages()[1]), bytesOf(window->originalImages()[1]));
    EXPECT_EQ(bytesOf(window->model()->getPageImagePaths()[1]), bytesOf(window->originalImages()[1]));
    // Deleting page 0 carries the later turns down.
    p->delPage(0);
    EXPECT_EQ(p->turnOf(0), 0);
    EXPECT_EQ(p->turnOf(1), 1);
    EXPECT_EQ(p->getImgList().size(), 2);
}

TEST_F(Levelling, ATwoDegreeScanComesBackLevel)
{
    sheetgen::sheet_options options;
    options.image_path = (folder() + "/template.png").toStdString();
    const sheetgen::template_sheet sheet = sheetgen::make_template(options);
    sheetgen::scan_options scan;
    scan.rotation_degrees = 2.0;
    const sheetgen::scan_copy copy = sheetgen::make_scan(sheet, sheetgen::random_answers(sheet, 3), scan, 3);
    const QString scanned = folder() + "/scan_2deg.jpg";
    ASSERT_TRUE(sheetgen::write_scan(copy, scanned.toStdString()));
    // The scan must be clearly tilted to begin with, or the level result at the end would prove
    // nothing.
    ASSERT_GT(std::abs(topMarksAngle(read(scanned))), 1.5);

    auto window = makeWindow();
    choose(*window, {scanned});
    window->SaveHandler();
    AdjustPage* p = page(*window);
    // Turned counter-clockwise by the scanner: two clicks clockwise level it.
    p->rightRotate1();
    p->rightRotate1();
    EXPECT_EQ(p->turnOf(0), 2);
    EXPECT_NEAR(topMarksAngle(read(window->levelledImages()[0])), 0.0, 0.2);
}

TEST_F(Levelling, ThePageViewZoomsInStepsAndDrawsItsGrid)
{
    auto window = atStep2(1);
    ImgRotateView* view = page(*window)->getView();
    EXPECT_EQ(view->label()->imgPath(), window->levelledImages()[0]);
    EXPECT_EQ(view->label()->size(), QSize(300, 420));
    int steps = 0;
    // The loop ends when a click leaves the factor exactly as it was, so the count includes that
    // last click without effect. Starting from -1 lets the first round run, and the limit of 20
    // ends the loop if the factor never settles.
    for (double last = -1; view->zoom() != last && steps < 20; ++steps) {
        last = view->zoom();
        view->zommInImg();
    }
    EXPECT_EQ(steps, 7);  // six steps, then the factor stays
    EXPECT_NEAR(view->zoom(), 2.2, 1e-9);
    // The width is worked out from the view's own factor and cut to whole pixels, because a factor
    // a hair below 2.2 could give 659 rather than 660.
    EXPECT_EQ(view->label()->width(), int(300 * view->zoom()));
    view->originalImg();
    EXPECT_EQ(view->zoom(), 1.0);
    // Nine clicks lead from 1.0 down to 0.1; the tenth, below, must change nothing.
    for (int i = 0; i < 9; ++i)
        view->zommOutImg();
    EXPECT_NEAR(view->zoom(), 0.1, 1e-9);
    view->zommOutImg();
    EXPECT_NEAR(view->zoom(), 0.1, 1e-9);

    // The expected counts are the longer side divided by 50, rounded down: 120 x 260 gives 260 /
    // 50 = 5, and 49 x 49 gives 0.
    const struct {
        QSize size;
        int lines;
    } grid[] = {{{1000, 500}, 20}, {{49, 49}, 0}, {{50, 10}, 1}, {{120, 260}, 5}};
    for (const auto& g : grid)
        EXPECT_EQ(GirdLabel::gridLineCount(g.size), g.lines) << g.size.width() << "x" << g.size.height();
    // A picture smaller than the view sits top-left with nothing to scroll.
    view->originalImg();
    // At factor 1 the 300 x 420 picture fits into 800 x 800 both ways, so both scroll ranges must
    // come out as 0.
    view->resize(800, 800);
    view->updateScrollBars();
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->label()->pos(), QPoint(0, 0));
}
