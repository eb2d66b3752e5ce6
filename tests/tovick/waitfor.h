#pragma once
// Waits for what a worker thread does: polls cond until it holds, or until
// the bound has passed. The bound only ends a hang, so it is generous: the
// machines that run the tests are shared and may be loaded.
#include <chrono>
#include <functional>
#include <thread>

inline bool waitFor(const std::function<bool()>& cond, int ms = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}
