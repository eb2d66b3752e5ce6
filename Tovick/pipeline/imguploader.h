#pragma once
// The upload scheduler: takes the subjects queued for upload in turn (the
// task pool's subject list), finds each subject's next batch that is not yet
// uploaded, and hands it to its one paper upload worker. A subject without a
// batch left is dropped from the queue and announced with
// WM_IDENTIFOR_UPLOAD_SUBJECT_END.
//
// Stopping: a stop command makes the scheduler hand out nothing more; it
// then stops its worker, which leaves its batch after the paper it is on
// (the batch goes back to "not uploaded"), and ends once the worker has. It
// can be started again afterwards.
//
// Threads: the steps run on the scheduler's own thread; setHwnd,
// currentTask and the IService commands come from the client's thread; the
// worker calls setBatchUploadState from its thread.
#include "pipeline/imageuploadworker.h"
#include "pipeline/iservice.h"
#include "windowmessages.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CDataBaseHolderManager;
class TaskPool;

class CImgUploader : public IService {
public:
    CImgUploader();
    ~CImgUploader() override;

    // Sets upload_state of a batch in file.db3; 1. Any thread.
    int setBatchUploadState(int folderId, int state);

    // The window for the upload messages; a batch already handed over keeps
    // the window it got.
    void setHwnd(HWND hwnd) { hwnd_ = hwnd; }
    HWND hwnd() const { return hwnd_.load(); }
    // The batch being prepared or uploaded (batch id -1 before the first).
    IMG_UPLOAD_TASK currentTask();

    CImageUploadWorker& worker() { return worker_; }

    // Tests run the scheduler on a store of their own; by default it uses the
    // process's store. Call before Start.
    void setStore(CDataBaseHolderManager* store) { testStore_ = store; }

protected:
    int OnStarting() override;
    int OnRunning() override;
    int OnStopping() override;

private:
    enum Step { PickSubject = 0, BatchFound = 1, HandOver = 2, Holding = 3 };
    void pickSubject();
    void handOver();
    // Whether a queued subject is not taken yet.
    bool subjectWaiting();
    // Waits up to the scheduler's period, until ready(), a command or wake().
    void waitForWork(const std::function<bool()>& ready);
    CDataBaseHolderManager* store();

    TaskPool* pool_;  // made before the scheduler, so it outlives it
    int poolListener_ = 0;
    std::shared_ptr<CDataBaseHolderManager> storeRef_;
    CDataBaseHolderManager* testStore_ = nullptr;
    std::recursive_mutex* storeLock_ = nullptr;
    CppSQLite3DB* batchDb_ = nullptr;
    std::wstring uploadUrl_;
    std::wstring missExamUrl_;
    int step_ = PickSubject;
    int hasTask_ = 0;
    std::atomic<HWND> hwnd_{nullptr};
    std::mutex currentLock_;
    IMG_UPLOAD_TASK current_;
    UploadTaskSlot slots_[2];
    CImageUploadWorker worker_;
};
