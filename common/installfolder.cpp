#include "installfolder.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace installfolder {

namespace {

// Creates and removes a file of a fresh name in folder.
bool canCreateIn(const std::string& folder)
{
    std::random_device seed;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string probe = folder + "/.write-probe-" + std::to_string(::getpid()) + "-" + std::to_string(seed());
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Opening for writing changes nothing: no truncation, no time stamp.
bool canWriteFile(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

}  // namespace

std::string unwritablePath(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !canCreateIn(folder))
        return folder;
    // Present as a name (a link to nowhere included): it must then work.
    const std::string config = folder + "/config.ini";
    if (::lstat(config.c_str(), &st) == 0 && !canWriteFile(config))
        return config;
    const std::string log = folder + "/log1";
    if (::lstat(log.c_str(), &st) == 0 && (::stat(log.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !canCreateIn(log)))
        return log;
    return std::string();
}

std::string unwritableText(const std::string& path)
{
    return "程序目录不可写：" + path;
}

}  // namespace installfolder
