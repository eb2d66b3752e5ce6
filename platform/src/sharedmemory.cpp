#include "platform/sharedmemory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Holding a block: a shared flock() on its file for the holder's life. The
// kernel drops it when the holder ends in any way, so "nobody holds it" is
// exactly "an exclusive flock() succeeds at once". The contents' lock is an
// open-file-description record lock on byte 0, which does not interact with
// flock() and is also dropped by the kernel when a holder dies mid-write.

namespace platform {

namespace {

const int kOpenAttempts = 8;

bool unlinkedFile(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) != 0 || st.st_nlink == 0;
}

bool recordLock(int fd, short type)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLKW, &fl) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

std::string windowsMappingName(const std::string& name)
{
    std::string n = "/orvo.";
    for (char c : name)
        n += (c == '/' || c == '\\') ? '_' : c;
    return n;
}

}  // namespace

SharedBlock::SharedBlock(std::string systemName) : systemName_(std::move(systemName)) {}

SharedBlock::~SharedBlock()
{
    detach();
}

bool SharedBlock::openExisting()
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const int fd = ::shm_open(systemName_.c_str(), O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: left behind by holders that are gone.
            if (!unlinkedFile(fd))
                ::shm_unlink(systemName_.c_str());
            ::close(fd);
            return false;
        }
        if (::flock(fd, LOCK_SH) != 0 || unlinkedFile(fd)) {
            ::close(fd);  // removed by its last holder meanwhile: look again
            continue;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
            ::close(fd);
            return false;
        }
        void* m = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (m == MAP_FAILED) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        map_ = m;
        size_ = size_t(st.st_size);
        return true;
    }
    return false;
}

bool SharedBlock::attach()
{
    if (isAttached())
        return true;
    return openExisting();
}

bool SharedBlock::create(size_t size)
{
    detach();
    alreadyExisted_ = false;
    if (size == 0)
        return false;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const int fd = ::shm_open(systemName_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            if (openExisting()) {
                alreadyExisted_ = true;
                return true;
            }
            continue;
        }
        if (unlinkedFile(fd)) {
            ::close(fd);
            continue;
        }
        // First holder: start from zeros whatever a crashed holder left.
        ::fchmod(fd, 0600);
        if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, off_t(size)) != 0) {
            ::close(fd);
            return false;
        }
        void* m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (m == MAP_FAILED || ::flock(fd, LOCK_SH) != 0) {
            if (m != MAP_FAILED)
                ::munmap(m, size);
            ::shm_unlink(systemName_.c_str());
            ::close(fd);
            return false;
        }
        fd_ = fd;
        map_ = m;
        size_ = size;
        return true;
    }
    return false;
}

void SharedBlock::detach()
{
    if (map_) {
        ::munmap(map_, size_);
        map_ = nullptr;
    }
    if (fd_ >= 0) {
        // The last holder removes the name, so no copy of the contents stays.
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && !unlinkedFile(fd_))
            ::shm_unlink(systemName_.c_str());
        ::close(fd_);
        fd_ = -1;
    }
    size_ = 0;
}

bool SharedBlock::lock()
{
    return fd_ >= 0 && recordLock(fd_, F_WRLCK);
}

bool SharedBlock::unlock()
{
    return fd_ >= 0 && recordLock(fd_, F_UNLCK);
}

NamedSharedMemory::NamedSharedMemory(const std::string& name) : SharedBlock(windowsMappingName(name)) {}

}  // namespace platform
