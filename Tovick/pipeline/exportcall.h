#pragma once
// The one failure path of the library's exported functions: nothing thrown
// inside the library leaves it. A call that throws is logged with the
// export's name and returns the export's failure value.
#include "store/storelog.h"

#include <exception>
#include <string>

template <typename Result, typename Call>
Result exportCall(const char* name, Result failure, Call&& call) noexcept
{
    try {
        return call();
    } catch (const std::exception& e) {
        try {
            WriteLog(std::string(name) + " failed: " + e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            WriteLog(std::string(name) + " failed");
        } catch (...) {
        }
    }
    return failure;
}
