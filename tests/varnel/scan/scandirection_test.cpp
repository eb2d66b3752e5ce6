// The scan-order dialog of the scanning window: what 确认, 取消 and the
// close buttons hand to the logic library, the choice kept between
// openings, no opening while a recognition runs, and the title-bar drag.
#include "scantestenv.h"

#include "scandirectionpage.h"
#include "scandirectionpage2.h"
#include "scanmainwnd.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <functional>

namespace {

// A window whose scanning page reports a recognition under way or not.
class ScanningWindow : public ScanMainWnd {
public:
    using ScanMainWnd::ScanMainWnd;
    // Read by isScanOver() on each call, so a test can start and end a recognition at any point.
    // The default lets the dialog open.
    bool scanning = false;

protected:
    bool isScanOver() const override { return !scanning; }
};

// A missing child is reported by name with EXPECT, because the ASSERT macros return without a
// value and cannot be used in a function that returns one.
template <typename T>
T* child(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The local position is derived from the global one, so the two agree even after the target has
// moved. sendEvent returns once the handlers have run, so the caller can check positions at once.
// For a move, button is NoButton and held tells what is down.
void mouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint global)
{
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

}  // namespace

// The window is built on a recorder that writes into the calls list of the environment, and the
// tests judge the dialog by that list. It is released before the base class tears down what it
// relies on.
class ScanDirectionTest : public ScanTestEnv {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the route below is added to what it prepares.
        // The empty list gives the window no subjects, which the dialog does not need.
        ScanTestEnv::SetUp();
        answer("/api/get-subject", R"({"message":"success","data":[]})");
        window = std::make_unique<ScanningWindow>(0, nullptr, std::make_unique<RecordingScanLogic>(&calls));
        window->resize(1100, 760);
    }
    void TearDown() override
    {
        window.reset();
        ScanTestEnv::TearDown();
    }
    std::vector<std::string> scanTypeCalls() const
    {
        std::vector<std::string> found;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                     [](const std::string& call) { return call.rfind("SetScanType", 0) == 0; });
        // The recorder notes other calls of the window as well; only those that begin with
        // SetScanType are kept, in order and with their argument, as in "SetScanType 1".
        return found;
    }
    std::unique_ptr<ScanningWindow> window;
};

TEST_F(ScanDirectionTest, ConfirmSendsTheChoiceOthersCloseWithoutAndTheChoiceStaysShown)
{
    struct Case {
        const char* name;
        const char* choice;
        std::function<void(ScanDirectionPage2*)> close;
        // Empty when this way of closing must hand nothing to the library.
        std::vector<std::string> sent;
    } cases[] = {
        {"确认 forward",
         "radioButton",
         [](ScanDirectionPage2* d) { child<QPushButton>(d, "pushButton_2")->click(); },
         {"SetScanType 0"}},
        {"确认 reversed",
         "radioButton_2",
         [](ScanDirectionPage2* d) { child<QPushButton>(d, "pushButton_2")->click(); },
         {"SetScanType 1"}},
        {"取消 forward",
         "radioButton",
         [](ScanDirectionPage2* d) { child<QPushButton>(d, "pushButton_3")->click(); },
         {}},
        {"close button",
         "radioButton_2",
         [](ScanDirectionPage2* d) { child<QPushButton>(d, "pushButton")->click(); },
         {}},
        {"overlay closed", "radioButton", [](ScanDirectionPage2* d) { d->close(); }, {}},
    };
    // Kept across the cases, so that a dialog created anew for a later opening would be noticed.
    ScanDirectionPage2* first = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what earlier cases sent, so the comparison below sees this opening alone.
        calls.clear();
        window->setScanDirection();
        auto* dialog = window->findChild<ScanDirectionPage2*>();
        ASSERT_NE(dialog, nullptr);
        // One overlay, reused, over the whole window and modal.
        if (!first)
            first = dialog;
        EXPECT_EQ(dialog, first);
        EXPECT_EQ(window->findChildren<ScanDirectionPage2*>().size(), 1);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->size(), window->size());
        EXPECT_TRUE(dialog->testAttribute(Qt::WA_ShowModal));

        // The choices alternate from case to case, so from the second case on this click changes
        // the button left checked by the one before.
        child<QRadioButton>(dialog, c.choice)->click();
        c.close(dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(scanTypeCalls(), c.sent);

        // The next opening shows the choice the panel was left with.
        window->resize(window->size() + QSize(10, 5));
        window->setScanDirection();
        // The window has just grown by 10 by 5, from 1100 by 760 to 1110 by 765 in the first case.
        // The overlay must take its size at each opening, not only when it is created.
        EXPECT_EQ(dialog->size(), window->size());
        // This holds after 取消 too: cancelling sends nothing, yet the panel keeps the choice that
        // was clicked.
        EXPECT_TRUE(child<QRadioButton>(dialog, c.choice)->isChecked());
        dialog->close();
    }
}

TEST_F(ScanDirectionTest, ANewPanelShowsForwardScanningChecked)
{
    ScanDirectionPage2 dialog;
    EXPECT_TRUE(child<QRadioButton>(&dialog, "radioButton")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(&dialog, "radioButton_2")->isChecked());
    EXPECT_EQ(child<QWidget>(&dialog, "widget")->size(), QSize(744, 610));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
}

TEST_F(ScanDirectionTest, WhileARecognitionRunsTheDialogDoesNotOpen)
{
    window->scanning = true;
    window->setScanDirection();
    // The box is noted while events run, so the test waits for it. ASSERT stops here when none
    // came, as the text checks below would say nothing.
    ASSERT_TRUE(runUntil([&] { return !boxes.isEmpty(); }));
    EXPECT_TRUE(boxes.join("\n").contains(QString::fromUtf8("正在扫描，请稍后！")));
    EXPECT_TRUE(boxes.join("\n").contains(QString::fromUtf8("Kitra提示")));
    // The refusal comes before the dialog is created, not merely before it is shown.
    EXPECT_EQ(window->findChild<ScanDirectionPage2*>(), nullptr);

    window->scanning = false;
    window->setScanDirection();
    ASSERT_NE(window->findChild<ScanDirectionPage2*>(), nullptr);
    EXPECT_TRUE(window->findChild<ScanDirectionPage2*>()->isVisible());
    // Still the one box from the refused opening: the second call raised no message.
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(ScanDirectionTest, ThePanelIsDraggedOnlyByALeftPressOnItsTitleBar)
{
    const Qt::MouseButtons none = Qt::NoButton;
    struct Step {
        QEvent::Type type;
        Qt::MouseButton button;
        Qt::MouseButtons held;
        QPoint global;
        // False by default, so the steps name it only where the press goes to the panel.
        bool onPanelBody = false;  // sent to the panel instead of the title bar
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Offset from the starting place of the panel. A press at (100, 100) and a move to (130,
        // 90) give (30, -10), which takes the panel from (50, 40) to (80, 30). The right-press
        // case also holds the left button during the move, which shows that the press decides.
        QPoint moved;
    } cases[] = {
        {"left press then move",
         {{QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {100, 100}},
          {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {130, 90}}},
         {30, -10}},
        {"move without a press", {{QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {130, 90}}}, {0, 0}},
        {"right press",
         {{QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {100, 100}},
          {QEvent::MouseMove, Qt::NoButton, Qt::RightButton | Qt::LeftButton, {130, 90}}},
         {0, 0}},
        {"left no longer held",
         {{QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {100, 100}},
          {QEvent::MouseMove, Qt::NoButton, none, {130, 90}}},
         {0, 0}},
        {"after the release",
         {{QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {100, 100}},
          {QEvent::MouseButtonRelease, Qt::LeftButton, none, {100, 100}},
          {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {130, 90}}},
         {0, 0}},
        {"press on the panel body",
         {{QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {100, 100}, true},
          {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {130, 90}}},
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so a drag left unfinished by one case cannot move the panel
        // in the next.
        ScanDirectionPage2 dialog;
        auto* panel = child<ScanDirectionPage>(&dialog, "widget");
        auto* head = child<QWidget>(panel, "widget_head");
        // Moves without a button then reach the filter too, as they would
        // with tracking switched on by any style or parent.
        head->setMouseTracking(true);
        panel->move(50, 40);
        for (const Step& s : c.steps)
            mouse(s.onPanelBody ? panel : head, s.type, s.button, s.held, s.global);
        EXPECT_EQ(panel->pos(), QPoint(50, 40) + c.moved);
    }
}
