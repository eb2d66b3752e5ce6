#include "writelog.h"

#include "privatefiles.h"

#include "platform/system.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kMinimumSecretLength = 4;

std::mutex& secretsMutex()
{
    static std::mutex m;
    return m;
}

std::vector<std::string>& secrets()
{
    static std::vector<std::string> s;
    return s;
}

}  // namespace

std::string getLogFilePath()
{
    const std::string folder = platform::programFolder() + "/log1";
    if (!platform::folderExists(folder))
        platform::makeFolders(folder, privatefiles::kFolderMode);
    return folder + "/log_log.txt";
}

std::string getLogTime()
{
    char buffer[30];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (std::strftime(buffer, sizeof buffer, "[%Y-%m-%d %H:%M:%S] ", &local) == 0)
        return std::string();
    return buffer;
}

void addLogSecret(const std::string& text)
{
    // A text this short is no secret worth the damage that masking every
    // occurrence of it would do to the log.
    if (text.size() < kMinimumSecretLength)
        return;
    std::lock_guard<std::mutex> lock(secretsMutex());
    for (const auto& s : secrets())
        if (s == text)
            return;
    secrets().push_back(text);
}

std::string maskLogSecrets(std::string text)
{
    std::lock_guard<std::mutex> lock(secretsMutex());
    for (const auto& secret : secrets()) {
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return text;
}

void appendLogLine(const std::string& value)
{
    const std::string line = getLogTime() + maskLogSecrets(value) + "\r\n";
    // The log names students (ids in object keys, exam numbers): the user's
    // alone, also a file an earlier version left readable.
    const int fd = ::open(getLogFilePath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, privatefiles::kFileMode);
    if (fd < 0)
        return;
    ::fchmod(fd, privatefiles::kFileMode);
    const ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;  // a lost line costs only that line
    ::close(fd);
}
