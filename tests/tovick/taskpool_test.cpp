#include "pipeline/taskpool.h"
#include "waitfor.h"

#include "platform/profile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// Tasks that hold their thread until the gate opens.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> started{0}, finished{0}, completed{0};

    void release()
    {
        {
            std::lock_guard<std::mutex> l(m);
            open = true;
        }
        cv.notify_all();
    }
    static int task(void* arg)
    {
        auto* g = static_cast<Gate*>(arg);
        ++g->started;
        std::unique_lock<std::mutex> l(g->m);
        g->cv.wait(l, [g] { return g->open; });
        ++g->finished;
        return 0;
    }
    static void done(void* arg) { ++static_cast<Gate*>(arg)->completed; }
};

}  // namespace

TEST(ThreadPool, InitBounds)
{
    struct Case {
        unsigned min, max, wantMin, wantMax;
    };
    for (Case c : {Case{0, 0, 2, 4}, Case{3, 5, 3, 6}, Case{1, 10, 2, 10}, Case{4, 100, 4, 100}}) {
        SCOPED_TRACE(std::to_string(c.min) + "," + std::to_string(c.max));
        IocpThreadPool pool(c.min, c.max);
        EXPECT_EQ(pool.minThreadCount(), c.wantMin);
        EXPECT_EQ(pool.maxThreadCount(), c.wantMax);
        EXPECT_EQ(pool.threadCount(), c.wantMin);
        EXPECT_FALSE(pool.Init(5, 5));
    }
}

TEST(ThreadPool, GrowsToMaxThenTaskWaitsForAFreeThread)
{
    Gate gate;
    {
        IocpThreadPool pool(2, 4);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(pool.PostTask(Gate::task, &gate, Gate::done), 1);
        ASSERT_TRUE(waitFor([&] { return gate.started == 4; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(gate.started.load(), 4);  // the fifth waits: four threads exist
        EXPECT_EQ(pool.threadCount(), 4u);
        EXPECT_EQ(pool.queuedCount(), 1u);
        gate.release();
        ASSERT_TRUE(waitFor([&] { return gate.completed == 5; }));
        EXPECT_EQ(pool.maxThreadCount(), 4u);
    }
    EXPECT_EQ(gate.finished.load(), 5);
}

TEST(ThreadPool, LongQueueMakesThreadsBeyondMax)
{
    Gate gate;
    IocpThreadPool pool(2, 4);
    for (int i = 0; i < 4; ++i)
        pool.PostTask(Gate::task, &gate);
    ASSERT_TRUE(waitFor([&] { return gate.started == 4; }));
    // 24 waiting: while more than 20 wait, each dispatch makes a thread and
    // raises the bound; 20 waiting make none.
    for (int i = 0; i < 24; ++i)
        pool.PostTask(Gate::task, &gate);
    ASSERT_TRUE(waitFor([&] { return pool.queuedCount() == 20; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(pool.queuedCount(), 20u);
    EXPECT_EQ(pool.threadCount(), 8u);
    EXPECT_EQ(pool.maxThreadCount(), 8u);
    EXPECT_EQ(gate.started.load(), 8);
    gate.release();
    ASSERT_TRUE(waitFor([&] { return gate.finished == 28; }));
}

// Tasks that wait behind one handed out go out at once: the dispatcher does
// not pause between them. After the last one, with nothing waiting, it still
// sleeps its pause to the end rather than spinning.
TEST(ThreadPool, WaitingTasksGoOutWithoutThePauseAndAnIdleDispatcherSleeps)
{
    Gate gate;
    gate.release();
    IocpThreadPool pool(8, 8);
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(pool.PostTask(Gate::task, &gate, Gate::done), 1);
    ASSERT_TRUE(waitFor([&] { return gate.completed == 8; }));
    EXPECT_LE(pool.fullPauses(), 1u) << "a pause between waiting tasks";
    // Nothing waits any more: the pause runs to its end, once.
    ASSERT_TRUE(waitFor([&] { return pool.fullPauses() >= 1; }));
    // One round per task and one per thread going back to idle: no spinning.
    EXPECT_LE(pool.dispatchRounds(), 16u);
}

TEST(ThreadPool, ShrinksWhenMostThreadsIdle)
{
    Gate gate;
    IocpThreadPool pool(2, 10);
    for (int i = 0; i < 10; ++i)
        pool.PostTask(Gate::task, &gate);
    ASSERT_TRUE(waitFor([&] { return gate.started == 10; }, 8000));
    EXPECT_EQ(pool.threadCount(), 10u);
    gate.release();
    // All ten are idle for a moment before the last one back stops some:
    // wait for the stopping, however the threads' returns interleave.
    ASSERT_TRUE(waitFor([&] { return pool.threadCount() < 10u; }));
    ASSERT_TRUE(waitFor([&] { return pool.idleCount() == pool.threadCount(); }));
    EXPECT_GE(pool.threadCount(), 2u);

    // The smaller pool still runs tasks.
    Gate again;
    again.release();
    pool.PostTask(Gate::task, &again, Gate::done);
    EXPECT_TRUE(waitFor([&] { return again.completed == 1; }));
}

TEST(ThreadPool, UrgentTaskGetsAnExtraThread)
{
    Gate gate;
    IocpThreadPool pool(2, 4);
    pool.PostTask(Gate::task, &gate, nullptr, 1);  // two idle are not more than the minimum
    ASSERT_TRUE(waitFor([&] { return gate.started == 1; }));
    EXPECT_EQ(pool.threadCount(), 3u);
    EXPECT_EQ(pool.extraThreadCount(), 1);
    EXPECT_EQ(pool.maxThreadCount(), 5u);
    gate.release();
}

TEST(ThreadPool, ThrowingTaskStillCompletesAndThePoolCarriesOn)
{
    struct Counter {
        std::atomic<int> completions{0}, runs{0};
    } counter;
    IocpThreadPool pool(2, 4);
    auto throwing = [](void*) -> int { throw std::runtime_error("broken image"); };
    auto counting = [](void* a) -> int {
        ++static_cast<Counter*>(a)->runs;
        return 0;
    };
    auto done = [](void* a) { ++static_cast<Counter*>(a)->completions; };
    // One at a time, so that the pool never needs a thread beyond its two.
    for (int i = 0; i < 3; ++i) {
        pool.PostTask(throwing, &counter, done);
        ASSERT_TRUE(waitFor([&] { return counter.completions == i + 1 && pool.idleCount() == 2; }));
    }
    pool.PostTask(counting, &counter, done);
    ASSERT_TRUE(waitFor([&] { return counter.completions == 4; }));
    EXPECT_EQ(counter.runs.load(), 1);
    EXPECT_EQ(pool.threadCount(), 2u);
}

TEST(TaskPoolQueue, SubjectsServedInTurn)
{
    TaskPool pool("/nonexistent/config.ini");
    pool.addTask(11);
    pool.addTask(22);
    UploadTaskEntry e;
    ASSERT_TRUE(pool.getTasking(e));
    EXPECT_EQ(e.subjectId, 11);
    EXPECT_FALSE(e.taken);
    ASSERT_TRUE(pool.getTasking(e));
    EXPECT_EQ(e.subjectId, 22);
    EXPECT_FALSE(pool.getTasking(e));
    pool.releaseTask(11);
    ASSERT_TRUE(pool.getTasking(e));
    EXPECT_EQ(e.subjectId, 11);

    EXPECT_EQ(pool.setTaskState(22, 1), 0);
    EXPECT_EQ(pool.getTaskState(22), 1);
    EXPECT_EQ(pool.setTaskState(33, 1), 1);
    EXPECT_EQ(pool.getTaskState(33), -1);

    pool.addTask(22);  // a second entry, running and not taken
    EXPECT_EQ(pool.entries().size(), 3u);
    pool.removeTask(22);  // removes the first (paused, taken) one
    ASSERT_EQ(pool.entries().size(), 2u);
    EXPECT_EQ(pool.getTaskState(22), 0);
    EXPECT_FALSE(pool.entries().back().taken);
}

TEST(TaskPoolQueue, BoundsFromConfig)
{
    char tmpl[] = "/tmp/taskpool-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    std::string ini = std::string(tmpl) + "/config.ini";
    {
        TaskPool pool(ini);  // no file: 2 and 100
        EXPECT_EQ(pool.minThreadCount(), 2u);
        EXPECT_EQ(pool.maxThreadCount(), 100u);
    }
    struct Case {
        const char* min;
        const char* max;
        unsigned wantMin, wantMax;
    };
    for (Case c : {Case{"3", "5", 3, 6}, Case{"-7", "x", 2, 4}, Case{"4", "12abc", 4, 12}}) {
        SCOPED_TRACE(std::string(c.min) + "," + c.max);
        WritePrivateProfileString("threadPool", "minNumOfThread", c.min, ini.c_str());
        WritePrivateProfileString("threadPool", "maxNumOfThread", c.max, ini.c_str());
        TaskPool pool(ini);
        EXPECT_EQ(pool.minThreadCount(), c.wantMin);
        EXPECT_EQ(pool.maxThreadCount(), c.wantMax);
    }
    std::remove(ini.c_str());
    ::rmdir(tmpl);
}
