#pragma once
// The exported facade of the upload road: the upload scheduler and the task
// pool's queue of subjects. The exported upload functions call it.
//
// Threads: the client's GUI thread. Nothing here waits for a worker.
#include "tovick_api.h"

#include "windowmessages.h"

#include <memory>

class CImgUploader;

class TOVICK_API CImgUploadManager {
public:
    CImgUploadManager();
    // Copies share the scheduler.
    CImgUploadManager(const CImgUploadManager& other);
    CImgUploadManager& operator=(const CImgUploadManager& other);
    ~CImgUploadManager();

    // The process-wide facade, created on first use.
    static std::shared_ptr<CImgUploadManager> GetInstance();
    std::shared_ptr<CImgUploader>& GetImgUploader();

    // Sets the window of the upload messages; 0.
    int SetHandlerWndForImg(HWND hwnd);
    // Starts and stops the scheduler's thread; 0 (the worker's answer is not
    // passed on).
    int StartUploadePaperSever();
    int StopUploadePaperSever();
    // Queues a subject (running, not taken), or drops it from the queue; 0.
    int StartUploadePaperImg(int subject);
    int StopUploadePaperImg(int subject);
    // 0 done, 1 the subject is not queued.
    int PauseUploadePaperImg(int subject);
    int ResumeUploadePaperImg(int subject);
    // 0 running, 1 paused, -1 not queued.
    int GetUploadePaperImgStatus(int subject);
    // Copies the batch being prepared or uploaded; 1.
    int GetCurrentUploadTaskInfo(IMG_UPLOAD_TASK& task);

private:
    std::shared_ptr<CImgUploader> uploader_;
};
