/*
 * Runs a small state machine that moves batches from queued subjects to one worker. A round of
 * OnRunning does one step: pickSubject takes a subject from the task pool and looks up its next
 * batch, and handOver fills a free slot for the worker. The batch found travels between the steps
 * in current_, which currentLock_ guards because other threads read it through currentTask.
 * OnStarting sets the database and lock that the steps and setBatchUploadState rely on, so it has
 * to run before them.
 */
#include "pipeline/imguploader.h"

#include <algorithm>

#include "pipeline/taskpool.h"
#include "pipeline/timetext.h"
#include "pipeline/uploadqueries.h"
#include "pipeline/uploadsettings.h"
#include "pipeline/widetext.h"
#include "platform/system.h"
#include "store/databaseholdermanager.h"
#include "store/storelog.h"

#include <cstring>
#include <sys/stat.h>

namespace {

// The pause of a step that found nothing to do, or whose store failed. An
// idle scheduler waits at most this long: a queued subject, a worker that
// finishes its batch and the commands wake it at once.
constexpr int kWaitMs = 1000;

}  // namespace

CImgUploader::CImgUploader() : pool_(TaskPool::GetInstance())
{
    current_.upload_task_id = -1;
    // A subject queued or let go is what an idle scheduler waits for.
    poolListener_ = pool_->addListener([this] { wake(); });
}

CImgUploader::~CImgUploader()
{
    // The listener captures this, so it is removed first. The service is then stopped here, while
    // the members its steps use still exist.
    pool_->removeListener(poolListener_);
    StopAndWait();
}

CDataBaseHolderManager* CImgUploader::store()
{
    if (testStore_)
        return testStore_;
    // Fetched on first use and kept, so the shared reference holds the store alive as long as the
    // scheduler needs it. A test store is used without being owned.
    if (!storeRef_)
        storeRef_ = CDataBaseHolderManager::GetInstance();
    return storeRef_.get();
}

int CImgUploader::setBatchUploadState(int folderId, int state)
{
    // A failed write is logged and the result is still 1, so the caller learns of it from the log
    // alone.
    try {
        std::lock_guard<std::recursive_mutex> guard(*storeLock_);
        uploadqueries::setBatchUploadState(*batchDb_, folderId, state);
    } catch (const CppSQLite3Exception& e) {
        WriteLog(std::string("setBatchUploadState: ") + e.errorMessage());
    }
    return 1;
}

IMG_UPLOAD_TASK CImgUploader::currentTask()
{
    std::lock_guard<std::mutex> guard(currentLock_);
    return current_;
}

int CImgUploader::OnStarting()
{
    CDataBaseHolderManager* s = store();
    storeLock_ = s->getLock();
    batchDb_ = s->getDB();
    UploadSettings settings = currentUploadSettings();
    // Both addresses are read once per start; changed settings reach new batches only after a stop
    // and another start.
    uploadUrl_ = settings.uploadUrl;
    missExamUrl_ = settings.serverUrl + L"/api/miss-exam";
    hasTask_ = 0;
    worker_.setOwner(this);
    worker_.Start();
    for (UploadTaskSlot& slot : slots_)
        slot.busy = 0;
    {
        std::lock_guard<std::mutex> guard(currentLock_);
        current_.upload_task_id = -1;
    }
    step_ = PickSubject;
    return SERVICE_RUNNING;
}

int CImgUploader::OnRunning()
{
    // The base's answer comes first: anything but SERVICE_RUNNING is passed on and no step runs in
    // that round.
    int next = IService::OnRunning();
    if (next != SERVICE_RUNNING)
        return next;
    try {
        switch (step_) {
        case PickSubject:
            pickSubject();
            break;
        case BatchFound:
            // Does no work itself. handOver sets step_ back to this state when it cannot hand
            // over, and the next round moves on to HandOver again.
            step_ = HandOver;
            break;
        case HandOver:
            handOver();
            break;
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("upload scheduler: ") + e.what());
        Sleep(kWaitMs);
    } catch (...) {
        WriteLog("upload scheduler: unknown error");
        Sleep(kWaitMs);
    }
    return SERVICE_RUNNING;
}

int CImgUploader::OnStopping()
{
    // The worker leaves its batch after the paper it is on; nothing new is
    // handed out meanwhile.
    worker_.Stop();
    worker_.waitUntilIdle();
    // A batch that was found but not handed over is picked again next time.
    if (step_ != PickSubject) {
        pool_->releaseTask(currentTask().subject);
        step_ = PickSubject;
    }
    return SERVICE_IDLE;
}

// Serves as a wait condition only. It looks at the pool's entries without taking one; getTasking
// decides on the next round.
bool CImgUploader::subjectWaiting()
{
    const std::vector<UploadTaskEntry> entries = pool_->entries();
    return std::any_of(entries.begin(), entries.end(), [](const UploadTaskEntry& e) { return !e.taken; });
}

void CImgUploader::waitForWork(const std::function<bool()>& ready)
{
    IService::waitForWork(kWaitMs, ready);
}

void CImgUploader::pickSubject()
{
    UploadTaskEntry entry;
    if (!pool_->getTasking(entry)) {
        waitForWork([this] { return subjectWaiting(); });
        return;
    }
    int subject = entry.subjectId;
    WriteLog(subject);
    int folderId = 0;
    std::string tempPath;
    bool found;
    try {
        std::lock_guard<std::recursive_mutex> guard(*storeLock_);
        found = uploadqueries::nextBatch(*batchDb_, subject, folderId, tempPath);
    } catch (const CppSQLite3Exception& e) {
        // Not a finished subject: it stays queued and is asked again.
        WriteLog(std::string("upload next batch: ") + e.errorMessage());
        pool_->releaseTask(subject);
        Sleep(kWaitMs);
        return;
    }
    // No batch and no error means the subject is finished. It is removed before the message is
    // posted, so a window that reacts by queuing it again does not lose the new entry.
    if (!found) {
        hasTask_ = 0;
        pool_->removeTask(subject);
        if (HWND hwnd = hwnd_.load())
            PostMessage(hwnd, WM_IDENTIFOR_UPLOAD_SUBJECT_END, WPARAM(subject), 0);
        waitForWork([this] { return subjectWaiting(); });
        return;
    }
    hasTask_ = 1;
    {
        std::lock_guard<std::mutex> guard(currentLock_);
        current_.upload_task_id = folderId;
        current_.subject = subject;
        // Clearing the field and copying at most its size less one keeps the path terminated. In a
        // field of 100 bytes, a path of 120 would be cut to 99.
        std::memset(current_.temp_path, 0, sizeof current_.temp_path);
        std::strncpy(current_.temp_path, tempPath.c_str(), sizeof current_.temp_path - 1);
    }
    step_ = BatchFound;
}

void CImgUploader::handOver()
{
    UploadTaskSlot* slot = nullptr;
    for (UploadTaskSlot& s : slots_)
        if (s.busy.load() == 0) {
            slot = &s;
            break;
        }
    // A free slot is not enough, the worker must be idle too. Meanwhile the batch stays in
    // current_, so it is not looked up again.
    if (!slot || worker_.step() != 0) {
        step_ = BatchFound;
        waitForWork([this] {
            return worker_.step() == 0 &&
                std::any_of(std::begin(slots_), std::end(slots_), [](UploadTaskSlot& s) { return s.busy.load() == 0; });
        });
        return;
    }
    IMG_UPLOAD_TASK task = currentTask();
    CDataBaseHolder* holder = store()->getOrOpenDataBaseHolder(task.subject);
    if (!holder) {
        // Logged by the store; the subject is tried again on its next turn.
        pool_->releaseTask(task.subject);
        step_ = PickSubject;
        Sleep(kWaitMs);
        return;
    }
    // The worker gets the subject's own database and lock, not batchDb_ and storeLock_, which
    // serve the list of batches.
    slot->db = holder->getDB();
    slot->dbLock = holder->getLock();
    std::string tempPath = task.temp_path;
    slot->workFolder.clear();
    // The folder is named by the time of the hand-over and lies below the batch's temp path.
    // Without a temp path, workFolder stays empty.
    if (!tempPath.empty()) {
        std::string work = tempPath + "/" + currentTimeStamp();
        ::mkdir(work.c_str(), 0700);
        slot->workFolder = localToWide(work);
    }
    slot->busy = 1;
    slot->subjectId = task.subject;
    slot->folderId = task.upload_task_id;
    slot->uploadUrl = uploadUrl_;
    slot->missExamUrl = missExamUrl_;
    slot->hwnd = hwnd_.load();
    // Slots are reused, so the counts of an earlier batch are cleared.
    slot->total = slot->uploaded = slot->failed = 0;
    WriteLog("worker task go");
    WriteLog(task.subject);
    // Comes after the slot is filled, because the worker reads it on its own thread from here on.
    worker_.AssignTask(slot);
    step_ = PickSubject;
}
