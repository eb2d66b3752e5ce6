#pragma once
// A transaction on one store connection that rolls back unless committed, so
// that every way out of an operation (an error included) leaves the database
// as it was. Declare it after the lock it runs under: it then ends before the
// lock is released. It begins with BEGIN IMMEDIATE: every write transaction
// of the store holds the write lock from its first statement.
//
// The holder locks are recursive, so an operation may run inside a caller's
// own transaction on the same connection; it then becomes a savepoint of that
// transaction, and its rollback undoes only its own statements.
#include "store/cppsqlite3.h"

class CStoreTransaction {
public:
    explicit CStoreTransaction(CppSQLite3DB& db);
    ~CStoreTransaction();
    void commit();
    CStoreTransaction(const CStoreTransaction&) = delete;
    CStoreTransaction& operator=(const CStoreTransaction&) = delete;

private:
    CppSQLite3DB& db_;
    bool active_;
    bool nested_;
};
