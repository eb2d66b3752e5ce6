/*
 * Works through a subject's list of error papers on a background thread: a pass takes the next
 * waiting row, stores its images in the cloud, posts the paper's description and records the row's
 * result, which moves the list on. Start prepares the shared fields and then makes the thread;
 * Stop signals it and joins it. lock_ covers the row in progress and the recorded thread, while
 * activeLock_ covers the flag that tells waiters whether the run has ended. The stop signal
 * running_ is atomic, so it can be cleared while a row holds lock_.
 */
#include "pipeline/uploaderrorpaper.h"

#include "pipeline/httpclient.h"
#include "pipeline/imageuploadworker.h"
#include "pipeline/uploadjson.h"
#include "pipeline/uploadsettings.h"
#include "pipeline/widetext.h"
#include "store/databaseholdermanager.h"
#include "store/storelog.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRowUploaded = 2;
constexpr int kRowFailed = 3;

}  // namespace

CUpLoadErrorPaper::CUpLoadErrorPaper()
{
    librarythreads::add(this);
}

CUpLoadErrorPaper::~CUpLoadErrorPaper()
{
    // Taken off the list first, so that librarythreads no longer refers to an object being
    // destroyed. Stop then joins a run still going, as its thread uses these members.
    librarythreads::remove(this);
    Stop();
}

bool CUpLoadErrorPaper::stopped()
{
    std::lock_guard<std::mutex> guard(activeLock_);
    return !active_;
}

bool CUpLoadErrorPaper::waitStopped(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(activeLock_);
    // The condition is tested before the first wait, so a run that has already ended gives true at
    // once; false means that the time ran out.
    return runEnded_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return !active_; });
}

std::shared_ptr<CUpLoadErrorPaper> CUpLoadErrorPaper::GetInstance()
{
    static std::shared_ptr<CUpLoadErrorPaper> instance = std::make_shared<CUpLoadErrorPaper>();
    return instance;
}

CDataBaseHolderManager* CUpLoadErrorPaper::store()
{
    if (testStore_)
        return testStore_;
    // The reference is kept in a member so that the raw pointer returned stays valid for this
    // object's lifetime.
    if (!storeRef_)
        storeRef_ = CDataBaseHolderManager::GetInstance();
    return storeRef_.get();
}

int CUpLoadErrorPaper::Start(HWND hwnd, int subject)
{
    int paperId = 0;
    std::string studentId, studentCode, studentName;
    std::vector<std::string> imgs;
    // Only a probe: the values are dropped and the run fetches the row again. It comes before the
    // check for a recorded run, so with an empty list the client gets -3 even where -2 would also
    // apply.
    if (store()->getNextUploadError(subject, paperId, studentId, studentCode, studentName, imgs) != 0)
        return -3;
    librarythreads::stopAtProcessEnd();
    std::lock_guard<std::mutex> guard(lock_);
    if (thread_)
        return -2;
    hwnd_ = hwnd;
    subjectId_ = subject;
    running_ = true;
    url_ = currentUploadSettings().serverUrl + L"/api/upload-error-student-paper";
    doneCount_ = 0;
    {
        std::lock_guard<std::mutex> active(activeLock_);
        // Set before the thread exists. Set afterwards, it could overwrite the false of a run that
        // had already ended, and waiters would wait in vain.
        active_ = true;
    }
    try {
        thread_.reset(new std::thread(&CUpLoadErrorPaper::run, this));
    } catch (...) {
        running_ = false;
        std::lock_guard<std::mutex> active(activeLock_);
        active_ = false;
        return -1;
    }
    return 0;
}

int CUpLoadErrorPaper::Stop()
{
    // Cleared before lock_ is requested: the run holds that lock during a row, and would otherwise
    // be free to begin another one while Stop waits.
    running_ = false;
    std::unique_ptr<std::thread> ended;
    {
        std::lock_guard<std::mutex> guard(lock_);
        ended = std::move(thread_);
    }
    // Joined outside the lock: the run takes the lock for each row.
    if (ended && ended->joinable()) {
        // A thread that joins itself would fail with an exception, so a Stop made on the run's own
        // thread lets it go instead.
        if (ended->get_id() == std::this_thread::get_id())
            ended->detach();
        else
            ended->join();
    }
    return 1;
}

void CUpLoadErrorPaper::run()
{
    int last = 0;
    // Only -1 ends the loop. Rows that return 0, -2 or -3 have had their result recorded, so the
    // next pass finds a different row.
    while (running_ && last != -1) {
        std::lock_guard<std::mutex> guard(lock_);
        try {
            last = UploadNext();
        } catch (const std::exception& e) {
            WriteLog(std::string("error paper upload: ") + e.what());
            // An exception may have left the row unrecorded, and going on would fetch the same row
            // again and again.
            last = -1;
        }
    }
    // Posted before active_ falls, so whoever waits for the end of the run knows that the message
    // has been sent.
    PostMessage(hwnd_, WM_ERROR_PAPER_UPLOAD_END, WPARAM(subjectId_), 0);
    {
        std::lock_guard<std::mutex> active(activeLock_);
        active_ = false;
    }
    runEnded_.notify_all();
}

bool CUpLoadErrorPaper::setRowState(int paperId, int state)
{
    return store()->setUploadErrorState(subjectId_, paperId, state) == 0;
}

int CUpLoadErrorPaper::UploadNext()
{
    int paperId = 0;
    std::string studentId, studentCode, studentName;
    std::vector<std::string> imgs;
    if (store()->getNextUploadError(subjectId_, paperId, studentId, studentCode, studentName, imgs) != 0)
        return -1;
    UploadSettings s = currentUploadSettings();
    std::string prefix = uploadKeyPrefix(kErrorPaperKeyRoot, s.examId, s.schoolId, subjectId_, studentId);
    std::vector<UploadedImage> images;
    int position = 0;
    for (const std::string& path : imgs) {
        // A list written with a closing ";" has an empty last piece.
        if (path.empty())
            continue;
        char name[32];
        // position grows only for pieces that are not empty, so the numbers have no gaps:
        // "a.jpg;;b.jpg;" gives img_1.jpg and img_2.jpg.
        std::snprintf(name, sizeof name, "img_%d.jpg", ++position);
        std::string key = prefix + name;
        // The first image that fails gives up the paper, and nothing is posted for it. If the
        // failure cannot be recorded, -1 ends the run, since the row would still be waiting.
        if (!putCloudFile(s.bucketName, key, path))
            return setRowState(paperId, kRowFailed) ? -2 : -1;
        images.emplace_back(name, s.objectUrlPrefix + key);
    }
    std::string json = errorPaperJson(studentId, studentCode, studentName, images);
    CInputFiled jsonField(L"json", localToWide(json));
    CInputFiled school(L"school_id", localToWide(s.schoolId));
    CInputFiled subject(L"subject_id", std::to_wstring(subjectId_));
    CInputFiled exam(L"exam_id", localToWide(s.examId));
    std::string reply;
    {
        CHttpClient client(kStandardUserAgent);
        client.SetToken(s.sessionId);
        // The fields are passed by address and must outlive this call. Its outcome is judged by
        // the reply alone: one left empty does not parse and counts as a refusal.
        client.HttpPostMultipart(url_, {&jsonField, &school, &subject, &exam}, reply);
    }
    if (!replyStatusOk(reply))
        return setRowState(paperId, kRowFailed) ? -3 : -1;
    // The row is marked only after the server has accepted the paper, so an interruption before
    // this point leaves it waiting for another run.
    if (!setRowState(paperId, kRowUploaded))
        return -1;
    ++doneCount_;
    PostMessage(hwnd_, WM_ERROR_PAPER_UPLOAD_PROGRESS, WPARAM(subjectId_), LPARAM(doneCount_));
    return 0;
}
