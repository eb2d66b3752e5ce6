#include "store/databaseholder.h"

#include "store/moduleresource.h"
#include "store/storelog.h"

#include "platform/system.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

CDataBaseHolder::CDataBaseHolder() = default;

CDataBaseHolder::~CDataBaseHolder()
{
    try {
        db_.close();
    } catch (...) {
        // a close error at shut-down changes nothing for anybody
    }
}

namespace {

// Puts the empty template database at path unless a database is there. Two
// processes may open one store at once: the template is written under a name
// of this process's own and linked to path, which never replaces a database
// that the other process made (and may already have written to) meanwhile.
bool placeTemplate(const std::string& path, int resourceId)
{
    if (platform::fileExists(path))
        return true;
    const std::string own = path + ".new" + std::to_string(::getpid());
    if (!ExtractResourceToFile("database", resourceId, own))
        return false;
    const bool placed = ::link(own.c_str(), path.c_str()) == 0 || errno == EEXIST;
    ::unlink(own.c_str());
    return placed;
}

}  // namespace

void CDataBaseHolder::openStoreDatabase(CppSQLite3DB& db, const std::string& path, int resourceId)
{
    if (!placeTemplate(path, resourceId)) {
        // Opening would create an empty file without the schema, which every
        // later statement would fail on; better fail now and retry next time.
        std::string message = "Unable to write the database template to " + path;
        throw CppSQLite3Exception(CPPSQLITE_ERROR, message.c_str(), false);
    }
    // Students' names and answers: private to the user. The journal files
    // SQLite makes beside it take the database's own permissions.
    ::chmod(path.c_str(), 0600);
    // The same bytes as the template was written to: the file system takes
    // names as bytes, and a converted name would name another file when the
    // path is not valid UTF-8.
    db.open(path.c_str());
    // The write-ahead journal keeps the file whole when the process dies in
    // the middle of a transaction: the next open rolls the unfinished one back.
    // NORMAL synchronisation never loses a committed transaction to a process
    // crash, only possibly the last ones to a power cut.
    try {
        db.execDML("pragma journal_mode = WAL");
        db.execDML("pragma synchronous = NORMAL");
    } catch (...) {
        try {
            db.close();
        } catch (...) {
        }
        throw;
    }
}

bool CDataBaseHolder::open(const std::string& root, int subject)
{
    std::string folder = root + "/" + std::to_string(subject);
    if (!platform::folderExists(folder))
        ::mkdir(folder.c_str(), 0700);  // one level; the root exists
    openStoreDatabase(db_, folder + "/result.db3", IDR_DATABASE_RESULT);
    return true;
}
