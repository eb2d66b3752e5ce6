#include "store/storelog.h"

#include "platform/system.h"
#include "privatefiles.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A renewal is due once more than this many milliseconds of process time passed.
constexpr int64_t kRenewAfterMs = 18000000;
// The longest line written: what an outside party sends (a reply, a name)
// reaches the log only up to this prefix.
constexpr size_t kLineLimit = 16384;

// At namespace scope, so that it outlives the store manager, which still
// logs while it is destroyed at unload.
std::mutex gLogLock;

std::mutex& logLock()
{
    return gLogLock;
}

// Guarded by logLock(). The last renewal starts so far back that the first
// line of a process renews the stamp (also one written in the very first
// millisecond, when the clock still reads 0: hence the check for no stamp).
int64_t lastRenewal = -kRenewAfterMs;
std::string stamp;
std::function<int64_t()> clockOverride;

const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();

std::string formatLocalTime(const char* format)
{
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    char buf[64];
    size_t n = strftime(buf, sizeof(buf), format, &tmv);
    return std::string(buf, n);
}

// Caller holds logLock().
std::string logFilePathLocked()
{
    std::string folder = platform::programFolder() + "/wzq/";
    // The log names students and their answers: private to the user.
    if (!platform::folderExists(folder) && ::mkdir(folder.c_str(), 0700) != 0)
        platform::makeFolders(folder, privatefiles::kFolderMode);
    int64_t now = clockOverride ? clockOverride() : storelog::processClock();
    if (stamp.empty() || now - lastRenewal > kRenewAfterMs) {
        stamp = formatLocalTime("%Y%m%d%H%M%S");
        lastRenewal = now;
    }
    return folder + stamp + "log.txt";
}

void writeLine(const std::string& value)
{
    std::lock_guard<std::mutex> lock(logLock());
    std::string path = logFilePathLocked();
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;  // a log that cannot be opened loses the line
    std::string line = GetLogTime();
    if (value.size() > kLineLimit)
        line += value.substr(0, kLineLimit) + "... (" + std::to_string(value.size()) + " bytes)";
    else
        line += value;
    line += "\r\n";
    ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
}

}  // namespace

namespace storelog {

int64_t processClock()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - processStart).count();
}

void setProcessClockForTest(std::function<int64_t()> clock)
{
    std::lock_guard<std::mutex> lock(logLock());
    clockOverride = std::move(clock);
}

}  // namespace storelog

void WriteLog(int value)
{
    writeLine(std::to_string(value));
}
void WriteLog(unsigned int value)
{
    writeLine(std::to_string(value));
}
void WriteLog(long value)
{
    writeLine(std::to_string(value));
}
void WriteLog(const char* value)
{
    writeLine(value ? std::string(value) : std::string());
}
void WriteLog(const std::string& value)
{
    writeLine(value);
}

std::string GetLogFilePath()
{
    std::lock_guard<std::mutex> lock(logLock());
    return logFilePathLocked();
}

std::string GetLogTime()
{
    return formatLocalTime("[%Y-%m-%d %H:%M:%S] ");
}

std::string AnsiToUtf8(const std::string& text)
{
    return platform::localToUtf8(text);
}

std::string Utf8ToAnsi(const std::string& text)
{
    return platform::utf8ToLocal(text);
}

void SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& list)
{
    if (delimiter.empty()) {
        list.push_back(text);
        return;
    }
    size_t start = 0;
    size_t p = text.find(delimiter, start);
    while (p != std::string::npos) {
        list.push_back(text.substr(start, p - start));
        // The search resumes one byte after the delimiter's start, as every
        // caller's delimiter is a single ";".
        start = p + 1;
        p = text.find(delimiter, start);
    }
    list.push_back(start <= text.size() ? text.substr(start) : std::string());
}
