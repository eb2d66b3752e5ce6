/*
 * Starts child processes with posix_spawnp and collects them with waitpid. startProcess keeps no
 * record of the child, so the caller holds on to the process id and passes it to waitProcess,
 * which reaps the child; runProcess does both without a time limit.
 */
#include "platform/process.h"

#include "platform/system.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

int64_t startProcess(const std::string& program, const std::vector<std::string>& args, const std::string& workDir)
{
    std::vector<std::string> argvStore;
    argvStore.push_back(program);
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    // These pointers refer into argvStore, which must be complete before they are taken and must
    // outlive the spawn call.
    std::vector<char*> argv;
    for (auto& a : argvStore)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    pid_t pid = -1;
    // posix_spawnp only searches PATH for names without a "/", as Windows
    // searches for a bare program name.
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? int64_t(pid) : -1;
}

int waitProcess(int64_t pid, int timeoutMs)
{
    if (pid <= 0)
        return -1;
    uint64_t start = GetTickCount64();
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid_t(pid), &status, timeoutMs < 0 ? 0 : WNOHANG);
        if (r == pid_t(pid)) {
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            if (WIFSIGNALED(status))
                return 128 + WTERMSIG(status);
            return -1;
        }
        // A wait interrupted by a signal is simply tried again.
        if (r < 0 && errno != EINTR)
            return -1;
        if (timeoutMs >= 0) {
            // Checked after waitpid, so a timeout of 0 still polls once. On -2 the child runs on
            // and can be waited for again.
            if (GetTickCount64() - start >= uint64_t(timeoutMs))
                return -2;
            ::usleep(5000);
        }
    }
}

int runProcess(const std::string& program, const std::vector<std::string>& args, const std::string& workDir)
{
    int64_t pid = startProcess(program, args, workDir);
    if (pid < 0)
        return -1;
    return waitProcess(pid);
}

}  // namespace platform
