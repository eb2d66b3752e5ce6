// The layout hints of every panel open by one rule: left of the pointer and
// just under the choice, never under the pointer, which would take the
// pointer from the choice and hide the hint again at once, over and over.
#include "hoverhint.h"
#include "kaohaonotices.h"
#include "kaohaopropertydlg.h"
#include "propertykeguanticontent.h"
#include "xuanzuotiproperty.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QRadioButton>

#include <functional>

TEST(HoverHints, NoHintOpensUnderThePointer)
{
    propertyKeguantiContent objective;
    xuanZuoTiProperty optional;
    KaoHaoPropertyDlg examNumber;
    int x = 40;
    for (QWidget* panel :
         {static_cast<QWidget*>(&objective), static_cast<QWidget*>(&optional), static_cast<QWidget*>(&examNumber)}) {
        panel->move(x, 120);
        panel->show();
        x += 360;
    }
    QApplication::processEvents();

    struct Case {
        const char* choice;
        QWidget* panel;
        int shift;
        std::function<QWidget*()> hint;
    } cases[] = {
        {"radioButton_hengxiang", &objective, 100, [&] { return objective.horizontalNotice(); }},
        {"radioButton_zongxiang", &objective, 100, [&] { return objective.verticalNotice(); }},
        {"radioButton", &optional, 100, [&] { return optional.mergedNotice(); }},
        {"radioButton_2", &optional, 180, [&] { return optional.separateNotice(); }},
        {"radioButton_hengxiang", &examNumber, 180, [&] { return examNumber.hengxiangNotice(); }},
        {"radioButton_zongxiang", &examNumber, 100, [&] { return examNumber.zongxiangNotice(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.panel->metaObject()->className()) + " " + c.choice);
        auto* choice = c.panel->findChild<QRadioButton*>(c.choice);
        ASSERT_TRUE(choice);
        const QRect onScreen(choice->mapToGlobal(QPoint(0, 0)), choice->size());
        // Wherever the pointer enters the choice.
        for (const QPoint& at : {onScreen.topLeft(), onScreen.center(), onScreen.bottomRight()}) {
            QEnterEvent enter(QPointF(choice->mapFromGlobal(at)), QPointF(choice->mapFromGlobal(at)), QPointF(at));
            QApplication::sendEvent(choice, &enter);
            QWidget* hint = c.hint();
            ASSERT_TRUE(hint);
            EXPECT_TRUE(hint->isVisible());
            EXPECT_FALSE(hint->geometry().contains(at)) << at.x() << "," << at.y();
            EXPECT_EQ(hint->pos(), QPoint(at.x() - c.shift, onScreen.bottom() + 3));
            EXPECT_FALSE(hint->geometry().intersects(onScreen));  // the choice stays in sight
            EXPECT_EQ(hint->windowType(), Qt::ToolTip);
            EXPECT_TRUE(hint->windowFlags() & Qt::WindowTransparentForInput);
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(choice, &leave);
            EXPECT_FALSE(hint->isVisible());
        }
    }
}

// A pointer already below the choice (an enter event that comes late) keeps
// the hint's top at the pointer, still clear of the choice.
TEST(HoverHints, PlacementUnderAChoice)
{
    QWidget choice;
    choice.setGeometry(200, 300, 60, 20);
    choice.show();
    QApplication::processEvents();
    const int bottom = choice.mapToGlobal(QPoint(0, 19)).y();
    const struct {
        QPoint pointer;
        int shift;
        QPoint expected;
    } cases[] = {
        {{230, bottom - 10}, 100, {130, bottom + 3}},
        {{50, bottom}, 180, {-130, bottom + 3}},  // no clamping to the screen
        {{230, bottom + 40}, 100, {130, bottom + 40}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hintPosition(&choice, c.pointer, c.shift), c.expected);
}
