#include "engine_log.h"

#include "engine_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

// One trace channel: its lock, and the file it keeps open between lines.
struct log_channel {
    std::mutex lock;
    int fd = -1;
    std::string cached_name;
};

// The channels are never destroyed: engine threads and the hosts' threads
// write lines until the very end of the process.
log_channel& file_channel()
{
    static log_channel* channel = new log_channel;
    return *channel;
}

log_channel& batch_channel()
{
    static log_channel* channel = new log_channel;
    return *channel;
}

std::string format_message(const char* format, va_list args)
{
    char buffer[LOG_MESSAGE_MAX + 1];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0)
        return std::string();
    return std::string(buffer, static_cast<size_t>(std::min(n, LOG_MESSAGE_MAX)));
}

struct local_clock {
    std::tm tm{};
    int millisecond = 0;
};

local_clock read_local_time()
{
    local_clock now;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    const time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &now.tm);
    now.millisecond = static_cast<int>(tv.tv_usec / 1000);
    return now;
}

// Where this thread's lines go while a capture scope lives.
thread_local std::vector<captured_log_line>* capture_target = nullptr;

// Writes a finished line to a file on a channel.
void emit_line(log_channel& channel, const std::string& name, const std::string& line)
{
    std::lock_guard<std::mutex> guard(channel.lock);
    const std::string logs = engine_logs_folder();
    make_folder(logs);

    std::fwrite(line.data(), 1, line.size(), stdout);

    // A cached file that was deleted meanwhile (the template dump is removed
    // at the start of each batch) is opened anew under its name.
    struct stat info {};
    const bool removed = channel.fd >= 0 && (::fstat(channel.fd, &info) != 0 || info.st_nlink == 0);
    if (name != channel.cached_name || channel.fd < 0 || removed) {
        if (channel.fd >= 0) {
            ::close(channel.fd);
            channel.fd = -1;
        }
        const int fd = ::open(to_wide_path(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            std::printf("::CreateFile Error: %d\n", errno);
            return;
        }
        channel.fd = fd;
    }
    ::lseek(channel.fd, 0, SEEK_END);
    const ssize_t written = ::write(channel.fd, line.data(), line.size());
    (void)written;  // a lost line costs only that line
    channel.cached_name = name;
}

// Writes one line on a channel, or keeps it when a capture is on. The time
// and, for the batch log, the file name are those of this moment.
// `batch_context` selects the batch log's file name when `use_context` is
// set; otherwise `file_path` is the target.
void write_line(log_channel& channel, bool use_context, void* batch_context, const std::string& file_path,
                const std::string& message)
{
    const local_clock now = read_local_time();
    captured_log_line kept;
    kept.batch_channel = use_context;
    kept.line = format_log_line(message, now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec, now.millisecond);
    kept.file = use_context ? batch_log_path(batch_context, now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday)
                            : file_path;
    if (capture_target) {
        capture_target->push_back(std::move(kept));
        return;
    }
    emit_line(channel, kept.file, kept.line);
}

}  // namespace

std::string engine_logs_folder()
{
    return get_exe_dir() + "logs/";
}

std::string batch_log_path(void* context, int year, int month, int day)
{
    // The context is printed as the 32-bit signed value it had on the
    // original 32-bit build: the pointer's low 32 bits.
    const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context)));
    char buffer[MAX_PATH_CHARS * 4];
    std::snprintf(buffer, sizeof buffer, "%s%02d-%02d-%02d-%d.log", engine_logs_folder().c_str(), year, month, day, id);
    return buffer;
}

std::string format_log_line(const std::string& message, int hour, int minute, int second, int millisecond,
                            const char* source_file, int line)
{
    char prefix[512];
    if (line == 0) {
        std::snprintf(prefix, sizeof prefix, "[%02d:%02d:%02d.%03d]:", hour, minute, second, millisecond);
    } else {
        std::snprintf(prefix, sizeof prefix,
                      "[PI:%d][%02d:%02d:%02d.%03d] File: %s(Line: %d):", static_cast<int>(::syscall(SYS_gettid)), hour,
                      minute, second, millisecond, source_file ? source_file : "", line);
    }
    return std::string(prefix) + message + "\r\n";
}

int32_t append_log_line(const std::string& file_path, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string message = format_message(format, args);
    va_end(args);
    try {
        write_line(file_channel(), false, nullptr, file_path, message);
    } catch (...) {
        // A trace line is never worth failing the caller's work.
    }
    return 0;
}

int32_t write_batch_log(void* context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string message = format_message(format, args);
    va_end(args);
    try {
        write_line(batch_channel(), true, context, std::string(), message);
    } catch (...) {
    }
    return 0;
}

log_capture_scope::log_capture_scope(std::vector<captured_log_line>& into) : previous_(capture_target)
{
    capture_target = &into;
}

log_capture_scope::~log_capture_scope()
{
    capture_target = previous_;
}

void write_captured_lines(const std::vector<captured_log_line>& lines)
{
    for (const captured_log_line& kept : lines) {
        try {
            emit_line(kept.batch_channel ? batch_channel() : file_channel(), kept.file, kept.line);
        } catch (...) {
        }
    }
}
