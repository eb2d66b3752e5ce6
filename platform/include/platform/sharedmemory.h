#pragma once
// Named shared memory between the suite's processes on this machine, with a
// lock that orders access to its contents between them. The one
// implementation behind the logic library's named mapping, the controls
// library's blocks and the single-instance keys of every program, the static
// updater and copy-and-run program included.
//
// A block exists while at least one process holds it; every holder keeps a
// shared lock on it for as long as it is attached. A block whose holders are
// all gone (ended or crashed) counts as absent, as Windows frees a mapping
// with its last handle: attach() refuses it and create() starts it again
// filled with zeros, so a crashed holder never leaves a stale value behind.
// The last holder to detach removes the name. The block is readable and
// writable by the current user only.
//
// One object per holder; not thread-safe by itself.
#include <cstddef>
#include <string>

namespace platform {

class SharedBlock {
public:
    // systemName: the block's POSIX name, a slash and one component.
    explicit SharedBlock(std::string systemName);
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    // Attaches to the block of a live holder; false when there is none.
    bool attach();
    // Creates the block with `size` zero bytes; when a live holder already
    // has it, attaches to it instead and alreadyExisted() is true (the
    // Windows ERROR_ALREADY_EXISTS).
    bool create(size_t size);
    void detach();

    bool isAttached() const { return map_ != nullptr; }
    bool alreadyExisted() const { return alreadyExisted_; }
    void* data() const { return map_; }
    size_t size() const { return size_; }
    const std::string& systemName() const { return systemName_; }

    // Cross-process lock of the block's contents (blocking). Not recursive.
    bool lock();
    bool unlock();

private:
    bool openExisting();

    std::string systemName_;
    int fd_ = -1;
    void* map_ = nullptr;
    size_t size_ = 0;
    bool alreadyExisted_ = false;
};

// A block under a Windows mapping name (the logic library's named mapping and
// single-instance keys outside Qt); a slash or backslash in the name stands
// as an underscore.
class NamedSharedMemory : public SharedBlock {
public:
    explicit NamedSharedMemory(const std::string& name);
};

}  // namespace platform
