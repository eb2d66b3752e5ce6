#include "store/storetransaction.h"

#include <sqlite3.h>

CStoreTransaction::CStoreTransaction(CppSQLite3DB& db) : db_(db), active_(false), nested_(false)
{
    nested_ = db_.isOpen() && sqlite3_get_autocommit(db_.handle()) == 0;
    // IMMEDIATE takes the write lock at once. A deferred transaction that
    // reads first cannot upgrade while another process writes, and the busy
    // timeout does not help it; waiting for the lock up front does.
    db_.execDML(nested_ ? "savepoint store_operation" : "begin immediate transaction");
    active_ = true;
}

CStoreTransaction::~CStoreTransaction()
{
    if (!active_)
        return;
    try {
        if (nested_)
            db_.execDML("rollback transaction to savepoint store_operation; "
                        "release savepoint store_operation");
        else
            db_.execDML("rollback transaction");
    } catch (...) {
        // the rollback's own error is of no further use
    }
}

void CStoreTransaction::commit()
{
    db_.execDML(nested_ ? "release savepoint store_operation" : "commit transaction");
    active_ = false;
}
