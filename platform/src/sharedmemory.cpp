#include "platform/sharedmemory.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const uint32_t kMagic = 0x4f52564f;  // "ORVO"

// Header in front of the caller's bytes: who made the block and how big it is.
struct Header {
    uint32_t magic;
    int32_t ownerPid;
    uint64_t size;
};

std::string posixName(const std::string& name)
{
    std::string n = "/orvo.";
    for (char c : name)
        n += (c == '/' || c == '\\') ? '_' : c;
    return n;
}

bool processAlive(int32_t pid)
{
    if (pid <= 0)
        return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

NamedSharedMemory::NamedSharedMemory(std::string name) : name_(std::move(name)) {}

NamedSharedMemory::~NamedSharedMemory()
{
    detach();
}

void* NamedSharedMemory::data() const
{
    return map_ ? static_cast<char*>(map_) + sizeof(Header) : nullptr;
}

bool NamedSharedMemory::create(size_t size)
{
    detach();
    alreadyExisted_ = false;
    std::string n = posixName(name_);
    size_t total = sizeof(Header) + size;
    int fd = ::shm_open(n.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
        if (attach()) {
            alreadyExisted_ = true;
            return true;
        }
        // Left behind by a holder that is gone: take it over.
        ::shm_unlink(n.c_str());
        fd = ::shm_open(n.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    }
    if (fd < 0)
        return false;
    if (::ftruncate(fd, off_t(total)) != 0) {
        ::close(fd);
        ::shm_unlink(n.c_str());
        return false;
    }
    void* m = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
        ::close(fd);
        ::shm_unlink(n.c_str());
        return false;
    }
    Header* h = static_cast<Header*>(m);
    h->ownerPid = int32_t(::getpid());
    h->size = size;
    h->magic = kMagic;
    fd_ = fd;
    map_ = m;
    mapSize_ = total;
    size_ = size;
    owner_ = true;
    return true;
}

bool NamedSharedMemory::attach()
{
    if (map_)
        return true;
    std::string n = posixName(name_);
    int fd = ::shm_open(n.c_str(), O_RDWR, 0600);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || size_t(st.st_size) < sizeof(Header)) {
        ::close(fd);
        return false;
    }
    void* m = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    Header* h = static_cast<Header*>(m);
    if (h->magic != kMagic || !processAlive(h->ownerPid)) {
        ::munmap(m, size_t(st.st_size));
        ::close(fd);
        return false;
    }
    fd_ = fd;
    map_ = m;
    mapSize_ = size_t(st.st_size);
    size_ = size_t(h->size);
    owner_ = false;
    return true;
}

void NamedSharedMemory::detach()
{
    if (map_) {
        ::munmap(map_, mapSize_);
        map_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (owner_)
        ::shm_unlink(posixName(name_).c_str());
    owner_ = false;
    size_ = 0;
    mapSize_ = 0;
}

}  // namespace platform
