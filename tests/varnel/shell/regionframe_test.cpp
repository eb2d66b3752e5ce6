// The selection frame: which zone a pointer picks, and what dragging each
// zone does to the frame's geometry inside its owner.
#include "qregionselectdlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

namespace {

class RegionFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.resize(400, 400);
        frame = new QregionSelectDlg(nullptr);
        frame->setParent(&owner);
        frame->setGeometry(20, 20, 100, 80);
        owner.show();
        frame->show();
    }

    // A mouse event at p in the owner's coordinates.
    void send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, p - frame->pos(), button, held, Qt::NoModifier);
        QApplication::sendEvent(frame, &event);
    }
    void hover(QPoint p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void drag(QPoint from, std::initializer_list<QPoint> path)
    {
        hover(from);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (QPoint p : path)
            send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, path.size() ? *(path.end() - 1) : from, Qt::LeftButton, Qt::NoButton);
    }

    QWidget owner;
    QregionSelectDlg* frame = nullptr;
};

}  // namespace

TEST(RegionFrameZones, FirstMatchingRuleWins)
{
    using Z = QFramelessEdges;
    struct Case {
        QPoint p, tl, br;
        int zone;
    };
    const QPoint tl(10, 10), br(109, 89);
    const Case cases[] = {
        {{10, 10}, tl, br, Z::TopLeft},
        {{12, 12}, tl, br, Z::TopLeft},
        {{13, 12}, tl, br, Z::Top},
        {{109, 89}, tl, br, Z::BottomRight},
        {{10, 89}, tl, br, Z::BottomLeft},
        {{109, 10}, tl, br, Z::TopRight},
        {{10, 50}, tl, br, Z::Left},
        {{107, 50}, tl, br, Z::Right},
        {{50, 12}, tl, br, Z::Top},
        {{50, 87}, tl, br, Z::Bottom},
        {{50, 50}, tl, br, Z::None},
        {{9, 50}, tl, br, Z::None},
        // A frame 5 pixels wide: its middle column is within reach of both
        // side edges, and the left edge is tried first.
        {{2, 20}, {0, 0}, {4, 40}, Z::Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.x()) + "," + std::to_string(c.p.y()));
        EXPECT_EQ(QregionSelectDlg::zoneAt(c.p, c.tl, c.br), c.zone);
    }
}

TEST_F(RegionFrameTest, TopEdgeStopsAboveTheMinimumHeight)
{
    QSignalSpy moved(frame, &QregionSelectDlg::poschange);
    drag({60, 20}, {{60, 40}, {60, 96}, {60, 98}});
    EXPECT_EQ(frame->geometry(), QRect(20, 40, 100, 60));
    EXPECT_EQ(moved.count(), 3);
}

TEST_F(RegionFrameTest, InsideDragKeepsThePointUnderThePointer)
{
    QSignalSpy moved(frame, &QregionSelectDlg::poschange);
    drag({60, 60}, {{70, 75}, {90, 95}});
    EXPECT_EQ(frame->geometry(), QRect(50, 55, 100, 80));
    EXPECT_EQ(moved.count(), 2);
}

TEST_F(RegionFrameTest, CornersResize)
{
    drag({119, 99}, {{159, 129}});
    // The new width runs from the left edge to the pointer, one pixel short
    // of a span that would include the pointer's column.
    EXPECT_EQ(frame->geometry(), QRect(20, 20, 139, 109));
    drag({20, 20}, {{30, 40}});
    EXPECT_EQ(frame->geometry(), QRect(30, 40, 129, 89));
    // The bottom-left corner has no minimum test: dragged past the right
    // edge, the frame still keeps the widget's 5 x 5 minimum.
    drag({30, 128}, {{200, 128}});
    EXPECT_GE(frame->width(), 5);
    EXPECT_GE(frame->height(), 5);
}

TEST_F(RegionFrameTest, RightButtonChangesNothing)
{
    hover({60, 20});
    const int zone = frame->zone();
    QSignalSpy moved(frame, &QregionSelectDlg::poschange);
    send(QEvent::MouseButtonPress, {60, 20}, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {60, 20}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(frame->zone(), zone);
    EXPECT_FALSE(frame->pressed());
    EXPECT_EQ(frame->geometry(), QRect(20, 20, 100, 80));
    EXPECT_EQ(moved.count(), 0);
}
