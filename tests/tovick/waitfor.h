#pragma once
// Waits for what a worker thread does: polls cond every 2 ms until it holds,
// or until the bound has passed.
#include "waituntil.h"

inline bool waitFor(const std::function<bool()>& cond, int ms = 60000)
{
    return testwait::waitUntil(cond, ms, testwait::pause(2));
}
