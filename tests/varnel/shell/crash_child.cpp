// Installs the client's crash handler and crashes:
//   varnel_crash_child DUMP_PATH segv|abort|fpe [NOTICE_PROGRAM ARGS...]
#include "crashdump.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::vector<std::string> notice(argv + 3, argv + argc);
    if (!installCrashDumpFilter(argv[1], "9.8.7-test", notice))
        return 3;
    const std::string kind = argv[2];
    if (kind == "segv") {
        // The address comes through a volatile, so the compiler cannot see it.
        volatile uintptr_t address = 16;
        *reinterpret_cast<volatile int*>(address) = 1;
    } else if (kind == "abort") {
        std::abort();
    } else if (kind == "fpe") {
        std::raise(SIGFPE);
    }
    return 0;
}
