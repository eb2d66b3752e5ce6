#pragma once
// The worker that stores every recognised paper the scan pipeline queues:
// one transaction per paper with its pages, answers and exceptions; then the
// paper's images are marked recognised (unless the student matcher takes the
// paper over), the scan window is told, and the student-match list learns of
// the paper and of each batch end.
//
// A paper whose save fails is rolled back and tried again later, after a
// pause, up to kSaveAttempts times; after that it is logged and its images
// stay waiting for recognition. A subject whose database is not open yet
// keeps its task cycling through the queue, with a pause per turn.
//
// Threads: its own worker thread; setHwnd from the identification service.
// It takes the subject's holder lock for the save and the file lock after
// releasing it, never both.
#include "pipeline/iservice.h"
#include "pipeline/matchertaskmanager.h"
#include "pipeline/scantaskmanager.h"
#include "store/databaseholder.h"
#include "store/databaseholdermanager.h"

#include "platform/wintypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class CResultHandler : public IService, public CDataBaseHolder {
public:
    static constexpr int kSaveAttempts = 5;

    CResultHandler(std::shared_ptr<CDataBaseHolderManager> manager = CDataBaseHolderManager::GetInstance(),
                   std::shared_ptr<CScanTaskManager> tasks = CScanTaskManager::GetInstance(),
                   std::shared_ptr<CMatcherTaskManager> matches = CMatcherTaskManager::GetInstance());
    ~CResultHandler() override;

    bool CanPause() override { return true; }
    int setHwnd(HWND hwnd);

    // Handles one task: 1 the subject's database is not open (try again
    // later), 2 the save failed and was rolled back (try again later), else 0.
    int SavePaper(SCAN_TASK& task);
    // The paper code of paperInfo.ini beside the running program; empty when
    // missing. At most 259 characters.
    static void readPaperInfo(std::string& code);

    // Pauses of an idle or held turn and before a retry (milliseconds).
    void setPausesForTest(int idleMs, int retryMs)
    {
        idleMs_ = idleMs;
        retryMs_ = retryMs;
    }
    // Called with the name of each step of a save; may throw to fail it.
    void setStepHookForTest(std::function<void(const char*)> hook) { stepHook_ = std::move(hook); }

protected:
    int OnRunning() override;
    // Also wakes the wait for a queued paper.
    void commandGiven() override;

private:
    void step(const char* name)
    {
        if (stepHook_)
            stepHook_(name);
    }
    // Writes the paper in one transaction; returns its state word. Throws on
    // a store error (rolled back).
    int writePaper(CppSQLite3DB& db, const SCAN_TASK& task, bool recognised, int state, const std::string& examNumber,
                   int& paperId);
    static std::vector<std::string> pagePaths(CppSQLite3DB& db, int paperId);
    static int batchPageCount(CppSQLite3DB& db, int folderId);
    void postPaperSaved(int subject, int folderId, int pages);
    void postExceptionCount(CppSQLite3DB& db, int subject);

    std::shared_ptr<CDataBaseHolderManager> manager_;
    std::shared_ptr<CScanTaskManager> tasks_;
    std::shared_ptr<CMatcherTaskManager> matches_;
    std::atomic<HWND> hwnd_{nullptr};
    int idleMs_ = 300;
    int retryMs_ = 1000;
    std::function<void(const char*)> stepHook_;
};

// The texts of the exception codes, as stored in `exception_name`.
const char* exceptionName(int code);
// Inserts an exception row; page id below 1 stores NULL.
void insertException(CppSQLite3DB& db, int paperId, int code, int pageId = 0);
// Counts the subject's papers whose state is neither 8 nor 0.
int countExceptionPapers(CppSQLite3DB& db);
// Marks the file rows of these image paths recognised, under the file lock.
void setFilesRecognised(CDataBaseHolderManager& manager, const std::vector<std::string>& paths);
