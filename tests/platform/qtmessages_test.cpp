/*
 * Checks window messages that reach a Qt widget from other threads. Registering a receiver for a
 * widget gives a handle; workers started with std::async send or post to it while the test thread
 * acts as the GUI thread and pumps events. One test follows a send to its result, the other
 * destroys the widget during a send and then checks that later messages are refused.
 */
#include "platform/qtmessages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

// Built on the first call and never deleted. argc and argv are static because QApplication keeps
// referring to them as long as it lives.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "platform_qt_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Pumps the GUI thread's events until `f` is ready.
template <typename T>
T pumpUntilReady(std::future<T>& f)
{
    QElapsedTimer clock;
    clock.start();
    // The sender is blocked until this thread handles its message, so a plain get() here would
    // wait forever. Each turn waits at most 1 ms and then handles events.
    while (f.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        QCoreApplication::processEvents();
        if (clock.elapsed() > 10000)
            ADD_FAILURE() << "no answer";
    }
    return f.get();
}

struct CountedRecord {
    static std::atomic<int> destroyed;
    ~CountedRecord() { ++destroyed; }
};
std::atomic<int> CountedRecord::destroyed{0};

}  // namespace

TEST(QtMessages, WorkerSendRunsOnGuiThreadAndReturnsResult)
{
    app();
    QWidget window;
    Qt::HANDLE handledOn = nullptr;
    HWND h = platform::registerQtReceiver(&window, [&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        handledOn = QThread::currentThreadId();
        // The answer depends on all three arguments: 6 * 7 adds 42 to the message number, and the
        // direct call below gives 1 + 2 * 3 = 7.
        return LRESULT(msg) + LRESULT(w) * LRESULT(l);
    });
    auto result = std::async(std::launch::async, [h] { return SendMessage(h, WM_USER + 1, 6, 7); });
    EXPECT_EQ(pumpUntilReady(result), LRESULT(WM_USER + 1 + 42));
    EXPECT_EQ(handledOn, QThread::currentThreadId());
    EXPECT_EQ(SendMessage(h, 1, 2, 3), 7) << "on its own thread it runs at once";
}

TEST(QtMessages, DestroyedWidgetRefusesPostsAndAnswersSendsWithZero)
{
    app();
    auto* window = new QWidget;
    std::atomic<int> handled{0};
    HWND h = platform::registerQtReceiver(window, [&](UINT, WPARAM w, LPARAM) -> LRESULT {
        ++handled;
        // A delivered record belongs to the handler, which must free it.
        delete reinterpret_cast<CountedRecord*>(w);
        return 1;
    });
    CountedRecord::destroyed = 0;
    EXPECT_TRUE(PostMessage(h, WM_USER, WPARAM(new CountedRecord), 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(handled.load(), 1);
    EXPECT_EQ(CountedRecord::destroyed.load(), 1);

    // A worker waits in SendMessage while the widget goes away: it gets 0.
    std::promise<void> sending;
    auto pending = std::async(std::launch::async, [&] {
        sending.set_value();
        return SendMessage(h, WM_USER, 0, 0);
    });
    sending.get_future().wait();
    // The promise only shows that the worker has started; the pause gives it time to enter
    // SendMessage. No events are pumped here, so its message stays unhandled until the widget is
    // deleted.
    QThread::msleep(50);
    delete window;
    EXPECT_EQ(pending.get(), 0);

    EXPECT_FALSE(IsWindow(h));
    auto refused = std::async(std::launch::async, [h] {
        bool posted = false;
        for (int i = 0; i < 3; ++i) {
            auto* record = new CountedRecord;
            if (PostMessage(h, WM_USER, WPARAM(record), 0))
                posted = true;
            else
                delete record;  // the sender's rule
        }
        return posted;
    });
    EXPECT_FALSE(refused.get());
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(handled.load(), 1);
    // One record was freed by the handler and three by the sender after their posts were refused.
    EXPECT_EQ(CountedRecord::destroyed.load(), 4) << "each record freed exactly once";
}
