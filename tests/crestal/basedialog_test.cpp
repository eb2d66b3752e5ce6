/*
 * Drives the real dialogs without a user and checks their results, captions, sizes and painting.
 * exec() and QMessageDialog::information() block, so a click or key press is queued first as a
 * zero timer and runs inside the modal loop they start. Buttons are single bits: the constructor
 * takes a set of them, and exec() returns the bit of the one pressed, or 0 for closing. Answers
 * given to presetAnswer are a queue shared by the dialogs of the process, so a test has to use up
 * what it puts in.
 */
#include "crestaltestmain.h"
#include "qbasedialog.h"
#include "qmessagedialog.h"
#include "qminmaxwindowwidget.h"
#include "qshadowdialog.h"
#include "qshadowwidget.h"
#include "shadowpainter.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The position is the bit number: entry n is the button with value 1 << n, so toolButton_blue2 at
// position 4 has value 16. The tests below rely on this order.
const char* const kButtonNames[] = {"toolButton_cancel",  "toolButton_ok",     "toolButton_ok_yellow",
                                    "toolButton_blue1",   "toolButton_blue2",  "toolButton_yellow1",
                                    "toolButton_yellow2", "toolButton_bangzhu"};

// Counts which overridable handlers a click went through.
class CountingDialog : public QBaseDialog {
public:
    using QBaseDialog::QBaseDialog;
    int handlerCalls = 0;
    // The base handler still has to run after the count, since it is what ends the dialog with the
    // button's value.
    void okClickedHandler() override { ++handlerCalls, QBaseDialog::okClickedHandler(); }
    void okYellowClickedHandler() override { ++handlerCalls, QBaseDialog::okYellowClickedHandler(); }
    void cancelClickedHandler() override { ++handlerCalls, QBaseDialog::cancelClickedHandler(); }
};

// Searches all levels below w. Passing the title bar widget instead of the dialog limits the
// search to the title bar's own buttons.
QToolButton* child(QWidget* w, const char* name)
{
    return w->findChild<QToolButton*>(name);
}

// Runs `action` on `dialog` once its modal loop runs.
void whenOpen(QDialog* dialog, std::function<void()> action)
{
    // Call this before exec(): the timer fires only once an event loop runs. The guarded pointer
    // drops the action if the dialog is destroyed before that.
    QPointer<QDialog> d(dialog);
    QTimer::singleShot(0, [d, action] {
        if (d)
            action();
    });
}

}  // namespace

TEST(BaseDialog, ButtonsShownByBitSet)
{
    for (int buttons : {0, 1, 2, 3, 4, 8 | 16, 32 | 64, 128, 255}) {
        SCOPED_TRACE(buttons);
        QBaseDialog dialog(buttons);
        EXPECT_EQ(dialog.objectName(), "QBaseDialog");
        EXPECT_EQ(dialog.size(), QSize(750, 450));
        for (int bit = 0; bit < 8; ++bit) {
            QToolButton* b = child(&dialog, kButtonNames[bit]);
            ASSERT_NE(b, nullptr);
            // The dialog has not been shown, so isVisible() would be false for all buttons;
            // isVisibleTo() tells whether the button would appear with the dialog. For 8 | 16 only
            // positions 3 and 4 do.
            EXPECT_EQ(b->isVisibleTo(&dialog), bool(buttons & (1 << bit))) << kButtonNames[bit];
            EXPECT_EQ(dialog.button(1 << bit), b);
        }
    }
    QBaseDialog dialog(3);
    // button() wants exactly one known bit. 3 and 6 have two bits, 256 lies beyond the eighth
    // button and -1 has all bits set, so each gives null.
    for (int combined : {0, 3, 6, 256, -1})
        EXPECT_EQ(dialog.button(combined), nullptr) << combined;
    // Cancel is last in the row, ok just before it; help has a row of its own.
    dialog.show();
    // Positions are set by the layout, so they can be compared only after show().
    EXPECT_LT(child(&dialog, "toolButton_ok")->x(), child(&dialog, "toolButton_cancel")->x());
    QWidget* minmax = dialog.findChild<QMinMaxWindowWidget*>("widget_sysbutton");
    ASSERT_NE(minmax, nullptr);
    EXPECT_FALSE(child(minmax, "toolButtonMax")->isVisibleTo(minmax));
    EXPECT_EQ(child(&dialog, "toolButton_cancel")->size(), QSize(88, 34));
}

// Each click ends the dialog with the button's value; only 1, 2 and 4 pass
// through the overridable handlers.
TEST(BaseDialog, ClickEndsWithButtonValue)
{
    for (int bit = 0; bit < 8; ++bit) {
        const int value = 1 << bit;
        SCOPED_TRACE(value);
        CountingDialog dialog(255);
        whenOpen(&dialog, [&] { child(&dialog, kButtonNames[bit])->click(); });
        EXPECT_EQ(dialog.exec(), value);
        EXPECT_EQ(dialog.handlerCalls, value <= 4 ? 1 : 0);
    }
}

TEST(BaseDialog, CloseButtonAndEscapeEndWithZero)
{
    {
        QBaseDialog dialog(0);
        // Without any buttons in the row the title bar's close button is the mouse's way out; it
        // gives 0, which no button value can be.
        whenOpen(&dialog, [&] { child(dialog.findChild<QWidget*>("widget_sysbutton"), "toolButtonClose")->click(); });
        EXPECT_EQ(dialog.exec(), 0);
    }
    {
        QBaseDialog dialog(3);
        whenOpen(&dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        EXPECT_EQ(dialog.exec(), 0);
    }
}

// Enter (either key) answers with the dialog's confirming button: OK, or
// the first other confirming button shown; a dialog of Cancel alone is not
// answered by it.
TEST(BaseDialog, EnterAnswersWithTheConfirmingButton)
{
    // Cancel is passed over even when present, so 4 | 1 answers 4. Of 8 | 16 the lower one
    // answers, and help (128) is not a confirming button.
    const struct {
        int buttons;
        Qt::Key key;
        int answer;  // -1: still open
    } cases[] = {{2, Qt::Key_Return, 2},     {3, Qt::Key_Return, 2},      {3, Qt::Key_Enter, 2},
                 {4 | 1, Qt::Key_Return, 4}, {8 | 16, Qt::Key_Return, 8}, {1, Qt::Key_Return, -1},
                 {128, Qt::Key_Return, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons);
        CountingDialog dialog(c.buttons);
        bool open = false;
        whenOpen(&dialog, [&] {
            QTest::keyClick(&dialog, c.key);
            // keyClick delivers the key before it returns, so the visibility now tells whether it
            // was an answer. A dialog still open has to be ended by hand, or exec() would not
            // return; -1 cannot be confused with a button or with closing.
            open = dialog.isVisible();
            if (open)
                dialog.done(-1);
        });
        EXPECT_EQ(dialog.exec(), c.answer);
        EXPECT_EQ(open, c.answer == -1);
        EXPECT_EQ(dialog.handlerCalls, c.answer == 2 || c.answer == 4 ? 1 : 0) << "through the click handlers";
    }
}

// A message opened without a parent stands over the middle of the window
// the user works in, wherever that window is on the screen.
TEST(MessageDialog, WithoutAParentItOpensOverTheActiveWindow)
{
    QWidget window;
    window.setGeometry(60, 40, 700, 420);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_EQ(QApplication::activeWindow(), &window);
    // Starts far outside the tolerance, so the test fails if the timer finds no message box.
    QPoint offCentre(1000, 1000);
    QTimer::singleShot(0, [&] {
        // information() creates the box itself and hands out no pointer, so it is fetched as the
        // active modal widget.
        if (auto* box = qobject_cast<QMessageDialog*>(QApplication::activeModalWidget())) {
            offCentre = box->frameGeometry().center() - window.frameGeometry().center();
            box->done(QBaseDialog::Ok);
        }
    });
    EXPECT_EQ(QMessageDialog::information(QStringLiteral("提示"), QStringLiteral("x"), QMessageDialog::Ok),
              QBaseDialog::Ok);
    // Centres are whole pixels, so one pixel of rounding is allowed on each axis.
    EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();
}

// A dialog opened from inside another one's loop ends its own loop only; the
// outer one goes on until it is answered itself.
TEST(BaseDialog, NestedLoopsEndOnTheirOwnAnswer)
{
    QBaseDialog outer(3);
    int innerResult = -1;
    bool outerStillOpen = false;
    whenOpen(&outer, [&] {
        // The inner dialog lives on the stack of this action and is destroyed before outer, its
        // parent, so outer does not delete it a second time.
        QBaseDialog inner(8 | 16, &outer);
        whenOpen(&inner, [&] { child(&inner, "toolButton_blue2")->click(); });
        // This call blocks within the outer dialog's loop until blue2 is clicked. Only then is the
        // outer state sampled, and its own ok button clicked last.
        innerResult = inner.exec();
        outerStillOpen = outer.isVisible();
        child(&outer, "toolButton_ok")->click();
    });
    EXPECT_EQ(outer.exec(), 2);
    EXPECT_EQ(innerResult, 16);
    EXPECT_TRUE(outerStillOpen);
}

TEST(BaseDialog, PresetAnswersQueueOnePerDialog)
{
    // The answers are handed out in the order they were queued, one per exec(): 16 to a, 0 to b
    // and 2 to c.
    QBaseDialog::presetAnswer(16);
    QBaseDialog::presetAnswer(0);
    QBaseDialog::presetAnswer(2);
    CountingDialog a(16), b(3), c(3);
    EXPECT_EQ(a.exec(), 16);
    EXPECT_EQ(b.exec(), 0);
    EXPECT_EQ(c.exec(), 2);
    // A preset 2 takes the same path as a click on ok, through the overridable handler.
    EXPECT_EQ(c.handlerCalls, 1);
}

TEST(MessageDialog, InformationReturnsAndRelabels)
{
    // The keys of texts are button values. Key 16 changes the caption of blue2 although only ok is
    // shown, while 3 and 256 name no single button and change nothing.
    struct Case {
        const char* name;
        int buttons;
        QMap<int, QString> texts;
        const char* click;  // object name; null closes by the title bar
        int expected;
        QMap<QString, QString> captions;  // object name -> caption seen
    } cases[] = {
        {"notice", 2, {}, "toolButton_ok", 2, {{"toolButton_ok", "确定"}}},
        {"question ok",
         3,
         {{2, "保存"}, {1, "放弃"}},
         "toolButton_ok",
         2,
         {{"toolButton_ok", "保存"}, {"toolButton_cancel", "放弃"}}},
        {"question cancel", 3, {{2, "保存"}, {1, "放弃"}}, "toolButton_cancel", 1, {}},
        {"hidden button relabelled, odd keys ignored",
         2,
         {{16, "蓝"}, {3, "x"}, {256, "y"}},
         "toolButton_ok",
         2,
         {{"toolButton_blue2", "蓝"}, {"toolButton_ok", "确定"}, {"toolButton_cancel", "取消"}}},
        {"closed", 3, {}, nullptr, 0, {}},
        {"closed, no buttons", 0, {}, nullptr, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMap<QString, QString> seen;
        QSize size;
        // Queued before the blocking call below and run inside its loop. Size and captions are
        // copied first, because the click lets information() return and the dialog is then
        // destroyed.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QMessageDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            size = dialog->size();
            for (auto* b : dialog->findChildren<QToolButton*>())
                seen[b->objectName()] = b->text();
            if (c.click)
                child(dialog, c.click)->click();
            else
                child(dialog->findChild<QWidget*>("widget_sysbutton"), "toolButtonClose")->click();
        });
        EXPECT_EQ(QMessageDialog::information(QString::fromUtf8("提示"), "text", c.buttons, c.texts), c.expected);
        EXPECT_EQ(size, QSize(497, 247));
        // Only the captions a row lists are compared, so rows with an empty map check the result
        // and the size alone.
        for (auto it = c.captions.begin(); it != c.captions.end(); ++it)
            EXPECT_EQ(seen.value(it.key()), it.value()) << it.key().toStdString();
    }
    // topLevelWidgets() includes hidden windows, so a dialog that was closed but not deleted is
    // counted too.
    int dialogsLeft = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        dialogsLeft += qobject_cast<QMessageDialog*>(w) != nullptr;
    EXPECT_EQ(dialogsLeft, 0) << "each call destroys its dialog";
}

TEST(MessageDialog, FormAndMessage)
{
    QMessageDialog dialog("", 3);
    // 400 characters without a space, much wider than the label, so the fixed size checked at the
    // end holds only if the text can wrap between characters.
    dialog.setMessage(QString(400, QChar(0x5b57)));
    auto* title = dialog.findChild<QLabel*>("label_title");
    auto* msg = dialog.findChild<QLabel*>("label_msg");
    ASSERT_TRUE(title && msg);
    EXPECT_TRUE(title->text().isEmpty());
    EXPECT_TRUE(msg->wordWrap());
    EXPECT_EQ(msg->alignment(), Qt::AlignCenter);
    EXPECT_EQ(dialog.okButton(), child(&dialog, "toolButton_ok"));
    EXPECT_EQ(dialog.cancelButton(), child(&dialog, "toolButton_cancel"));
    EXPECT_EQ(dialog.okYellowButton(), child(&dialog, "toolButton_ok_yellow"));
    auto* minmax = dialog.findChild<QWidget*>("widget_sysbutton");
    EXPECT_FALSE(child(minmax, "toolButtonMin")->isVisibleTo(minmax));
    EXPECT_TRUE(child(minmax, "toolButtonClose")->isVisibleTo(minmax));
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(497, 247));  // a long message wraps instead of growing it
}

// The body is white inside the innermost outline at (6, 6)..(w - 7, h - 7);
// the outlines fade outwards and the rounded corner stays transparent.
TEST(ShadowDialog, PaintsBodyAndShadow)
{
    QShadowDialog dialog;
    dialog.resize(100, 100);
    QImage image(dialog.size(), QImage::Format_ARGB32);
    // Starting from full transparency, an alpha above 0 can only come from the dialog's own
    // painting.
    image.fill(Qt::transparent);
    dialog.render(&image);
    // For a size of 100 the innermost outline runs from (6, 6) to (93, 93), so 7 and 91 are body
    // pixels close to two opposite corners.
    EXPECT_EQ(image.pixel(7, 7), qRgba(255, 255, 255, 255));
    EXPECT_EQ(image.pixel(91, 91), qRgba(255, 255, 255, 255));
    EXPECT_EQ(image.pixel(50, 50), qRgba(255, 255, 255, 255));
    EXPECT_GT(qAlpha(image.pixel(50, 1)), 0);
    EXPECT_GT(qAlpha(image.pixel(50, 98)), 0);
    // Row 3 is closer to the body than row 1 and must be the more opaque of the two.
    EXPECT_GT(qAlpha(image.pixel(50, 3)), qAlpha(image.pixel(50, 1)));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    // The fall is not linear: the steps are 41, 17, 13, 11 and 10.
    const int alphas[] = {100, 59, 42, 29, 18, 8};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(crestal::shadowAlpha(k), alphas[k]) << k;
}

TEST(ShadowWidget, NoShadowWhenMaximised)
{
    QShadowWidget window;
    window.resize(100, 100);
    // Paints into a new transparent image on each call, so no shadow from the first picture can
    // show up in the second.
    auto paint = [&] {
        QImage image(window.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        window.render(&image);
        return image;
    };
    EXPECT_GT(qAlpha(paint().pixel(50, 1)), 0);
    window.setWindowState(Qt::WindowMaximized);
    EXPECT_EQ(qAlpha(paint().pixel(50, 1)), 0);
}
