#pragma once
// Base of every background worker of the logic library.
//
// A worker owns one thread; everything it does runs on that thread as a loop
// of step functions, each returning the next state. Other threads only leave a
// command (Start, Stop, Pause, Resume); the loop picks it up at its next step.
// No command call ever waits for the worker thread. A caller that must know a
// worker has ended waits for it with waitUntilIdle.
//
// Threads: the command calls come from the client's GUI thread (through the
// exported functions) and from other workers; the step functions run only on
// the worker's own thread.
//
// Idle waits: a step with nothing to do waits in waitForWork, which a
// command (pause, stop, resume) or wake() cuts short; whoever gives a worker
// new work calls its wake(). A worker that waits on another object's
// condition instead overrides commandGiven to wake that wait too.
//
// Lifetime: every worker class calls StopAndWait() first thing in its own
// destructor. The base destructor runs after the worker's members are gone,
// and its thread would go on running steps on them; so the base destructor
// cannot stop a derived worker safely. It only reports a worker destroyed with
// its thread still running, then stops and joins it as the last resort.
//
// A worker must not be destroyed on a thread that its own steps wait for (for
// instance the receiver of a message that the worker sends): StopAndWait()
// then waits for the step to end.
//
// Every worker is listed with the library's threads from its construction to
// its destruction, so that the end of the process stops it first.
#include "pipeline/librarythreads.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

enum IServiceState {
    SERVICE_IDLE = 0,
    SERVICE_STARTING = 1,
    SERVICE_RUNNING = 2,
    SERVICE_PAUSING = 3,
    SERVICE_PAUSED = 4,
    SERVICE_RESUMING = 5,
    SERVICE_STOPPING = 6,
};

enum IServiceCommand {
    SERVICE_CMD_NONE = 0,
    SERVICE_CMD_START = 1,
    SERVICE_CMD_PAUSE = 2,
    SERVICE_CMD_RESUME = 3,
    SERVICE_CMD_STOP = 4,
};

class IService : private librarythreads::Stoppable {
public:
    IService();
    virtual ~IService();
    IService(const IService&) = delete;
    IService& operator=(const IService&) = delete;

    // Each returns true when the command was accepted; a command that does not
    // fit the state is refused and changes nothing.
    virtual bool Start();
    virtual bool Stop();
    virtual bool Pause();
    virtual bool Resume();
    virtual bool CanPause();

    int state() const { return state_.load(); }
    int command() const { return command_.load(); }
    // True while a worker thread exists.
    bool hasThread();
    // Waits until the worker is idle; false on time-out (timeoutMs < 0 waits
    // for ever).
    bool waitUntilIdle(int timeoutMs = -1);
    // New work for the worker: cuts its current (or next) idle wait short.
    // Any thread.
    void wake();
    // Commands a stop and joins the thread; the worker is idle afterwards and
    // can be started again. Not to be called from the worker's own steps.
    void StopAndWait();

protected:
    // The thread's body: the state machine. Returns 0.
    virtual int Run();
    virtual int OnStarting();
    // The command check every overriding running step calls first:
    // pause -> 3, stop -> 6, else 2.
    virtual int OnRunning();
    virtual int OnPausing();
    virtual int OnPaused();
    virtual int OnResuming();
    virtual int OnStopping();

    // True when a pause or a stop waits to be obeyed.
    bool commandPending() const;
    // Waits until ready() holds (checked first, and after each wake-up), a
    // command is given (a pause or stop ends the wait; without a ready, any
    // command does), wake() is called, or ms have passed. A command or wake()
    // that came since the last wait ends the next one at once. Worker thread
    // only; ready is called without any lock of the base. Returns whether
    // ready() held (false without a ready).
    bool waitForWork(int ms, const std::function<bool()>& ready = nullptr);
    // Called after every accepted command. The base wakes waitForWork; a
    // worker that waits elsewhere wakes that wait too (and calls the base).
    virtual void commandGiven();

    std::atomic<int> command_;
    std::atomic<int> state_;
    std::recursive_mutex lock_;

private:
    static void ThreadEntry(IService* self);
    bool stopped() override { return state_.load() == SERVICE_IDLE; }
    void commandStop() override { Stop(); }
    bool waitStopped(int timeoutMs) override { return waitUntilIdle(timeoutMs); }

    std::thread* thread_;
    // Guards woken_ and the idle state's announcement.
    std::mutex waitLock_;
    std::condition_variable wakeUp_;   // with waitLock_
    std::condition_variable idleNow_;  // with waitLock_
    bool woken_ = false;
};
