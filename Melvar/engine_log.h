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

// Longest message a log line carries; longer ones are cut.
constexpr int LOG_MESSAGE_MAX = 1023;

MELVAR_API int32_t append_log_line(const std::string& file_path, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

MELVAR_API int32_t write_batch_log(void* context, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The "logs/" folder beside the host program, with its trailing "/".
MELVAR_API std::string engine_logs_folder();

// Name of the batch log of a context for a date: "<logs>YYYY-MM-DD-<n>.log"
// where n is the context pointer's value as a signed 32-bit decimal.
MELVAR_API std::string batch_log_path(void* context, int year, int month, int day);

// The line as the writers put it into the file: the prefix for the time of
// day (and, with a source file and a non-zero line number, the long prefix
// with the thread id), then the message and CR LF. Exposed for the trace
// output of other stages.
MELVAR_API std::string format_log_line(const std::string& message, int hour, int minute,
                                       int second, int millisecond,
                                       const char* source_file = nullptr, int line = 0);
