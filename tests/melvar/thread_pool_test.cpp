/*
 * Checks a thread pool through its futures and through state the tasks write. A pool is often
 * closed in an inner scope, because its destructor runs what is still queued and the results are
 * read after that. The remaining tests cover argument copying, exceptions carried by a future,
 * enqueueing while the pool is being destroyed, and a pool used inside another pool's task.
 */
#include "thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

TEST(ThreadPool, DestructionRunsEverythingQueued)
{
    std::atomic<int> ran{0};
    {
        ThreadPool pool(5);
        // Twenty tasks of 2 ms each for five workers leave work queued when the scope ends, so a
        // destructor that dropped the queue would give less than 20.
        for (int i = 0; i < 20; ++i) {
            pool.enqueue([&ran] {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return ++ran;
            });
        }
    }
    EXPECT_EQ(20, ran.load());
}

TEST(ThreadPool, OneThreadRunsTasksInQueueOrder)
{
    // Needs no lock: a single worker appends, and the test reads it after the pool is gone.
    std::vector<int> order;
    std::vector<std::future<int32_t>> results;
    {
        ThreadPool pool(1);
        for (int i = 0; i < 10; ++i)
            results.push_back(pool.enqueue(
                [&order](int v) -> int32_t {
                    order.push_back(v);
                    return v * 2;
                },
                i));
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), order);
    // The last task got 9 and returned 18; its future still holds that after the pool's
    // destruction.
    EXPECT_EQ(18, results.back().get());
}

TEST(ThreadPool, ArgumentsAreCopiedUnlessPassedByReference)
{
    ThreadPool pool(2);
    int target = 0;
    std::string text = "copied";
    auto by_ref = pool.enqueue(
        [](int& t) -> int32_t {
            t = 7;
            return 0;
        },
        std::ref(target));
    auto by_copy = pool.enqueue([](std::string s) -> int32_t { return static_cast<int32_t>(s.size()); }, text);
    text.clear();
    // get() must come before target is read, since it waits for the task that writes it.
    EXPECT_EQ(0, by_ref.get());
    EXPECT_EQ(7, target);
    EXPECT_EQ(6, by_copy.get());
}

TEST(ThreadPool, ATaskExceptionReachesItsFutureAndTheWorkerGoesOn)
{
    ThreadPool pool(1);
    auto failing = pool.enqueue([]() -> int32_t { throw std::logic_error("bad page"); });
    auto next = pool.enqueue([]() -> int32_t { return 5; });
    try {
        failing.get();
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ("bad page", e.what());
    }
    EXPECT_EQ(5, next.get());
}

TEST(ThreadPool, EnqueueDuringDestructionThrows)
{
    std::promise<std::string> message;
    {
        auto pool = std::make_unique<ThreadPool>(1);
        // The task needs the raw pointer because reset() nulls the unique_ptr before running the
        // destructor.
        ThreadPool* raw = pool.get();
        pool->enqueue([raw, &message]() -> int32_t {
            // Give the owner time to begin destruction, then queue again.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            try {
                raw->enqueue([]() -> int32_t { return 0; });
                message.set_value("accepted");
            } catch (const std::runtime_error& e) {
                message.set_value(e.what());
            }
            return 0;
        });
        pool.reset();
    }
    EXPECT_EQ("enqueue on stopped ThreadPool", message.get_future().get());
}

TEST(ThreadPool, PoolsNest)
{
    ThreadPool outer(2);
    auto result = outer.enqueue([]() -> int32_t {
        ThreadPool inner(3);
        std::vector<std::future<int32_t>> parts;
        for (int i = 1; i <= 4; ++i)
            parts.push_back(inner.enqueue([](int v) -> int32_t { return v; }, i));
        // Waiting here blocks one outer worker, but the parts run on the inner pool's own threads:
        // 1 + 2 + 3 + 4 = 10.
        int32_t sum = 0;
        for (auto& p : parts)
            sum += p.get();
        return sum;
    });
    EXPECT_EQ(10, result.get());
}

}  // namespace
