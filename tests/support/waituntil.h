#pragma once
// Waits for what another thread or process does: polls done() until it holds
// or the bound has passed, running between() after each poll that failed (a
// pause, or a turn of an event loop). The bound only ends a hang, so callers
// choose it generously: the machines that run the tests are shared and may be
// loaded.
#include <chrono>
#include <functional>
#include <thread>

namespace testwait {

inline bool waitUntil(const std::function<bool()>& done, int timeoutMs, const std::function<void()>& between)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        between();
    }
    return true;
}

// A pause of ms milliseconds, for waitUntil's between.
inline std::function<void()> pause(int ms)
{
    return [ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

}  // namespace testwait
