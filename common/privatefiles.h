#pragma once
// What holds a student's data or a secret (page images, crops, answers, exam
// numbers, the session id, the cloud keys) is its user's alone: folders 0700,
// files 0600, whatever the process's umask.
//
// Header only and plain POSIX, so that the recognition engine, which links no
// library of the suite, writes its output the same way as the rest.
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace privatefiles {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// Writes the bytes as the file, replacing it, private also when the file was
// there before. False when it failed.
inline bool writeFile(const char* path, const void* data, size_t size)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return false;
    // open keeps the permissions of a file that was there before.
    bool ok = ::fchmod(fd, kFileMode) == 0;
    const char* bytes = static_cast<const char*>(data);
    while (ok && size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok) {
            bytes += n;
            size -= size_t(n);
        }
    }
    return ::close(fd) == 0 && ok;
}

// Makes the file private, creating it empty when it is missing: for a file
// that another writer then replaces (QSettings keeps the permissions of the
// file it replaces). False when it failed.
inline bool makePrivate(const char* path)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return false;
    const bool ok = ::fchmod(fd, kFileMode) == 0;
    return ::close(fd) == 0 && ok;
}

// Makes one folder level private; an existing folder stays as it is. False
// when the folder neither exists nor could be made.
inline bool makeFolder(const char* path)
{
    struct stat st;
    if (::mkdir(path, kFolderMode) != 0 && errno != EEXIST)
        return false;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace privatefiles
