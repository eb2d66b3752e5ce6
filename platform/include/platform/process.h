#pragma once
// Starting programs with an argument list, never through a shell.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Starts program with args (argv[0] is the program itself). workDir empty
// keeps the caller's. Returns the process id, or -1 when it could not start.
int64_t startProcess(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir = std::string());
// Waits for a started process. timeoutMs < 0 waits for ever. Returns its exit
// code, 128 + signal when a signal ended it, -1 on error, -2 on time-out.
int waitProcess(int64_t pid, int timeoutMs = -1);
// startProcess followed by waitProcess.
int runProcess(const std::string& program, const std::vector<std::string>& args,
               const std::string& workDir = std::string());

}  // namespace platform
