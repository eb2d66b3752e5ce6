/*
 * Exercises window-style messaging between threads: a handler is registered on a MessageQueue, and
 * the returned HWND is the address for posts and sends. Posts wait until the thread that owns the
 * queue pumps it, while a send brings back the handler's result, or 0 when it cannot be delivered.
 * Many tests let the test thread own the queue and pump it by hand, so they decide exactly when
 * delivery happens; ThreadedReceiver is for those that need a running receiver. The log hook and
 * the send time-out are set through free functions, so tests that change them set them again at
 * the end.
 */
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using platform::MessageQueue;

namespace {

// A receiver whose handler runs on a thread of its own.
struct ThreadedReceiver {
    std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
    std::thread thread;
    // Written by the handler on the receiver's thread; a test reads it after SendMessage has
    // returned, when the handler is done.
    std::thread::id handlerThread;
    std::vector<UINT> seen;
    HWND hwnd = nullptr;

    ThreadedReceiver()
    {
        hwnd = platform::RegisterReceiver(queue, [this](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            handlerThread = std::this_thread::get_id();
            seen.push_back(msg);
            return LRESULT(w + l);
        });
        // Holds the constructor back until the new thread has bound the queue, so no test sends to
        // a queue that its thread has not yet taken over.
        std::promise<void> bound;
        thread = std::thread([this, &bound] {
            queue->bindToCurrentThread();
            bound.set_value();
            queue->run();
        });
        bound.get_future().wait();
    }
    ~ThreadedReceiver()
    {
        // The handler captures this, so it is unregistered before the members go. quit() has to
        // precede join(), because the thread stays in run() until the queue is told to stop.
        platform::DestroyReceiver(hwnd);
        queue->quit();
        thread.join();
    }
};

}  // namespace

TEST(Messages, SendRunsOnReceiverThreadAndReturnsResult)
{
    ThreadedReceiver r;
    // The handler returns w + l, so 40 + 2 must travel back across threads as 42.
    EXPECT_EQ(SendMessage(r.hwnd, WM_USER + 62, 40, 2), 42);
    EXPECT_EQ(r.handlerThread, r.thread.get_id());
    EXPECT_NE(r.handlerThread, std::this_thread::get_id());
}

TEST(Messages, PostsArriveInOrderOnReceiverThread)
{
    auto queue = std::make_shared<MessageQueue>();
    std::vector<UINT> seen;
    HWND h = platform::RegisterReceiver(queue, [&](UINT m, WPARAM, LPARAM) -> LRESULT {
        seen.push_back(m);
        return 0;
    });
    std::thread sender([&] {
        for (UINT m = 1085; m <= 1090; ++m)
            EXPECT_TRUE(PostMessage(h, m, 0, 0));
    });
    sender.join();
    EXPECT_TRUE(seen.empty());  // nothing runs until the owner pumps its queue
    // The return value counts the messages processed: 1085 to 1090 inclusive makes six.
    EXPECT_EQ(queue->processPending(), 6);
    EXPECT_EQ(seen, (std::vector<UINT>{1085, 1086, 1087, 1088, 1089, 1090}));
    platform::DestroyReceiver(h);
}

TEST(Messages, SendOnOwnThreadRunsDirectly)
{
    auto queue = std::make_shared<MessageQueue>();
    HWND h = platform::RegisterReceiver(queue, [](UINT, WPARAM w, LPARAM) -> LRESULT { return LRESULT(w) * 2; });
    // Nobody pumps this queue, so 21 * 2 = 42 can come back only if the handler runs inside the
    // SendMessage call.
    EXPECT_EQ(SendMessage(h, 1086, 21, 0), 42);
    platform::DestroyReceiver(h);
}

TEST(Messages, UnknownOrDestroyedHandleFailsAndSenderKeepsRecord)
{
    auto queue = std::make_shared<MessageQueue>();
    int handled = 0;
    HWND h = platform::RegisterReceiver(queue, [&](UINT, WPARAM, LPARAM) -> LRESULT {
        ++handled;
        return 1;
    });
    EXPECT_TRUE(IsWindow(h));
    // Queued before the window went away: dropped, never handled.
    EXPECT_TRUE(PostMessage(h, 1088, 0, 0));
    platform::DestroyReceiver(h);
    EXPECT_FALSE(IsWindow(h));
    queue->processPending();
    EXPECT_EQ(handled, 0);

    int* record = new int(7);
    // A refused post leaves the record with the sender; a caller that ignored FALSE would leak it.
    EXPECT_FALSE(PostMessage(h, 1088, reinterpret_cast<WPARAM>(record), 0));
    EXPECT_EQ(*record, 7);  // still ours to free
    delete record;
    EXPECT_FALSE(PostMessage(nullptr, 1088, 0, 0));
    EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(0x1234), 1088, 0, 0));
    EXPECT_EQ(SendMessage(h, 1085, 0, 0), 0);
}

TEST(Messages, SendToStoppedThreadDoesNotHang)
{
    auto queue = std::make_shared<MessageQueue>();
    HWND h = platform::RegisterReceiver(queue, [](UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
    queue->quit();
    // Sent from another thread because a send on the owner's thread would run the handler
    // directly. The handler would answer 5, so 0 shows the message was not answered by it, and a
    // send that waited for the stopped queue would block the join.
    std::thread other([&] { EXPECT_EQ(SendMessage(h, 1085, 0, 0), 0); });
    other.join();
    platform::DestroyReceiver(h);
}

namespace {
// Captures what the message layer logs, for the length of a test.
struct CapturedLog {
    // Lines can be logged from a receiver's thread or a sender's while the test searches them.
    std::mutex mutex;
    std::vector<std::string> lines;
    CapturedLog()
    {
        platform::setMessageLog([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
        });
    }
    // The installed callback points at this object, so it must be removed before the object dies.
    ~CapturedLog() { platform::setMessageLog(nullptr); }
    bool has(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};
}  // namespace

// A record handed over with a post is freed exactly once on every path: by
// the handler when delivered, by the layer when not.
TEST(Messages, OwnedRecordFreedOnEveryPath)
{
    struct Case {
        const char* name;
        // Takes the queue by reference so that a case can reset the test's own pointer, which the
        // code after it then checks for null.
        std::function<void(std::shared_ptr<MessageQueue>&, HWND)> between;  // after the post
        bool queued;
        // Deliveries per posted message; the loop posts three, so the total expected is 3 *
        // handled.
        int handled;
    } cases[] = {
        {"delivered", [](std::shared_ptr<MessageQueue>&, HWND) {}, true, 1},
        {"window destroyed before delivery",
         [](std::shared_ptr<MessageQueue>&, HWND h) { platform::DestroyReceiver(h); }, true, 0},
        {"queue dropped with the message in it",
         [](std::shared_ptr<MessageQueue>& q, HWND h) {
             platform::DestroyReceiver(h);
             q.reset();
         },
         true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto queue = std::make_shared<MessageQueue>();
        int handled = 0, freed = 0;
        HWND h = platform::RegisterReceiver(queue, [&](UINT, WPARAM w, LPARAM) -> LRESULT {
            ++handled;
            delete reinterpret_cast<int*>(w);
            ++freed;
            return 0;
        });
        for (int i = 0; i < 3; ++i) {
            int* record = new int(i);
            EXPECT_EQ(PostOwnedMessage(h, 1088, reinterpret_cast<WPARAM>(record), 0,
                                       [&freed, record] {
                                           delete record;
                                           ++freed;
                                       }) != FALSE,
                      c.queued);
        }
        c.between(queue, h);
        if (queue)
            queue->processPending();
        EXPECT_EQ(handled, 3 * c.handled);
        // The handler and the release callback both add to this count, so a leaked record would
        // give less than 3 and a record released by both would give more.
        EXPECT_EQ(freed, 3);
        if (queue)
            platform::DestroyReceiver(h);
    }

    // Refused at once: an unknown window, a queue that stopped.
    int freed = 0;
    EXPECT_FALSE(PostOwnedMessage(reinterpret_cast<HWND>(0x1234), 1088, 0, 0, [&] { ++freed; }));
    auto stopped = std::make_shared<MessageQueue>();
    HWND h = platform::RegisterReceiver(stopped, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    stopped->quit();
    EXPECT_FALSE(PostOwnedMessage(h, 1088, 0, 0, [&] { ++freed; }));
    // One release for each refusal, already made when PostOwnedMessage returned, as nothing is
    // pumped here.
    EXPECT_EQ(freed, 2);
    platform::DestroyReceiver(h);
}

// A handler that throws is logged; the receiver's queue goes on, and a sent
// message answers 0.
TEST(Messages, ThrowingHandlersAreCaughtAndLogged)
{
    // Declared before the receiver so that it is destroyed after it: the receiver's thread has
    // been joined by the time the log hook is removed.
    CapturedLog log;
    ThreadedReceiver r;
    auto queue = std::make_shared<MessageQueue>();
    std::vector<UINT> seen;
    HWND h = platform::RegisterReceiver(queue, [&](UINT m, WPARAM, LPARAM) -> LRESULT {
        // Recorded before the throw, so seen shows that 1091 reached the handler and that 1092 was
        // still delivered after it.
        seen.push_back(m);
        if (m == 1091)
            throw std::runtime_error("bad record");
        return 7;
    });
    EXPECT_TRUE(PostMessage(h, 1091, 0, 0));
    EXPECT_TRUE(PostMessage(h, 1092, 0, 0));
    // A message whose handler threw still counts as processed.
    EXPECT_EQ(queue->processPending(), 2);
    EXPECT_EQ(seen, (std::vector<UINT>{1091, 1092}));
    EXPECT_TRUE(log.has("PostMessage handler of message 1091 threw: bad record"));

    // A second handle on the same queue. It throws an int, which has no what() text, so the log
    // has to use its wording for unknown exceptions.
    HWND throwing = platform::RegisterReceiver(r.queue, [](UINT, WPARAM, LPARAM) -> LRESULT { throw 5; });
    EXPECT_EQ(SendMessage(throwing, 1085, 0, 0), 0);
    EXPECT_TRUE(log.has("SendMessage handler of message 1085 threw an unknown exception"));
    platform::DestroyReceiver(throwing);
    platform::DestroyReceiver(h);
}

// A sender whose receiver's thread waits for it does not hang: after the
// send time-out its message is withdrawn (never handled later), and a
// destroyed window releases a waiting sender at once.
TEST(Messages, SendToAReceiverWaitingOnTheSenderIsWithdrawn)
{
    CapturedLog log;
    // Short, so that the blocked send below gives up after about 100 ms.
    platform::setSendTimeout(100);
    auto queue = std::make_shared<MessageQueue>();
    int handled = 0;
    HWND h = platform::RegisterReceiver(queue, [&](UINT, WPARAM, LPARAM) -> LRESULT { return ++handled; });
    // This thread owns the queue and waits for the sender without pumping it.
    std::thread sender([&] { EXPECT_EQ(SendMessage(h, 1093, 0, 0), 0); });
    // The join blocks the queue's owner while the sender waits for that owner; the send time-out
    // is what breaks the circle.
    sender.join();
    EXPECT_TRUE(log.has("SendMessage 1093 withdrawn"));
    queue->processPending();
    EXPECT_EQ(handled, 0) << "the sender's data are gone; the message must not run late";

    // Far above the 5 second limit checked below, so a quick return can come only from
    // DestroyReceiver and not from the time-out.
    platform::setSendTimeout(60000);
    auto begin = std::chrono::steady_clock::now();
    std::thread waiting([&] { EXPECT_EQ(SendMessage(h, 1093, 0, 0), 0); });
    // Gives the other thread time to be waiting inside SendMessage before the window goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    platform::DestroyReceiver(h);
    waiting.join();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    // The setting outlasts this test, so the long time-out must not stay in force for later ones.
    platform::setSendTimeout(30000);
}

TEST(Messages, HandlerTellsSentFromPosted)
{
    auto queue = std::make_shared<MessageQueue>();
    std::vector<BOOL> inSend;
    HWND h = platform::RegisterReceiver(queue, [&](UINT, WPARAM, LPARAM) -> LRESULT {
        inSend.push_back(InSendMessage());
        return 0;
    });
    EXPECT_TRUE(PostMessage(h, 1093, 0, 0));
    queue->processPending();
    SendMessage(h, 1093, 0, 0);  // on the receiver's own thread
    std::thread sender([&] { SendMessage(h, 1093, 0, 0); });
    // The sender is blocked until its message is handled, so this thread has to pump before it can
    // join. The handler runs on this thread in all three deliveries, so inSend needs no lock.
    while (inSend.size() < 3)
        queue->waitAndProcess(10);
    sender.join();
    // In order: the post, the send on the owner's thread, the send from another thread. A direct
    // call on the same thread counts as sent too.
    EXPECT_EQ(inSend, (std::vector<BOOL>{FALSE, TRUE, TRUE}));
    EXPECT_FALSE(InSendMessage());
    platform::DestroyReceiver(h);
}
