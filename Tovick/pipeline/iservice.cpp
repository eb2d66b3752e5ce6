#include "pipeline/iservice.h"

#include "store/storelog.h"

#include <chrono>
#include <exception>

namespace {
// The longest a paused worker sleeps before it looks at its command again.
constexpr int kPausedWaitMs = 1000;
}  // namespace

IService::IService() : command_(SERVICE_CMD_NONE), state_(SERVICE_IDLE), thread_(nullptr)
{
    librarythreads::add(this);
}

IService::~IService()
{
    librarythreads::remove(this);
    // The worker's own destructor should have stopped the thread: by now the
    // derived members are gone. Say so, and at least do not leave a thread
    // running on freed memory.
    if (hasThread())
        WriteLog("IService destroyed while its thread runs: the worker's destructor must call "
                 "StopAndWait");
    StopAndWait();
}

void IService::StopAndWait()
{
    Stop();
    std::thread* finished = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        finished = thread_;
        thread_ = nullptr;
    }
    if (finished) {
        // Joined outside the lock: a step may still call Stop or Pause.
        if (finished->joinable())
            finished->join();
        delete finished;
    }
}

bool IService::hasThread()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return thread_ != nullptr && state_.load() != SERVICE_IDLE;
}

bool IService::Start()
{
    librarythreads::stopAtProcessEnd();
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (state_.load() != SERVICE_IDLE)
        return false;
    if (thread_) {
        // The previous run has ended (state 0); reap its thread object.
        if (thread_->joinable())
            thread_->join();
        delete thread_;
        thread_ = nullptr;
    }
    command_ = SERVICE_CMD_START;
    state_ = SERVICE_STARTING;
    try {
        thread_ = new std::thread(&IService::ThreadEntry, this);
    } catch (...) {
        thread_ = nullptr;
        state_ = SERVICE_IDLE;
        command_ = SERVICE_CMD_NONE;
        return false;
    }
    command_ = SERVICE_CMD_NONE;
    return true;
}

bool IService::Stop()
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        int s = state_.load();
        if (s == SERVICE_IDLE || s == SERVICE_STOPPING)
            return false;
        command_ = SERVICE_CMD_STOP;
    }
    commandGiven();
    return true;
}

bool IService::Pause()
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (!CanPause() || state_.load() != SERVICE_RUNNING)
            return false;
        command_ = SERVICE_CMD_PAUSE;
    }
    commandGiven();
    return true;
}

bool IService::Resume()
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (!CanPause() || state_.load() != SERVICE_PAUSED)
            return false;
        command_ = SERVICE_CMD_RESUME;
    }
    commandGiven();
    return true;
}

void IService::commandGiven()
{
    wake();
}

void IService::wake()
{
    {
        std::lock_guard<std::mutex> guard(waitLock_);
        woken_ = true;
    }
    wakeUp_.notify_all();
}

bool IService::commandPending() const
{
    const int c = command_.load();
    return c == SERVICE_CMD_PAUSE || c == SERVICE_CMD_STOP;
}

bool IService::waitForWork(int ms, const std::function<bool()>& ready)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (ready && ready())
            return true;
        std::unique_lock<std::mutex> guard(waitLock_);
        // A wake-up that came since the last wait is taken at once: the work
        // or the command it announced may be what ready() did not see yet.
        // (A command that stands is no reason to return: a paused worker
        // waits here while its pause stands.)
        const bool cut = wakeUp_.wait_until(guard, end, [this] { return woken_; });
        woken_ = false;
        guard.unlock();
        if (!cut || commandPending())
            return ready ? ready() : false;
        if (!ready)
            return false;
    }
}

bool IService::CanPause()
{
    return false;
}

bool IService::waitUntilIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(waitLock_);
    const auto idle = [this] { return state_.load() == SERVICE_IDLE; };
    if (timeoutMs < 0) {
        idleNow_.wait(guard, idle);
        return true;
    }
    return idleNow_.wait_for(guard, std::chrono::milliseconds(timeoutMs), idle);
}

int IService::Run()
{
    state_ = OnStarting();
    for (;;) {
        int next;
        switch (state_.load()) {
        case SERVICE_RUNNING:
            next = OnRunning();
            break;
        case SERVICE_PAUSING:
            next = OnPausing();
            break;
        case SERVICE_PAUSED:
            next = OnPaused();
            break;
        case SERVICE_RESUMING:
            next = OnResuming();
            break;
        case SERVICE_STOPPING:
            next = OnStopping();
            break;
        default:
            return 0;
        }
        state_ = next;
    }
}

int IService::OnStarting()
{
    return SERVICE_RUNNING;
}

int IService::OnRunning()
{
    int c = command_.load();
    if (c == SERVICE_CMD_PAUSE)
        return SERVICE_PAUSING;
    if (c == SERVICE_CMD_STOP)
        return SERVICE_STOPPING;
    return SERVICE_RUNNING;
}

int IService::OnPausing()
{
    return SERVICE_PAUSED;
}

int IService::OnPaused()
{
    int c = command_.load();
    if (c == SERVICE_CMD_RESUME)
        return SERVICE_RESUMING;
    if (c == SERVICE_CMD_STOP)
        return SERVICE_STOPPING;
    // Resume and Stop cut the wait short; the bound only keeps a lost
    // wake-up from costing more than this.
    waitForWork(kPausedWaitMs);
    return SERVICE_PAUSED;
}

int IService::OnResuming()
{
    return SERVICE_RUNNING;
}

int IService::OnStopping()
{
    return SERVICE_IDLE;
}

void IService::ThreadEntry(IService* self)
{
    try {
        self->Run();
    } catch (const std::exception& e) {
        // A worker must never die silently: say why it ended.
        WriteLog(std::string("IService worker ended by exception: ") + e.what());
    } catch (...) {
        WriteLog("IService worker ended by unknown exception");
    }
    // The thread object stays until the next Start or the destructor joins it;
    // the state going back to idle is what callers wait for.
    {
        std::lock_guard<std::mutex> guard(self->waitLock_);
        self->state_ = SERVICE_IDLE;
    }
    self->idleNow_.notify_all();
}
