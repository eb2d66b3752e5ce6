/*
 * Several program starts compete for one shared block named by a key, and its first byte carries
 * the request to bring the window forward. A start calls signalRunningInstance: false means it
 * holds the block and may run, true means a live instance was found and byte 0 was set for it. In
 * the first instance a watcher, given the same key and a window, shows the window and clears the
 * byte from its event loop. Child processes play the other starts and report through their exit
 * codes. The block must exist before the watcher gets the key.
 */
#include "crestaltestmain.h"
#include "platform/qsharedblock.h"
#include "qsingleinstanceapplication.h"
#include "waitevents.h"

#include <QEvent>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

QString uniqueKey()
{
    return "crestal-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Reads the request byte under the block's lock, since the watcher or another process may be
// writing it. The block must be attached already, because data() is dereferenced unchecked.
char byteOf(QSharedBlock& block)
{
    block.lock();
    char b = *static_cast<char*>(block.data());
    block.unlock();
    return b;
}

// A second start: 0 when it was refused (a live instance holds the key),
// 1 when it would have run itself.
const bool secondRole = crestaltest::registerChildRole("second", [](const QStringList& args) {
    QSharedBlock block(args.value(0));
    return QSingleInstanceApplication::signalRunningInstance(block) ? 0 : 1;
});

// A first instance that dies without detaching.
const bool crashRole = crestaltest::registerChildRole("crash", [](const QStringList& args) {
    QSharedBlock block(args.value(0));
    if (QSingleInstanceApplication::signalRunningInstance(block))
        return 3;
    *static_cast<char*>(block.data()) = 1;  // a pending request left behind too
    ::kill(::getpid(), SIGKILL);
    // Reached only if the kill did not end the process; 4 keeps that case apart from 3, where the
    // key was already held.
    return 4;
});

}  // namespace

TEST(SingleInstance, SecondStartIsRefusedAndBringsFirstForward)
{
    const QString key = uniqueKey();
    QSharedBlock block(key);
    ASSERT_FALSE(QSingleInstanceApplication::signalRunningInstance(block));  // we are first
    QWidget window;
    window.showMinimized();
    QSingleInstanceApplication watcher(&window);
    watcher.setMemoryKey(key);
    watcher.setWidget(&window);

    // Exit code 0 means the child was refused. The byte falls back to 0 once the watcher has
    // served the request.
    EXPECT_EQ(crestaltest::waitChild(crestaltest::startChild("second", {key}), 20000), 0);
    EXPECT_TRUE(testwait::waitUntilEvents([&] { return byteOf(block) == 0; }, 3000));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST(SingleInstance, CrashedFirstDoesNotBlock)
{
    const QString key = uniqueKey();
    EXPECT_EQ(crestaltest::waitChild(crestaltest::startChild("crash", {key}), 20000), 128 + SIGKILL);
    // The next start runs, and starts from a clear block.
    EXPECT_EQ(crestaltest::waitChild(crestaltest::startChild("second", {key}), 20000), 1);
    QSharedBlock block(key);
    // The child was the last holder and has exited, so there is nothing to attach to. This must
    // come before signalRunningInstance, which makes the block anew.
    EXPECT_FALSE(block.attach());
    EXPECT_FALSE(QSingleInstanceApplication::signalRunningInstance(block));
    EXPECT_EQ(byteOf(block), 0);
}

TEST(SingleInstance, RequestWaitsForWindowAndIsServedOnce)
{
    const QString key = uniqueKey();
    QSharedBlock first(key);
    ASSERT_FALSE(QSingleInstanceApplication::signalRunningInstance(first));
    QSingleInstanceApplication watcher;
    watcher.setMemoryKey(key);
    for (int i = 0; i < 2; ++i) {  // two requests between two ticks
        QSharedBlock second(key);
        EXPECT_TRUE(QSingleInstanceApplication::signalRunningInstance(second));
    }
    testwait::runEventsFor(300);
    EXPECT_EQ(byteOf(first), 1) << "no window yet: the request stays";

    QWidget window;
    int shows = 0;
    struct ShowCounter : QObject {
        int* n;
        explicit ShowCounter(int* n) : n(n) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            *n += e->type() == QEvent::Show;
            // Returning false lets the event go on to the window, so counting does not change its
            // behaviour.
            return false;
        }
    } counter(&shows);
    window.installEventFilter(&counter);
    watcher.setWidget(&window);
    EXPECT_TRUE(testwait::waitUntilEvents([&] { return byteOf(first) == 0; }, 3000));
    // Keeps the watcher running a little longer, so that a second show for the doubled request
    // would be counted.
    testwait::runEventsFor(300);
    EXPECT_EQ(shows, 1);
}

TEST(SingleInstance, NoBlockMeansNoWatching)
{
    QSingleInstanceApplication watcher;
    watcher.setMemoryKey(uniqueKey());
    QWidget window;
    watcher.setWidget(&window);
    testwait::runEventsFor(250);
    EXPECT_FALSE(window.isVisible());
}

// The block is the current user's only, and the last holder removes its name.
TEST(SharedBlock, LifetimeFollowsHolders)
{
    const QString key = uniqueKey();
    QSharedBlock a(key), b(key), c(key);
    ASSERT_TRUE(a.create(4));
    EXPECT_FALSE(a.alreadyExisted());
    ASSERT_TRUE(b.attach());
    static_cast<char*>(a.data())[2] = 7;
    EXPECT_EQ(static_cast<char*>(b.data())[2], 7);
    a.detach();
    EXPECT_TRUE(c.attach()) << "b still holds it";
    EXPECT_EQ(static_cast<char*>(c.data())[2], 7);
    b.detach();
    c.detach();
    EXPECT_FALSE(a.attach()) << "the last holder removed it";
    ASSERT_TRUE(a.create(4));
    // The old block held 7 here, so 0 shows that the new one starts cleared.
    EXPECT_EQ(static_cast<char*>(a.data())[2], 0);
}
