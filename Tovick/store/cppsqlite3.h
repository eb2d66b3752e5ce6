#pragma once
// The store's thin access layer over SQLite: a connection, a prepared
// statement with named parameters, a forward-only cursor and the error that
// all of them throw. No caching and no retries: waiting on a locked database
// is left to SQLite's busy timeout. Every failure throws CppSQLite3Exception;
// only destructors swallow errors. The layer never logs.
//
// Threads: the classes hold no locks. Connections are opened serialized
// (full mutex); the store's own locks keep one operation's statements
// together. A statement or cursor is used by one thread at a time.
#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// The layer's own error code.
constexpr int CPPSQLITE_ERROR = 1000;

class CppSQLite3Exception {
public:
    // Message: "%s[%d]: %s" (code name, code, text). When freeText is set the
    // text came from SQLite's allocator and is released here.
    CppSQLite3Exception(int errorCode, const char* errorText, bool freeText = true);
    CppSQLite3Exception(const CppSQLite3Exception& other);
    CppSQLite3Exception& operator=(const CppSQLite3Exception& other);
    virtual ~CppSQLite3Exception();

    int errorCode() const { return code_; }
    const char* errorMessage() const { return message_ ? message_ : ""; }

    static const char* errorCodeAsString(int code);

private:
    int code_;
    char* message_;  // SQLite's allocator
};

class CppSQLite3Query {
public:
    CppSQLite3Query();
    // ownsStatement: the cursor finalizes the statement (a cursor of
    // CppSQLite3DB::execQuery); otherwise it borrows it from a statement.
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownsStatement);
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    // Finalizes its own statement (errors swallowed), then takes over the other's.
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    virtual ~CppSQLite3Query();

    bool eof();
    int numFields();
    // First column, in result order, whose name equals name (case-sensitive).
    int fieldIndex(const char* name);
    const char* fieldName(int index);
    int fieldDataType(int index);
    bool fieldIsNull(int index);
    bool fieldIsNull(const char* name);

    int getIntField(int index, int nullValue = 0);
    int getIntField(const char* name, int nullValue = 0);
    int64_t getInt64Field(int index, int64_t nullValue = 0);
    int64_t getInt64Field(const char* name, int64_t nullValue = 0);
    double getFloatField(int index, double nullValue = 0.0);
    double getFloatField(const char* name, double nullValue = 0.0);
    // Valid until the cursor moves or is released: copy at once.
    const char* getStringField(int index, const char* nullValue = "");
    const char* getStringField(const char* name, const char* nullValue = "");

    void nextRow();
    void finalize();

private:
    void checkVM();
    void checkIndex(int index);

    sqlite3* db_;
    sqlite3_stmt* stmt_;
    bool eof_;
    int cols_;
    bool owns_;
};

class CppSQLite3Statement {
public:
    CppSQLite3Statement();
    CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt);
    CppSQLite3Statement(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement& operator=(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement(const CppSQLite3Statement&) = delete;
    CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;
    virtual ~CppSQLite3Statement();

    // Index of a named parameter such as ":state"; throws when the statement lacks it.
    int bindParameterIndex(const char* name);

    void bind(int index, const char* value);
    void bind(int index, const std::string& value);
    void bind(int index, int value);
    void bind(int index, int64_t value);
    void bind(int index, double value);
    void bind(const char* name, const char* value);
    void bind(const char* name, const std::string& value);
    void bind(const char* name, int value);
    void bind(const char* name, int64_t value);
    void bind(const char* name, double value);
    void bindNull(const char* name);

    // Steps once; returns the changed rows and resets (bindings survive).
    int execDML();
    // A cursor that borrows this statement.
    CppSQLite3Query execQuery();
    void reset();
    void finalize();

    // The statement's text with the bound values in place, for the log.
    std::string sql() const;

private:
    void checkDB();
    void checkVM();

    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

class CppSQLite3DB {
public:
    CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
    virtual ~CppSQLite3DB();

    // path is UTF-8; read-write, create, serialized; then the busy timeout.
    void open(const char* path);
    // Releases the connection: afterwards the object is closed whatever
    // happens. Throws when the close failed, or when statements or queries
    // of it were still alive (the connection then ends with the last of them).
    void close();
    bool isOpen() const { return db_ != nullptr; }
    void setBusyTimeout(int ms);

    CppSQLite3Statement compileStatement(const char* sql);
    // Runs the whole text; returns the rows changed by its last statement.
    int execDML(const char* sql);
    CppSQLite3Query execQuery(const char* sql);
    // Column 0 of the first row as an integer; throws when there is no row.
    int execScalar(const char* sql, int nullValue = 0);

    sqlite3* handle() const { return db_; }

private:
    void checkDB();
    sqlite3_stmt* compile(const char* sql);

    sqlite3* db_;
    int busyTimeoutMs_;
};
