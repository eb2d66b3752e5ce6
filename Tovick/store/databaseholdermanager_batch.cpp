// Scan batches and image files: the folder and file rows of file.db3.
#include "store/databaseholdermanager.h"

#include "store/storelog.h"
#include "store/storetransaction.h"

#include "pipeline/timetext.h"
#include "pipeline/windowmessages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const char kInsertFolder[] =
    "insert into folder (state,create_time,file_path,total,count,subject,upload_state) "
    "values (:state,:create_time,:file_path,:total,:count,:subject,:upload_state)";

bool endsWithNoCase(const std::string& name, const std::string& suffix)
{
    if (name.size() < suffix.size())
        return false;
    return std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(), [](char a, char b) {
        return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
    });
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
        ::mkdir(folder.c_str(), 0777);
}

// Copies source to target in 2048-byte blocks; what cannot be opened is logged
// and the copy goes on with what there is.
void copyImage(const std::string& source, const std::string& target)
{
    FILE* in = fopen(source.c_str(), "rb");
    if (!in)
        WriteLog("open in error");
    FILE* out = fopen(target.c_str(), "wb");
    if (!out)
        WriteLog("out in error");
    if (in && out) {
        char block[2048];
        size_t n;
        while ((n = fread(block, 1, sizeof(block), in)) > 0) {
            if (fwrite(block, 1, n, out) != n) {
                WriteLog("out in error");
                break;
            }
        }
    }
    if (in)
        fclose(in);
    if (out)
        fclose(out);
}

// Inserts a folder row; returns the new batch id. Caller holds the file lock.
int insertFolderRow(CppSQLite3DB& db, int state, const std::string& createTime,
                    const std::string& path, int subject)
{
    CppSQLite3Statement stmt = db.compileStatement(kInsertFolder);
    stmt.bind(":state", state);
    stmt.bind(":create_time", createTime);
    stmt.bind(":file_path", path);
    stmt.bind(":total", 0);
    stmt.bind(":count", 0);
    stmt.bind(":subject", subject);
    stmt.bind(":upload_state", 0);
    stmt.execDML();
    WriteLog("insertScanFile 02");
    return db.execScalar("select last_insert_rowId() from folder");
}

}  // namespace

int CDataBaseHolderManager::insertScanFile(int subject, FILE_INFO_MSG* request)
{
    if (!request)
        return STORE_FAILED;
    try {
        WriteLog("insertScanFile 01");
        // Opened now so that the result handler finds the subject later.
        holderOnFirstUse(subject);

        const std::string createTime = currentTimeString();
        int folderId;
        {
            std::lock_guard<std::recursive_mutex> lock(fileLock_);
            folderId = insertFolderRow(fileDb_, 0, createTime, request->file_path, subject);
        }

        std::string work = rootFolder() + "/" + std::to_string(subject);
        makeFolder(work);
        work += "/" + currentTimeStamp();
        makeFolder(work);

        std::vector<std::string> copies;
        for (const char* suffix : {".JPG", ".tif"}) {
            for (const fs::path& source : listImages(request->file_path, suffix)) {
                std::string target = work + "/" + source.filename().string();
                WriteLog("insertScanFile 03");
                WriteLog(source.string());
                WriteLog(target);
                copyImage(source.string(), target);
                WriteLog("insertScanFile 04");
                copies.push_back(target);
            }
        }

        for (const std::string& path : copies) {
            std::lock_guard<std::recursive_mutex> lock(fileLock_);
            CppSQLite3Statement stmt = fileDb_.compileStatement(
                "INSERT INTO file (file_path_name,state,folder_id)  "
                "VALUES (:file_path_name,:state,:folder_id)");
            stmt.bind(":file_path_name", path);
            stmt.bind(":state", 0);
            stmt.bind(":folder_id", folderId);
            stmt.execDML();
        }

        {
            std::lock_guard<std::recursive_mutex> lock(fileLock_);
            CppSQLite3Statement stmt = fileDb_.compileStatement(
                "update folder set total=:total, temp_path=:temp_path where folder_id=:folder_id");
            stmt.bind(":total", int(copies.size()));
            stmt.bind(":temp_path", work);
            stmt.bind(":folder_id", folderId);
            stmt.execDML();
        }

        request->folder_id = folderId;
        request->create_time = createTime;
        request->total = int(copies.size());
        request->done = 0;
        request->state = 0;
        WriteLog("insertScanFile over");
        return 0;
    } catch (const CppSQLite3Exception& e) {
        logFailure("insertScanFile", e.errorMessage());
    } catch (const std::exception& e) {
        logFailure("insertScanFile", e.what());
    }
    return STORE_FAILED;
}

int CDataBaseHolderManager::insertFolder(int subject, const std::string& outputFolder,
                                         std::string& createTime)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        createTime = currentTimeString();
        return insertFolderRow(fileDb_, 1, createTime, outputFolder, subject);
    } catch (const CppSQLite3Exception& e) {
        logFailure("insertFolder", e.errorMessage());
    }
    return STORE_FAILED;
}

int CDataBaseHolderManager::insertFile(int folderId, const std::string& path, int pageCount)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        CStoreTransaction transaction(fileDb_);
        CppSQLite3Statement insert = fileDb_.compileStatement(
            "INSERT INTO file (file_path_name,state,folder_id)  "
            "VALUES (:file_path_name,:state,:folder_id)");
        insert.bind(":file_path_name", path);
        insert.bind(":state", 0);
        insert.bind(":folder_id", folderId);
        insert.execDML();
        CppSQLite3Statement total =
            fileDb_.compileStatement("update folder set total=:total where folder_id=:folder_id");
        total.bind(":total", pageCount);
        total.bind(":folder_id", folderId);
        total.execDML();
        transaction.commit();
        return 0;
    } catch (const CppSQLite3Exception& e) {
        logFailure("insertFile", e.errorMessage());
    }
    return STORE_FAILED;
}

int CDataBaseHolderManager::getFilesBySubject(int subject, std::vector<std::string>& paths,
                                              int& folderId)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        WriteLog("getFilesBySubject");
        CppSQLite3Statement waiting = fileDb_.compileStatement(
            "select folder_id from folder where subject=:subject and (state=:s0 or state=:s1) "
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
            CppSQLite3Statement done = fileDb_.compileStatement(
                "select folder_id from folder where subject=:subject and state=:state "
                "order by folder_id desc limit 1");
            done.bind(":subject", subject);
            done.bind(":state", 2);
            CppSQLite3Query q = done.execQuery();
            if (!q.eof())
                folderId = q.getIntField(0);
            return -1;
        }
        folderId = found;

        std::vector<std::string> files;
        {
            CppSQLite3Statement list = fileDb_.compileStatement(
                "select file_path_name from file where folder_id=:folder_id and state=:state "
                "order by id");
            list.bind(":folder_id", found);
            list.bind(":state", 0);
            CppSQLite3Query q = list.execQuery();
            for (; !q.eof(); q.nextRow())
                files.emplace_back(q.getStringField(0));
        }
        if (files.empty()) {
            // Every image of the batch is recognised.
            CppSQLite3Statement state = fileDb_.compileStatement(
                "update folder set state=:state where folder_id=:folder_id");
            state.bind(":state", 2);
            state.bind(":folder_id", found);
            state.execDML();
        }
        paths.insert(paths.end(), files.begin(), files.end());
        return int(files.size());
    } catch (const CppSQLite3Exception& e) {
        logFailure("getFilesBySubject", e.errorMessage());
    }
    return STORE_FAILED;
}

int CDataBaseHolderManager::deleteScanFile(int subject, int folderId, bool force)
{
    try {
        {
            std::lock_guard<std::recursive_mutex> lock(fileLock_);
            CppSQLite3Statement check = fileDb_.compileStatement(
                "select folder_id from folder where folder_id=:folder_id and "
                "upload_state=:upload_state");
            check.bind(":folder_id", folderId);
            check.bind(":upload_state", int(DATABASE_NOT_UPLOADED));
            bool deletable;
            {
                CppSQLite3Query q = check.execQuery();
                deletable = !q.eof();
            }
            if (!deletable && !force)
                return -1;  // a batch that is uploading or uploaded stays
            CStoreTransaction transaction(fileDb_);
            for (const char* sql : {"delete from folder where folder_id=:folder_id",
                                    "delete from file where folder_id=:folder_id"}) {
                CppSQLite3Statement stmt = fileDb_.compileStatement(sql);
                stmt.bind(":folder_id", folderId);
                stmt.execDML();
            }
            transaction.commit();
        }

        CDataBaseHolder* holder = getDataBaseHolder(subject);
        if (!holder)
            return 0;
        std::lock_guard<std::recursive_mutex> lock(*holder->getLock());
        CppSQLite3DB& db = *holder->getDB();
        CStoreTransaction transaction(db);
        std::vector<int> papers;
        std::set<std::string> conflicted;
        {
            CppSQLite3Statement stmt = db.compileStatement(
                "select student_paper_id, student_id, paper_state from student_paper "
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
                CppSQLite3Statement stmt = db.compileStatement(
                    "select student_paper_id from student_paper where student_id=:student_id "
                    "and paper_state=:state");
                stmt.bind(":student_id", studentId);
                stmt.bind(":state", int(EXCEPTION_KAOHAO_CONFLICT));
                CppSQLite3Query q = stmt.execQuery();
                for (; !q.eof(); q.nextRow())
                    rest.push_back(q.getIntField(0));
            }
            if (rest.size() != 1)
                continue;
            CppSQLite3Statement clear =
                db.compileStatement("delete from exception where student_paper_id=:id");
            clear.bind(":id", rest[0]);
            clear.execDML();
            CppSQLite3Statement state = db.compileStatement(
                "update student_paper set paper_state=:state where student_paper_id=:id");
            state.bind(":state", 0);
            state.bind(":id", rest[0]);
            state.execDML();
        }
        transaction.commit();
        return 0;
    } catch (const CppSQLite3Exception& e) {
        logFailure("deleteScanFile", e.errorMessage());
    } catch (const std::exception& e) {
        logFailure("deleteScanFile", e.what());
    }
    return STORE_FAILED;
}

int CDataBaseHolderManager::setFolderUploadState(int folderId, int uploadState)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        CppSQLite3Statement stmt = fileDb_.compileStatement(
            "update folder set upload_state=:upload_state where folder_id =:folder_id");
        stmt.bind(":upload_state", uploadState);
        stmt.bind(":folder_id", folderId);
        stmt.execDML();
        return 0;
    } catch (const CppSQLite3Exception& e) {
        logFailure("setFolderUploadState", e.errorMessage());
    }
    return STORE_FAILED;
}

int CDataBaseHolderManager::openReUploadPaper(int subject, int folderId)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        CppSQLite3Statement stmt = fileDb_.compileStatement(
            "update folder set state=:state, upload_state=:upload_state where folder_id=:folder_id");
        stmt.bind(":state", 2);
        stmt.bind(":upload_state", int(DATABASE_NOT_UPLOADED));
        stmt.bind(":folder_id", folderId);
        stmt.execDML();
        return 0;
    } catch (const CppSQLite3Exception& e) {
        logFailure("openReUploadPaper", e.errorMessage());
    }
    return STORE_FAILED;
}
