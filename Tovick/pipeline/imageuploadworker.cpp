#include "pipeline/imageuploadworker.h"

#include "pipeline/httpclient.h"
#include "pipeline/imguploader.h"
#include "pipeline/taskpool.h"
#include "pipeline/uploadqueries.h"
#include "pipeline/uploadsettings.h"
#include "pipeline/widetext.h"
#include "platform/system.h"
#include "store/storelog.h"
#include "ucloudsdk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A worker with nothing to do waits this long at most: AssignTask and the
// commands wake it at once.
constexpr int kIdleWaitMs = 5000;
// While its subject is paused the worker looks again after this pause.
constexpr int kPausedSleepMs = 1000;
// The pause before a failed cloud put is tried once more.
constexpr int kCloudRetryMs = 50;
// Task pool state of a paused subject, and of one no longer queued.
constexpr int kSubjectPaused = 1;
constexpr int kSubjectGone = -1;

const char kUploadSucceeded[] = "成功";
const char kNoImageFolder[] = ":查找图片失败";
const char kImagesFailed[] = ":上传图片失败";
const char kNoMessage[] = "通信数据异常";

std::string format(const char* fmt, int a, int b)
{
    char text[128];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

int64_t elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

bool endsWithJpg(const std::string& name)
{
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".jpg") == 0;
}

// Names of the regular *.jpg files of folder, sorted so that a paper's pages
// are put in a stable order.
std::vector<std::string> jpgFiles(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (!endsWithJpg(name))
            continue;
        struct stat st;
        if (::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool cloudCodeOk(int code)
{
    return code == 0 || code / 100 == 2;
}

// On a pool thread: puts one image.
int UploadImageTask(void* arg)
{
    auto* item = static_cast<ImageUploadItem*>(arg);
    try {
        item->result = putCloudFile(item->bucket, item->objectKey, item->filePath) ? 0 : -1;
    } catch (...) {
        item->result = -1;
        WriteLog("云服务上传失败");
    }
    return 0;
}

// On the same pool thread, right after the put: lists the image (also a
// failed one: its paper fails as a whole and the list is not sent) and
// counts it done.
void ImageUploadDone(void* arg)
{
    auto* item = static_cast<ImageUploadItem*>(arg);
    ImageUploadBatch* batch = item->batch;
    std::lock_guard<std::mutex> guard(batch->lock);
    try {
        batch->results.emplace_back(item->fileName, item->urlPrefix + item->objectKey);
    } catch (...) {
    }
    if (--batch->outstanding == 0)
        batch->done.notify_all();
}

void writeDiagnostic(unsigned long clock, const std::string& reply)
{
    std::string folder = uploadDiagnosticFolder();
    ::mkdir(folder.c_str(), 0700);
    const std::string text = boundedText(reply, 4096);
    const int fd =
        ::open((folder + "/" + std::to_string(clock) + ".txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;
    ::close(fd);
}

}  // namespace

std::string uploadDiagnosticFolder()
{
    return platform::programFolder() + "/wzq/kvj";
}

bool putCloudFile(const std::string& bucket, const std::string& key, const std::string& path)
{
    ufile_error err = ufile_put_file_by_filepath(bucket.c_str(), key.c_str(), "", path.c_str());
    if (!cloudCodeOk(err.code)) {
        WriteLog("云服务重传");
        Sleep(kCloudRetryMs);
        err = ufile_put_file_by_filepath(bucket.c_str(), key.c_str(), "", path.c_str());
        if (!cloudCodeOk(err.code)) {
            WriteLog("云服务上传失败");
            return false;
        }
    }
    char text[1200];
    std::snprintf(text, sizeof text, "云服务上传成功： key = %s path=%s \n", key.c_str(), path.c_str());
    WriteLog(text);
    return true;
}

// What one run of a batch carries from paper to paper.
struct CImageUploadWorker::RunContext {
    UploadSettings settings;
    std::unique_ptr<uploadqueries::AnswerQuery> answers;
    IMG_UPLOAD_TASK progress;
};

CImageUploadWorker::CImageUploadWorker() = default;

CImageUploadWorker::~CImageUploadWorker()
{
    StopAndWait();
}

int CImageUploadWorker::AssignTask(UploadTaskSlot* slot)
{
    if (step_.load() == 2)
        return 0;
    task_ = slot;
    step_ = 1;
    wake();
    return 1;
}

void CImageUploadWorker::setBatchState(int state)
{
    if (owner_)
        owner_->setBatchUploadState(task_->folderId, state);
}

int CImageUploadWorker::OnRunning()
{
    switch (step_.load()) {
    case 1: {
        UploadTaskSlot& t = *task_;
        setBatchState(2);
        UploadCounts counts;
        try {
            std::lock_guard<std::recursive_mutex> guard(*t.dbLock);
            counts = uploadqueries::countBatch(*t.db, t.folderId);
        } catch (const CppSQLite3Exception& e) {
            WriteLog(std::string("upload count: ") + e.errorMessage());
        }
        t.total = counts.total;
        t.uploaded = counts.uploaded;
        t.failed = counts.failed;
        WriteLog(t.total);
        WriteLog(t.failed);
        WriteLog(t.uploaded);
        step_ = 2;
        return SERVICE_RUNNING;
    }
    case 2: {
        UploadTaskSlot& t = *task_;
        int left = 1;
        try {
            left = UploadFolder();
        } catch (const CppSQLite3Exception& e) {
            WriteLog(std::string("upload: ") + e.errorMessage());
        } catch (const std::exception& e) {
            WriteLog(std::string("upload: ") + e.what());
        }
        if (left == 1) {
            setBatchState(0);
        } else {
            // Marked uploaded first, then looked at once more: a paper that
            // became ready after the run's last look is either seen here, or
            // its batch is reopened after this mark (whoever makes a paper
            // ready commits it, then reopens its batch), so it never stays
            // unsent in a batch marked uploaded.
            if (batchDoneHook_)
                batchDoneHook_(t.folderId);
            setBatchState(3);
            bool more = false;
            try {
                std::lock_guard<std::recursive_mutex> guard(*t.dbLock);
                more = uploadqueries::hasPapersToUpload(*t.db, t.folderId);
            } catch (const CppSQLite3Exception& e) {
                WriteLog(std::string("upload check: ") + e.errorMessage());
                more = true;  // taken again rather than left closed
            }
            if (more)
                setBatchState(0);
            WriteLog("msg->upload_task_id ");
            WriteLog(t.folderId);
            WriteLog(t.total);
            WriteLog(t.failed);
            WriteLog(t.uploaded);
            if (t.hwnd) {
                auto* done = new IMG_UPLOAD_TASK();
                done->upload_task_id = t.folderId;
                done->uploaded = t.uploaded;
                done->failed = t.failed;
                done->total = t.total;
                done->subject = t.subjectId;
                postRecord(t.hwnd, WM_IDENTIFOR_UPLOAD_TASK_PROGRESS, done);
            }
        }
        // Only now may the scheduler look at the subject again: a batch still
        // marked as uploading is the first it picks, so released before its
        // state was set, a finished batch was run a second time.
        TaskPool::GetInstance()->releaseTask(t.subjectId);
        step_ = 0;
        t.busy = 0;
        // The scheduler waits for a free worker and a subject to hand out.
        if (owner_)
            owner_->wake();
        return SERVICE_RUNNING;
    }
    default: {
        int next = IService::OnRunning();
        if (next != SERVICE_RUNNING)
            return next;
        waitForWork(kIdleWaitMs, [this] { return step_.load() != 0; });
        return SERVICE_RUNNING;
    }
    }
}

bool CImageUploadWorker::mustLeave()
{
    TaskPool& pool = *TaskPool::GetInstance();
    int subject = task_->subjectId;
    while (pool.getTaskState(subject) == kSubjectPaused) {
        waitForWork(kPausedSleepMs);
        if (IService::OnRunning() != SERVICE_RUNNING)
            return true;
    }
    return IService::OnRunning() != SERVICE_RUNNING || pool.getTaskState(subject) == kSubjectGone;
}

int CImageUploadWorker::UploadFolder()
{
    UploadTaskSlot& t = *task_;
    RunContext run;
    run.settings = currentUploadSettings();
    std::vector<UploadPaperRow> papers;
    {
        std::lock_guard<std::recursive_mutex> guard(*t.dbLock);
        papers = uploadqueries::selectPapers(*t.db, t.folderId);
        run.answers.reset(new uploadqueries::AnswerQuery(*t.db));
    }
    run.progress.upload_task_id = t.folderId;
    run.progress.uploaded = t.uploaded;
    run.progress.failed = t.failed;
    run.progress.total = t.total;
    run.progress.subject = t.subjectId;
    if (!papers.empty())
        ::mkdir(uploadDiagnosticFolder().c_str(), 0700);

    int position = 0;
    for (const UploadPaperRow& paper : papers) {
        // Pause and stop are obeyed between papers, before each one.
        if (mustLeave())
            return 1;
        uploadPaper(run, paper, ++position);
    }
    std::lock_guard<std::recursive_mutex> guard(*t.dbLock);
    run.answers.reset();
    return uploadqueries::hasPapersToUpload(*t.db, t.folderId) ? 1 : 0;
}

void CImageUploadWorker::uploadPaper(RunContext& run, const UploadPaperRow& paper, int position)
{
    UploadTaskSlot& t = *task_;
    const UploadSettings& s = run.settings;
    WriteLog(format("文件%d ,上传位置%d", t.folderId, position));
    if (paper.quekaoFlag == 1) {
        reportAbsent(run, paper);
        return;
    }
    std::string prefix = uploadKeyPrefix(kPaperKeyRoot, s.examId, s.schoolId, t.subjectId, paper.studentId);
    std::string folder;
    bool found;
    {
        std::lock_guard<std::recursive_mutex> guard(*t.dbLock);
        found = uploadqueries::findImageFolder(*t.db, paper.studentCode, paper.paperId, folder);
    }
    if (!found) {
        ++t.failed;
        record(run, paper, false, kNoImageFolder, false);
        return;
    }

    auto started = std::chrono::steady_clock::now();
    std::vector<UploadedImage> images;
    if (UploadFolderImages(folder, prefix, images, *TaskPool::GetInstance()) != 0) {
        ++t.failed;
        record(run, paper, false, kImagesFailed, false);
        return;
    }
    WriteLog("ucloud上传：");
    WriteLog(long(elapsedMs(started)));

    std::vector<UploadAnswerRow> answers;
    {
        std::lock_guard<std::recursive_mutex> guard(*t.dbLock);
        answers = run.answers->answers(paper.paperId);
    }
    std::string json = paperResultJson(s.examId, paper, images, answers);
    WriteLog("json_str");
    WriteLog(json);

    CInputFiled jsonField(L"json", localToWide(json));
    CInputFiled school(L"school_id", localToWide(s.schoolId));
    CInputFiled subject(L"subject_id", std::to_wstring(t.subjectId));
    CInputFiled exam(L"exam_id", localToWide(s.examId));
    std::string reply;
    unsigned long clock = GetTickCount();
    started = std::chrono::steady_clock::now();
    int sent;
    std::string failure;
    {
        CHttpClient client(kStandardUserAgent);
        client.SetToken(s.sessionId);
        sent = client.HttpPostMultipart(t.uploadUrl, {&jsonField, &school, &subject, &exam}, reply);
        failure = client.failure();
    }
    WriteLog("接口上传：");
    WriteLog(long(elapsedMs(started)));
    WriteLog(wideToLocal(t.uploadUrl));
    WriteLog(boundedText(reply));

    // Only a 2xx reply can say the paper was taken; any other failure is
    // recorded with its cause.
    ReplyVerdict verdict = judgeReply(sent == HTTP_OK ? reply : std::string());
    if (sent == HTTP_OK && !verdict.hasStatus)
        writeDiagnostic(clock, reply);
    if (verdict.success)
        ++t.uploaded;
    else
        ++t.failed;
    std::string reason = kUploadSucceeded;
    if (!verdict.success)
        reason = boundedText(sent == HTTP_OK ? verdict.reason : failure);
    record(run, paper, verdict.success, reason, true);
    sendProgress(run);
}

void CImageUploadWorker::reportAbsent(RunContext& run, const UploadPaperRow& paper)
{
    UploadTaskSlot& t = *task_;
    const UploadSettings& s = run.settings;
    std::string body = missExamBody(s.schoolId, t.subjectId, s.examId, paper.studentId);
    std::string reply;
    int sent;
    std::string failure;
    {
        CHttpClient client(kStandardUserAgent);
        client.SetToken(s.sessionId);
        sent = client.HttpPost(t.missExamUrl, localToWide(body), reply);
        failure = client.failure();
    }
    WriteLog(wideToLocal(t.missExamUrl));
    WriteLog(boundedText(reply));
    ReplyVerdict verdict = judgeReply(sent == HTTP_OK ? reply : std::string());
    std::string info = kUploadSucceeded;
    if (!verdict.success) {
        ++t.failed;
        if (sent != HTTP_OK)
            info = paper.studentName + ":" + failure;
        else
            info = verdict.statusOk ? verdict.reason
                                    : paper.studentName + ":" + (verdict.hasMessage ? verdict.message : kNoMessage);
        info = boundedText(info);
    } else {
        ++t.uploaded;
    }
    record(run, paper, verdict.success, info, false);
    sendProgress(run);
}

void CImageUploadWorker::record(RunContext& run, const UploadPaperRow& paper, bool success, const std::string& info,
                                bool imagesUploaded)
{
    UploadTaskSlot& t = *task_;
    try {
        std::lock_guard<std::recursive_mutex> guard(*t.dbLock);
        uploadqueries::recordOutcome(*t.db, paper.paperId, success, info, imagesUploaded);
    } catch (const CppSQLite3Exception& e) {
        // The paper stays waiting and is taken again by a later run.
        WriteLog(std::string("upload record: ") + e.errorMessage());
        return;
    }
    if (success && t.hwnd)
        PostMessage(t.hwnd, WM_PAPER_STATE_CHANGED, WPARAM(t.subjectId), 0);
}

void CImageUploadWorker::sendProgress(RunContext& run)
{
    UploadTaskSlot& t = *task_;
    run.progress.failed = t.failed;
    run.progress.uploaded = t.uploaded;
    WriteLog("SendMessage WM_IDENTIFOR_UPLOAD_TASK_PROGRESS ");
    WriteLog(t.folderId);
    WriteLog(t.total);
    WriteLog(t.failed);
    WriteLog(t.uploaded);
    if (t.hwnd)
        SendMessage(t.hwnd, WM_IDENTIFOR_UPLOAD_TASK_PROGRESS, reinterpret_cast<WPARAM>(&run.progress), 0);
}

int CImageUploadWorker::UploadFolderImages(const std::string& folder, const std::string& prefix,
                                           std::vector<UploadedImage>& results, TaskPool& pool)
{
    UploadSettings s = currentUploadSettings();
    std::vector<std::string> names = jpgFiles(folder);
    std::vector<std::unique_ptr<ImageUploadItem>> items;
    ImageUploadBatch batch;
    for (const std::string& name : names) {
        auto item = std::make_unique<ImageUploadItem>();
        item->filePath = folder + "/" + name;
        item->fileName = name;
        item->objectKey = prefix + name;
        item->bucket = s.bucketName;
        item->urlPrefix = s.objectUrlPrefix;
        item->batch = &batch;
        items.push_back(std::move(item));
    }
    {
        std::lock_guard<std::mutex> guard(batch.lock);
        batch.outstanding = int(items.size());
    }
    for (auto& item : items)
        if (!pool.PostTask(UploadImageTask, item.get(), ImageUploadDone, 0))
            ImageUploadDone(item.get());  // the pool is ending: the image stays failed
    {
        std::unique_lock<std::mutex> guard(batch.lock);
        batch.done.wait(guard, [&] { return batch.outstanding == 0; });
        results = batch.results;
    }
    // A folder without a single image has nothing to show the marker.
    bool ok = !items.empty();
    for (const auto& item : items)
        ok = ok && item->result == 0;
    return ok ? 0 : -1;
}
