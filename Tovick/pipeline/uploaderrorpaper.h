#pragma once
// Re-uploads the papers that the client put into the subject's upload_error
// list (exception papers the teacher merged or fixed): each row's images go
// into cloud storage as img_1.jpg, img_2.jpg, ... under the row's key folder,
// and a description of the paper goes to the marking server. Each row ends
// with ret_upload 2 (uploaded) or 3 (failed) and is not taken again.
// WM_ERROR_PAPER_UPLOAD_PROGRESS follows every uploaded row (lParam: rows
// uploaded so far in the run); WM_ERROR_PAPER_UPLOAD_END ends the run.
//
// One run at a time: the run's thread stays recorded after it ends, so Start
// refuses (-2) until Stop. Stop lets the row being uploaded finish.
//
// Threads: Start and Stop on the client's thread; the rows on the run's own
// thread.
#include "pipeline/librarythreads.h"
#include "windowmessages.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CDataBaseHolderManager;

class CUpLoadErrorPaper : private librarythreads::Stoppable {
public:
    CUpLoadErrorPaper();
    ~CUpLoadErrorPaper();
    CUpLoadErrorPaper(const CUpLoadErrorPaper&) = delete;
    CUpLoadErrorPaper& operator=(const CUpLoadErrorPaper&) = delete;

    static std::shared_ptr<CUpLoadErrorPaper> GetInstance();

    // 0 started, -1 the thread was not created, -2 a run is recorded
    // already, -3 no row is waiting.
    int Start(HWND hwnd, int subject);
    // Ends the run after its current row and forgets it; 1.
    int Stop();
    // 0 a row was uploaded, -1 no row is waiting (or its result could not be
    // recorded, which ends the run), -2 an image failed, -3 the server refused.
    int UploadNext();

    // Tests run on a store of their own; by default the process's store.
    void setStore(CDataBaseHolderManager* store) { testStore_ = store; }

private:
    void run();
    // The run's thread, as the end of the process sees it.
    bool stopped() override;
    void commandStop() override { running_ = false; }
    bool waitStopped(int timeoutMs) override;
    CDataBaseHolderManager* store();
    // Records the row's result; false when that failed.
    bool setRowState(int paperId, int state);

    std::mutex lock_;  // one row at a time, and the recorded thread
    std::unique_ptr<std::thread> thread_;
    std::atomic<bool> running_{false};
    // True from Start until the run's thread has finished its last row.
    std::mutex activeLock_;
    std::condition_variable runEnded_;  // with activeLock_
    bool active_ = false;
    HWND hwnd_ = nullptr;
    int subjectId_ = 0;
    std::wstring url_;
    int doneCount_ = 0;
    std::shared_ptr<CDataBaseHolderManager> storeRef_;
    CDataBaseHolderManager* testStore_ = nullptr;
};
