// The engine's two trace-log channels, beside the host program in "logs/".
//
// append_log_line writes to a file the caller names (the subject log, the
// template dump, the result CSV); write_batch_log writes to the batch log,
// one file per batch context and day. Each channel has one process-wide lock
// and one cached open file, so lines of a channel never interleave and both
// writers may be called from any thread. Every line starts with the time
// prefix "[hh:mm:ss.mmm]:" and ends in CR LF; messages are cut to
// LOG_MESSAGE_MAX characters. Nothing reads these files back, so neither
// writer reports anything: both always return 0.
#pragma once

#include "melvar_records.h"

#include <cstdint>
#include <string>
#include <vector>

// Longest message a log line carries; longer ones are cut.
constexpr int LOG_MESSAGE_MAX = 1023;

int32_t append_log_line(const std::string& file_path, const char* format, ...) __attribute__((format(printf, 2, 3)));

int32_t write_batch_log(void* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The "logs/" folder beside the host program, with its trailing "/".
std::string engine_logs_folder();

// Name of the batch log of a context for a date: "<logs>YYYY-MM-DD-<n>.log"
// where n is the context pointer's value as a signed 32-bit decimal.
std::string batch_log_path(void* context, int year, int month, int day);

// The line as the writers put it into the file: the prefix for the time of
// day (and, with a source file and a non-zero line number, the long prefix
// with the thread id), then the message and CR LF. Exposed for the trace
// output of other stages.
std::string format_log_line(const std::string& message, int hour, int minute, int second, int millisecond,
                            const char* source_file = nullptr, int line = 0);

// One line kept by a log_capture_scope: the file it goes to (chosen when it
// was made) and the whole line with the time it was made.
struct captured_log_line {
    bool batch_channel = false;
    std::string file;
    std::string line;
};

// While one lives, the lines this thread writes on either channel are kept in
// `into` instead of written (lines written by other threads, such as a pool's
// tasks, are written as usual). Lets work done ahead of its turn hand its log
// lines back at its turn, so a log reads as if the work ran there.
class log_capture_scope {
public:
    explicit log_capture_scope(std::vector<captured_log_line>& into);
    ~log_capture_scope();
    log_capture_scope(const log_capture_scope&) = delete;
    log_capture_scope& operator=(const log_capture_scope&) = delete;

private:
    std::vector<captured_log_line>* previous_;
};

// Writes kept lines, in order, each to its own channel and file.
void write_captured_lines(const std::vector<captured_log_line>& lines);
