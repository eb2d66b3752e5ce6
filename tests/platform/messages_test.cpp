#include "platform/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using platform::MessageQueue;

namespace {

// A receiver whose handler runs on a thread of its own.
struct ThreadedReceiver {
    std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
    std::thread thread;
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
        platform::DestroyReceiver(hwnd);
        queue->quit();
        thread.join();
    }
};

}  // namespace

TEST(Messages, SendRunsOnReceiverThreadAndReturnsResult)
{
    ThreadedReceiver r;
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
    EXPECT_EQ(queue->processPending(), 6);
    EXPECT_EQ(seen, (std::vector<UINT>{1085, 1086, 1087, 1088, 1089, 1090}));
    platform::DestroyReceiver(h);
}

TEST(Messages, SendOnOwnThreadRunsDirectly)
{
    auto queue = std::make_shared<MessageQueue>();
    HWND h = platform::RegisterReceiver(queue, [](UINT, WPARAM w, LPARAM) -> LRESULT { return LRESULT(w) * 2; });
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
    std::thread other([&] { EXPECT_EQ(SendMessage(h, 1085, 0, 0), 0); });
    other.join();
    platform::DestroyReceiver(h);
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
    while (inSend.size() < 3)
        queue->waitAndProcess(10);
    sender.join();
    EXPECT_EQ(inSend, (std::vector<BOOL>{FALSE, TRUE, TRUE}));
    EXPECT_FALSE(InSendMessage());
    platform::DestroyReceiver(h);
}
