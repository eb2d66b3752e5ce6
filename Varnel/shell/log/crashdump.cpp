/*
 * Writes a text report when a fatal signal arrives, runs an optional notice program and then lets
 * the signal kill the process. Installation copies the path, version and notice command into
 * globals, because the handler must not allocate; the handler then only reads them. The report is
 * built from small helpers that format on the stack and call write directly. Installation has to
 * come first, and the globals must stay unchanged afterwards.
 */
#include "crashdump.h"

#include "platform/system.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGABRT};
constexpr int kMaxFrames = 64;

// Prepared at installation; the handler only reads them.
std::string g_dumpPath;
std::string g_version;
// Owns the characters that g_noticeArgv points into; changing a string here would leave those
// pointers dangling.
std::vector<std::string> g_noticeStrings;
std::vector<char*> g_noticeArgv;
alignas(16) char g_altStack[64 * 1024];

// write may take only part of the text, so the loop goes on from where it stopped. On an error the
// rest is dropped.
void put(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = ::write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Fills the buffer from its end, since digits come out lowest first. The sign is removed in
// unsigned arithmetic, because negating the smallest long would overflow. The do loop runs at
// least once, so 0 prints as "0".
void putDecimal(int fd, long value)
{
    char buffer[24];
    char* p = buffer + sizeof buffer;
    *--p = '\0';
    unsigned long v = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0)
        *--p = '-';
    put(fd, p);
}

// The buffer fits the longest case: "0x", two digits for each byte and the closing null, 19 bytes
// with 8-byte pointers. 31 prints as 0x1f, 0 as 0x0.
void putHex(int fd, uintptr_t value)
{
    char buffer[2 + 2 * sizeof(uintptr_t) + 1];
    char* p = buffer + sizeof buffer;
    *--p = '\0';
    do {
        *--p = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value);
    *--p = 'x';
    *--p = '0';
    put(fd, p);
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGBUS:
        return "SIGBUS";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "unknown";
    }
}

void writeDump(int signal, siginfo_t* info, void* context)
{
    int fd = ::open(g_dumpPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    put(fd, "Varnel crash dump\nversion: ");
    put(fd, g_version.c_str());
    put(fd, "\nsignal: ");
    putDecimal(fd, signal);
    put(fd, " (");
    put(fd, signalName(signal));
    put(fd, ")\ncode: ");
    putDecimal(fd, info ? info->si_code : 0);
    // The kernel gives real faults a positive code, such as 1 for an unmapped address; kill gives
    // 0.
    if (info && info->si_code <= 0) {
        // Sent by another process (kill, abort): there is no faulting address.
        put(fd, "\nsent by process: ");
        putDecimal(fd, static_cast<long>(info->si_pid));
    } else {
        put(fd, "\naddress: ");
        putHex(fd, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr));
    }
#if defined(__x86_64__)
    if (context) {
        put(fd, "\ninstruction: ");
        putHex(fd, static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]));
    }
#endif
    put(fd, "\nprocess: ");
    putDecimal(fd, static_cast<long>(::getpid()));
    put(fd, "\nthread: ");
    putDecimal(fd, static_cast<long>(::syscall(SYS_gettid)));
    put(fd, "\nbacktrace:\n");
    void* frames[kMaxFrames];
    // backtrace_symbols_fd writes straight to the descriptor, where backtrace_symbols would
    // allocate, which a crash inside malloc could not survive.
    int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    put(fd, "end\n");
    ::close(fd);
}

void runNotice()
{
    // The list ends in a null pointer, so a size of 1 means an empty command.
    if (g_noticeArgv.size() < 2)
        return;
    // _Fork skips the handlers registered with pthread_atfork, which makes it usable in a signal
    // handler, unlike fork.
    pid_t pid = ::_Fork();
    if (pid == 0) {
        ::execv(g_noticeArgv[0], g_noticeArgv.data());
        ::_exit(127);
    }
    if (pid > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace

std::string crashDumpPath()
{
    return platform::programFolder() + "/1.dmp";
}

void crashDumpFilter(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    writeDump(signal, info, context);
    runNotice();
    // End by the same signal with its default action: the parent sees how the
    // client died, and a fault repeats on return from here.
    struct sigaction dfl {};
    // The signal being handled stays blocked until the handler returns, so the raise below only
    // marks it pending. It takes effect on return, by then with the default action.
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

bool installCrashDumpFilter(const std::string& dumpPath, const std::string& version,
                            const std::vector<std::string>& noticeCommand)
{
    g_dumpPath = dumpPath;
    g_version = version;
    g_noticeStrings = noticeCommand;
    g_noticeArgv.clear();
    // Taken only after the strings are in their final place. execv wants writable char pointers,
    // hence &s[0] and not c_str().
    for (auto& s : g_noticeStrings)
        g_noticeArgv.push_back(&s[0]);
    g_noticeArgv.push_back(nullptr);

    // The first backtrace loads what it needs; do that now, not in the handler.
    void* warm[2];
    ::backtrace(warm, 2);

    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = &crashDumpFilter;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    // In the loop the sigaction call stands before "&& ok", so one failure does not keep the
    // remaining signals from being installed.
    bool ok = true;
    for (int signal : kFatalSignals)
        ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
    return ok;
}
