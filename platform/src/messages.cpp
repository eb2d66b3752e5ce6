#include "platform/messages.h"

#include <atomic>
#include <chrono>
#include <future>
#include <unordered_map>

namespace platform {

MessageQueue::MessageQueue() : owner_(std::this_thread::get_id()) {}

bool MessageQueue::dispatch(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (quit_)
            return false;
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
    return true;
}

bool MessageQueue::isCurrentThread() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return owner_ == std::this_thread::get_id();
}

void MessageQueue::bindToCurrentThread()
{
    std::lock_guard<std::mutex> lock(mutex_);
    owner_ = std::this_thread::get_id();
}

int MessageQueue::processPending()
{
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(jobs_);
    }
    int n = 0;
    for (auto& job : batch) {
        job();
        ++n;
    }
    return n;
}

int MessageQueue::waitAndProcess(int timeoutMs)
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                     [this] { return !jobs_.empty() || quit_; });
    }
    return processPending();
}

void MessageQueue::run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [this] { return !jobs_.empty() || quit_; });
            if (quit_ && jobs_.empty())
                return;
        }
        processPending();
    }
}

void MessageQueue::quit()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    cv_.notify_all();
}

namespace {

struct Receiver {
    std::shared_ptr<ReceiverThread> thread;
    MessageHandler handler;
    std::shared_ptr<std::atomic<bool>> alive;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<HWND, Receiver> receivers;
    uintptr_t next = 0x10000;
};

Registry& registry()
{
    static Registry* r = new Registry;  // outlives every static destructor
    return *r;
}

bool lookup(HWND hwnd, Receiver& out)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.receivers.find(hwnd);
    if (it == r.receivers.end())
        return false;
    out = it->second;
    return true;
}

}  // namespace

HWND RegisterReceiver(std::shared_ptr<ReceiverThread> thread, MessageHandler handler)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.next += 4;
    HWND hwnd = reinterpret_cast<HWND>(r.next);
    r.receivers[hwnd] = Receiver{std::move(thread), std::move(handler),
                                 std::make_shared<std::atomic<bool>>(true)};
    return hwnd;
}

void DestroyReceiver(HWND hwnd)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.receivers.find(hwnd);
    if (it == r.receivers.end())
        return;
    it->second.alive->store(false);
    r.receivers.erase(it);
}

bool IsReceiver(HWND hwnd)
{
    Receiver rec;
    return hwnd && lookup(hwnd, rec);
}

}  // namespace platform

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    platform::Receiver rec;
    if (!hwnd || !platform::lookup(hwnd, rec))
        return FALSE;
    auto alive = rec.alive;
    auto handler = rec.handler;
    bool queued = rec.thread->dispatch([alive, handler, msg, wParam, lParam] {
        if (alive->load())
            handler(msg, wParam, lParam);
    });
    return queued ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    platform::Receiver rec;
    if (!hwnd || !platform::lookup(hwnd, rec))
        return 0;
    if (rec.thread->isCurrentThread())
        return rec.handler(msg, wParam, lParam);

    auto done = std::make_shared<std::promise<LRESULT>>();
    std::future<LRESULT> result = done->get_future();
    auto alive = rec.alive;
    auto handler = rec.handler;
    bool queued = rec.thread->dispatch([alive, handler, done, msg, wParam, lParam] {
        LRESULT r = 0;
        try {
            if (alive->load())
                r = handler(msg, wParam, lParam);
        } catch (...) {
            // A handler that throws answers 0; the sender must not hang.
        }
        done->set_value(r);
    });
    // Only the queued job may keep the promise: a job that the receiver's
    // thread drops unrun then breaks it, and the wait below ends with 0.
    done.reset();
    if (!queued)
        return 0;
    try {
        return result.get();
    } catch (const std::future_error&) {
        // The receiver's thread dropped the job without running it.
        return 0;
    }
}

BOOL IsWindow(HWND hwnd)
{
    return platform::IsReceiver(hwnd) ? TRUE : FALSE;
}
