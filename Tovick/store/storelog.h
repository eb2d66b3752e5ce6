#pragma once
// The logic library's text log and its small text helpers, shared by the
// store and every worker of the library.
//
// Log: <program folder>/wzq/<stamp>log.txt, one line per call:
// "[%Y-%m-%d %H:%M:%S] " + value + CR LF. The 14-character stamp
// (%Y%m%d%H%M%S) is process-wide and is renewed at the next line once more
// than five hours of process time have passed since its last renewal, so each
// run starts a new file and a long run moves on every five hours.
//
// Threads: any thread, also while holding a store lock; one process-wide lock
// serialises the writes. The log takes no other lock.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

void WriteLog(int value);
void WriteLog(unsigned int value);
void WriteLog(long value);
void WriteLog(const char* value);
void WriteLog(const std::string& value);

// The current log file path; creates the log folder and renews the stamp when due.
std::string GetLogFilePath();
// "[%Y-%m-%d %H:%M:%S] " of the current local time.
std::string GetLogTime();

// Local code page <-> UTF-8. The local code page is UTF-8 here, so valid text
// passes through unchanged.
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

// Appends the pieces of text between delimiters to list; the last piece is
// appended also when empty (";" gives two empty pieces).
void SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& list);

namespace storelog {
// Milliseconds since the process started: the clock that decides the renewal.
int64_t processClock();
// Tests replace the clock to cross the five-hour renewal; nullptr restores it.
void setProcessClockForTest(std::function<int64_t()> clock);
}  // namespace storelog
