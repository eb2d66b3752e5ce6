// Scan batches and image files: the folder and file rows of file.db3.
#include "store/databaseholdermanager.h"

#include "store/storelog.h"
#include "store/storetransaction.h"

#include "pipeline/timetext.h"
#include "platform/system.h"
#include "windowmessages.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char kInsertFolder[] =
    "insert into folder (state,create_time,file_path,total,count,subject,upload_state,temp_path) "
    "values (:state,:create_time,:file_path,:total,:count,:subject,:upload_state,:temp_path)";
const char kInsertFile[] =
    "INSERT INTO file (file_path_name,state,folder_id)  VALUES (:file_path_name,:state,:folder_id)";

// Beside a work folder whose import has not finished: its mark (see ImportWork).
const char kImportMark[] = ".importing";

bool endsWithNoCase(const std::string& name, const std::string& suffix)
{
    if (name.size() < suffix.size())
        return false;
    return std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(),
                      [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); });
}

// The files of folder whose names end with suffix (letter case ignored), in
// name order; folders are skipped.
std::vector<fs::path> listImages(const std::string& folder, const std::string& suffix)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        if (endsWithNoCase(it->path().filename().string(), suffix))
            found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

void makeFolder(const std::string& folder)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        ::mkdir(folder.c_str(), 0700);
}

// Whether the bytes of path can be an image the engine reads: not empty, a
// JPEG, TIFF, PNG or BMP signature, and for a JPEG its end marker (a copy cut
// short by a full disk or a broken transfer lacks it). Trailing padding after
// the end marker is allowed.
bool isUsableImage(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char head[8] = {0};
    size_t n = fread(head, 1, sizeof(head), f);
    bool usable = false;
    if (n >= 4) {
        const bool jpeg = head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
        const bool tiff = (head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
            (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42);
        const bool png = head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G';
        const bool bmp = head[0] == 'B' && head[1] == 'M';
        usable = tiff || png || bmp;
        if (jpeg) {
            unsigned char tail[4096];
            fseek(f, 0, SEEK_END);
            long size = ftell(f);
            long from = std::max(0L, size - long(sizeof(tail)));
            fseek(f, from, SEEK_SET);
            size_t got = fread(tail, 1, sizeof(tail), f);
            for (size_t i = got; i >= 2 && !usable; --i)
                usable = tail[i - 2] == 0xFF && tail[i - 1] == 0xD9;
        }
    }
    fclose(f);
    return usable;
}

// The largest image file an import copies: a scanned page is a few MB; a
// larger file is recorded unusable rather than copied.
constexpr off_t kImageSizeLimit = off_t(64) << 20;

enum class CopyResult {
    Copied,    // the copy is there (empty when the source could not be read)
    NotAFile,  // not a regular file (a FIFO, a device, a folder): not an image at all
    WriteFailed,
};

// Copies source to target (created private to the user) in 2048-byte blocks.
// Only a regular file, or a link leading to one, is copied, up to
// kImageSizeLimit; the type is checked on the opened file, so that nothing
// put in its place meanwhile is read. A source that cannot be read, or is too
// large, is logged and leaves an empty copy (the image is then unusable).
CopyResult copyImage(const std::string& source, const std::string& target)
{
    // Non-blocking: opening a FIFO for reading must not wait for a writer.
    int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (in >= 0 && (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(in);
        WriteLog("insertScanFile skipped what is not a regular file: " + source);
        return CopyResult::NotAFile;
    }
    if (in < 0) {
        WriteLog("open in error");
    } else if (st.st_size > kImageSizeLimit) {
        WriteLog("insertScanFile image too large, not copied: " + source);
        ::close(in);
        in = -1;
    }
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        WriteLog("out in error");
        if (in >= 0)
            ::close(in);
        return CopyResult::WriteFailed;
    }
    bool written = true;
    if (in >= 0) {
        char block[2048];
        off_t copied = 0;
        ssize_t n;
        while (written && (n = ::read(in, block, sizeof(block))) > 0) {
            copied += n;
            if (copied > kImageSizeLimit) {
                // It grew while being copied: refused as too large.
                WriteLog("insertScanFile image too large, not copied: " + source);
                written = ::ftruncate(out, 0) == 0;
                break;
            }
            written = ::write(out, block, size_t(n)) == n;
        }
        ::close(in);
    }
    // A full disk may show only here.
    if (::close(out) != 0)
        written = false;
    if (!written)
        WriteLog("out in error");
    return written ? CopyResult::Copied : CopyResult::WriteFailed;
}

// The work folder of one import, <base>/<time stamp>, with its mark
// <folder>.importing beside it. The mark exists, held locked by the importing
// process, from before the folder is made until the batch is recorded; so a
// folder with an unlocked mark is what a dead import left. The mark appears
// under its name only once it is locked (made as ".new", then linked), so
// that the start-up sweep of another process never takes a live import for a
// dead one. Unless recorded() was called, the destructor removes the folder
// with what was copied into it, then the mark.
class ImportWork {
public:
    // Claims a new work folder under base. Two imports in one millisecond
    // (two processes on one store) must not share one, so a taken stamp waits
    // for the next; however the stamp was taken (a live import's mark, or the
    // folder of one that already ended), the next try comes a millisecond
    // later, so that a busy machine cannot use up the tries within one stamp.
    // False when no folder can be made.
    bool claim(const std::string& base)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        auto nextStamp = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return std::chrono::steady_clock::now() < giveUp;
        };
        do {
            const std::string folder = base + "/" + currentTimeStamp();
            const std::string mark = folder + kImportMark;
            const std::string making = mark + ".new";
            int fd = ::open(making.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno != EEXIST)
                    return false;
                continue;
            }
            const bool linked = ::flock(fd, LOCK_EX) == 0 && ::link(making.c_str(), mark.c_str()) == 0;
            const int linkError = errno;
            ::unlink(making.c_str());
            if (!linked) {
                ::close(fd);
                // ENOENT: another process starting up swept our ".new" before
                // it was locked; nothing was made yet, so simply try again.
                if (linkError != EEXIST && linkError != ENOENT)
                    return false;
                continue;
            }
            if (::mkdir(folder.c_str(), 0700) != 0) {
                const int mkdirError = errno;
                ::unlink(mark.c_str());
                ::close(fd);
                if (mkdirError != EEXIST)
                    return false;
                continue;  // the stamp of an import that already ended
            }
            fd_ = fd;
            mark_ = mark;
            folder_ = folder;
            return true;
        } while (nextStamp());
        return false;
    }
    const std::string& folder() const { return folder_; }
    // The batch is recorded: the folder stays and the mark goes.
    void recorded() { recorded_ = true; }
    ~ImportWork()
    {
        if (!recorded_ && !folder_.empty()) {
            std::error_code ec;
            fs::remove_all(folder_, ec);
            WriteLog("insertScanFile removed the unfinished work folder " + folder_);
        }
        if (fd_ >= 0) {
            ::unlink(mark_.c_str());
            ::close(fd_);
        }
    }

private:
    std::string folder_;
    std::string mark_;
    int fd_ = -1;
    bool recorded_ = false;
};

// Inserts a folder row; returns the new batch id. Caller holds the file lock.
int insertFolderRow(CppSQLite3DB& db, int state, const std::string& createTime, const std::string& path, int subject,
                    int total, const std::string& work)
{
    CppSQLite3Statement stmt = db.compileStatement(kInsertFolder);
    stmt.bind(":state", state);
    stmt.bind(":create_time", createTime);
    stmt.bind(":file_path", path);
    stmt.bind(":total", total);
    stmt.bind(":count", 0);
    stmt.bind(":subject", subject);
    stmt.bind(":upload_state", 0);
    if (work.empty())
        stmt.bindNull(":temp_path");
    else
        stmt.bind(":temp_path", work);
    stmt.execDML();
    WriteLog("insertScanFile 02");
    return db.execScalar("select last_insert_rowId() from folder");
}

}  // namespace

int CDataBaseHolderManager::insertScanFile(int subject, FILE_INFO_MSG* request)
{
    if (!request)
        return STORE_FAILED;
    return guarded("insertScanFile", STORE_FAILED, [&]() -> int {
        WriteLog("insertScanFile 01");
        // Opened now so that the result handler finds the subject later.
        holderOnFirstUse(subject);

        // A folder name that could not be stored and read back as given, or
        // no folder at all, makes no batch; the caller learns which.
        struct stat folderStat;
        const std::string& folder = request->file_path;
        if (folder.empty() || !isStoredText(folder)) {
            WriteLog("insertScanFile refused: the folder's name is not text that can be recorded as given");
            return STORE_NAME_REFUSED;
        }
        if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
            WriteLog("insertScanFile refused: no such folder: " + folder);
            return STORE_NO_FOLDER;
        }

        const std::string createTime = currentTimeString();
        const std::string base = rootFolder() + "/" + std::to_string(subject);
        makeFolder(base);
        ImportWork claimed;
        if (!claimed.claim(base)) {
            WriteLog("insertScanFile cannot make a work folder under " + base + ": " + strerror(errno));
            return STORE_COPY_FAILED;
        }
        const std::string work = claimed.folder();

        struct Copy {
            std::string path;
            int state;
        };
        std::vector<Copy> copies;
        for (const char* suffix : {".JPG", ".tif"}) {
            for (const fs::path& source : listImages(request->file_path, suffix)) {
                std::string target = work + "/" + source.filename().string();
                WriteLog("insertScanFile 03");
                WriteLog(source.string());
                WriteLog(target);
                const CopyResult copied = copyImage(source.string(), target);
                if (copied == CopyResult::NotAFile)
                    continue;
                if (copied == CopyResult::WriteFailed) {
                    WriteLog("insertScanFile stopped: the copy could not be written, nothing "
                             "of the import is kept");
                    return STORE_COPY_FAILED;
                }
                WriteLog("insertScanFile 04");
                int state = FILE_WAITING;
                if (!isUsableImage(target)) {
                    // Recorded with its batch so the teacher sees it was there,
                    // but recognition never gets it.
                    WriteLog("insertScanFile unusable image, not recognised: " + source.string());
                    state = FILE_UNUSABLE;
                }
                copies.push_back(Copy{target, state});
            }
        }
        step("insertScanFile copied");

        // The batch becomes visible with all its files at once.
        int folderId;
        {
            std::lock_guard<std::recursive_mutex> lock(fileLock_);
            CStoreTransaction transaction(fileDb_);
            folderId = insertFolderRow(fileDb_, 0, createTime, request->file_path, subject, int(copies.size()), work);
            CppSQLite3Statement insert = fileDb_.compileStatement(kInsertFile);
            for (const Copy& copy : copies) {
                insert.bind(":file_path_name", copy.path);
                insert.bind(":state", copy.state);
                insert.bind(":folder_id", folderId);
                insert.execDML();
            }
            transaction.commit();
        }
        claimed.recorded();
        step("insertScanFile recorded");

        request->folder_id = folderId;
        request->create_time = createTime;
        request->total = int(copies.size());
        request->done = 0;
        request->state = 0;
        WriteLog("insertScanFile over");
        return 0;
    });
}

int CDataBaseHolderManager::insertFolder(int subject, const std::string& outputFolder, std::string& createTime)
{
    return onFileDb("insertFolder", [&](CppSQLite3DB& db) {
        createTime = currentTimeString();
        return insertFolderRow(db, 1, createTime, outputFolder, subject, 0, std::string());
    });
}

int CDataBaseHolderManager::insertFile(int folderId, const std::string& path, int pageCount)
{
    return onFileDb("insertFile", [&](CppSQLite3DB& db) {
        CStoreTransaction transaction(db);
        CppSQLite3Statement insert = db.compileStatement(kInsertFile);
        insert.bind(":file_path_name", path);
        insert.bind(":state", FILE_WAITING);
        insert.bind(":folder_id", folderId);
        insert.execDML();
        CppSQLite3Statement total = db.compileStatement("update folder set total=:total where folder_id=:folder_id");
        total.bind(":total", pageCount);
        total.bind(":folder_id", folderId);
        total.execDML();
        transaction.commit();
        return 0;
    });
}

int CDataBaseHolderManager::getFilesBySubject(int subject, std::vector<std::string>& paths, int& folderId)
{
    return getFilesBySubject(subject, paths, folderId, nullptr);
}

int CDataBaseHolderManager::getFilesBySubject(int subject, std::vector<std::string>& paths, int& folderId,
                                              std::set<std::string>* unusable)
{
    return onFileDb("getFilesBySubject", [&](CppSQLite3DB& db) {
        WriteLog("getFilesBySubject");
        // Reads, then may write the batch's state: one immediate transaction.
        CStoreTransaction transaction(db);
        CppSQLite3Statement waiting =
            db.compileStatement("select folder_id from folder where subject=:subject and (state=:s0 or state=:s1) "
                                "order by folder_id limit 1");
        waiting.bind(":subject", subject);
        waiting.bind(":s0", 0);
        waiting.bind(":s1", 1);
        WriteLog(waiting.sql());
        int found = -1;
        {
            CppSQLite3Query q = waiting.execQuery();
            if (!q.eof())
                found = q.getIntField(0);
        }
        if (found < 0) {
            CppSQLite3Statement done =
                db.compileStatement("select folder_id from folder where subject=:subject and state=:state "
                                    "order by folder_id desc limit 1");
            done.bind(":subject", subject);
            done.bind(":state", 2);
            CppSQLite3Query q = done.execQuery();
            if (!q.eof())
                folderId = q.getIntField(0);
            return -1;  // nothing written: the transaction ends unused
        }
        folderId = found;

        std::vector<std::string> files;
        {
            CppSQLite3Statement list =
                db.compileStatement("select file_path_name, state from file where folder_id=:folder_id and "
                                    "(state=:state or state=:unusable) order by id");
            list.bind(":folder_id", found);
            list.bind(":state", FILE_WAITING);
            list.bind(":unusable", unusable ? FILE_UNUSABLE : FILE_WAITING);
            CppSQLite3Query q = list.execQuery();
            for (; !q.eof(); q.nextRow()) {
                files.emplace_back(q.getStringField(0));
                if (unusable && q.getIntField(1) == FILE_UNUSABLE)
                    unusable->insert(files.back());
            }
        }

        if (files.empty()) {
            // Every image of the batch is recognised.
            CppSQLite3Statement state =
                db.compileStatement("update folder set state=:state where folder_id=:folder_id");
            state.bind(":state", 2);
            state.bind(":folder_id", found);
            state.execDML();
        }
        transaction.commit();
        paths.insert(paths.end(), files.begin(), files.end());
        return int(files.size());
    });
}

void CDataBaseHolderManager::deleteBatchPapers(int subject, int folderId)
{
    CDataBaseHolder* holder = getDataBaseHolder(subject);
    if (!holder)
        return;
    std::lock_guard<std::recursive_mutex> lock(*holder->getLock());
    CppSQLite3DB& db = *holder->getDB();
    CStoreTransaction transaction(db);
    std::vector<int> papers;
    std::set<std::string> conflicted;
    {
        CppSQLite3Statement stmt =
            db.compileStatement("select student_paper_id, student_id, paper_state from student_paper "
                                "where folder_id=:folder_id order by student_paper_id");
        stmt.bind(":folder_id", folderId);
        CppSQLite3Query q = stmt.execQuery();
        for (; !q.eof(); q.nextRow()) {
            papers.push_back(q.getIntField(0));
            if (!q.fieldIsNull(2) && q.getIntField(2) == EXCEPTION_KAOHAO_CONFLICT)
                conflicted.insert(q.getStringField(1));
        }
    }
    for (int paper : papers)
        deletePaper(db, paper);

    // A conflict whose other paper went with the batch is no conflict any more.
    for (const std::string& studentId : conflicted) {
        std::vector<int> rest;
        {
            CppSQLite3Statement stmt =
                db.compileStatement("select student_paper_id from student_paper where student_id=:student_id "
                                    "and paper_state=:state");
            stmt.bind(":student_id", studentId);
            stmt.bind(":state", int(EXCEPTION_KAOHAO_CONFLICT));
            CppSQLite3Query q = stmt.execQuery();
            for (; !q.eof(); q.nextRow())
                rest.push_back(q.getIntField(0));
        }
        if (rest.size() != 1)
            continue;
        CppSQLite3Statement clear = db.compileStatement("delete from exception where student_paper_id=:id");
        clear.bind(":id", rest[0]);
        clear.execDML();
        CppSQLite3Statement state =
            db.compileStatement("update student_paper set paper_state=:state where student_paper_id=:id");
        state.bind(":state", 0);
        state.bind(":id", rest[0]);
        state.execDML();
    }
    transaction.commit();
}

void CDataBaseHolderManager::deleteBatchRows(int folderId)
{
    std::lock_guard<std::recursive_mutex> lock(fileLock_);
    CStoreTransaction transaction(fileDb_);
    for (const char* sql :
         {"delete from file where folder_id=:folder_id", "delete from folder where folder_id=:folder_id"}) {
        CppSQLite3Statement stmt = fileDb_.compileStatement(sql);
        stmt.bind(":folder_id", folderId);
        stmt.execDML();
    }
    transaction.commit();
}

int CDataBaseHolderManager::deleteScanFile(int subject, int folderId, bool force)
{
    return guarded("deleteScanFile", STORE_FAILED, [&]() -> int {
        {
            std::lock_guard<std::recursive_mutex> lock(fileLock_);
            CStoreTransaction transaction(fileDb_);
            CppSQLite3Statement check =
                fileDb_.compileStatement("select upload_state from folder where folder_id=:folder_id and "
                                         "subject=:subject");
            check.bind(":folder_id", folderId);
            check.bind(":subject", subject);
            bool deletable;
            {
                CppSQLite3Query q = check.execQuery();
                if (q.eof()) {
                    // Not a batch of this subject: its papers live in another
                    // subject's database and would be left behind.
                    WriteLog("deleteScanFile refused: batch " + std::to_string(folderId) + " is not of subject " +
                             std::to_string(subject));
                    return STORE_FAILED;
                }
                deletable = q.getIntField(0) == int(DATABASE_NOT_UPLOADED);
            }
            if (!deletable && !force)
                return -1;  // a batch that is uploading or uploaded stays
            // From here on the batch is gone for every reader, and a crash
            // leaves it marked for init() to finish.
            CppSQLite3Statement mark =
                fileDb_.compileStatement("update folder set state=:state where folder_id=:folder_id");
            mark.bind(":state", FOLDER_DELETING);
            mark.bind(":folder_id", folderId);
            mark.execDML();
            transaction.commit();
        }
        step("deleteScanFile marked");
        deleteBatchPapers(subject, folderId);
        step("deleteScanFile papers");
        deleteBatchRows(folderId);
        return 0;
    });
}

void CDataBaseHolderManager::finishInterruptedWork()
{
    // Deletions that a crash cut short.
    std::vector<std::pair<int, int>> marked;  // folder id, subject
    std::set<std::string> recordedWork;
    std::set<int> subjects;
    {
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        CppSQLite3Statement stmt = fileDb_.compileStatement("select folder_id, subject, state, temp_path from folder");
        CppSQLite3Query q = stmt.execQuery();
        for (; !q.eof(); q.nextRow()) {
            if (q.getIntField(2) == FOLDER_DELETING)
                marked.emplace_back(q.getIntField(0), q.getIntField(1));
            if (!q.fieldIsNull(3))
                recordedWork.insert(q.getStringField(3));
        }
    }
    for (const auto& batch : marked) {
        deleteBatchPapers(batch.second, batch.first);
        deleteBatchRows(batch.first);
        WriteLog("CDataBaseHolderManager::init finished the deletion of batch " + std::to_string(batch.first));
    }

    // Imports whose process died: their marks are there and nobody holds
    // them. A recorded batch only lost the removal of its mark.
    auto isRecordedWork = [this](const std::string& folder) {
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        CppSQLite3Statement stmt = fileDb_.compileStatement("select count(*) from folder where temp_path = :path");
        stmt.bind(":path", folder);
        CppSQLite3Query q = stmt.execQuery();
        return !q.eof() && q.getIntField(0) > 0;
    };
    std::error_code ec;
    for (fs::directory_iterator sub(rootFolder(), ec), end; !ec && sub != end; sub.increment(ec)) {
        std::error_code ignored;
        if (!sub->is_directory(ignored))
            continue;
        for (fs::directory_iterator entry(sub->path(), ignored); !ignored && entry != end; entry.increment(ignored)) {
            const std::string path = entry->path().string();
            const bool mark = endsWithNoCase(path, kImportMark);
            const bool making = endsWithNoCase(path, std::string(kImportMark) + ".new");
            if (!mark && !making)
                continue;
            int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);  // an import of a running process
                continue;
            }
            const std::string folder = path.substr(0, path.size() - strlen(kImportMark));
            // The list above may be older than the lock just taken: an import
            // of another process may have recorded its batch and let its mark
            // go since. Its images stay: ask the store again.
            if (mark && !recordedWork.count(folder) && !isRecordedWork(folder)) {
                std::error_code removeError;
                fs::remove_all(folder, removeError);
                WriteLog("CDataBaseHolderManager::init removed an unfinished import " + folder);
            }
            ::unlink(path.c_str());
            ::close(fd);
        }
    }
}

int CDataBaseHolderManager::setFolderUploadState(int folderId, int uploadState)
{
    return onFileDb("setFolderUploadState", [&](CppSQLite3DB& db) {
        CppSQLite3Statement stmt =
            db.compileStatement("update folder set upload_state=:upload_state where folder_id =:folder_id");
        stmt.bind(":upload_state", uploadState);
        stmt.bind(":folder_id", folderId);
        stmt.execDML();
        return 0;
    });
}

int CDataBaseHolderManager::openReUploadPaper(int subject, int folderId)
{
    return onFileDb("openReUploadPaper", [&](CppSQLite3DB& db) {
        CppSQLite3Statement stmt =
            db.compileStatement("update folder set state=:state, upload_state=:upload_state where folder_id=:folder_id "
                                "and subject=:subject and state<>:deleting");
        stmt.bind(":state", 2);
        stmt.bind(":upload_state", int(DATABASE_NOT_UPLOADED));
        stmt.bind(":folder_id", folderId);
        stmt.bind(":subject", subject);
        stmt.bind(":deleting", FOLDER_DELETING);
        return stmt.execDML() > 0 ? 0 : -1;
    });
}

bool CDataBaseHolderManager::isBatchOfSubject(int subject, int folderId)
{
    std::lock_guard<std::recursive_mutex> lock(fileLock_);
    CppSQLite3Statement stmt = fileDb_.compileStatement(
        "select count(*) from folder where folder_id = :folder_id and subject = :subject and state <> :deleting");
    stmt.bind(":folder_id", folderId);
    stmt.bind(":subject", subject);
    stmt.bind(":deleting", FOLDER_DELETING);
    return CppSQLite3Query(stmt.execQuery()).getIntField(0) > 0;
}
