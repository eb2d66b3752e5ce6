#pragma once
// Base of every background worker of the logic library.
//
// A worker owns one thread; everything it does runs on that thread as a loop
// of step functions, each returning the next state. Other threads only leave a
// command (Start, Stop, Pause, Resume); the loop picks it up at its next step.
// No command call ever waits for the worker thread. A caller that must know a
// worker has ended polls state() until it reads 0, sleeping 10 ms between polls.
//
// Threads: the command calls come from the client's GUI thread (through the
// exported functions) and from other workers; the step functions run only on
// the worker's own thread.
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
#include <atomic>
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

class IService {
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
    // Polls until the worker is idle (10 ms between polls); false on time-out.
    bool waitUntilIdle(int timeoutMs = -1);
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

    std::atomic<int> command_;
    std::atomic<int> state_;
    std::recursive_mutex lock_;

private:
    static void ThreadEntry(IService* self);
    std::thread* thread_;
};
