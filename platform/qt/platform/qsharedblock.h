#pragma once
// A shared block (platform/sharedmemory.h) under a Qt key, as every program
// of the suite names its blocks: the client's single instance and cookies,
// the launcher, the updater and the copy-and-run program all reach one block
// through the same key. Keys may hold any character; the block's system name
// is a fixed form of the key for the current user.
#include "platform/sharedmemory.h"

#include <QString>

class QSharedBlock {
public:
    explicit QSharedBlock(const QString& key);
    QSharedBlock(const QSharedBlock&) = delete;
    QSharedBlock& operator=(const QSharedBlock&) = delete;

    // Attaches to the block of a live holder; false when there is none.
    bool attach() { return block_.attach(); }
    // Creates the block with `size` zero bytes; when a live holder already
    // has it, attaches to it instead and alreadyExisted() is true.
    bool create(int size) { return block_.create(size > 0 ? size_t(size) : 0); }
    void detach() { block_.detach(); }

    bool isAttached() const { return block_.isAttached(); }
    bool alreadyExisted() const { return block_.alreadyExisted(); }
    QString key() const { return key_; }
    void* data() const { return block_.data(); }
    int size() const { return int(block_.size()); }

    // Cross-process lock of the block's contents (blocking). Not recursive.
    bool lock() { return block_.lock(); }
    bool unlock() { return block_.unlock(); }

private:
    QString key_;
    platform::SharedBlock block_;
};
