#include "pipeline/librarythreads.h"

#include "store/storelog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace librarythreads {

namespace {

struct Registry {
    std::mutex lock;
    std::vector<Stoppable*> owners;
    // Detached threads still running, each with what makes it end sooner.
    std::map<long, std::function<void()>> detached;
    long nextDetached = 0;
    std::condition_variable detachedEnded;  // with lock
    std::atomic<bool> exiting{false};
};

// Never destroyed: threads that end while the process ends still sign off.
Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

void detachedEnded(long id)
{
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        r.detached.erase(id);
    }
    r.detachedEnded.notify_all();
}

// The stop itself; runs once, whichever way the process ends.
void stopForExit()
{
    static std::atomic<bool> done{false};
    if (done.exchange(true))
        return;
    try {
        if (stopAll(kExitWaitMs))
            return;
        WriteLog("the library's threads still run at the end of the process: it ends at once");
    } catch (...) {
        WriteLog("the library's threads could not be stopped at the end of the process: it ends at once");
    }
    std::fflush(nullptr);
    std::_Exit(kExitStuckCode);
}

// Destroyed as the thread that made it ends; made on the main thread only,
// whose end by exit or by returning from main destroys it before every
// static object.
struct MainThreadEnd {
    ~MainThreadEnd() { stopForExit(); }
};

}  // namespace

void add(Stoppable* owner)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.owners.push_back(owner);
}

void remove(Stoppable* owner)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.owners.erase(std::remove(r.owners.begin(), r.owners.end(), owner), r.owners.end());
}

void startDetached(std::function<void()> body, std::function<void()> stop)
{
    stopAtProcessEnd();
    Registry& r = registry();
    long id;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        id = ++r.nextDetached;
        r.detached.emplace(id, std::move(stop));
    }
    try {
        std::thread([id, body = std::move(body)]() mutable {
            try {
                body();
            } catch (const std::exception& e) {
                WriteLog(std::string("library thread ended by exception: ") + e.what());
            } catch (...) {
                WriteLog("library thread ended by unknown exception");
            }
            // What the body holds goes while the thread is still counted.
            body = nullptr;
            detachedEnded(id);
        }).detach();
    } catch (...) {
        detachedEnded(id);
        throw;
    }
}

bool stopAll(int timeoutMs)
{
    Registry& r = registry();
    r.exiting = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto left = [&] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        return int(std::max<long long>(0, ms.count()));
    };
    std::unique_lock<std::mutex> guard(r.lock);
    // Rounds until one finds nothing running: a worker that was idle when
    // told may be started by its parent a moment later.
    for (;;) {
        // All are told first, so that they end side by side.
        bool running = !r.detached.empty();
        for (Stoppable* owner : r.owners)
            if (!owner->stopped()) {
                running = true;
                owner->commandStop();
            }
        for (auto& [id, stop] : r.detached)
            if (stop)
                stop();
        if (!running)
            return true;
        for (Stoppable* owner : r.owners)
            owner->waitStopped(left());
        r.detachedEnded.wait_for(guard, std::chrono::milliseconds(left()), [&] { return r.detached.empty(); });
        if (left() == 0)
            return r.detached.empty() &&
                std::all_of(r.owners.begin(), r.owners.end(), [](Stoppable* owner) { return owner->stopped(); });
    }
}

bool exiting()
{
    return registry().exiting.load();
}

void stopAtProcessEnd()
{
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(stopForExit); });
    if (::gettid() != ::getpid())
        return;
    thread_local MainThreadEnd mainThreadEnd;
    (void)mainThreadEnd;
}

}  // namespace librarythreads
