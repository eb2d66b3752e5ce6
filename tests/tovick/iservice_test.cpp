#include "pipeline/iservice.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A worker that counts its steps; its running step sleeps like real workers.
class CountingWorker : public IService {
public:
    explicit CountingWorker(bool pausable = true, int startResult = SERVICE_RUNNING)
        : pausable_(pausable), startResult_(startResult)
    {}
    ~CountingWorker() override { StopAndWait(); }
    bool CanPause() override { return pausable_; }
    std::atomic<int> starts{0}, runs{0}, pausings{0}, resumings{0}, stoppings{0};

protected:
    int OnStarting() override
    {
        ++starts;
        return startResult_;
    }
    int OnRunning() override
    {
        int next = IService::OnRunning();
        if (next != SERVICE_RUNNING)
            return next;
        ++runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return SERVICE_RUNNING;
    }
    int OnPausing() override
    {
        ++pausings;
        return IService::OnPausing();
    }
    int OnResuming() override
    {
        ++resumings;
        return IService::OnResuming();
    }
    int OnStopping() override
    {
        ++stoppings;
        return IService::OnStopping();
    }

private:
    bool pausable_;
    int startResult_;
};

}  // namespace

TEST(IService, StartStopAndRestart)
{
    CountingWorker w;
    EXPECT_FALSE(w.Stop());  // idle
    ASSERT_TRUE(w.Start());
    EXPECT_FALSE(w.Start());  // already running: no second thread
    ASSERT_TRUE(waitFor([&] { return w.runs > 2; }));
    EXPECT_TRUE(w.Stop());
    ASSERT_TRUE(w.waitUntilIdle(2000));
    EXPECT_EQ(w.stoppings.load(), 1);
    EXPECT_FALSE(w.Stop());

    ASSERT_TRUE(w.Start());  // after the thread ended, OnStarting runs again
    ASSERT_TRUE(waitFor([&] { return w.starts == 2; }));
    EXPECT_TRUE(w.Stop());
    ASSERT_TRUE(w.waitUntilIdle(2000));
}

TEST(IService, PauseResumeAndStopWhilePaused)
{
    CountingWorker w;
    EXPECT_FALSE(w.Pause());  // not running
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(waitFor([&] { return w.state() == SERVICE_RUNNING; }));
    EXPECT_FALSE(w.Resume());  // not paused
    ASSERT_TRUE(w.Pause());
    ASSERT_TRUE(waitFor([&] { return w.state() == SERVICE_PAUSED; }));
    int runsWhenPaused = w.runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(w.runs.load(), runsWhenPaused);
    ASSERT_TRUE(w.Resume());
    ASSERT_TRUE(waitFor([&] { return w.runs > runsWhenPaused; }));
    EXPECT_EQ(w.resumings.load(), 1);
    EXPECT_EQ(w.command(), SERVICE_CMD_RESUME);  // the command word is not cleared

    ASSERT_TRUE(w.Pause());
    ASSERT_TRUE(waitFor([&] { return w.state() == SERVICE_PAUSED; }));
    EXPECT_TRUE(w.Stop());  // seen by the paused step
    ASSERT_TRUE(w.waitUntilIdle(2000));
    EXPECT_EQ(w.stoppings.load(), 1);
}

TEST(IService, PauseRefusedWhenWorkerCannotPause)
{
    CountingWorker w(false);
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(waitFor([&] { return w.state() == SERVICE_RUNNING; }));
    EXPECT_FALSE(w.Pause());
    int before = w.runs;
    ASSERT_TRUE(waitFor([&] { return w.runs > before; }));
    EXPECT_EQ(w.pausings.load(), 0);
}

TEST(IService, StartingStepEndingTheThread)
{
    CountingWorker ends(true, SERVICE_IDLE);
    ASSERT_TRUE(ends.Start());
    ASSERT_TRUE(ends.waitUntilIdle(2000));
    EXPECT_EQ(ends.stoppings.load(), 0);  // 0 skips the stopping step
    ASSERT_TRUE(ends.Start());            // and the worker can start again
    ASSERT_TRUE(ends.waitUntilIdle(2000));
    EXPECT_EQ(ends.starts.load(), 2);

    CountingWorker stops(true, SERVICE_STOPPING);
    ASSERT_TRUE(stops.Start());
    ASSERT_TRUE(stops.waitUntilIdle(2000));
    EXPECT_EQ(stops.stoppings.load(), 1);  // 6 goes straight to the stopping step
}

namespace {
class ThrowingWorker : public IService {
protected:
    int OnRunning() override { throw std::runtime_error("disk gone"); }
};
}  // namespace

// A worker whose step throws ends its thread cleanly and can be started again.
TEST(IService, ThrowingStepEndsThreadAndWorkerStaysUsable)
{
    ThrowingWorker w;
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(w.waitUntilIdle(2000));
    EXPECT_TRUE(w.Start());
    ASSERT_TRUE(w.waitUntilIdle(2000));
}

namespace {
// A worker whose steps use its own members, as every real worker does.
class MemberWorker : public IService {
public:
    explicit MemberWorker(std::atomic<int>& steps) : steps_(steps) {}
    ~MemberWorker() override { StopAndWait(); }
    bool CanPause() override { return true; }

protected:
    int OnRunning() override
    {
        int next = IService::OnRunning();
        if (next != SERVICE_RUNNING)
            return next;
        // Works for a while, then touches the worker's own memory.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        history_.push_back(int(history_.size()));
        if (history_.size() > 1000)
            history_.clear();
        ++steps_;
        return SERVICE_RUNNING;
    }

private:
    std::vector<int> history_;
    std::atomic<int>& steps_;
};
}  // namespace

// A worker destroyed while it runs or while it is paused stops and joins its
// thread in its own destructor: no step runs on freed members afterwards
// (the AddressSanitizer build of this test reports any that would).
TEST(IService, WorkerDestroyedWhileRunningOrPaused)
{
    for (bool pauseFirst : {false, true}) {
        SCOPED_TRACE(pauseFirst ? "paused" : "running");
        std::atomic<int> steps{0};
        auto* w = new MemberWorker(steps);
        ASSERT_TRUE(w->Start());
        ASSERT_TRUE(waitFor([&] { return steps > 20; }));
        if (pauseFirst) {
            ASSERT_TRUE(w->Pause());
            ASSERT_TRUE(waitFor([&] { return w->state() == SERVICE_PAUSED; }));
        }
        delete w;
        int after = steps;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(steps.load(), after);
    }
}

TEST(IService, StopAndWaitLeavesAWorkerThatStartsAgain)
{
    CountingWorker w;
    w.StopAndWait();  // idle: nothing to do
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(waitFor([&] { return w.state() == SERVICE_RUNNING; }));
    ASSERT_TRUE(w.Pause());
    ASSERT_TRUE(waitFor([&] { return w.state() == SERVICE_PAUSED; }));
    w.StopAndWait();
    EXPECT_EQ(w.state(), SERVICE_IDLE);
    EXPECT_FALSE(w.hasThread());
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(waitFor([&] { return w.starts == 2; }));
}

namespace {

// A worker whose running step waits for its work, for ten minutes at most.
class IdleWorker : public IService {
public:
    ~IdleWorker() override { StopAndWait(); }
    bool CanPause() override { return true; }
    std::atomic<bool> work{false};
    std::atomic<int> waits{0}, done{0};

protected:
    int OnRunning() override
    {
        int next = IService::OnRunning();
        if (next != SERVICE_RUNNING)
            return next;
        if (work.exchange(false))
            ++done;
        ++waits;
        waitForWork(600000, [this] { return work.load(); });
        return SERVICE_RUNNING;
    }
};

// An idle wait ends at once when work comes or a command is given, never
// after its period: each step below is waited for far within it.
TEST(IService, IdleWaitEndsOnWorkAndOnEveryCommand)
{
    const int kWithin = 60000;
    IdleWorker w;
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(waitFor([&] { return w.waits == 1; }, kWithin));

    w.work = true;
    w.wake();
    EXPECT_TRUE(waitFor([&] { return w.done == 1 && w.waits == 2; }, kWithin)) << "new work";

    ASSERT_TRUE(w.Pause());
    EXPECT_TRUE(waitFor([&] { return w.state() == SERVICE_PAUSED; }, kWithin)) << "pause";
    ASSERT_TRUE(w.Resume());
    EXPECT_TRUE(waitFor([&] { return w.waits == 3; }, kWithin)) << "resume";

    ASSERT_TRUE(w.Stop());
    EXPECT_TRUE(w.waitUntilIdle(kWithin)) << "stop";
    // A wake-up with no one waiting is kept for the next wait, which then
    // looks at its work at once.
    w.work = true;
    w.wake();
    ASSERT_TRUE(w.Start());
    EXPECT_TRUE(waitFor([&] { return w.done == 2; }, kWithin)) << "work given while stopped";
}

}  // namespace
