#include "pipeline/iocpthreadpool.h"

#include "store/storelog.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <system_error>

namespace {

enum PacketKey { KEY_TASK = 0, KEY_END = 1 };
// The dispatcher's pause after a packet when nothing else waits, or when the
// task could not be handed out (a thread that finishes takes it then): it
// keeps an idle or saturated dispatcher from spinning. A packet that waits
// behind one handed out cuts it short, so a burst of tasks goes out at once.
constexpr auto kDispatchPause = std::chrono::milliseconds(150);
// More waiting tasks than this make a thread beyond maxThreads.
constexpr size_t kLongQueue = 20;

}  // namespace

struct IocpThreadPool::PoolThread {
    std::mutex lock;
    std::condition_variable wake;
    bool busy = false;
    bool quit = false;
    bool handed = false;  // a task waits for this thread to take it
    PoolTask task;
    std::thread thread;
};

IocpThreadPool::IocpThreadPool() = default;

IocpThreadPool::IocpThreadPool(unsigned minThreads, unsigned maxThreads)
{
    Init(minThreads, maxThreads);
}

IocpThreadPool::~IocpThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(portLock_);
        quit_ = true;
        port_.push_back(KEY_END);
    }
    portReady_.notify_all();
    if (dispatcher_.joinable())
        dispatcher_.join();

    std::list<PoolThread*> all;
    {
        std::lock_guard<std::mutex> lock(allLock_);
        all.swap(allThreads_);
    }
    for (PoolThread* t : all) {
        {
            std::lock_guard<std::mutex> lock(t->lock);
            t->quit = true;
        }
        t->wake.notify_all();
    }
    // Running tasks end first; the library's tasks are bounded by their
    // network time-outs. None is deleted before all have ended: a worker on
    // its way back to idle still looks at the other idle threads.
    for (PoolThread* t : all)
        if (t->thread.joinable())
            t->thread.join();
    for (PoolThread* t : all)
        delete t;
}

bool IocpThreadPool::Init(unsigned minThreads, unsigned maxThreads)
{
    if (started_)
        return false;
    started_ = true;
    minThreads_ = minThreads > 1 ? minThreads : 2;
    maxThreads_ = maxThreads < 2 * minThreads_ ? 2 * minThreads_ : maxThreads;
    for (unsigned i = 0; i < minThreads_; ++i) {
        PoolThread* t = createThread();
        if (!t)
            break;
        std::lock_guard<std::mutex> lock(idleLock_);
        idleThreads_.push_back(t);
    }
    dispatcher_ = std::thread(&IocpThreadPool::dispatcherBody, this);
    extraThreads_ = 0;
    return true;
}

int IocpThreadPool::PostTask(PoolTaskFunction task, void* argument, PoolCompletionFunction completion, int urgent)
{
    if (!started_ || quit_ || !task)
        return 0;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        taskQueue_.push_back(PoolTask{task, argument, completion, urgent});
    }
    postPacket(KEY_TASK);
    return 1;
}

size_t IocpThreadPool::idleCount()
{
    std::lock_guard<std::mutex> lock(idleLock_);
    return idleThreads_.size();
}

size_t IocpThreadPool::queuedCount()
{
    std::lock_guard<std::mutex> lock(queueLock_);
    return taskQueue_.size();
}

void IocpThreadPool::postPacket(int key)
{
    {
        std::lock_guard<std::mutex> lock(portLock_);
        port_.push_back(key);
    }
    portReady_.notify_one();
}

void IocpThreadPool::dispatcherBody()
{
    for (;;) {
        int key;
        {
            std::unique_lock<std::mutex> lock(portLock_);
            portReady_.wait(lock, [this] { return !port_.empty() || quit_; });
            if (quit_)
                return;
            key = port_.front();
            port_.pop_front();
        }
        if (key == KEY_END)
            return;
        bool handed = false;
        try {
            handed = dispatchOne();
        } catch (...) {
            // Out of memory or threads: the task stays queued for a later packet.
            WriteLog("thread pool: dispatch failed");
        }
        ++dispatchRounds_;
        std::unique_lock<std::mutex> lock(portLock_);
        const bool cut = portReady_.wait_for(lock, kDispatchPause,
                                             [this, handed] { return quit_.load() || (handed && !port_.empty()); });
        if (!cut)
            ++fullPauses_;
    }
}

bool IocpThreadPool::dispatchOne()
{
    PoolTask task;
    size_t waiting;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        if (taskQueue_.empty())
            return true;  // taken meanwhile by a thread that finished
        task = taskQueue_.front();
        taskQueue_.pop_front();
        waiting = taskQueue_.size() + 1;
    }
    PoolThread* thread = nullptr;
    if (task.urgent) {
        {
            std::lock_guard<std::mutex> lock(idleLock_);
            if (idleThreads_.size() > minThreads_) {
                thread = idleThreads_.front();
                idleThreads_.pop_front();
            }
        }
        if (!thread && (thread = createThread()) != nullptr) {
            ++extraThreads_;
            ++maxThreads_;
        }
    } else {
        thread = takeIdleThread(waiting);
    }
    if (!thread) {
        // Dispatched on a later packet, or taken by a thread that finishes.
        std::lock_guard<std::mutex> lock(queueLock_);
        taskQueue_.push_front(task);
        return false;
    }
    // Listed as busy before it can run, so that its return finds its entry.
    {
        std::lock_guard<std::mutex> lock(busyLock_);
        busyThreads_.push_back(thread);
    }
    hand(thread, task);
    return true;
}

IocpThreadPool::PoolThread* IocpThreadPool::takeIdleThread(size_t waiting)
{
    {
        std::lock_guard<std::mutex> lock(idleLock_);
        if (!idleThreads_.empty()) {
            PoolThread* t = idleThreads_.front();
            idleThreads_.pop_front();
            return t;
        }
    }
    if (threadCount_ < maxThreads_)
        return createThread();
    if (waiting > kLongQueue) {
        PoolThread* t = createThread();
        if (t)
            ++maxThreads_;
        return t;
    }
    return nullptr;
}

IocpThreadPool::PoolThread* IocpThreadPool::createThread()
{
    auto* t = new PoolThread;
    std::lock_guard<std::mutex> lock(allLock_);
    try {
        t->thread = std::thread(&IocpThreadPool::workerBody, this, t);
    } catch (const std::system_error&) {
        delete t;
        WriteLog("thread pool: no new thread");
        return nullptr;
    }
    allThreads_.push_back(t);
    ++threadCount_;
    return t;
}

void IocpThreadPool::hand(PoolThread* thread, const PoolTask& task)
{
    {
        std::lock_guard<std::mutex> lock(thread->lock);
        thread->task = task;
        thread->busy = true;
        thread->handed = true;
    }
    thread->wake.notify_one();
}

void IocpThreadPool::runTask(PoolTaskFunction task, void* argument, PoolCompletionFunction completion)
{
    try {
        task(argument);
    } catch (const std::exception& e) {
        WriteLog(std::string("thread pool: task failed: ") + e.what());
    } catch (...) {
        WriteLog("thread pool: task failed");
    }
    // The completion runs also after a failed task: it may own the argument.
    if (!completion)
        return;
    try {
        completion(argument);
    } catch (const std::exception& e) {
        WriteLog(std::string("thread pool: completion failed: ") + e.what());
    } catch (...) {
        WriteLog("thread pool: completion failed");
    }
}

bool IocpThreadPool::takeQueued(PoolTask& task)
{
    std::lock_guard<std::mutex> lock(queueLock_);
    if (taskQueue_.empty())
        return false;
    task = taskQueue_.front();
    taskQueue_.pop_front();
    return true;
}

void IocpThreadPool::workerBody(PoolThread* self)
{
    for (;;) {
        PoolTask task;
        {
            std::unique_lock<std::mutex> lock(self->lock);
            self->wake.wait(lock, [self] { return self->handed || self->quit; });
            if (!self->handed)
                return;
            task = self->task;
            self->handed = false;
        }
        runTask(task.task, task.argument, task.completion);
        PoolTask next;
        while (!quit_ && takeQueued(next))
            runTask(next.task, next.argument, next.completion);
        {
            std::lock_guard<std::mutex> lock(self->lock);
            self->task = PoolTask();
            self->busy = false;
        }
        if (quit_)
            return;
        returnToIdle(self);
    }
}

void IocpThreadPool::returnToIdle(PoolThread* self)
{
    {
        std::lock_guard<std::mutex> lock(idleLock_);
        idleThreads_.push_back(self);
    }
    {
        std::lock_guard<std::mutex> lock(busyLock_);
        auto it = std::find(busyThreads_.begin(), busyThreads_.end(), self);
        if (it != busyThreads_.end())
            busyThreads_.erase(it);
    }
    std::list<PoolThread*> victims;
    {
        std::lock_guard<std::mutex> lock(idleLock_);
        unsigned maxThreads = maxThreads_;
        size_t idle = idleThreads_.size();
        bool stopping;
        {
            std::lock_guard<std::mutex> threadLock(self->lock);
            stopping = self->quit;
        }
        // A thread already chosen to stop chooses none itself: whoever chose
        // it joins it, and a thread joins only threads it chose before it
        // was chosen, so joins never go round in a circle. Threads still on
        // their way to park are stopped too: while on the list under
        // idleLock nothing can hand them a task, and when all return at once
        // none of the others may have parked yet.
        if (!stopping && maxThreads != 0 && idle * 5 > size_t(maxThreads) * 4) {
            size_t toStop = idle / 2;
            for (auto it = idleThreads_.begin(); it != idleThreads_.end() && victims.size() < toStop;) {
                PoolThread* t = *it;
                bool stop = false;
                if (t != self) {
                    std::lock_guard<std::mutex> threadLock(t->lock);
                    if (!t->handed) {
                        t->quit = true;
                        stop = true;
                    }
                }
                if (stop) {
                    victims.push_back(t);
                    it = idleThreads_.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    stopThreads(victims);
    postPacket(KEY_TASK);
}

void IocpThreadPool::stopThreads(std::list<PoolThread*>& threads)
{
    if (threads.empty())
        return;
    // Joined outside allLock: a thread chosen on its way back to idle may
    // itself be stopping threads it chose before.
    std::list<PoolThread*> ours;
    {
        std::lock_guard<std::mutex> lock(allLock_);
        for (PoolThread* t : threads) {
            t->wake.notify_all();
            auto it = std::find(allThreads_.begin(), allThreads_.end(), t);
            if (it == allThreads_.end())
                continue;  // the pool is ending: its destructor joins this one
            allThreads_.erase(it);
            ours.push_back(t);
        }
    }
    for (PoolThread* t : ours) {
        if (t->thread.joinable())
            t->thread.join();
        --threadCount_;
        delete t;
    }
}
