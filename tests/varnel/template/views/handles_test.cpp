// The move-and-resize frame and the angle dial, driven by mouse events.
#include "qadjustor.h"
#include "qrotator.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A mouse move delivered straight to the widget, with the button held.
void moveTo(QWidget* widget, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    // A move is not caused by a button, so that argument is NoButton and the held ones go in
    // buttons. sendEvent runs the handler before returning, so callers can check the result at
    // once.
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

TEST(Adjustor, TwelveZonesAndTheirCursors)
{
    QWidget parent;
    parent.resize(400, 300);
    QAdjustor adjustor(&parent);
    adjustor.setAdjustRect(QRect(50, 40, 100, 60));
    // The widget is 2 pixels larger than the adjusted rectangle on each side: 50 - 2 = 48 and 100
    // + 4 = 104.
    EXPECT_EQ(adjustor.geometry(), QRect(48, 38, 104, 64));
    const int w = 104, h = 64;
    // Positions are in widget coordinates. The zone numbers add up from sides: top 1, left 2,
    // bottom 4, right 8. A corner is the sum of its two sides, as top left 1 + 2 = 3, and the
    // middle of a side adds 16, as top 1 + 16 = 17.
    struct Case {
        QPoint pos;
        int zone;
        Qt::CursorShape cursor;
    } cases[] = {
        {{0, 0}, 3, Qt::SizeFDiagCursor},        {{w / 2, 0}, 17, Qt::SizeVerCursor},
        {{w - 1, 0}, 9, Qt::SizeBDiagCursor},    {{0, h / 2}, 18, Qt::SizeHorCursor},
        {{w - 1, h / 2}, 24, Qt::SizeHorCursor}, {{0, h - 1}, 6, Qt::SizeBDiagCursor},
        {{w / 2, h - 1}, 20, Qt::SizeVerCursor}, {{w - 1, h - 1}, 12, Qt::SizeFDiagCursor},
        {{20, 2}, 1, Qt::SizeVerCursor},         {{20, h - 3}, 4, Qt::SizeVerCursor},
        {{2, 20}, 2, Qt::SizeHorCursor},         {{w - 3, 20}, 8, Qt::SizeHorCursor},
        {{20, 20}, 0, Qt::ArrowCursor},
    };
    parent.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(adjustor.zoneAt(c.pos), c.zone);
        moveTo(&adjustor, c.pos, Qt::NoButton);
        if (c.zone != 0) {
            EXPECT_EQ(adjustor.cursor().shape(), c.cursor);
        }
    }
    // Only the squares and lines belong to the widget.
    EXPECT_TRUE(adjustor.mask().contains(QPoint(20, 2)));
    // A point outside the mask gets no mouse input, so clicks inside the frame reach the widget
    // beneath.
    EXPECT_FALSE(adjustor.mask().contains(QPoint(20, 20)));
}

TEST(Adjustor, DragsReportNormalisedRectangles)
{
    QWidget parent;
    parent.resize(400, 300);
    QAdjustor adjustor(&parent);
    adjustor.setAdjustRect(QRect(50, 40, 100, 60));
    parent.show();
    QSignalSpy done(&adjustor, &QAdjustor::adjustCompleted);
    const QPoint topMiddle(52, 0);
    // Right button: nothing starts.
    QTest::mousePress(&adjustor, Qt::RightButton, {}, topMiddle);
    QTest::mouseRelease(&adjustor, Qt::RightButton, {}, topMiddle);
    EXPECT_EQ(done.count(), 0);
    // The top side dragged below the bottom turns the rectangle inside out.
    QTest::mousePress(&adjustor, Qt::LeftButton, {}, topMiddle);
    moveTo(&adjustor, QPoint(52, 120));
    EXPECT_EQ(adjustor.geometry(), QRect(48, 38, 104, 64));  // only the band moves
    QTest::mouseRelease(&adjustor, Qt::LeftButton, {}, QPoint(52, 120));
    ASSERT_EQ(done.count(), 1);
    // The untouched bottom edge, 40 + 60 - 1 = 99, becomes the new top, and the dragged side lands
    // at 38 + 120 = 158 in the parent. Left and right stay at 50 and 149.
    EXPECT_EQ(done[0][0].toRect(), QRect(QPoint(50, 99), QPoint(149, 38 + 120)));
    // The bottom-right corner.
    QTest::mousePress(&adjustor, Qt::LeftButton, {}, QPoint(103, 63));
    // The first drag only reported its result: the frame still sits at (48, 38) with its old size,
    // so (103, 63) is still its corner and the second result starts again from (50, 40).
    moveTo(&adjustor, QPoint(150, 80));
    QTest::mouseRelease(&adjustor, Qt::LeftButton, {}, QPoint(150, 80));
    ASSERT_EQ(done.count(), 2);
    EXPECT_EQ(done[1][0].toRect(), QRect(QPoint(50, 40), QPoint(48 + 150, 38 + 80)));
}

TEST(Rotator, AngleFollowsTheDragAndIsReportedOnRelease)
{
    QRotator dial;
    dial.resize(200, 200);
    dial.show();
    QSignalSpy changed(&dial, &QRotator::angleChanged);
    struct Case {
        QPoint to;
        // Angles run counter-clockwise from the right around the centre (100, 100), so straight up
        // is 90 although y grows downwards. The last point is about 2.8 pixels from the centre,
        // too near to count; by direction alone it would give 45 instead of 0.
        double angle;
    } cases[] = {{{100, 20}, 90}, {{20, 100}, 180}, {{100, 180}, 270}, {{180, 100}, 0}, {{102, 98}, 0}};
    for (const Case& c : cases) {
        QTest::mousePress(&dial, Qt::LeftButton, {}, QPoint(150, 100));
        moveTo(&dial, c.to);
        // The count must still be zero during the drag, which is why the spy is cleared at the end
        // of each pass.
        EXPECT_EQ(changed.count(), 0);
        QTest::mouseRelease(&dial, Qt::LeftButton, {}, c.to);
        EXPECT_NEAR(dial.angle(), c.angle, 1e-9);
        changed.clear();
    }
    // Within 5 pixels of the centre nothing changes and nothing is reported.
    dial.setAngle(45);
    // The two points lie about 1.4 and 4.2 pixels from the centre.
    QTest::mousePress(&dial, Qt::LeftButton, {}, QPoint(101, 101));
    moveTo(&dial, QPoint(103, 97));
    QTest::mouseRelease(&dial, Qt::LeftButton, {}, QPoint(103, 97));
    EXPECT_EQ(dial.angle(), 45);
    EXPECT_EQ(changed.count(), 0);
}
