#pragma once
// Named shared memory between processes (the logic library's named mapping and
// single-instance keys outside Qt). A block lives while its creator holds it;
// a block left behind by a creator that died is taken over, as Windows would
// have freed it with its last handle.
#include <cstddef>
#include <string>

namespace platform {

class NamedSharedMemory {
public:
    explicit NamedSharedMemory(std::string name);
    ~NamedSharedMemory();
    NamedSharedMemory(const NamedSharedMemory&) = delete;
    NamedSharedMemory& operator=(const NamedSharedMemory&) = delete;

    // Creates the block, or attaches to the one a live holder already made, in
    // which case alreadyExisted() is true (the Windows ERROR_ALREADY_EXISTS).
    bool create(size_t size);
    // Attaches to an existing block of a live holder.
    bool attach();
    void detach();

    bool alreadyExisted() const { return alreadyExisted_; }
    void* data() const;
    size_t size() const { return size_; }

private:
    std::string name_;
    int fd_ = -1;
    void* map_ = nullptr;
    size_t mapSize_ = 0;
    size_t size_ = 0;
    bool owner_ = false;
    bool alreadyExisted_ = false;
};

}  // namespace platform
