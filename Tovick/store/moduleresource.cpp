/*
 * Builds two empty SQLite template databases from schema text held in the program and hands them
 * out as byte images or as files. ExtractResourceToFile asks ReadModuleResource for the size, then
 * for the bytes, and passes them to WriteBufferToFile, which puts them under the target name in
 * one step. The images live in a static table and are built on the first request for their id, so
 * later reads only copy memory. A template that could not be built is reported just like an
 * unknown id, with -1.
 */
#include "store/moduleresource.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

// The batch database: scan batches and their image files.
const char kFileSchema[] = "PRAGMA page_size = 1024;\n"
                           "PRAGMA encoding = 'UTF-8';\n"
                           "CREATE TABLE folder (folder_id INTEGER PRIMARY KEY AUTOINCREMENT, state INT, "
                           "create_time VARCHAR, file_path VARCHAR, total INT DEFAULT 0, count INT DEFAULT 0, "
                           "subject INT, upload_state INT, temp_path VARCHAR);\n"
                           "CREATE TABLE file (id INTEGER PRIMARY KEY AUTOINCREMENT, state INT, "
                           "file_path_name VARCHAR, folder_id INTEGER);\n"
                           "INSERT INTO sqlite_sequence (name, seq) VALUES ('file', 0);\n"
                           "INSERT INTO sqlite_sequence (name, seq) VALUES ('folder', 0);\n";

// The result database of one subject.
const char kResultSchema[] = "PRAGMA page_size = 1024;\n"
                             "PRAGMA encoding = 'UTF-8';\n"
                             "CREATE TABLE exception (exception_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "exception_type INT, exception_name VARCHAR, page_id INT, student_paper_id INT);\n"
                             "CREATE TABLE bantch_info (school_id NUMERIC, user_name VARCHAR, user_id NUMERIC);\n"
                             "CREATE TABLE exam (exam_id REAL, exam_name VARCHAR, exam_course_id REAL, "
                             "course_name VARCHAR, full_score REAL, full_score_objective REAL);\n"
                             "CREATE TABLE result (result_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "page_id INTEGER REFERENCES page(page_id), type INT NOT NULL, answer VARCHAR, "
                             "score REAL, question_code VARCHAR, score_paper REAL, question_state INT, "
                             "isright BOOLEAN, student_paper_id INTEGER);\n"
                             "CREATE TABLE page (page_id INTEGER PRIMARY KEY ASC AUTOINCREMENT, "
                             "identified BOOLEAN NOT NULL, phy_number VARCHAR, "
                             "student_paper_id INTEGER REFERENCES student_paper(student_paper_id), page_index INT, "
                             "img_path VARCHAR, img_oldpath VARCHAR);\n"
                             "CREATE TABLE student_paper (student_paper_id INTEGER PRIMARY KEY ASC AUTOINCREMENT, "
                             "ret_upload INT NOT NULL DEFAULT (0), img_upload INT NOT NULL DEFAULT (0), "
                             "paper_code VARCHAR, student_code VARCHAR, paper_state INT, student_id VARCHAR, "
                             "file_name VARCHAR, score_total REAL, absent INT, paper_type VARCHAR, folder_id INTEGER, "
                             "upload_info VARCHAR, picFlag VARCHAR, quekao_flag INT, scan_time VARCHAR);\n"
                             "CREATE TABLE student (student_id VARCHAR, student_code VARCHAR, class_name VARCHAR, "
                             "school_id REAL, grade_name VARCHAR, student_name VARCHAR, class_id NUMERIC, "
                             "score_total REAL, class_name_f VARCHAR, grade_name_f VARCHAR, student_name_f VARCHAR);\n"
                             "CREATE TABLE upload_error (student_paper_id INTEGER, ret_upload INT, "
                             "student_code VARCHAR, student_id VARCHAR, student_name VARCHAR, class_name VARCHAR, "
                             "imgs VARCHAR, pages_count INT);\n"
                             "CREATE TABLE question_std (question_code VARCHAR, question_index INT, "
                             "question_type INT, multi_answer BOOLEAN, answer_all VARCHAR, answer_std VARCHAR, "
                             "score_full REAL, score_half REAL, option_count INT, mark_unit INT, "
                             "question_name VARCHAR);\n"
                             "CREATE INDEX idx_page_student_paper_id ON page (student_paper_id);\n"
                             "CREATE INDEX idx_result_page_id ON result (page_id);\n"
                             // Not in the databases of earlier versions, which stay readable without
                             // it: the answers of one paper are found without scanning every answer.
                             "CREATE INDEX idx_result_student_paper_id ON result (student_paper_id);\n"
                             "INSERT INTO sqlite_sequence (name, seq) VALUES ('result', 0);\n"
                             "INSERT INTO sqlite_sequence (name, seq) VALUES ('page', 0);\n"
                             "INSERT INTO sqlite_sequence (name, seq) VALUES ('student_paper', 0);\n";

// Builds the file image of a template database: the schema run on an empty
// in-memory database, then its pages as they would lie on disk.
std::vector<unsigned char> buildDatabaseImage(const char* schema)
{
    // An empty vector is the failure answer for both an open that fails and a schema that does not
    // run.
    std::vector<unsigned char> bytes;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and that handle must still be
        // closed; closing a null one does nothing.
        sqlite3_close(db);
        return bytes;
    }
    // The schema's order matters. The page size and encoding must be set before the first table
    // creates the database, and sqlite_sequence exists only once an AUTOINCREMENT table does, so
    // the inserts into it come last. Execution stops at the first statement that fails.
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_int64 size = 0;
        // With flags 0 SQLite returns a separate copy of the pages, which belongs to the caller
        // and must go back through sqlite3_free, not delete or free.
        unsigned char* image = sqlite3_serialize(db, "main", &size, 0);
        if (image && size > 0)
            bytes.assign(image, image + size);
        sqlite3_free(image);
    }
    sqlite3_close(db);
    return bytes;
}

// One entry per template. The once_flag makes the struct impossible to copy or move, so entries
// are used by reference or pointer. After the build, bytes is only read, which lets threads share
// it without a lock.
struct DatabaseResource {
    int id;
    const char* schema;
    std::once_flag built;
    std::vector<unsigned char> bytes;
};

DatabaseResource* findDatabaseResource(int id)
{
    // Static, so the returned pointers stay valid after the call and the images are kept between
    // requests.
    static DatabaseResource resources[] = {
        {IDR_DATABASE_FILE, kFileSchema, {}, {}},
        {IDR_DATABASE_RESULT, kResultSchema, {}, {}},
    };
    for (auto& r : resources) {
        if (r.id == id) {
            // Only the requested template is built: asking for 1004 leaves the image of 1005
            // empty. Threads asking for the same id together wait here until the one build ends. A
            // build that returns no bytes still counts as done and is not tried again.
            std::call_once(r.built, [&r] { r.bytes = buildDatabaseImage(r.schema); });
            return &r;
        }
    }
    return nullptr;
}

}  // namespace

// Returns the very text the images are built from, so the two cannot drift apart. The pointer
// refers to static storage and must not be freed; an unknown id gives null.
const char* databaseTemplateSchema(int id)
{
    if (id == IDR_DATABASE_FILE)
        return kFileSchema;
    if (id == IDR_DATABASE_RESULT)
        return kResultSchema;
    return nullptr;
}

int ReadModuleResource(const char* type, int id, void* buffer)
{
    // The null test must come first, because strcmp may not be given a null pointer.
    if (!type || strcmp(type, "database") != 0)
        return -1;
    DatabaseResource* r = findDatabaseResource(id);
    if (!r || r->bytes.empty())
        return -1;
    // A null buffer makes this a pure size query. The copy does not check the capacity, so callers
    // ask for the size first and allocate that much.
    if (buffer)
        memcpy(buffer, r->bytes.data(), r->bytes.size());
    return int(r->bytes.size());
}

int WriteBufferToFile(const std::string& path, const void* bytes, int length)
{
    // Written beside the target and renamed over it, so that a crash never
    // leaves a half-written file under the real name (a cut database would
    // be taken for a whole one at the next open).
    // A name of this writer's own: two processes creating one file at once
    // must not write into, or rename away, each other's copy.
    static std::atomic<unsigned> counter{0};
    // For path "a.db3", process 4242 and the first call, the name is "a.db3.part4242.1". Staying
    // in the target's directory keeps both names on one file system, which rename needs.
    std::string temp = path + ".part" + std::to_string(::getpid()) + "." + std::to_string(++counter);
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f)
        return 0;
    // A length of zero or less writes nothing and counts as success, so it produces an empty file.
    bool ok = length <= 0 || fwrite(bytes, 1, size_t(length), f) == size_t(length);
    // In these three lines the call stands before "&& ok", so it runs even after an earlier
    // failure. Turned round, a failed write would skip fclose and leak the handle.
    ok = (fflush(f) == 0) && ok;
    // The data is forced to disk before the rename, so the real name is not given to contents that
    // are still only in memory.
    ok = (fsync(fileno(f)) == 0) && ok;
    ok = (fclose(f) == 0) && ok;
    // On failure the old file at path, if there is one, is left as it was and only the temporary
    // copy goes.
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        remove(temp.c_str());
        return 0;
    }
    return 1;
}

int ExtractResourceToFile(const char* type, int id, const std::string& path)
{
    int size = ReadModuleResource(type, id, nullptr);
    // Covers both the -1 of a missing resource and a size of zero, before the size is used for an
    // allocation.
    if (size < 1)
        return 0;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size_t(size)]);
    if (ReadModuleResource(type, id, buffer.get()) != size)
        return 0;
    return WriteBufferToFile(path, buffer.get(), size);
}
