#pragma once
// A transaction on one store connection that rolls back unless committed, so
// that every way out of an operation (an error included) leaves the database
// as it was. Declare it after the lock it runs under: it then ends before the
// lock is released.
#include "store/cppsqlite3.h"

class CStoreTransaction {
public:
    explicit CStoreTransaction(CppSQLite3DB& db) : db_(db), active_(false)
    {
        db_.execDML("begin transaction");
        active_ = true;
    }
    ~CStoreTransaction()
    {
        if (active_) {
            try {
                db_.execDML("rollback transaction");
            } catch (...) {
                // the rollback's own error is of no further use
            }
        }
    }
    void commit()
    {
        db_.execDML("commit transaction");
        active_ = false;
    }
    CStoreTransaction(const CStoreTransaction&) = delete;
    CStoreTransaction& operator=(const CStoreTransaction&) = delete;

private:
    CppSQLite3DB& db_;
    bool active_;
};
