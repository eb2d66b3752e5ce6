// Moving and resizing the frameless template window.
#include "templatetestenv.h"

#include "qframelessedges.h"
#include "varnel.h"

#include <QApplication>
#include <QMouseEvent>

namespace {

// Sends the event straight to the widget and returns once it has been handled, so a check may
// follow at once. The local position is worked out from the global one at the time of the call,
// which matters after the window has moved. A move passes NoButton as its button and the pressed
// ones in held.
void mouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

// Holds a window of known size and its two outer corners in global coordinates, the coordinates
// that updateResizeRegion and mouse() expect.
class TemplateFrameless : public TemplateTestEnv {
protected:
    void SetUp() override
    {
        TemplateTestEnv::SetUp();
        window = makeWindow();
        // The "too far" rows of the resize test depend on this minimum of 300 x 200.
        window->setMinimumSize(300, 200);
        window->showNormal();
        window->setGeometry(100, 100, 700, 500);
        // The corners below are right only once the window is shown and no longer maximised.
        runUntil([&] { return window->isVisible() && !window->isMaximized(); }, 1000);
        tl = window->mapToGlobal(QPoint(0, 0));
        // bottomRight() is the last pixel inside the window, so br lies 699 and 499 pixels from
        // tl, not 700 and 500.
        br = window->mapToGlobal(window->rect().bottomRight());
    }
    void TearDown() override
    {
        window.reset();
        TemplateTestEnv::TearDown();
    }
    std::unique_ptr<Varnel> window;
    QPoint tl, br;
};

TEST_F(TemplateFrameless, PointerPositionsGiveRegionAndCursor)
{
    using E = QFramelessEdges;
    // The border is three pixels deep, offsets 0 to 2. At (2, 2) both edges are hit, which makes a
    // corner; at (3, 2) the top alone is; at (3, 3) neither is. The right and bottom edges count
    // inwards from br.
    const struct {
        QPoint at;
        int region;
        Qt::CursorShape cursor;
    } table[] = {
        {tl + QPoint(2, 2), E::TopLeft, Qt::SizeFDiagCursor},
        {tl + QPoint(3, 2), E::Top, Qt::SizeVerCursor},
        {tl + QPoint(3, 3), E::None, Qt::ArrowCursor},
        {tl + QPoint(1, 60), E::Left, Qt::SizeHorCursor},
        {QPoint(br.x() - 2, tl.y() + 60), E::Right, Qt::SizeHorCursor},
        {QPoint(tl.x() + 60, br.y()), E::Bottom, Qt::SizeVerCursor},
        {br - QPoint(2, 2), E::BottomRight, Qt::SizeFDiagCursor},
        {QPoint(tl.x() + 2, br.y() - 1), E::BottomLeft, Qt::SizeBDiagCursor},
        {QPoint(br.x(), tl.y() + 2), E::TopRight, Qt::SizeBDiagCursor},
        {tl + QPoint(300, 300), E::None, Qt::ArrowCursor},
    };
    for (const auto& row : table) {
        window->updateResizeRegion(row.at);
        EXPECT_EQ(window->resizeRegionValue(), row.region) << row.at.x() - tl.x() << "," << row.at.y() - tl.y();
        EXPECT_EQ(window->cursor().shape(), row.cursor);
    }
    // Hovering without a button keeps the region up to date.
    mouse(window.get(), QEvent::MouseMove, tl + QPoint(1, 60), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window->resizeRegionValue(), int(E::Left));
}

TEST_F(TemplateFrameless, BordersResizeWithTheMinimumOnTopLeftAndTheirCorner)
{
    // A drag of the top or left edge that would go below the minimum is refused whole, not cut
    // short: the first row would leave a height of 151, under 200, so nothing moves. On the right
    // and bottom one pixel is lost: 700 + 10 - 1 = 709, and 500 + 20 - 1 = 519.
    const struct {
        const char* name;
        QPoint grab;
        QPoint to;
        QRect expected;
    } table[] = {
        // Top edge down past the minimum height: stays.
        {"top, too far", {tl.x() + 60, tl.y()}, {tl.x() + 60, br.y() - 150}, QRect(tl, br)},
        {"top", {tl.x() + 60, tl.y()}, {tl.x() + 60, tl.y() + 40}, QRect(QPoint(tl.x(), tl.y() + 40), br)},
        {"left, too far", {tl.x(), tl.y() + 60}, {br.x() - 250, tl.y() + 60}, QRect(tl, br)},
        {"top-left, too far", tl, br - QPoint(100, 100), QRect(tl, br)},
        // Right and bottom edges end one pixel short of the pointer.
        {"top-right",
         {br.x(), tl.y()},
         {br.x() + 10, tl.y() + 30},
         QRect(QPoint(tl.x(), tl.y() + 30), QSize(709, 470))},
        {"bottom-right", br, br + QPoint(30, 20), QRect(tl, QSize(729, 519))},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // Every row starts from the same geometry, which keeps the expected rectangles, computed
        // once from the first corners, valid.
        window->setGeometry(100, 100, 700, 500);
        tl = window->mapToGlobal(QPoint(0, 0));
        br = window->mapToGlobal(window->rect().bottomRight());
        // The region is set before the press, just as a real pointer hovers over the border before
        // it grabs it.
        window->updateResizeRegion(row.grab);
        mouse(window.get(), QEvent::MouseButtonPress, row.grab, Qt::LeftButton, Qt::LeftButton);
        mouse(window.get(), QEvent::MouseMove, row.to, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).topLeft(), row.expected.topLeft());
        EXPECT_EQ(window->size(), row.expected.size());
        // The release ends the resize and brings the arrow back; without it the next row would
        // begin in the middle of a drag.
        mouse(window.get(), QEvent::MouseButtonRelease, row.to, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    }
}

TEST_F(TemplateFrameless, TheHeaderDragsTheWindowAndTheRightButtonDoesNothing)
{
    QWidget* header = window->form().widget;
    const QPoint start = header->mapToGlobal(QPoint(400, 30));
    const QPoint before = window->frameGeometry().topLeft();
    mouse(header, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    mouse(header, QEvent::MouseMove, start + QPoint(35, 25), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window->frameGeometry().topLeft(), before + QPoint(35, 25));
    mouse(header, QEvent::MouseButtonRelease, start + QPoint(35, 25), Qt::LeftButton, Qt::NoButton);
    // The button is up by now, so this move must not carry the window any further.
    mouse(header, QEvent::MouseMove, start + QPoint(80, 80), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window->frameGeometry().topLeft(), before + QPoint(35, 25));

    // A right press on a border starts nothing.
    const QRect geometry = window->geometry();
    const QPoint edge = window->mapToGlobal(QPoint(window->width() - 1, 100));
    // The point is the last pixel column, inside the right border. The region is thus ready for a
    // resize, and what prevents one is the button.
    window->updateResizeRegion(edge);
    mouse(window.get(), QEvent::MouseButtonPress, edge, Qt::RightButton, Qt::RightButton);
    mouse(window.get(), QEvent::MouseMove, edge + QPoint(50, 0), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(window->geometry(), geometry);
    mouse(window.get(), QEvent::MouseButtonRelease, edge + QPoint(50, 0), Qt::RightButton, Qt::NoButton);

    // A maximised window stays where it is.
    window->showMaximized();
    // The geometry is read after the state has changed, or the comparison below would use the old
    // size.
    runUntil([&] { return window->isMaximized(); }, 1000);
    const QRect full = window->geometry();
    mouse(header, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    mouse(header, QEvent::MouseMove, start + QPoint(35, 25), Qt::NoButton, Qt::LeftButton);
    mouse(header, QEvent::MouseButtonRelease, start + QPoint(35, 25), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(window->geometry(), full);
}
