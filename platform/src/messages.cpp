/*
 * Delivers window-style messages to handlers on the thread each receiver was registered with.
 * RegisterReceiver stores the thread, the handler and a shared alive flag in one process-wide
 * table; posting and sending copy that entry out and hand the thread a job, so the table lock is
 * not held while a handler runs. DestroyReceiver clears the flag, which turns jobs still queued
 * into no-ops. A post returns once queued, while a send waits on a SendState that both threads
 * share. MessageQueue runs its jobs on the thread that calls processPending, waitAndProcess or
 * run.
 */
#include "platform/messages.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <unordered_map>

namespace platform {

MessageQueue::MessageQueue() : owner_(std::this_thread::get_id()) {}

// Refuses jobs once quit() was called; a refused job is destroyed with its captures, which is how
// a dropped post or send notices. Jobs accepted earlier can still run.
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

// The queue belongs at first to the thread that constructed it. Call this when another thread will
// process it, or SendMessage takes the wrong thread for the receiver's own.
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
        // Taking the whole batch lets jobs run without the lock, so a job may dispatch to this
        // same queue. What it adds waits for the next call, so one call cannot feed itself for
        // ever.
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
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !jobs_.empty() || quit_; });
    }
    return processPending();
}

void MessageQueue::run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [this] { return !jobs_.empty() || quit_; });
            // Leaves only when the queue is drained, so jobs accepted before quit() are not lost.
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
    // A copy, so the caller can use the handler after the lock is released and even after the
    // entry is erased.
    out = it->second;
    return true;
}

}  // namespace

HWND RegisterReceiver(std::shared_ptr<ReceiverThread> thread, MessageHandler handler)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Steps of 4 from 0x10000 make the first handle 0x10004. The counter is not turned back on
    // destroy, so a destroyed receiver's handle does not pass to the next one.
    r.next += 4;
    HWND hwnd = reinterpret_cast<HWND>(r.next);
    r.receivers[hwnd] = Receiver{std::move(thread), std::move(handler), std::make_shared<std::atomic<bool>>(true)};
    return hwnd;
}

void DestroyReceiver(HWND hwnd)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.receivers.find(hwnd);
    if (it == r.receivers.end())
        return;
    // Queued jobs hold their own copies of the flag's pointer and of the handler, so erasing the
    // entry alone would not stop them.
    it->second.alive->store(false);
    r.receivers.erase(it);
}

bool IsReceiver(HWND hwnd)
{
    Receiver rec;
    return hwnd && lookup(hwnd, rec);
}

}  // namespace platform

namespace {

std::mutex gLogLock;
std::function<void(const std::string&)> gLog;
std::atomic<int> gSendTimeoutMs{30000};

void logLine(const std::string& line)
{
    std::function<void(const std::string&)> log;
    {
        std::lock_guard<std::mutex> lock(gLogLock);
        // The copy is called outside the lock, so that a log function may itself call
        // setMessageLog without deadlock.
        log = gLog;
    }
    if (log)
        log(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

// How many sent messages the current thread is handling (nested sends count).
thread_local int tlsSentDepth = 0;

// Runs a handler on the receiver's thread; what it throws ends here.
LRESULT callHandler(const platform::MessageHandler& handler, UINT msg, WPARAM wParam, LPARAM lParam, const char* how)
{
    const bool sent = std::string(how) == "SendMessage";
    struct Depth {
        bool on;
        // Adds 0 or 1; the destructor takes it back also when the handler throws, so
        // InSendMessage() stays right for the thread.
        explicit Depth(bool on) : on(on) { tlsSentDepth += on; }
        ~Depth() { tlsSentDepth -= on; }
    } depth(sent);
    try {
        return handler(msg, wParam, lParam);
    } catch (const std::exception& e) {
        logLine(std::string(how) + " handler of message " + std::to_string(msg) + " threw: " + e.what());
    } catch (...) {
        logLine(std::string(how) + " handler of message " + std::to_string(msg) + " threw an unknown exception");
    }
    return 0;
}

// Frees a handed-over record unless the message reached its handler. It
// travels inside the queued job, so a job that is dropped without running
// (its queue gone or stopped) frees the record as it is destroyed.
struct RecordGuard {
    std::function<void()> deleteRecord;
    explicit RecordGuard(std::function<void()> d) : deleteRecord(std::move(d)) {}
    ~RecordGuard()
    {
        if (deleteRecord)
            deleteRecord();
    }
    void handOver() { deleteRecord = nullptr; }
};

BOOL post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::shared_ptr<RecordGuard> guard)
{
    platform::Receiver rec;
    if (!hwnd || !platform::lookup(hwnd, rec))
        return FALSE;
    auto alive = rec.alive;
    auto handler = rec.handler;
    bool queued = rec.thread->dispatch([alive, handler, msg, wParam, lParam, guard] {
        if (!alive->load())
            return;  // the window is gone: the guard frees the record
        // The record passes over before the call: a handler that throws has still taken it, and
        // the guard does not free it as well.
        if (guard)
            guard->handOver();
        callHandler(handler, msg, wParam, lParam, "PostMessage");
    });
    return queued ? TRUE : FALSE;
}

// One sent message between its sender and the receiver's thread.
struct SendState {
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    bool done = false;
    bool withdrawn = false;
    LRESULT result = 0;
};

}  // namespace

void platform::setMessageLog(std::function<void(const std::string&)> log)
{
    std::lock_guard<std::mutex> lock(gLogLock);
    gLog = std::move(log);
}

void platform::setSendTimeout(int milliseconds)
{
    gSendTimeoutMs = milliseconds;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return post(hwnd, msg, wParam, lParam, nullptr);
}

BOOL PostOwnedMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::function<void()> deleteRecord)
{
    // Whatever path this takes, the last holder of the guard frees the record
    // unless the handler got it.
    auto guard = std::make_shared<RecordGuard>(std::move(deleteRecord));
    return post(hwnd, msg, wParam, lParam, std::move(guard));
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    platform::Receiver rec;
    if (!hwnd || !platform::lookup(hwnd, rec))
        return 0;
    // Queuing to the own thread and then waiting would deadlock, so the handler runs directly,
    // ahead of anything posted earlier.
    if (rec.thread->isCurrentThread())
        return callHandler(rec.handler, msg, wParam, lParam, "SendMessage");

    auto state = std::make_shared<SendState>();
    auto alive = rec.alive;
    auto handler = rec.handler;
    // Travels inside the queued job only: a job that the receiver's thread
    // drops unrun withdraws the message as it is destroyed, so the sender
    // stops waiting at once.
    struct DropNotice {
        std::shared_ptr<SendState> state;
        ~DropNotice()
        {
            if (!state)
                return;
            std::lock_guard<std::mutex> lock(state->mutex);
            if (!state->started) {
                state->withdrawn = true;
                state->cv.notify_all();
            }
        }
    };
    auto dropNotice = std::make_shared<DropNotice>();
    dropNotice->state = state;
    bool queued = rec.thread->dispatch([alive, handler, state, dropNotice, msg, wParam, lParam] {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            // The checks and the setting of started share one mutex hold, so a message is either
            // withdrawn or run, not both: once a sender has given up, its handler call can no
            // longer begin.
            if (state->withdrawn || !alive->load()) {
                state->withdrawn = true;
                state->cv.notify_all();
                return;
            }
            state->started = true;
        }
        LRESULT r = callHandler(handler, msg, wParam, lParam, "SendMessage");
        std::lock_guard<std::mutex> lock(state->mutex);
        state->result = r;
        state->done = true;
        state->cv.notify_all();
    });
    // The job must hold the last reference, or dropping it would not wake the sender. This comes
    // before the lock below because the notice's destructor takes the same mutex.
    dropNotice.reset();
    if (!queued)
        return 0;

    std::unique_lock<std::mutex> lock(state->mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(gSendTimeoutMs.load());
    // Short slices, so that a window destroyed meanwhile releases the sender.
    while (!state->started && !state->withdrawn) {
        if (!alive->load() || std::chrono::steady_clock::now() >= deadline) {
            state->withdrawn = true;
            lock.unlock();
            logLine("SendMessage " + std::to_string(msg) +
                    " withdrawn: the receiver did not take it in time or is gone");
            return 0;
        }
        state->cv.wait_for(lock, std::chrono::milliseconds(20));
    }
    if (state->withdrawn)
        return 0;
    // The deadline covered only the wait for the start. From here there is no limit, since the
    // running handler may still use what the parameters point to.
    state->cv.wait(lock, [&] { return state->done; });
    return state->result;
}

BOOL InSendMessage()
{
    return tlsSentDepth > 0 ? TRUE : FALSE;
}

BOOL IsWindow(HWND hwnd)
{
    return platform::IsReceiver(hwnd) ? TRUE : FALSE;
}
