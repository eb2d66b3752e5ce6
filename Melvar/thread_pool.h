// ThreadPool: the engine's only means of running work in parallel.
//
// Each user creates its own pool for one stretch of work (a batch, a template
// page, a paper, a page's crops) and destroys it at the end of that stretch;
// there is no process-wide pool. Tasks run first in, first out; enqueue
// returns a future through which the queuing thread waits for the task's
// result or gets the exception the task threw. Destruction runs everything
// still queued, then joins the workers in creation order. Pools nest: a task
// may create and destroy a pool of its own.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

class ThreadPool {
public:
    explicit ThreadPool(size_t threads)
    {
        workers_.reserve(threads);
        for (size_t i = 0; i < threads; ++i)
            workers_.emplace_back([this] { work(); });
    }

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Binds the arguments (copies; std::ref keeps a reference), queues the
    // call and returns its future. Throws std::runtime_error "enqueue on
    // stopped ThreadPool" once destruction has begun.
    template <class F, class... Args>
    auto enqueue(F&& f, Args&&... args) -> std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>&...>>
    {
        using result_type = std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>&...>;
        auto task = std::make_shared<std::packaged_task<result_type()>>(
            std::bind(std::forward<F>(f), std::forward<Args>(args)...));
        std::future<result_type> result = task->get_future();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (stop_)
                throw std::runtime_error("enqueue on stopped ThreadPool");
            tasks_.emplace_back([task] { (*task)(); });
        }
        condition_.notify_one();
        return result;
    }

    ~ThreadPool()
    {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            stop_ = true;
        }
        condition_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                condition_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
                if (stop_ && tasks_.empty())
                    return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // A packaged task stores its exception in the future, so nothing
            // thrown by the work reaches this loop.
            task();
        }
    }

    std::vector<std::thread> workers_;
    std::deque<std::function<void()>> tasks_;
    std::mutex mutex_;
    std::condition_variable condition_;
    bool stop_ = false;
};
