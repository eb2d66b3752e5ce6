/*
 * Gives the client one entry point for uploading. Starting, stopping and the message window go to
 * the scheduler, while calls for a single subject change the task pool's list, from which the
 * scheduler picks its work.
 */
#include "imguploadmanager.h"

#include "pipeline/imguploader.h"
#include "pipeline/taskpool.h"

CImgUploadManager::CImgUploadManager() : uploader_(std::make_shared<CImgUploader>()) {}

// Copies the shared pointer only, so both managers drive the same scheduler.
CImgUploadManager::CImgUploadManager(const CImgUploadManager& other) = default;

CImgUploadManager& CImgUploadManager::operator=(const CImgUploadManager& other) = default;

CImgUploadManager::~CImgUploadManager() = default;

std::shared_ptr<CImgUploadManager> CImgUploadManager::GetInstance()
{
    static std::shared_ptr<CImgUploadManager> instance = std::make_shared<CImgUploadManager>();
    return instance;
}

// Returns the member itself, so assigning through it would replace this manager's scheduler.
std::shared_ptr<CImgUploader>& CImgUploadManager::GetImgUploader()
{
    return uploader_;
}

int CImgUploadManager::SetHandlerWndForImg(HWND hwnd)
{
    uploader_->setHwnd(hwnd);
    return 0;
}

int CImgUploadManager::StartUploadePaperSever()
{
    uploader_->Start();
    return 0;
}

int CImgUploadManager::StopUploadePaperSever()
{
    uploader_->Stop();
    return 0;
}

// Only queues the subject; uploading also needs the scheduler to be started.
int CImgUploadManager::StartUploadePaperImg(int subject)
{
    TaskPool::GetInstance()->addTask(subject);
    return 0;
}

int CImgUploadManager::StopUploadePaperImg(int subject)
{
    TaskPool::GetInstance()->removeTask(subject);
    return 0;
}

// State 1 is paused and 0 is running; the pool's answer is passed back.
int CImgUploadManager::PauseUploadePaperImg(int subject)
{
    return TaskPool::GetInstance()->setTaskState(subject, 1);
}

int CImgUploadManager::ResumeUploadePaperImg(int subject)
{
    return TaskPool::GetInstance()->setTaskState(subject, 0);
}

int CImgUploadManager::GetUploadePaperImgStatus(int subject)
{
    return TaskPool::GetInstance()->getTaskState(subject);
}

int CImgUploadManager::GetCurrentUploadTaskInfo(IMG_UPLOAD_TASK& task)
{
    task = uploader_->currentTask();
    return 1;
}
