#pragma once
// A pool of worker threads that park when idle and are handed tasks one by
// one by a dispatcher thread. The dispatcher waits on a queue of wake-up
// packets (key 0: a task may be waiting; key 1: the pool ends) and hands out
// at most one task per packet, pausing 150 ms after each; workers that finish
// a task take the next queued one straight away.
//
// Growth: a task that finds no idle thread gets a new one while fewer than
// maxThreads exist; when more than 20 tasks wait, a new thread is made anyway
// and maxThreads grows by one. An urgent task takes an idle thread only when
// more than minThreads are idle, else a new thread (raising maxThreads).
// Shrink: a thread returning to idle that finds more than 80 % of maxThreads
// idle stops half of the other idle threads.
//
// Threads: PostTask from any thread. Lock order: idleLock and busyLock are
// never held together; queueLock is taken alone. A task that throws is
// logged and its thread carries on.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

typedef int (*PoolTaskFunction)(void* argument);
typedef void (*PoolCompletionFunction)(void* argument);

class IocpThreadPool {
public:
    // An empty pool; Init starts it.
    IocpThreadPool();
    IocpThreadPool(unsigned minThreads, unsigned maxThreads);
    // Stops the dispatcher, lets running tasks end, joins every thread. Tasks
    // still queued are dropped without their completion.
    virtual ~IocpThreadPool();
    IocpThreadPool(const IocpThreadPool&) = delete;
    IocpThreadPool& operator=(const IocpThreadPool&) = delete;

    // minThreads below 2 becomes 2; maxThreads below 2 x minThreads becomes
    // that. Makes minThreads parked threads and the dispatcher. Once only:
    // false when the pool was already started.
    bool Init(unsigned minThreads, unsigned maxThreads);

    // Queues a task; completion (may be null) runs on the same thread right
    // after it. The caller keeps the argument. 1, or 0 once the pool is ending.
    int PostTask(PoolTaskFunction task, void* argument, PoolCompletionFunction completion = nullptr, int urgent = 0);

    unsigned minThreadCount() const { return minThreads_; }
    unsigned maxThreadCount() const { return maxThreads_.load(); }
    int extraThreadCount() const { return extraThreads_.load(); }
    // Worker threads alive now.
    unsigned threadCount() const { return threadCount_.load(); }
    size_t idleCount();
    size_t queuedCount();
    // The dispatcher's rounds (packets taken) and the pauses it slept to
    // their end, for the tests.
    unsigned dispatchRounds() const { return dispatchRounds_.load(); }
    unsigned fullPauses() const { return fullPauses_.load(); }

private:
    struct PoolThread;
    struct PoolTask {
        PoolTaskFunction task = nullptr;
        void* argument = nullptr;
        PoolCompletionFunction completion = nullptr;
        int urgent = 0;
    };

    void postPacket(int key);
    void dispatcherBody();
    // Hands the first queued task to a thread; false when none was free.
    bool dispatchOne();
    PoolThread* takeIdleThread(size_t waiting);
    PoolThread* createThread();
    void hand(PoolThread* thread, const PoolTask& task);
    void workerBody(PoolThread* self);
    // Runs one task with its completion; never lets an exception out.
    static void runTask(PoolTaskFunction task, void* argument, PoolCompletionFunction completion);
    bool takeQueued(PoolTask& task);
    void returnToIdle(PoolThread* self);
    void stopThreads(std::list<PoolThread*>& threads);

    std::mutex idleLock_;
    std::list<PoolThread*> idleThreads_;
    std::mutex busyLock_;
    std::list<PoolThread*> busyThreads_;
    std::mutex queueLock_;
    std::list<PoolTask> taskQueue_;
    std::thread dispatcher_;

    // The wake-up packets and the end of the pool.
    std::mutex portLock_;
    std::condition_variable portReady_;
    std::deque<int> port_;
    std::atomic<bool> quit_{false};

    std::atomic<unsigned> maxThreads_{0};
    unsigned minThreads_ = 0;
    std::atomic<int> extraThreads_{0};
    std::atomic<unsigned> threadCount_{0};
    std::atomic<unsigned> dispatchRounds_{0};
    std::atomic<unsigned> fullPauses_{0};
    // Every thread ever made and not yet joined, for the destructor.
    std::mutex allLock_;
    std::list<PoolThread*> allThreads_;
    bool started_ = false;
};
