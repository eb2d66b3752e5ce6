/*
 * Frameless-window behaviour is tested here: resizing at the edges, dragging by a title area, and
 * maximising with margins that disappear and come back. Mouse input is made by hand and delivered
 * synchronously, so a drag is a press, a move and a release whose effect can be checked at once.
 * Changes that depend on a timer or a later event are awaited through the event loop instead.
 * Margins are set to 6 beforehand, so that 0 and the restored value can be told apart.
 */
#include "crestaltestmain.h"
#include "qminmaxwindowwidget.h"
#include "qmovewindowmanager.h"
#include "qresizewindowmanager.h"
#include "waitevents.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A mouse event at a local position of `w`, its global position derived.
void mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons held = Qt::LeftButton,
           QPoint globalOffset = QPoint())
{
    // Follows Qt's convention: a move names no causing button but reports the held ones, and a
    // release names the left button but no longer reports it as held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : held;
    QMouseEvent e(type, local, w->mapToGlobal(local) + globalOffset, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST(ResizeWindowManager, ZonesAndCursorsOf400x300)
{
    QWidget window;
    window.resize(400, 300);
    auto* manager = new QResizeWindowManager(&window);
    // The edge bands are 8 pixels wide: x 0 to 7 and 392 to 399, y 0 to 7 and 292 to 299. So x =
    // 392 is the right edge (4) while 391 is inside (0). Where two bands meet the corner wins:
    // (392, 5) is top right, zone 6.
    struct Case {
        QPoint at;
        int zone;
        Qt::CursorShape cursor;
    } cases[] = {
        {{3, 150}, 3, Qt::SizeHorCursor},     {{392, 5}, 6, Qt::SizeBDiagCursor}, {{200, 292}, 2, Qt::SizeVerCursor},
        {{8, 8}, 0, Qt::ArrowCursor},         {{200, 7}, 1, Qt::SizeVerCursor},   {{391, 150}, 0, Qt::ArrowCursor},
        {{392, 150}, 4, Qt::SizeHorCursor},   {{0, 0}, 5, Qt::SizeFDiagCursor},   {{7, 292}, 7, Qt::SizeBDiagCursor},
        {{399, 299}, 8, Qt::SizeFDiagCursor}, {{391, 291}, 0, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        QPoint p = c.at;
        EXPECT_EQ(manager->handle(p), c.zone);
        EXPECT_EQ(window.cursor().shape(), c.cursor);
    }
}

TEST(ResizeWindowManager, DragLeftEdgeKeepsRightEdge)
{
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    window.show();
    new QResizeWindowManager(&window);
    // QRect::right() is left + width - 1, here 499. The drag moves the left edge 50 pixels to the
    // right, so the width becomes 350 and the right edge stays at 499.
    const int right = window.geometry().right();
    mouse(&window, QEvent::MouseButtonPress, {3, 150});
    mouse(&window, QEvent::MouseMove, {53, 150});
    EXPECT_EQ(window.width(), 350);
    EXPECT_EQ(window.geometry().right(), right);
    EXPECT_EQ(window.cursor().shape(), Qt::SizeHorCursor);
    // Released on the edge: the saved cursor comes back at once.
    mouse(&window, QEvent::MouseButtonRelease, {3, 150});
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    // Bottom-right corner: both edges follow the mouse.
    mouse(&window, QEvent::MouseButtonPress, {349, 299});
    mouse(&window, QEvent::MouseMove, {379, 319});
    // The window was 350 by 300 and the mouse moved by (30, 20), which gives 380 by 320.
    EXPECT_EQ(window.size(), QSize(380, 320));
    mouse(&window, QEvent::MouseButtonRelease, {379, 319});
}

// With the mouse over a child widget the window sees no move event; the
// 300 ms tick still shows the resize cursor on an edge band.
TEST(ResizeWindowManager, TimerFollowsTheMouseOverChildren)
{
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    auto* child = new QWidget(&window);
    child->setGeometry(0, 0, 400, 300);
    window.show();
    new QResizeWindowManager(&window);
    QCursor::setPos(window.mapToGlobal(QPoint(3, 150)));
    if (QCursor::pos() != window.mapToGlobal(QPoint(3, 150)))
        GTEST_SKIP() << "this platform cannot place the mouse";
    // The limit of 2000 ms leaves room for several ticks.
    EXPECT_TRUE(testwait::waitUntilEvents([&] { return window.cursor().shape() == Qt::SizeHorCursor; }, 2000));
    QCursor::setPos(window.mapToGlobal(QPoint(200, 150)));
    EXPECT_TRUE(testwait::waitUntilEvents([&] { return window.cursor().shape() == Qt::ArrowCursor; }, 2000));
}

TEST(MoveWindowManager, DragsOnlyFromItsAreaAndNotWhenMaximised)
{
    // An empty QRect makes the whole widget a drag area. With a 100 by 40 area, a press at x = 150
    // lies outside and must not start a drag.
    struct Case {
        const char* name;
        QRect area;
        QPoint press;
        bool maximised;
        QPoint expectedShift;
    } cases[] = {
        {"whole widget", QRect(), {150, 10}, false, {30, 20}},
        {"inside the area", QRect(0, 0, 100, 40), {10, 10}, false, {30, 20}},
        {"outside the area", QRect(0, 0, 100, 40), {150, 10}, false, {0, 0}},
        {"maximised", QRect(), {150, 10}, true, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setGeometry(50, 60, 300, 200);
        auto* title = new QWidget(&window);
        title->setGeometry(0, 0, 300, 40);
        // The filter watches the title widget, but it is the window that moves.
        title->installEventFilter(new QMoveWindowManager(&window, c.area));
        if (c.maximised)
            window.setWindowState(Qt::WindowMaximized);
        // Taken after the window state is set, so that maximising does not count as a shift.
        const QPoint before = window.pos();
        mouse(title, QEvent::MouseButtonPress, c.press);
        mouse(title, QEvent::MouseMove, c.press, Qt::LeftButton, QPoint(30, 20));
        // The title has moved along with the window, so this release lies another (30, 20) further
        // on in global terms. The expected shift stays (30, 20), so a release must end the drag
        // without moving the window.
        mouse(title, QEvent::MouseButtonRelease, c.press, Qt::LeftButton, QPoint(30, 20));
        EXPECT_EQ(window.pos() - before, c.expectedShift);
        // After the release, moving does nothing.
        mouse(title, QEvent::MouseMove, c.press, Qt::NoButton, QPoint(90, 90));
        EXPECT_EQ(window.pos() - before, c.expectedShift);
    }
}

TEST(MinMaxWindowWidget, MaximiseAndRestoreMargins)
{
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* buttons = new QMinMaxWindowWidget(&window);
    layout->addWidget(buttons);
    EXPECT_EQ(buttons->objectName(), "QMinMaxWindowWidget");
    buttons->setControlWidget(&window);
    window.show();
    // Maximising keeps the margins of 6 and sets them to 0; the second switch puts the kept values
    // back.
    buttons->switchWindow();
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    buttons->switchWindow();
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(layout->contentsMargins(), QMargins(6, 6, 6, 6));
    // A window already maximised when it is handed over gets margins 0 at once.
    QMinMaxWindowWidget other;
    window.showMaximized();
    // Set back to 6 after the window is maximised, so that the 0 checked below can come only from
    // setControlWidget.
    layout->setContentsMargins(6, 6, 6, 6);
    other.setControlWidget(&window);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));

    // One maximised before it is first shown gets it shortly after its Show.
    QDialog later;
    auto* laterLayout = new QVBoxLayout(&later);
    laterLayout->setContentsMargins(6, 6, 6, 6);
    QMinMaxWindowWidget watcher;
    watcher.setControlWidget(&later);
    later.setWindowState(Qt::WindowMaximized);
    later.show();
    // Directly after show() the margins are still unchanged; the adjustment needs the event loop
    // to run, hence the wait that follows.
    EXPECT_EQ(laterLayout->contentsMargins(), QMargins(6, 6, 6, 6));
    EXPECT_TRUE(
        testwait::waitUntilEvents([&] { return laterLayout->contentsMargins() == QMargins(0, 0, 0, 0); }, 2000));
}

TEST(MinMaxWindowWidget, WindowWithoutLayoutAndClose)
{
    QWidget bare;
    QMinMaxWindowWidget buttons;
    buttons.switchWindow();  // nothing controlled: nothing happens
    buttons.setControlWidget(&bare);
    bare.show();
    buttons.switchWindow();
    EXPECT_TRUE(bare.isMaximized());
    buttons.switchWindow();
    EXPECT_FALSE(bare.isMaximized());
    // Switching must cope with a window that has no layout and must not give it one.
    EXPECT_EQ(bare.layout(), nullptr);

    QDialog dialog;
    // The same buttons are handed from window to window, and from here on they act on the dialog.
    buttons.setControlWidget(&dialog);
    // A result that differs from 0, so that the 0 found after the click must have been set by
    // closing.
    dialog.setResult(5);
    dialog.show();
    buttons.findChild<QToolButton*>("toolButtonClose")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);  // closed as rejected

    QMainWindow main;
    // For a main window the margins that change are the window's own contents margins, not those
    // of its layout.
    main.setContentsMargins(6, 6, 6, 6);
    buttons.setControlWidget(&main);
    main.show();
    buttons.switchWindow();
    EXPECT_EQ(main.contentsMargins(), QMargins(0, 0, 0, 0));
    buttons.switchWindow();
    EXPECT_EQ(main.contentsMargins(), QMargins(6, 6, 6, 6));
}
