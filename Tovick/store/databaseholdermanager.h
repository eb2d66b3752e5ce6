#pragma once
// The one owner of every open store database: file.db3 (scan batches and
// their image files) and one CDataBaseHolder per subject (its result.db3).
//
// Locks, and the rule every operation keeps: the holders lock guards the
// holder map only; each holder's lock guards its connection; the file lock
// guards file.db3. An operation holds at most one of the three at a time (it
// releases the holders lock before it takes a holder's lock, and a holder's
// lock before the file lock, and the reverse). Only the start-up clean-up
// nests: the holders lock, then one holder's lock. Logging may happen under
// any of them.
//
// Failure rule of every operation: an error of the database is caught inside
// the operation, its transaction is rolled back, its locks, cursors and
// statements are released, one line naming the operation and the error goes
// to the store log, and the operation returns STORE_FAILED (or the failure
// value its comment names). Lists keep the entries appended before the error.
// Every operation runs its body through guarded() (or onSubject / onFileDb),
// so this rule lives in one place.
//
// Crash safety: every write of several rows is one transaction, begun with
// BEGIN IMMEDIATE (CStoreTransaction). An operation that spans both databases
// or files on disk is ordered so that a process killed between any two steps
// leaves either nothing visible or a marked state that init() finishes:
// - a folder import copies into a work folder marked as being imported (the
//   mark is a file held locked by the importing process), then records the
//   batch and all its files in one transaction: a batch is never seen half
//   recorded, and init() removes the work folders of dead imports;
// - a batch deletion first marks the batch (state FOLDER_DELETING, which no
//   reader hands out), then deletes its papers, then its rows; init()
//   finishes every marked batch;
// - a fix that settles a paper commits the paper, then reopens its batch for
//   upload; init() reopens every batch marked uploaded that holds a ready
//   paper (the step hook names the gap "fix committed").
//
// Threads: the client's thread (through the exported functions) and the
// library's workers (image-scan worker, scanner feeder, result handler,
// student matcher, upload workers), each on its own thread.
#include "store/databaseholder.h"
#include "storerecords.h"
#include "windowmessages.h"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct FILE_INFO_MSG;

// Result of an operation that the failure rule ended. It differs from every
// ordinary result, -1 included (which some operations use for "none").
constexpr int STORE_FAILED = -2;
// Result of a folder import whose copies could not be written (a full disk,
// a folder that cannot be made): nothing of it is left behind.
constexpr int STORE_COPY_FAILED = INSERT_FILE_COPY_FAILED;
// Results of a folder import given a folder name that cannot be recorded as
// given (not valid UTF-8, a NUL byte, empty), or a name of no folder.
constexpr int STORE_NAME_REFUSED = INSERT_FILE_NAME_REFUSED;
constexpr int STORE_NO_FOLDER = INSERT_FILE_NO_FOLDER;
static_assert(STORE_FAILED == INSERT_FILE_FAILED, "the import reports the store's results");
// Result of a fix or upload-state operation that the failure rule ended: below
// every refusal those operations report (down to -9).
constexpr int STORE_FIX_FAILED = -10;

// States of a `file` row: waiting for recognition, recognised with its paper
// stored, and an image the import found unusable (empty, unreadable or no
// image at all): recorded with its batch, never handed to recognition.
constexpr int FILE_WAITING = 0;
constexpr int FILE_RECOGNISED = 2;
constexpr int FILE_UNUSABLE = 3;
// State of a batch whose deletion has begun; init() finishes it.
constexpr int FOLDER_DELETING = -1;

class CDataBaseHolderManager {
public:
    // The single manager of the process; the first call creates it (safe when
    // several threads make it at once). The library keeps its own handle, so
    // the manager is destroyed, and every database closed, at unload.
    static std::shared_ptr<CDataBaseHolderManager> GetInstance();

    // A manager of its own, for tests that run several stores in one process.
    CDataBaseHolderManager();
    ~CDataBaseHolderManager();
    CDataBaseHolderManager(const CDataBaseHolderManager&) = delete;
    CDataBaseHolderManager& operator=(const CDataBaseHolderManager&) = delete;

    // The scan-data root folder (no trailing "/"), set by the start-up export
    // before init().
    void setRootFolder(const std::string& root);
    std::string rootFolder();

    // Start-up: opens file.db3 (written from its template when missing),
    // opens the database of every subject that has a batch and deletes the
    // papers left waiting for their student match. 0, or -1 on failure.
    int init();
    // Shut-down, in order: the cloud storage kit's clean-up, every subject
    // database, then file.db3. Called by the destructor; safe to call twice.
    void shutdown();

    // The subject's holder when it is open, else nullptr; never opens.
    CDataBaseHolder* getDataBaseHolder(int subject);
    // The subject's holder, opened on first use; nullptr when it cannot be
    // opened (logged; the next call tries again).
    CDataBaseHolder* getOrOpenDataBaseHolder(int subject);

    // The file.db3 connection and the lock that guards it.
    CppSQLite3DB* getDB() { return &fileDb_; }
    std::recursive_mutex* getLock() { return &fileLock_; }

    // For the crash tests only: called with the name of each step of a
    // multi-step operation, after the step is durable.
    void setStepHookForTest(std::function<void(const char* step)> hook) { stepHook_ = std::move(hook); }

    // ---- Scan batches and image files --------------------------------------
    // Folder import: copies the *.JPG then *.tif files of request->file_path
    // into a new work folder and registers them as a new batch (state 0);
    // fills the request's batch id, creation time, total, done and state.
    int insertScanFile(int subject, FILE_INFO_MSG* request);
    // Scanner batch (state 1); hands out its creation time; the new batch id.
    int insertFolder(int subject, const std::string& outputFolder, std::string& createTime);
    // Registers one scanned page; total = pageCount. 0.
    int insertFile(int folderId, const std::string& path, int pageCount);
    // Appends the waiting images of the subject's first waiting batch; their
    // number (0 moves the batch to state 2), or -1 when no batch waits (then
    // folderId = the subject's newest recognised batch, when there is one).
    int getFilesBySubject(int subject, std::vector<std::string>& paths, int& folderId);
    // The same for recognition: with unusable set, the batch's unusable images
    // that no paper holds yet come among the waiting ones in their batch order
    // (so that every other image keeps its place in its paper), and are also
    // listed in *unusable. The paper that holds one becomes an image
    // exception, which marks its images recognised.
    int getFilesBySubject(int subject, std::vector<std::string>& paths, int& folderId, std::set<std::string>* unusable);
    // Deletes a batch with its papers; -1 when it is uploading or uploaded
    // and force is not set. Image files stay on disk.
    int deleteScanFile(int subject, int folderId, bool force);
    int setFolderUploadState(int folderId, int uploadState);
    // Re-opens a batch of the subject for upload: state 2, upload state 0;
    // -1 when the subject has no such batch.
    int openReUploadPaper(int subject, int folderId);
    // A paper settled is a paper sent: every path that makes a paper ready
    // for upload (state 0, not sent) commits the paper first and then puts
    // its batch back to upload state 0 here, so that the uploader takes it
    // again however far the batch had got; a batch being deleted stays as it
    // is. A process killed between the two leaves a ready paper in a closed
    // batch, which init() reopens (reopenUnsentBatches).
    void reopenBatchForUpload(int folderId);
    // Puts back to upload state 0 the subject's batches marked uploaded that
    // hold a ready paper (folderId > 0: only that batch). The number of
    // batches reopened; STORE_FAILED on a store error.
    int reopenUnsentBatches(int subject, int folderId = 0);

    // ---- Upload lists and batch counts -------------------------------------
    // True when the batch exists (also on a database error, so that a running
    // batch is not abandoned for a passing fault).
    bool isFolderExist(int folderId);
    int getPiciUploadState(int subject, int folderId);
    int getFilesInfo(int subject, std::vector<FILE_INFO>& list);
    int getSusscessInfo(int subject, int folderId, SUSSCESS_INFO& info);
    int getUpLoadFileInfo(int subject, std::vector<FILE_UPLOAD_INFO>& list);
    int getUnUploadPaperCountBySubject(int subject, int& count);
    int getUploadClassNameListByFolderID(int subject, int folderId, std::vector<std::string>& list);
    int getUploadSussceeClassNameList(int subject, std::vector<std::string>& list);
    int getUploadRusult(int subject, int page, int pageSize, std::vector<UPLOAD_DETAILED>& list, int& total);
    int getUploadRusultByFolderID(int subject, int folderId, int page, int pageSize, std::vector<UPLOAD_DETAILED>& list,
                                  int& total);
    int getUploadRusultByKey(int subject, const std::string& key, int page, int pageSize,
                             std::vector<UPLOAD_DETAILED>& list, int& total);
    int GetUploadRusultByKeyAndFolderID(int subject, int folderId, const std::string& className, const std::string& key,
                                        int page, int pageSize, std::vector<UPLOAD_DETAILED>& list, int& total);
    int getUploadSuccessByKey(int subject, const std::string& className, const std::string& key, int page, int pageSize,
                              std::vector<UPLOAD_DETAILED>& list, int& total);
    // ---- Result and exception queries --------------------------------------
    // Lines of the exception summary; the number of exception codes found.
    int getExceptionInfo(int subject, std::vector<EXCEPTION_TYPE_INFO>& list);
    // Papers whose state is neither 8 nor 0.
    int getExceptionCount(int subject);
    // A page of the batch's normal papers (mask 0), of the unrecognised and
    // page-missing papers with every hand-made paper after them (mask 1), or
    // of the papers with every bit of the mask (any batch); records appended.
    int getScanResult(int subject, int folderId, int mask, int page, int pageSize, std::vector<SCAN_RESULT_INFO>& list,
                      int& total);
    int getScanResultCount(int subject, int folderId, int mask);
    int getScanedResultByKey(int subject, int folderId, const std::string& className, const std::string& key, int page,
                             int pageSize, std::vector<SCAN_RESULT_INFO>& list, int& total);
    int getScanKaoHaoChongTuResult(int subject, std::vector<SCAN_KAOHAOCHONGTU_RESULT>& list);
    // Page images of the papers with any exception code of the mask's bits
    // 0 to 9; -1 for a mask without any.
    int getImgesByException(int subject, int mask, std::vector<std::string>& list);
    int getPaperByID(int subject, int paperId, std::vector<std::string>& list);
    int getErrorPaperByID(int subject, int paperId, std::vector<std::string>& list);
    int getKeGuantiAnswerResultByPaperID(int subject, int paperId, std::vector<KEGUANTI_INFO>& list);

    // ---- Exception fixes (results as listed; STORE_FAILED on a store error) --
    int ignorePaper(int subject, int paperId);
    int ignorePaperList(int subject, const std::vector<long>& paperIds);
    int ignoreErrorPaper(int subject, int paperId);
    int deleteSubjectError(int subject, int paperId);
    int deleteUnAnswerError(int subject, int paperId);
    int setKeGuantiAnswerResultByPaperID(int subject, int paperId, const std::vector<KEGUANTI_INFO>& answers);
    int setSussecssStudent(int subject, int paperId);
    int conflictPaperDo(int subject, const std::vector<int>& keep, const std::vector<int>& remove);
    int UpdatePaperStudent(int subject, int paperId, const std::string& studentId, const std::string& examNumber,
                           const std::string& name, long schoolId, const std::string& className);
    int ReplacePaperStudent(int subject, int paperId, const std::string& examNumber, int otherId);
    int mergePapersToStudent(int subject, const std::vector<long>& paperIds, const std::string& studentId,
                             const std::string& examNumber, const std::string& name, const std::string& className);

    // ---- Upload states and the question standard -----------------------------
    int reUploadAllPaperImg(int subject, int folderId);
    int reUploadPaperImg(int subject, int paperId);
    int resetUploadingStatus(const std::vector<int>& subjects);
    int setUploadErrorState(int subject, int paperId, int result);
    int setErrorPaperByID(int subject, int paperId, const std::vector<std::string>& paths);
    // Withdraws an uploaded paper from the server, then from the store: 0;
    // -1 no such paper; -2 the reply is not JSON (or no reply); -3 no status;
    // -4 the server refused.
    int removeUploadByID(int subject, int paperId);
    int saveQuestionStd(long examId, int subject, const std::string& examName, long courseId,
                        const std::string& courseName, const std::vector<MY_SCHEMA_QUESTION>& questions);

    // The first failed-upload row waiting to be sent again; 0, or -1 when none.
    int getNextUploadError(int subject, int& paperId, std::string& studentId, std::string& studentCode,
                           std::string& studentName, std::vector<std::string>& imgs);

private:
    // The failure rule: runs body(); whatever it throws is logged with the
    // operation's name and `failure` is returned. Transactions and locks in
    // the body are scoped, so they are rolled back and released on the way.
    template <typename Result, typename Body>
    Result guarded(const char* operation, Result failure, Body&& body);
    // body(db) on the subject's result.db3 (opened on first use) under its lock.
    template <typename Body>
    int onSubject(const char* operation, int subject, Body&& body, int failure = STORE_FAILED);
    // body(db) on file.db3 under the file lock.
    template <typename Body>
    int onFileDb(const char* operation, Body&& body);

    // body(db) on the subject's database under its lock, inside an operation
    // that is already guarded: errors go on to its failure rule.
    template <typename Body>
    int onSubjectOrThrow(int subject, Body&& body)
    {
        CDataBaseHolder* holder = holderOnFirstUse(subject);
        std::lock_guard<std::recursive_mutex> lock(*holder->getLock());
        return body(*holder->getDB());
    }

    // Looks the subject up and opens it when missing, under the holders lock
    // only; throws CppSQLite3Exception when the open fails.
    CDataBaseHolder* holderOnFirstUse(int subject);
    // Deletes one paper with its exceptions, results and pages.
    static void deletePaper(CppSQLite3DB& db, int paperId);
    // The end of a fix that settled a paper of folderId (committed already):
    // the batch is reopened for upload (setSussecssStudent gives it state 2).
    void settledInBatch(int folderId, int uploadState = 0);
    // Sets the batch's upload state unless the batch is being deleted.
    void markBatchForUpload(int folderId, int uploadState);
    // Whether the subject has that batch (not being deleted); under the file
    // lock; throws on a store error.
    bool isBatchOfSubject(int subject, int folderId);
    static void logFailure(const char* operation, const char* message);
    // Whether text is valid UTF-8 (the local text of this build): only such a
    // text is stored and compared as given.
    static bool isStoredText(const std::string& text);
    // Binds a text a list is searched by: key as a "contains" pattern (or as
    // it is). A text that is not valid UTF-8 could only be compared in its
    // converted form, which other invalid texts share: it binds NULL, which
    // matches nothing.
    static void bindSearchText(CppSQLite3Statement& stmt, const char* name, const std::string& text, bool contains);
    void step(const char* name)
    {
        if (stepHook_)
            stepHook_(name);
    }

    // The two later steps of a batch deletion (its papers, then its rows);
    // run by deleteScanFile and by init() for batches left marked.
    void deleteBatchPapers(int subject, int folderId);
    void deleteBatchRows(int folderId);
    // Start-up: finishes marked deletions and removes the work folders of
    // imports whose process died.
    void finishInterruptedWork();
    // Start-up: marks recognised the waiting images that a stored paper holds.
    void reconcileStoredImages();
    // Start-up: reopens the batches marked uploaded that hold a ready paper.
    void reopenBatchesOfSettledPapers();
    // init() for another exam: closes the first exam's databases.
    void closeForOtherExam();

    std::mutex rootLock_;
    std::string root_;

    std::mutex holdersLock_;
    std::map<int, std::unique_ptr<CDataBaseHolder>> holders_;

    std::recursive_mutex fileLock_;
    CppSQLite3DB fileDb_;
    std::string openedPath_;  // of fileDb_; under fileLock_
    // Holders of an exam set up before the current one, closed.
    std::vector<std::unique_ptr<CDataBaseHolder>> retired_;
    bool shutDown_ = false;
    std::function<void(const char*)> stepHook_;
};

template <typename Result, typename Body>
Result CDataBaseHolderManager::guarded(const char* operation, Result failure, Body&& body)
{
    try {
        return body();
    } catch (const CppSQLite3Exception& e) {
        logFailure(operation, e.errorMessage());
    } catch (const std::exception& e) {
        logFailure(operation, e.what());
    } catch (...) {
        logFailure(operation, "unknown error");
    }
    return failure;
}

template <typename Body>
int CDataBaseHolderManager::onSubject(const char* operation, int subject, Body&& body, int failure)
{
    return guarded(operation, failure, [&]() -> int {
        CDataBaseHolder* holder = holderOnFirstUse(subject);
        std::lock_guard<std::recursive_mutex> lock(*holder->getLock());
        return body(*holder->getDB());
    });
}

template <typename Body>
int CDataBaseHolderManager::onFileDb(const char* operation, Body&& body)
{
    return guarded(operation, STORE_FAILED, [&]() -> int {
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        return body(fileDb_);
    });
}
