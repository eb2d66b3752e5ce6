// Dragging and edge resizing of the frameless scanning window.
#include "scantestenv.h"

#include "scanmainwnd.h"

#include <QApplication>
#include <QMouseEvent>

namespace {

// Sends one event at a global position and derives the local one from it, so both agree even when
// the window has moved or changed size since the last event. The event is handled before the call
// returns, and the geometry can be read on the next line.
void mouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

// Each test starts from the same window: normal state, 600 by 400 at (100, 100), minimum size 200
// by 150, with the global corners kept in tl and br. The tests express their pointer positions
// relative to these two points.
class ScanFramelessTest : public ScanTestEnv {
protected:
    void SetUp() override
    {
        ScanTestEnv::SetUp();
        window = recordedWindow(0);
        window->setMinimumSize(200, 150);
        window->showNormal();
        window->setGeometry(100, 100, 600, 400);
        // Showing and leaving the maximised state can take effect only after some events, so the
        // corners are read after this wait and not straight after setGeometry.
        runUntil([&] { return window->isVisible() && !window->isMaximized(); }, 1000);
        tl = window->mapToGlobal(QPoint(0, 0));
        // bottomRight() is the last pixel inside the window, so br is tl plus (599, 399) for this
        // size, not plus (600, 400).
        br = window->mapToGlobal(window->rect().bottomRight());
    }
    void TearDown() override
    {
        window.reset();
        ScanTestEnv::TearDown();
    }
    std::unique_ptr<ScanMainWnd> window;
    QPoint tl, br;
};

TEST_F(ScanFramelessTest, TheEdgeUnderThePointerFollowsTheBandsInTheirOrder)
{
    using E = ScanMainWnd::ResizeEdge;
    // The bands are three pixels deep: an offset of 2 from the left is still Left, an offset of 3
    // is None. Corners come before edges, since a point such as tl lies in the left and the top
    // band at once.
    const struct {
        QPoint at;
        E edge;
        Qt::CursorShape cursor;
    } table[] = {
        {tl, E::TopLeft, Qt::SizeFDiagCursor},
        {tl + QPoint(2, 2), E::TopLeft, Qt::SizeFDiagCursor},
        {tl + QPoint(3, 50), E::None, Qt::ArrowCursor},
        {tl + QPoint(2, 50), E::Left, Qt::SizeHorCursor},
        {QPoint(br.x(), tl.y() + 50), E::Right, Qt::SizeHorCursor},
        {QPoint(tl.x() + 50, tl.y() + 1), E::Top, Qt::SizeVerCursor},
        {QPoint(tl.x() + 50, br.y()), E::Bottom, Qt::SizeVerCursor},
        {br, E::BottomRight, Qt::SizeFDiagCursor},
        {QPoint(tl.x(), br.y()), E::BottomLeft, Qt::SizeBDiagCursor},
        {QPoint(br.x() - 2, tl.y()), E::TopRight, Qt::SizeBDiagCursor},
        {tl + QPoint(300, 200), E::None, Qt::ArrowCursor},
    };
    // One call sets both the edge and the cursor, so each row checks the two together. The None
    // rows also show that an earlier resize cursor is taken back.
    for (const auto& row : table) {
        window->updateResizeEdge(row.at);
        EXPECT_EQ(window->resizeEdge(), row.edge) << row.at.x() - tl.x() << "," << row.at.y() - tl.y();
        EXPECT_EQ(window->cursor().shape(), row.cursor);
    }
}

TEST_F(ScanFramelessTest, ResizingKeepsTheMinimumOnTheTopAndNotOnTheBottomLeft)
{
    // Top edge dragged down until too little height would remain: stays.
    window->updateResizeEdge(QPoint(tl.x() + 50, tl.y()));
    // The press acts on the edge recorded by updateResizeEdge, which is why that call precedes it.
    mouse(window.get(), QEvent::MouseButtonPress, QPoint(tl.x() + 50, tl.y()), Qt::LeftButton, Qt::LeftButton);
    // Only 101 pixels would remain between this point and the bottom, less than the minimum of
    // 150, so the top must not move at all.
    mouse(window.get(), QEvent::MouseMove, QPoint(tl.x() + 50, br.y() - 100), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window->geometry().top(), tl.y());
    // The same drag goes on after the refused move. Here 360 pixels remain, so the top follows by
    // 40 while the bottom stays in place.
    mouse(window.get(), QEvent::MouseMove, QPoint(tl.x() + 50, tl.y() + 40), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window->geometry().top(), tl.y() + 40);
    EXPECT_EQ(window->geometry().bottom(), br.y());
    mouse(window.get(), QEvent::MouseButtonRelease, QPoint(tl.x() + 50, tl.y() + 40), Qt::LeftButton, Qt::NoButton);

    // The bottom-left corner moves its left edge past the minimum width.
    const QRect before = window->geometry();
    const QPoint corner(before.left(), before.bottom());
    window->updateResizeEdge(corner);
    // Without this edge the events below would not test the corner, so the test stops here if it
    // is missing.
    ASSERT_EQ(window->resizeEdge(), QFramelessEdges::BottomLeft);
    mouse(window.get(), QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
    // This leaves 51 pixels up to the old right edge, below the minimum width of 200. Unlike the
    // top edge, the left one still follows the pointer; the check looks at its position, not at
    // the width.
    mouse(window.get(), QEvent::MouseMove, QPoint(before.right() - 50, before.bottom()), Qt::NoButton, Qt::LeftButton);
    mouse(window.get(), QEvent::MouseButtonRelease, QPoint(before.right() - 50, before.bottom()), Qt::LeftButton,
          Qt::NoButton);
    EXPECT_EQ(window->geometry().left(), before.right() - 50);
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ScanFramelessTest, DragsByTheHeaderAndTheSurfaceButNotWithTheRightButtonNorMaximised)
{
    QWidget* header = window->findChild<QWidget*>("widget");
    ASSERT_NE(header, nullptr);
    const QPoint start = header->mapToGlobal(QPoint(300, 40));
    // The point lies well away from the bands, so no edge is recorded and the press below can
    // start a drag instead of a resize.
    window->updateResizeEdge(start);
    const QPoint origin = window->frameGeometry().topLeft();

    // Sent to the window itself, while the left-button drag below goes through the header.
    mouse(window.get(), QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    mouse(window.get(), QEvent::MouseMove, start + QPoint(30, 20), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(window->frameGeometry().topLeft(), origin) << "a right press moves nothing";
    mouse(window.get(), QEvent::MouseButtonRelease, start + QPoint(30, 20), Qt::RightButton, Qt::NoButton);

    mouse(header, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    mouse(header, QEvent::MouseMove, start + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    // The release ends the drag, so the maximised part starts without one under way.
    mouse(header, QEvent::MouseButtonRelease, start + QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(window->frameGeometry().topLeft(), origin + QPoint(30, 20));

    window->showMaximized();
    runUntil([&] { return window->isMaximized(); }, 1000);
    const QRect maximised = window->geometry();
    // Maximising has moved the header, so its point is mapped again.
    const QPoint p = header->mapToGlobal(QPoint(300, 40));
    mouse(header, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    mouse(header, QEvent::MouseMove, p + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    mouse(header, QEvent::MouseButtonRelease, p + QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(window->geometry(), maximised);
}
