#pragma once
// One subject's result database (<root>/<subject>/result.db3) with the lock
// that guards every use of its connection.
//
// Threads: any thread may use the connection while it holds getLock(). The
// lock is recursive because a worker may call a store operation while it
// already holds the lock for its own statements.
#include "store/cppsqlite3.h"

#include <mutex>
#include <string>

class CDataBaseHolder {
public:
    CDataBaseHolder();
    virtual ~CDataBaseHolder();
    CDataBaseHolder(const CDataBaseHolder&) = delete;
    CDataBaseHolder& operator=(const CDataBaseHolder&) = delete;

    // Opens <root>/<subject>/result.db3, making the subject folder and writing
    // the result template first when they are missing. Returns true; a failure
    // throws CppSQLite3Exception.
    bool open(const std::string& root, int subject);

    CppSQLite3DB* getDB() { return &db_; }
    std::recursive_mutex* getLock() { return &lock_; }

    // Opens path (UTF-8) the way every store database is opened: the template
    // `resourceId` written first when the file is missing, read-write, create,
    // full mutex, 60 s busy timeout, then the write-ahead journal.
    static void openStoreDatabase(CppSQLite3DB& db, const std::string& path, int resourceId);

private:
    std::recursive_mutex lock_;
    CppSQLite3DB db_;
};
