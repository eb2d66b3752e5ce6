/*
 * Wraps the SQLite C interface in a connection, a prepared statement, a result cursor and an
 * exception, turning error codes into throws. The connection compiles text into statements, and
 * running a query takes the first step at once, so the cursor starts on the first row or at the
 * end and nextRow moves it on. A cursor made by the connection owns its sqlite3_stmt, while one
 * made by a prepared statement borrows it. Such a statement must therefore outlive its cursor, and
 * it needs a reset before new values are bound.
 */
#include "store/cppsqlite3.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// Copies with SQLite's allocator, so that sqlite3_free can release the copy just like a text from
// sqlite3_mprintf. A null text or a failed allocation gives null.
char* duplicate(const char* text)
{
    if (!text)
        return nullptr;
    size_t n = strlen(text);
    char* copy = static_cast<char*>(sqlite3_malloc64(n + 1));
    if (copy)
        memcpy(copy, text, n + 1);
    return copy;
}

}  // namespace

// ---------------------------------------------------------------------------
// CppSQLite3Exception

CppSQLite3Exception::CppSQLite3Exception(int errorCode, const char* errorText, bool freeText)
    : code_(errorCode), message_(nullptr)
{
    // Built before errorText is released, because it copies from it. Code 5 with "database is
    // locked" becomes "SQLITE_BUSY[5]: database is locked".
    message_ = sqlite3_mprintf("%s[%d]: %s", errorCodeAsString(errorCode), errorCode, errorText ? errorText : "");
    // freeText hands over a text that SQLite allocated, such as the one sqlite3_exec returns.
    // Static texts and sqlite3_errmsg results must come with false.
    if (freeText && errorText)
        sqlite3_free(const_cast<char*>(errorText));
}

// A copy gets its own message, because the destructor of each object frees the pointer it holds.
CppSQLite3Exception::CppSQLite3Exception(const CppSQLite3Exception& other)
    : code_(other.code_), message_(duplicate(other.message_))
{}

CppSQLite3Exception& CppSQLite3Exception::operator=(const CppSQLite3Exception& other)
{
    // Without this test a self-assignment would free the message and then copy from it.
    if (this != &other) {
        sqlite3_free(message_);
        code_ = other.code_;
        message_ = duplicate(other.message_);
    }
    return *this;
}

CppSQLite3Exception::~CppSQLite3Exception()
{
    sqlite3_free(message_);
}

// Matches primary result codes. An extended code such as 2067 (a unique constraint) gets the
// default name, and the number in the message still identifies it.
const char* CppSQLite3Exception::errorCodeAsString(int code)
{
    switch (code) {
    case SQLITE_OK:
        return "SQLITE_OK";
    case SQLITE_ERROR:
        return "SQLITE_ERROR";
    case SQLITE_INTERNAL:
        return "SQLITE_INTERNAL";
    case SQLITE_PERM:
        return "SQLITE_PERM";
    case SQLITE_ABORT:
        return "SQLITE_ABORT";
    case SQLITE_BUSY:
        return "SQLITE_BUSY";
    case SQLITE_LOCKED:
        return "SQLITE_LOCKED";
    case SQLITE_NOMEM:
        return "SQLITE_NOMEM";
    case SQLITE_READONLY:
        return "SQLITE_READONLY";
    case SQLITE_INTERRUPT:
        return "SQLITE_INTERRUPT";
    case SQLITE_IOERR:
        return "SQLITE_IOERR";
    case SQLITE_CORRUPT:
        return "SQLITE_CORRUPT";
    case SQLITE_NOTFOUND:
        return "SQLITE_NOTFOUND";
    case SQLITE_FULL:
        return "SQLITE_FULL";
    case SQLITE_CANTOPEN:
        return "SQLITE_CANTOPEN";
    case SQLITE_PROTOCOL:
        return "SQLITE_PROTOCOL";
    case SQLITE_EMPTY:
        return "SQLITE_EMPTY";
    case SQLITE_SCHEMA:
        return "SQLITE_SCHEMA";
    case SQLITE_TOOBIG:
        return "SQLITE_TOOBIG";
    case SQLITE_CONSTRAINT:
        return "SQLITE_CONSTRAINT";
    case SQLITE_MISMATCH:
        return "SQLITE_MISMATCH";
    case SQLITE_MISUSE:
        return "SQLITE_MISUSE";
    case SQLITE_NOLFS:
        return "SQLITE_NOLFS";
    case SQLITE_AUTH:
        return "SQLITE_AUTH";
    case SQLITE_FORMAT:
        return "SQLITE_FORMAT";
    case SQLITE_RANGE:
        return "SQLITE_RANGE";
    case SQLITE_ROW:
        return "SQLITE_ROW";
    case SQLITE_DONE:
        return "SQLITE_DONE";
    case CPPSQLITE_ERROR:
        return "CPPSQLITE_ERROR";
    default:
        return "UNKNOWN_ERROR";
    }
}

// ---------------------------------------------------------------------------
// CppSQLite3Query

CppSQLite3Query::CppSQLite3Query() : db_(nullptr), stmt_(nullptr), eof_(true), cols_(0), owns_(false) {}

// The execQuery methods pass a statement that has already been stepped once, with eof telling what
// that step gave. The column count is taken here and bounds the field indexes from then on.
CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownsStatement)
    : db_(db), stmt_(stmt), eof_(eof), cols_(stmt ? sqlite3_column_count(stmt) : 0), owns_(ownsStatement)
{}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), eof_(other.eof_), cols_(other.cols_), owns_(other.owns_)
{
    // One object alone may finalize the statement. The emptied source fails checkVM if it is used
    // again.
    other.stmt_ = nullptr;
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept
{
    if (this != &other) {
        // The statement held so far is released first. Its error is dropped, since an exception
        // leaving a noexcept function would end the program.
        try {
            finalize();
        } catch (...) {
        }
        db_ = other.db_;
        stmt_ = other.stmt_;
        eof_ = other.eof_;
        cols_ = other.cols_;
        owns_ = other.owns_;
        other.stmt_ = nullptr;
    }
    return *this;
}

CppSQLite3Query::~CppSQLite3Query()
{
    // A destructor must not throw, so an error is lost here; an explicit finalize() reports it.
    try {
        finalize();
    } catch (...) {
    }
}

void CppSQLite3Query::checkVM()
{
    if (!stmt_)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer", false);
}

void CppSQLite3Query::checkIndex(int index)
{
    // With 3 columns the indexes 0 to 2 pass; with no columns none does.
    if (index < 0 || index > cols_ - 1)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested", false);
}

bool CppSQLite3Query::eof()
{
    checkVM();
    return eof_;
}

int CppSQLite3Query::numFields()
{
    checkVM();
    return cols_;
}

// Compares names exactly, including case, and the first of two equal names wins. The search runs
// again on every call, so a loop over many rows does less work with a stored index.
int CppSQLite3Query::fieldIndex(const char* name)
{
    checkVM();
    if (name) {
        for (int i = 0; i < cols_; ++i) {
            const char* col = sqlite3_column_name(stmt_, i);
            if (col && strcmp(name, col) == 0)
                return i;
        }
    }
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field name requested", false);
}

const char* CppSQLite3Query::fieldName(int index)
{
    checkVM();
    checkIndex(index);
    return sqlite3_column_name(stmt_, index);
}

int CppSQLite3Query::fieldDataType(int index)
{
    checkVM();
    checkIndex(index);
    // The type is that of the value in the current row, which in SQLite can differ from the
    // column's declared type.
    return sqlite3_column_type(stmt_, index);
}

bool CppSQLite3Query::fieldIsNull(int index)
{
    return fieldDataType(index) == SQLITE_NULL;
}

bool CppSQLite3Query::fieldIsNull(const char* name)
{
    return fieldIsNull(fieldIndex(name));
}

int CppSQLite3Query::getIntField(int index, int nullValue)
{
    // fieldDataType also checks the statement and the index, so the getters can call SQLite
    // directly afterwards. Values of another type are converted by SQLite, for example the text
    // '12' to 12.
    if (fieldDataType(index) == SQLITE_NULL)
        return nullValue;
    return sqlite3_column_int(stmt_, index);
}

int CppSQLite3Query::getIntField(const char* name, int nullValue)
{
    return getIntField(fieldIndex(name), nullValue);
}

int64_t CppSQLite3Query::getInt64Field(int index, int64_t nullValue)
{
    if (fieldDataType(index) == SQLITE_NULL)
        return nullValue;
    return sqlite3_column_int64(stmt_, index);
}

int64_t CppSQLite3Query::getInt64Field(const char* name, int64_t nullValue)
{
    return getInt64Field(fieldIndex(name), nullValue);
}

double CppSQLite3Query::getFloatField(int index, double nullValue)
{
    if (fieldDataType(index) == SQLITE_NULL)
        return nullValue;
    return sqlite3_column_double(stmt_, index);
}

double CppSQLite3Query::getFloatField(const char* name, double nullValue)
{
    return getFloatField(fieldIndex(name), nullValue);
}

const char* CppSQLite3Query::getStringField(int index, const char* nullValue)
{
    if (fieldDataType(index) == SQLITE_NULL)
        return nullValue;
    // The pointer belongs to SQLite and ends with the next step, reset or finalize, so copy the
    // text before nextRow. A NULL field returns the caller's own nullValue pointer instead.
    return reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
}

const char* CppSQLite3Query::getStringField(const char* name, const char* nullValue)
{
    return getStringField(fieldIndex(name), nullValue);
}

void CppSQLite3Query::nextRow()
{
    checkVM();
    int rc = sqlite3_step(stmt_);
    // Loops must test eof() before each call: stepping again after the end makes SQLite start the
    // statement over, while eof_ stays true.
    if (rc == SQLITE_DONE) {
        eof_ = true;
    } else if (rc == SQLITE_ROW) {
        // the cursor now stands on the new row
    } else {
        rc = sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw CppSQLite3Exception(rc, sqlite3_errmsg(db_), false);
    }
}

void CppSQLite3Query::finalize()
{
    // A borrowed statement is left alone, neither finalized nor reset; that remains the task of
    // its CppSQLite3Statement.
    if (stmt_ && owns_) {
        int rc = sqlite3_finalize(stmt_);
        // Cleared before the check, so that after a throw the destructor does not finalize it a
        // second time.
        stmt_ = nullptr;
        if (rc != SQLITE_OK)
            throw CppSQLite3Exception(rc, sqlite3_errmsg(db_), false);
    }
}

// ---------------------------------------------------------------------------
// CppSQLite3Statement

CppSQLite3Statement::CppSQLite3Statement() : db_(nullptr), stmt_(nullptr) {}

// Takes ownership of stmt. The connection is only borrowed, for error texts and change counts.
CppSQLite3Statement::CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_)
{
    other.stmt_ = nullptr;
}

CppSQLite3Statement& CppSQLite3Statement::operator=(CppSQLite3Statement&& other) noexcept
{
    if (this != &other) {
        // As with the cursor, the old statement goes first and its error is dropped.
        try {
            finalize();
        } catch (...) {
        }
        db_ = other.db_;
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

CppSQLite3Statement::~CppSQLite3Statement()
{
    try {
        finalize();
    } catch (...) {
    }
}

void CppSQLite3Statement::checkDB()
{
    if (!db_)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open", false);
}

void CppSQLite3Statement::checkVM()
{
    // Catches a statement that was default-made, moved from or finalized. The last two keep db_,
    // so checkDB alone would let them pass.
    if (!stmt_)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer", false);
}

int CppSQLite3Statement::bindParameterIndex(const char* name)
{
    checkVM();
    // SQLite numbers parameters from 1 and returns 0 for an unknown name, so 0 can stand for a
    // null name too. The name includes its prefix, as in ":id".
    int index = name ? sqlite3_bind_parameter_index(stmt_, name) : 0;
    if (!index) {
        char* text = sqlite3_mprintf("Parameter '%s' is not valid for this statement", name ? name : "");
        // The text comes from sqlite3_mprintf, so true leaves its release to the exception.
        throw CppSQLite3Exception(CPPSQLITE_ERROR, text, true);
    }
    return index;
}

void CppSQLite3Statement::bind(int index, const char* value)
{
    checkVM();
    // A null pointer is stored as an empty text; use bindNull for SQL NULL. SQLITE_TRANSIENT makes
    // SQLite copy the text, so the caller's buffer may go before the statement runs.
    int rc = sqlite3_bind_text(stmt_, index, value ? value : "", -1, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, "Error binding string param", false);
}

void CppSQLite3Statement::bind(int index, const std::string& value)
{
    checkVM();
    // Texts are read back up to their first NUL: one holding a NUL would come
    // back cut, so it is refused whole instead of stored.
    if (value.find('\0') != std::string::npos)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Text with a NUL byte cannot be stored", false);
    // data() is non-null even for an empty string, so that binds as an empty text and not as NULL.
    int rc = sqlite3_bind_text(stmt_, index, value.data(), int(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, "Error binding string param", false);
}

void CppSQLite3Statement::bind(int index, int value)
{
    checkVM();
    int rc = sqlite3_bind_int(stmt_, index, value);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, "Error binding int param", false);
}

void CppSQLite3Statement::bind(int index, int64_t value)
{
    checkVM();
    int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, "Error binding int param", false);
}

void CppSQLite3Statement::bind(int index, double value)
{
    checkVM();
    int rc = sqlite3_bind_double(stmt_, index, value);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, "Error binding double param", false);
}

// The named overloads look up the index and pass it to the indexed ones. A name missing from the
// statement throws before anything is bound.
void CppSQLite3Statement::bind(const char* name, const char* value)
{
    bind(bindParameterIndex(name), value);
}
void CppSQLite3Statement::bind(const char* name, const std::string& value)
{
    bind(bindParameterIndex(name), value);
}
void CppSQLite3Statement::bind(const char* name, int value)
{
    bind(bindParameterIndex(name), value);
}
void CppSQLite3Statement::bind(const char* name, int64_t value)
{
    bind(bindParameterIndex(name), value);
}
void CppSQLite3Statement::bind(const char* name, double value)
{
    bind(bindParameterIndex(name), value);
}

void CppSQLite3Statement::bindNull(const char* name)
{
    int index = bindParameterIndex(name);
    int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, "Error binding NULL param", false);
}

// Runs a statement that gives no rows and leaves it reset, ready to be bound and run again. Bound
// values survive the reset until they are replaced.
int CppSQLite3Statement::execDML()
{
    checkDB();
    checkVM();
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) {
        // An UPDATE that matches no row gives 0. A statement that is no INSERT, UPDATE or DELETE
        // leaves the connection's earlier count in place.
        int changes = sqlite3_changes(db_);
        rc = sqlite3_reset(stmt_);
        if (rc != SQLITE_OK)
            throw CppSQLite3Exception(rc, sqlite3_errmsg(db_), false);
        return changes;
    }
    // A row counts as a failure too; the reset then reports its own result.
    rc = sqlite3_reset(stmt_);
    throw CppSQLite3Exception(rc, sqlite3_errmsg(db_), false);
}

// No reset follows a successful step, since it would lose the row the cursor stands on. Call
// reset() once the cursor is done with.
CppSQLite3Query CppSQLite3Statement::execQuery()
{
    checkDB();
    checkVM();
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE)
        return CppSQLite3Query(db_, stmt_, true, false);
    if (rc == SQLITE_ROW)
        return CppSQLite3Query(db_, stmt_, false, false);
    // sqlite3_reset returns the error of the failed step again, so rc still names the cause, and
    // the statement can be run anew.
    rc = sqlite3_reset(stmt_);
    throw CppSQLite3Exception(rc, sqlite3_errmsg(db_), false);
}

void CppSQLite3Statement::reset()
{
    if (stmt_) {
        // This repeats the error of the last step, so a throw here can concern an earlier run; the
        // statement is reset all the same.
        int rc = sqlite3_reset(stmt_);
        if (rc != SQLITE_OK)
            throw CppSQLite3Exception(rc, sqlite3_errmsg(db_), false);
    }
}

void CppSQLite3Statement::finalize()
{
    // A second call finds null and does nothing.
    if (stmt_) {
        int rc = sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        if (rc != SQLITE_OK)
            throw CppSQLite3Exception(rc, sqlite3_errmsg(db_), false);
    }
}

std::string CppSQLite3Statement::sql() const
{
    if (!stmt_)
        return std::string();
    // Fills in the bound values: "id=?" with 7 bound gives "id=7". SQLite returns null when memory
    // runs out or the text grows past its length limit, and then the plain text with its
    // placeholders is used.
    char* text = sqlite3_expanded_sql(stmt_);
    if (!text) {
        const char* plain = sqlite3_sql(stmt_);
        return plain ? plain : "";
    }
    std::string result(text);
    // The expanded text belongs to the caller, unlike the one from sqlite3_sql, which lives with
    // the statement.
    sqlite3_free(text);
    return result;
}

// ---------------------------------------------------------------------------
// CppSQLite3DB

CppSQLite3DB::CppSQLite3DB() : db_(nullptr), busyTimeoutMs_(60000) {}

CppSQLite3DB::~CppSQLite3DB()
{
    try {
        close();
    } catch (...) {
    }
}

void CppSQLite3DB::open(const char* path)
{
    close();  // a second open replaces the connection instead of leaking it
    sqlite3* db = nullptr;
    // A missing file is created. The full mutex makes SQLite serialize single calls on this
    // handle, but a sequence such as a step followed by sqlite3_changes still needs the caller's
    // lock.
    int rc = sqlite3_open_v2(path ? path : "", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still returns a handle. Its message must be copied into the
        // exception before the close below releases it.
        CppSQLite3Exception e(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), false);
        sqlite3_close(db);
        throw e;
    }
    db_ = db;
    // The timeout belongs to the handle, so each new connection needs it set again; it is 60000 ms
    // unless changed.
    setBusyTimeout(busyTimeoutMs_);
}

void CppSQLite3DB::close()
{
    if (!db_)
        return;
    // The handle is given up in any case: a statement or query still alive
    // keeps the connection only until it is finalised, and the caller hears
    // of it instead of a connection that silently stays open.
    const bool statementsAlive = sqlite3_next_stmt(db_, nullptr) != nullptr;
    // The search for live statements has to come before this call, because the handle may no
    // longer exist after it.
    const int rc = sqlite3_close_v2(db_);
    db_ = nullptr;
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Unable to close database", false);
    if (statementsAlive)
        throw CppSQLite3Exception(CPPSQLITE_ERROR,
                                  "Database closed while statements were alive; the connection ends with the last one",
                                  false);
}

void CppSQLite3DB::setBusyTimeout(int ms)
{
    // Kept even without a connection, so that a value set before open takes effect there. It
    // limits how long SQLite retries on a locked database before it returns SQLITE_BUSY.
    busyTimeoutMs_ = ms;
    if (db_)
        sqlite3_busy_timeout(db_, busyTimeoutMs_);
}

void CppSQLite3DB::checkDB()
{
    if (!db_)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open", false);
}

// The caller must finalize the result or hand it to an owning object. Just the first statement of
// the text is compiled; anything after it is ignored.
sqlite3_stmt* CppSQLite3DB::compile(const char* sql)
{
    checkDB();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql ? sql : "", -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(db_), false);
    if (!stmt)  // an empty text or a comment prepares to nothing
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer", false);
    return stmt;
}

CppSQLite3Statement CppSQLite3DB::compileStatement(const char* sql)
{
    return CppSQLite3Statement(db_, compile(sql));
}

int CppSQLite3DB::execDML(const char* sql)
{
    checkDB();
    char* error = nullptr;
    // Runs all statements of the text in order and stops at the first error. Those already done
    // stay in effect unless the text or the caller opened a transaction.
    int rc = sqlite3_exec(db_, sql ? sql : "", nullptr, nullptr, &error);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, error, true);
    return sqlite3_changes(db_);
}

CppSQLite3Query CppSQLite3DB::execQuery(const char* sql)
{
    sqlite3_stmt* stmt = compile(sql);
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE)
        return CppSQLite3Query(db_, stmt, true, true);
    if (rc == SQLITE_ROW)
        return CppSQLite3Query(db_, stmt, false, true);
    // No cursor owns the statement yet, so it is released by hand. sqlite3_finalize returns the
    // error of the failed step.
    rc = sqlite3_finalize(stmt);
    throw CppSQLite3Exception(rc, sqlite3_errmsg(db_), false);
}

// Returns the first column of the first row. "SELECT max(id)" on an empty table gives one row
// holding NULL and so nullValue, while a query without rows throws. The local cursor finalizes its
// statement on both ways out.
int CppSQLite3DB::execScalar(const char* sql, int nullValue)
{
    CppSQLite3Query q = execQuery(sql);
    if (q.eof() || q.numFields() < 1)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid scalar query", false);
    return q.getIntField(0, nullValue);
}
