#pragma once
// A small block of named memory shared between the suite's processes on this
// machine, with a lock that orders access to it between them.
//
// The block exists while at least one process holds it; every holder keeps a
// shared lock on it for as long as it is attached. A block whose holders are
// all gone (ended or crashed) counts as absent: attach() refuses it and
// create() starts it again filled with zeros, so a crashed holder never leaves
// a stale value behind. The last holder to detach removes the name. The block
// is readable and writable by the current user only.
//
// One object per holder; not thread-safe by itself (the suite uses it from
// the GUI thread, or from one thread at a time).
#include "crestal_api.h"

#include <QString>

class CRESTAL_API QSharedBlock {
public:
    explicit QSharedBlock(const QString& key);
    ~QSharedBlock();
    QSharedBlock(const QSharedBlock&) = delete;
    QSharedBlock& operator=(const QSharedBlock&) = delete;

    // Attaches to the block of a live holder; false when there is none.
    bool attach();
    // Creates the block with `size` zero bytes; when a live holder already
    // has it, attaches to it instead and alreadyExisted() is true.
    bool create(int size);
    void detach();

    bool isAttached() const { return map_ != nullptr; }
    bool alreadyExisted() const { return alreadyExisted_; }
    QString key() const { return key_; }
    void* data() const { return map_; }
    int size() const { return int(size_); }

    // Cross-process lock of the block's contents (blocking). Not recursive.
    bool lock();
    bool unlock();

private:
    bool openExisting();
    std::string systemName() const;

    QString key_;
    int fd_ = -1;
    void* map_ = nullptr;
    size_t size_ = 0;
    bool alreadyExisted_ = false;
};
