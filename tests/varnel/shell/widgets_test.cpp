// The shared widgets driven through their object names and signals: painted
// progress fill, count badges, the answer rows, the search box, the
// empty-state and loading pages and the upload-list bridge.
#include "bubbleltipbutton.h"
#include "countbadge.h"
#include "customerqlabel.h"
#include "loadingpage.h"
#include "mybridge.h"
#include "myprocessbar1.h"
#include "myprocessbar2.h"
#include "myprocessbar3.h"
#include "mysearchwidget.h"
#include "mytableitem2.h"
#include "mytableitem3.h"
#include "mytoolnobtn.h"
#include "noticepage1.h"
#include "progressbarpainter.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

QColor pixel(QWidget& w, int x, int y)
{
    // grab() renders the widget off screen with its children, so the widget need not be shown.
    // Each call paints anew, and the colour read is that of the state at the time of the call.
    return w.grab().toImage().pixelColor(x, y);
}

}  // namespace

TEST(ProgressBars, PaintedFillFollowsValueAndTotal)
{
    struct Case {
        int value, total;
        // The expected width is 400 * value / total, cut to a whole pixel: 1 of 3 gives 133. It is
        // not held to the bar, so -5 of 10 gives -200 and 150 of 100 gives 600, and a total of 0
        // gives 0 instead of a division by zero.
        int filled;  // of a 400-pixel bar
    };
    const Case cases[] = {{0, 0, 0},      {30, 0, 0},      {-5, 10, -200}, {1, 3, 133},
                          {50, 100, 200}, {100, 100, 400}, {150, 100, 600}};
    struct Bar {
        const char* name;
        std::function<QWidget*()> make;
        // The setter takes a plain QWidget and casts it to the concrete class, so make and set in
        // one row must name the same class; the cast is not checked at run time.
        std::function<void(QWidget*, int, int)> set;
        // sampleY picks the row that is sampled. The second bar is 53 pixels high with its label
        // at y 30, so row 10 stays above the label there and is mid-height in the two 20-pixel
        // bars.
        int height, sampleY;
        QColor fill, ground;
    };
    const Bar bars[] = {
        {"bar1", [] { return new myProcessBar1; },
         [](QWidget* w, int v, int t) { static_cast<myProcessBar1*>(w)->setValue(v, t); }, 20, 10, QColor(50, 150, 250),
         QColor(238, 238, 238)},
        {"bar2", [] { return new myProcessBar2; },
         [](QWidget* w, int v, int t) { static_cast<myProcessBar2*>(w)->setValue(v, t); }, 53, 10, QColor(50, 150, 250),
         QColor(238, 238, 238)},
        {"bar3", [] { return new myProcessBar3; },
         [](QWidget* w, int v, int t) { static_cast<myProcessBar3*>(w)->setValue(v, t); }, 20, 10, QColor(50, 150, 150),
         QColor(255, 255, 255)},
    };
    for (const Bar& bar : bars) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(bar.name) + " " + std::to_string(c.value) + "/" + std::to_string(c.total));
            // The width rule is checked by itself first, so a failure shows whether the arithmetic
            // or the painting went wrong.
            EXPECT_EQ(progressbar::filledWidth(c.value, c.total, 400), c.filled);
            std::unique_ptr<QWidget> w(bar.make());
            w->resize(400, bar.height);
            bar.set(w.get(), c.value, c.total);
            // Columns clear of the centred text and of the rounded ends.
            EXPECT_EQ(pixel(*w, 20, bar.sampleY), c.filled > 30 ? bar.fill : bar.ground);
            // Column 379 may be filled only by a full bar: half of 400 ends at 200 and leaves the
            // ground colour, while 400 and the overlong 600 both cover it.
            EXPECT_EQ(pixel(*w, 379, bar.sampleY), c.filled >= 400 ? bar.fill : bar.ground);
            if (std::string(bar.name) == "bar2") {
                w->grab();
                // The label's left edge follows the unclamped width, so it stands at x 200 for a
                // half-full bar, at -200 for the negative value and at 600 for 150 of 100. The
                // paint before it makes sure that the position belongs to the current value.
                EXPECT_EQ(w->findChild<QLabel*>("label")->pos(), QPoint(c.filled, 30));
            }
        }
    }
}

TEST(ProgressBars, StartValues)
{
    myProcessBar1 b1;
    myProcessBar2 b2;
    myProcessBar3 b3;
    EXPECT_EQ(std::make_pair(b1.value(), b1.total()), std::make_pair(30, 100));
    EXPECT_EQ(std::make_pair(b2.value(), b2.total()), std::make_pair(0, 0));
    EXPECT_EQ(std::make_pair(b3.value(), b3.total()), std::make_pair(30, 200));
    // Equal minimum and maximum fix the height, so no layout can stretch or squeeze this bar. The
    // 53 is also the height the painting test gives it.
    EXPECT_EQ(b2.minimumHeight(), 53);
    EXPECT_EQ(b2.maximumHeight(), 53);
}

TEST(CountBadges, RedBadgeOnlyForPositiveCounts)
{
    const int counts[] = {-3, 0, 1, 123};
    for (int count : counts) {
        SCOPED_TRACE(count);
        BubblelTipButton bubble;
        bubble.resize(120, 40);
        bubble.setTipNum(count);
        myToolNoBtn tool;
        tool.resize(80, 80);
        tool.setNum(count);
        // Left edge of each badge, clear of the digits in its middle.
        const bool red = count > 0;
        // The 22-pixel square given to area() ends at the button's right edge: 120 wide means a
        // last column of 119 and a square from 97. The left edge is taken from what area() returns
        // for this count and font, so the sampled column moves with the badge if the count changes
        // its width.
        const int bubbleLeft = countbadge::area(QRect(119 - 22, 0, 22, 22), count, bubble.font()).left();
        const int toolLeft = countbadge::area(QRect(79 - 22, 2, 22, 22), count, tool.font()).left();
        EXPECT_EQ(pixel(bubble, bubbleLeft + 2, 11) == QColor(Qt::red), red);
        // The tool button's square starts at y 2, so its middle row is 2 + 11 = 13, against 11 for
        // the other button. Comparing with the flag also proves the reverse: for -3 and 0 the same
        // spot must not be red.
        EXPECT_EQ(pixel(tool, toolLeft + 2, 2 + 11) == QColor(Qt::red), red);
    }
    EXPECT_EQ(BubblelTipButton().objectName(), "BubblelTipButton");
    EXPECT_EQ(myToolNoBtn().objectName(), "myToolNoBtn");
}

// On the navigation button ("处理异常卷" under a 100-pixel icon) the badge
// leaves the text whole: no pixel of the text's lines changes with it.
TEST(CountBadges, TheBadgeLeavesTheButtonsTextWhole)
{
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setPointSize(11);
    // Renders the same button with nothing but the count changed, so any pixel that differs
    // between two results comes from the badge.
    auto render = [&](int count) {
        myToolNoBtn tool;
        tool.setFont(font);
        tool.setText(QString::fromUtf8("处理异常卷"));
        QPixmap icon(100, 100);
        icon.fill(QColor(200, 220, 240));
        tool.setIcon(QIcon(icon));
        tool.setIconSize(QSize(100, 100));
        tool.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // The size is settled before the count is set, so the count has no part in it here and
        // both pictures can be compared pixel by pixel.
        tool.resize(tool.sizeHint());
        tool.setNum(count);
        return tool.grab().toImage();
    };
    // A count of 0 paints no badge and so gives the picture to compare with.
    const QImage plain = render(0);
    const QImage badged = render(88);
    ASSERT_EQ(plain.size(), badged.size());
    // The text stands below the icon, so its rows are reckoned from the bottom: one line height of
    // the same font and 6 pixels more. A changed pixel at or below this row counts as covered
    // text.
    const int textTop = plain.height() - QFontMetrics(font).height() - 6;
    int changed = 0, changedInText = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (plain.pixel(x, y) != badged.pixel(x, y)) {
                ++changed;
                changedInText += y >= textTop ? 1 : 0;
            }
    // Without this check the next one would also pass if no badge were painted at all.
    EXPECT_GT(changed, 100) << "the badge shows";
    EXPECT_EQ(changedInText, 0) << "the badge covers the text";
}

// Badges of two, three and four digits keep their digits on red: no white
// pixel of the count may lie beside the badge on its row.
TEST(CountBadges, DigitsStayInsideTheBadge)
{
    QFont large;
    large.setPointSize(14);
    // Both the default font and a 14-point one are tried, because larger digits need more room in
    // the same 22-pixel square.
    for (const QFont& font : {QFont(), large}) {
        for (int count : {7, 42, 317, 1234}) {
            SCOPED_TRACE(count);
            QImage image(120, 30, QImage::Format_ARGB32);
            // Mid grey is neither red nor white by the limits used below, so the background is
            // never taken for the badge or for a digit.
            image.fill(QColor(128, 128, 128));
            QPainter painter(&image);
            // The square ends at the image's last column, 98 + 22 - 1 = 119, which leaves 98
            // columns to its left for a badge that grows with longer counts.
            countbadge::paint(painter, QRect(119 - 21, 4, 22, 22), count, font);
            // The painter has to let go of the image before its pixels are read.
            painter.end();
            auto isRed = [&](int x, int y) {
                const QColor c = image.pixelColor(x, y);
                return c.red() > 200 && c.green() < 90 && c.blue() < 90;
            };
            int digitPixels = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Only nearly white pixels count as digits. The smoothed edges between white
                    // and red have weaker green and blue, so they are passed over instead of being
                    // judged.
                    if (c.red() < 200 || c.green() < 200 || c.blue() < 200)
                        continue;
                    ++digitPixels;
                    bool redLeft = false, redRight = false;
                    // Looks outward along the row until the first red pixel. A digit pixel that
                    // sticks out over the badge's left or right end finds red on one side at most,
                    // and the assertion below fails there.
                    for (int l = x - 1; l >= 0 && !redLeft; --l)
                        redLeft = isRed(l, y);
                    for (int r = x + 1; r < image.width() && !redRight; ++r)
                        redRight = isRed(r, y);
                    ASSERT_TRUE(redLeft && redRight) << "digit pixel off the badge at " << x << "," << y;
                }
            // An image without any digits would pass the loop above untested, so a few white
            // pixels are required.
            EXPECT_GT(digitPixels, 5);
        }
    }
    // Counts with four digits are shortened, so the 1234 of the loop above is painted as four
    // characters, not as the number itself.
    EXPECT_EQ(countbadge::text(1234), "999+");
}

TEST(ClickableLabel, AnyButtonReleaseClicks)
{
    CustomerQlabel label;
    QSignalSpy clicked(&label, &CustomerQlabel::clicked);
    // Only releases are sent, with no press before them. The label must therefore emit on the
    // release alone and must not ask which button it was.
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        QTest::mouseRelease(&label, b);
    EXPECT_EQ(clicked.count(), 3);
}

TEST(AnswerRow, StoredAnswerShownAndReadBack)
{
    struct Case {
        int type, count;
        const char* stored;
        const char* answer;
        int visible;
    };
    // Type 1 keeps exactly one letter, so "A," and "AB" both read back as empty. Type 11 takes
    // letters with or without commas and gives them back in order with commas; a letter past the
    // count is dropped, so "AE" with 4 options becomes "A". Type 4 has two buttons and knows only
    // the capitals T and F. Type 7 shows all 8 buttons and gives no answer. A count of 12 is held
    // to 8 buttons.
    const Case cases[] = {
        {1, 4, "B", "B", 4},     {1, 4, "A,", "", 4},   {1, 4, "AB", "", 4},
        {1, 4, "", "", 4},       {1, 12, "H", "H", 8},  {11, 6, "A,C", "A,C", 6},
        {11, 6, "AB", "A,B", 6}, {11, 4, "AE", "A", 4}, {11, 8, "HGFEDCBA", "A,B,C,D,E,F,G,H", 8},
        {4, 4, "T", "T", 2},     {4, 4, "F", "F", 2},   {4, 4, "t", "", 2},
        {4, 4, "", "", 2},       {7, 3, "A", "", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.stored);
        myTableItem3 row(c.type, c.count, c.stored);
        EXPECT_EQ(row.getAnswer(), c.answer);
        int visible = 0;
        // The row is never shown here, so isVisible() would be false for each button.
        // isVisibleTo() tells whether a button would appear once the row does.
        for (int i = 0; i < myTableItem3::kButtons; ++i)
            visible += row.button(i)->isVisibleTo(&row) ? 1 : 0;
        EXPECT_EQ(visible, c.visible);
    }
    myTableItem3 tf(4, 4, "T");
    EXPECT_EQ(tf.button(0)->text(), "对");
    EXPECT_EQ(tf.button(1)->text(), "错");
}

TEST(AnswerRow, ClicksGiveOneAnswerForSingleChoice)
{
    struct Case {
        int type;
        const char* stored;
        std::vector<int> clicks;
        // The answer is read inside the slot, so the row must have changed its state before it
        // emits. Comparing the whole list also proves that each click emits exactly once.
        std::vector<std::string> seen;  // getAnswer at each sig_updateState
    };
    // A click on the chosen button takes the choice back, so "A" with a click on button 0 ends
    // empty. In types 1 and 4 another button replaces the choice; in type 11 each button switches
    // by itself, so 0, 3, 0 gives A, then A,D, then D.
    const Case cases[] = {
        {1, "A", {1}, {"B"}},
        {1, "A", {0}, {""}},
        {11, "", {0, 3, 0}, {"A", "A,D", "D"}},
        {4, "T", {1, 1}, {"F", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        myTableItem3 row(c.type, 4, c.stored);
        row.show();
        std::vector<std::string> seen;
        QObject::connect(&row, &myTableItem3::sig_updateState, [&] { seen.push_back(row.getAnswer()); });
        for (int b : c.clicks)
            QTest::mouseClick(row.button(b), Qt::LeftButton);
        EXPECT_EQ(seen, c.seen);
    }
}

TEST(PaperActions, SignalsCarryThePaperAndReUploadReachesTheLibrary)
{
    // The function handed over below captures nothing, so what it records and what it returns have
    // to be static.
    static std::vector<std::pair<int, long>> calls;
    static int answer = 0;
    myTableItem2::setReUploadFunction([](int subject, long paper) {
        calls.emplace_back(subject, paper);
        return answer;
    });
    // The cell takes the paper first and the subject second, while the upload call gets them the
    // other way round: (77, 5) here arrives as {5, 77}.
    myTableItem2 cell(77, 5);
    cell.show();
    QSignalSpy del(&cell, &myTableItem2::delItem);
    QSignalSpy updated(&cell, &myTableItem2::updateText);
    QTest::mouseClick(cell.findChild<QPushButton*>("pushButton_2"), Qt::LeftButton);
    QTest::mouseClick(cell.findChild<QPushButton*>("pushButton_3"), Qt::LeftButton);
    QTest::mouseClick(cell.findChild<QPushButton*>("pushButton"), Qt::LeftButton);
    ASSERT_EQ(del.count(), 1);
    EXPECT_EQ(del.at(0).at(0).toInt(), 77);
    // Three clicks yield one delItem, one updateText and one upload call, so no button sets off
    // another's action. updateText comes here because the call returned 0.
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(updated.at(0).at(0).toInt(), 77);
    EXPECT_EQ(calls, (std::vector<std::pair<int, long>>{{5, 77}}));
    cell.hideDelete();
    cell.hideReUpload();
    // isVisible() means something because the cell was shown above. After the two hide calls none
    // of the three buttons is left, and showReUpload() brings back pushButton_3.
    EXPECT_FALSE(cell.findChild<QPushButton*>("pushButton")->isVisible());
    EXPECT_FALSE(cell.findChild<QPushButton*>("pushButton_2")->isVisible());
    EXPECT_FALSE(cell.findChild<QPushButton*>("pushButton_3")->isVisible());
    cell.showReUpload();
    EXPECT_TRUE(cell.findChild<QPushButton*>("pushButton_3")->isVisible());

    // A refused call leaves the row as it was: the list is not told.
    answer = -1;
    QTest::mouseClick(cell.findChild<QPushButton*>("pushButton_3"), Qt::LeftButton);
    // The call itself was made again, which makes two; only the signal that would follow a success
    // is held back.
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(updated.count(), 1);
    // A row's own call goes before the process-wide one.
    std::vector<long> own;
    // Unlike the process-wide function this call may capture, and it holds `own` by reference, so
    // it may run only while that vector lives.
    cell.setReUploadCall([&](int, long paper) {
        own.push_back(paper);
        return 0;
    });
    QTest::mouseClick(cell.findChild<QPushButton*>("pushButton_3"), Qt::LeftButton);
    EXPECT_EQ(own, std::vector<long>{77});
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(updated.count(), 2);
    // The function is shared by all cells in the process and would otherwise still be set for
    // tests that run later.
    myTableItem2::setReUploadFunction(nullptr);
}

// The button and Enter search alike, with the text as typed.
TEST(SearchBox, TheButtonAndEnterSearchWithTheTextAsTyped)
{
    mySearchWidget box;
    box.show();
    QSignalSpy searched(&box, &mySearchWidget::searchByKey);
    QTest::keyClicks(&box, "  ");
    // The Chinese name goes in at the cursor as text, between the typed spaces, because simulated
    // key clicks suit plain Latin characters only.
    box.insert("张三");
    QTest::keyClicks(&box, " ");
    QTest::keyClick(&box, Qt::Key_Return);
    ASSERT_EQ(searched.count(), 1);
    EXPECT_EQ(searched.at(0).at(0).toString(), "  张三 ");
    QTest::keyClick(&box, Qt::Key_Enter);  // the keypad's
    QTest::mouseClick(box.searchButton(), Qt::LeftButton);
    box.clear();
    QTest::mouseClick(box.searchButton(), Qt::LeftButton);
    // Return, Enter and two button clicks make four searches. The last follows clear() and still
    // emits, so an empty box searches with an empty text and does not stay silent.
    ASSERT_EQ(searched.count(), 4);
    EXPECT_EQ(searched.at(1).at(0).toString(), "  张三 ");
    EXPECT_EQ(searched.at(2).at(0).toString(), "  张三 ");
    EXPECT_EQ(searched.at(3).at(0).toString(), "");
    EXPECT_EQ(box.placeholderText(), "请输入考生姓名/学号/班级进行搜索");
    box.setPlaceholder("请输入考号");
    EXPECT_EQ(box.placeholderText(), "请输入考号");
    EXPECT_EQ(box.textMargins().left(), 23);
    EXPECT_EQ(box.maximumWidth(), 300);
}

TEST(EmptyStatePage, VariantsSetPictureAndSentence)
{
    struct Case {
        const char* name;
        std::function<void(noticePage1&)> apply;
        const char* picture;
        const char* text;
    };
    // The first row calls no setter and so pins what the constructor shows. The last two rows call
    // setters repeatedly to prove that the page keeps no trace of the state before.
    const Case cases[] = {
        {"default", [](noticePage1&) {}, "空白情况1.png", "请对照考试和科目信息,上传本校对应的考试答题卡图片"},
        {"no results", [](noticePage1& p) { p.setNoScanSuccessData(); }, "空白情况5.png", "当前科目暂无扫描成功数据"},
        {"no upload", [](noticePage1& p) { p.setNoUploadData(); }, "空白情况8.png", "当前科目暂无可上传数据"},
        {"twice",
         [](noticePage1& p) {
             p.setNoYichangData();
             p.setNoYichangData();
         },
         "空白情况3.png", "当前科目暂无扫描异常数据"},
        {"switched back and forth",
         [](noticePage1& p) {
             p.setNoYichangData();
             p.setNoUploadData();
         },
         "空白情况8.png", "当前科目暂无可上传数据"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        noticePage1 page;
        c.apply(page);
        // The whole style sheet is compared, so a setter has to replace it. Were the new picture
        // appended to the old one, the switched case would fail.
        EXPECT_EQ(page.findChild<QLabel*>("label")->styleSheet(),
                  QString("image: url(:/Varnel/Resources/%1);").arg(QString::fromUtf8(c.picture)));
        EXPECT_EQ(page.findChild<QLabel*>("label_2")->text(), QString::fromUtf8(c.text));
    }
}

TEST(LoadingPage, AnimatesWhateverItsText)
{
    loadingPage page;
    EXPECT_EQ(page.windowModality(), Qt::ApplicationModal);
    // The movie is valid only if its picture can be found and decoded, and it needs more than one
    // frame to move at all.
    EXPECT_TRUE(page.movie()->isValid());
    EXPECT_GT(page.movie()->frameCount(), 1);
    EXPECT_EQ(page.movie()->state(), QMovie::Running);
    page.setText("");
    page.hide();
    EXPECT_EQ(page.findChild<QLabel*>("label_2")->text(), "");
    // Neither an empty text nor hiding the page stops the movie, so the page needs no restart when
    // it is shown again.
    EXPECT_EQ(page.movie()->state(), QMovie::Running);
}

// Stands in for the scanning window, which the bridge finds by class name.
class ScanMainWnd : public QWidget {
    Q_OBJECT
public:
    int switched = 0;
public slots:
    void switchToUploadPage() { ++switched; }
};

TEST(UploadListBridge, OneInstanceReachesTheScanningWindow)
{
    EXPECT_EQ(mybridge::getInstance(), mybridge::getInstance());
    mybridge::getInstance()->backwindow();  // no scanning window: nothing happens
    // The window is made after the bridge already exists, so the bridge has to look for it at each
    // call and cannot keep an earlier result. Q_OBJECT and the global scope give it the plain
    // class name ScanMainWnd; without the macro it would report QWidget.
    ScanMainWnd window;
    // A call by name works only if backwindow is known to Qt's meta-object system, as a slot or an
    // invokable method. The direct call after it must have the same effect.
    QMetaObject::invokeMethod(mybridge::getInstance(), "backwindow");
    mybridge::getInstance()->backwindow();
    EXPECT_EQ(window.switched, 2);
}

#include "widgets_test.moc"
