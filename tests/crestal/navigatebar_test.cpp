/*
 * Tests the breadcrumb bar alone and then together with the manager that ties it to a content page
 * inside a host widget. A path is text with levels separated by backslashes, and each level
 * becomes one button. Page and bar drive each other: a page announces a new path and the bar
 * follows, while a click on a level first asks the page, which may refuse. Guarded pointers show
 * which objects were kept and which were deleted.
 */
#include "crestaltestmain.h"
#include "qnavigatebar.h"
#include "qnavigatebarmanager.h"
#include "qnavigatebutton.h"
#include "qnavigatecontentwidget.h"
#include "qtabpagewidget.h"
#include "waitevents.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct ButtonState {
    QString text;
    bool checked;
    bool enabled;
};

// Compares texts and states and also the geometry: neighbours overlap by hh, and the last button
// keeps its full width. With size hints of 100 and 80 and an hh of 10, the buttons sit at 0 and 90
// and the bar is 170 wide.
void expectButtons(const QNavigateBar& bar, const std::vector<ButtonState>& expected)
{
    const auto buttons = bar.buttons();
    // A fatal failure returns from this helper only, which is enough to keep the indexing below in
    // range; the calling test goes on.
    ASSERT_EQ(buttons.size(), int(expected.size()));
    int width = 0;
    for (int i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i]->text(), expected[i].text);
        EXPECT_EQ(buttons[i]->isChecked(), expected[i].checked);
        EXPECT_EQ(buttons[i]->isEnabled(), expected[i].enabled);
        EXPECT_EQ(buttons[i]->x(), width);
        width += buttons[i]->sizeHint().width() - QNavigateBar::hh;
    }
    EXPECT_EQ(bar.width(), width + QNavigateBar::hh);
    EXPECT_EQ(buttons[0]->objectName(), "firstNavigateButton");
}

// A page that refuses to leave while `refuse` is set.
class Page : public QNavigateContentWidget {
public:
    bool refuse = false;
    QStringList asked;
    // The answer travels back through the reference: setting cancel to true keeps the current
    // location.
    void viewTo(const QString& uri, bool& cancel) override
    {
        asked << uri;
        cancel = refuse;
    }
};

}  // namespace

TEST(NavigateBar, KeepsSharedLevelsAndReplacesTheRest)
{
    QNavigateBar bar;
    QSignalSpy changed(&bar, &QNavigateBar::viewChanged);
    bar.NavigateTo("A\\B");
    expectButtons(bar, {{"A", true, true}, {"B", false, false}});
    // A QPointer turns null when its object is deleted, which tells a button that was kept from
    // one that was replaced.
    QPointer<QNavigateButton> first = bar.buttons()[0], second = bar.buttons()[1];
    EXPECT_EQ(first->toolTip(), QString::fromUtf8("跳转到A"));

    bar.NavigateTo("A\\C");
    expectButtons(bar, {{"A", true, true}, {"C", false, false}});
    EXPECT_EQ(bar.buttons()[0], first.data());
    EXPECT_TRUE(second.isNull());

    bar.NavigateTo("A\\C\\D");
    expectButtons(bar, {{"A", true, true}, {"C", true, true}, {"D", false, false}});

    bar.NavigateTo("A\\C\\D\\");  // a trailing separator is an empty level
    expectButtons(bar, {{"A", true, true}, {"C", true, true}, {"D", true, true}, {"", false, false}});

    bar.NavigateTo("A");
    expectButtons(bar, {{"A", false, false}});
    bar.NavigateTo("");
    EXPECT_EQ(bar.levels(), QStringList{"A"});
    // Six calls but five signals, since the empty path is ignored.
    EXPECT_EQ(changed.count(), 5);
}

TEST(NavigateBarManager, BackToHomeTearsDownOnce)
{
    QWidget host;
    host.resize(800, 600);
    auto* page = new Page;
    auto* bar = new QNavigateBar;
    auto* manager = new QNavigateBarManager(page, "A\\B", bar, &host);
    QSignalSpy destroyed(manager, &QNavigateBarManager::navigateDestroyed);
    QSignalSpy changed(bar, &QNavigateBar::viewChanged);
    EXPECT_EQ(page->parentWidget(), &host);
    // The bar takes the top 32 pixels, leaving 600 - 32 = 568 for the page.
    EXPECT_EQ(page->geometry(), QRect(0, 32, 800, 568));
    EXPECT_EQ(bar->pos(), QPoint(0, 0));

    // The page moves on by itself; the bar follows.
    emit page->viewChangedTo("A\\C");
    emit page->viewChangedTo("A\\C\\D");
    ASSERT_EQ(bar->buttons().size(), 3);

    // A refusing page keeps the bar as it is.
    page->refuse = true;
    // The page is asked for the path up to the clicked level, so the second button of A, C, D
    // gives "A\C".
    bar->buttons()[1]->click();
    EXPECT_EQ(page->asked, QStringList{"A\\C"});
    EXPECT_EQ(bar->levels(), (QStringList{"A", "C", "D"}));

    page->refuse = false;
    changed.clear();
    QPointer<Page> pageAlive(page);
    QPointer<QNavigateBar> barAlive(bar);
    QPointer<QNavigateBarManager> managerAlive(manager);
    // The first level is home: the click ends the navigation, and page, bar and manager all go.
    bar->buttons()[0]->click();
    EXPECT_EQ(changed.count(), 2) << "a click's location is announced twice";
    EXPECT_EQ(destroyed.count(), 1);
    // navigateDestroyed has been emitted by now, but the objects are deleted later, so events have
    // to run first.
    testwait::waitUntilEvents([&] { return pageAlive.isNull() && barAlive.isNull() && managerAlive.isNull(); }, 2000);
    EXPECT_TRUE(pageAlive.isNull());
    EXPECT_TRUE(barAlive.isNull());
    EXPECT_TRUE(managerAlive.isNull());
}

TEST(NavigateBarManager, SizePolicyAndHostResize)
{
    QWidget host;
    host.resize(600, 400);
    auto* page = new QNavigateContentWidget;
    auto* manager = new QNavigateBarManager(page, "Home\\Exam", new QNavigateBar, &host);
    // The page now covers the whole host, including the strip behind the bar.
    manager->setSizePoliy(QNavigateBarManager::WholeHost);
    EXPECT_EQ(page->geometry(), QRect(0, 0, 600, 400));
    host.resize(700, 500);
    // A hidden widget gets its resize event only when it is shown, so the host is shown before the
    // new size is checked. The resize leaves room for the bar, 500 - 32 = 468, although WholeHost
    // was set.
    QApplication::sendPostedEvents();
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(page->size(), QSize(700, 468));
    manager->setSizePoliy(QNavigateBarManager::BelowBar);
    EXPECT_EQ(page->geometry(), QRect(0, 32, 700, 468));

    // Someone else deletes the page: the manager only forgets it, and its
    // own end (with the host) removes the bar.
    QSignalSpy destroyed(manager, &QNavigateBarManager::navigateDestroyed);
    delete page;
    // Resizing after the page is gone makes sure that the manager no longer touches it.
    host.resize(710, 510);
    delete manager;
    EXPECT_EQ(destroyed.count(), 1);
}

TEST(TabPageWidget, PopupRequestDefaultsToTopMargin)
{
    QTabPageWidget tab;
    QSignalSpy spy(&tab, &QTabPageWidget::popupRequest);
    QNavigateContentWidget page;
    // Emitted with two arguments, so the third takes its default, which the spy records at index
    // 2.
    emit tab.popupRequest("A\\B", &page);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(2).toBool());
}
