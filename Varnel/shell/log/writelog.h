#pragma once
// The client's one log, log1/log_log.txt in the program folder. Each call
// appends one line "[%Y-%m-%d %H:%M:%S] value" and closes the file again, so a
// line is on disk as soon as the call returns, also when the process crashes
// right after. The launcher appends to the same file in the same format.
// Lines end in CR LF, as every program of the suite writes them.
//
// Secrets: a text registered with addLogSecret (the session id) is written
// masked in every later line, wherever a caller passes it.
//
// Called from the GUI thread; no lock is taken. A folder or file that cannot
// be made loses the line silently.
#include <sstream>
#include <string>

// The log file's path; makes the log1 folder when it is missing.
std::string getLogFilePath();
// The current local time as "[%Y-%m-%d %H:%M:%S] ".
std::string getLogTime();

// Masks text in every later log line (texts under 4 bytes are ignored).
void addLogSecret(const std::string& text);
// text with every registered secret masked.
std::string maskLogSecrets(std::string text);

// Appends the already formatted value as one line.
void appendLogLine(const std::string& value);

template <typename T>
void writeLog(T value)
{
    std::ostringstream out;
    out << value;
    appendLogLine(out.str());
}

inline void writeLog(const char* value)
{
    appendLogLine(value ? std::string(value) : std::string());
}

inline void writeLog(char* value)
{
    writeLog(static_cast<const char*>(value));
}
