#pragma once
// The paper upload worker: uploads one scan batch of one subject at a time.
// For each paper of the batch that is ready and not yet uploaded it puts the
// paper's page images into cloud storage (in parallel on the task pool),
// posts the paper's result to the marking server, and records the outcome on
// the paper (ret_upload 2 or 3 with the reason in upload_info). Absent papers
// are reported to their own server path instead.
//
// Messages to the slot's window: WM_IDENTIFOR_UPLOAD_TASK_PROGRESS sent after
// each paper that reached the server (the worker's own record, valid during
// the call) and posted once with a new record when the batch is done;
// WM_PAPER_STATE_CHANGED posted after each uploaded paper.
//
// Threads: AssignTask and step() are called by the scheduler's thread; the
// steps run on the worker's own thread; the image puts run on the task
// pool's threads. Stop is obeyed between papers.
#include "pipeline/iservice.h"
#include "pipeline/uploadjson.h"
#include "windowmessages.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CImgUploader;
class CppSQLite3DB;
class TaskPool;

// One batch handed to the worker. The scheduler fills it while busy is 0 and
// hands it over; from then on the worker owns it until it sets busy to 0.
struct UploadTaskSlot {
    std::wstring uploadUrl;    // where each paper's result is posted
    std::wstring missExamUrl;  // where absent papers are reported
    std::wstring workFolder;   // made by the scheduler for this batch
    int folderId = 0;
    int subjectId = 0;
    int total = 0;     // papers counted for the progress display
    int uploaded = 0;  // of those, ret_upload 2
    int failed = 0;    // of those, ret_upload 3
    HWND hwnd = nullptr;
    std::recursive_mutex* dbLock = nullptr;  // the subject holder's lock
    CppSQLite3DB* db = nullptr;              // the subject's result.db3
    std::atomic<int> busy{0};
};

// The images of one paper that are still being put; the paper's thread waits
// until outstanding is 0.
struct ImageUploadBatch {
    std::mutex lock;
    std::condition_variable done;
    int outstanding = 0;
    std::vector<UploadedImage> results;  // (file name, public URL), in finishing order
};

// One image of a paper, owned by the paper's upload for its duration.
struct ImageUploadItem {
    std::string filePath;
    std::string fileName;
    std::string objectKey;
    std::string bucket;
    std::string urlPrefix;
    int result = -1;  // 0 put, -1 failed (or not yet put)
    ImageUploadBatch* batch = nullptr;
};

// Puts one file into the bucket with the callers' retry rule: a failed put
// is tried once more after 50 ms. True when one of the two succeeded.
bool putCloudFile(const std::string& bucket, const std::string& key, const std::string& path);

class CImageUploadWorker : public IService {
public:
    CImageUploadWorker();
    ~CImageUploadWorker() override;

    void setOwner(CImgUploader* owner) { owner_ = owner; }
    // Takes a batch: 0 (refused) while a counted batch is being uploaded, else 1.
    int AssignTask(UploadTaskSlot* slot);
    // 0 idle, 1 a batch was handed over, 2 counted and uploading.
    int step() const { return step_.load(); }

    // Uploads every *.jpg of folder (any letter case) under prefix + file
    // name, in parallel on pool; 0 when all were put, -1 otherwise. results
    // receives (file name, URL) of every image, also of failed ones.
    static int UploadFolderImages(const std::string& folder, const std::string& prefix,
                                  std::vector<UploadedImage>& results, TaskPool& pool);

    // For the tests only: called on the worker's thread when a run found
    // nothing left of its batch, before the batch is marked uploaded.
    void setBatchDoneHookForTest(std::function<void(int folderId)> hook) { batchDoneHook_ = std::move(hook); }

protected:
    int OnRunning() override;

private:
    // 0 when no paper of the batch is left to upload, 1 otherwise (more than
    // one run's worth, papers that became ready meanwhile, or interrupted).
    int UploadFolder();
    // One paper: its images, its result and its outcome; a present paper
    // and an absent one.
    struct RunContext;
    void uploadPaper(RunContext& run, const UploadPaperRow& paper, int position);
    void reportAbsent(RunContext& run, const UploadPaperRow& paper);
    void record(RunContext& run, const UploadPaperRow& paper, bool success, const std::string& info,
                bool imagesUploaded);
    void sendProgress(RunContext& run);
    // Pause and stop between papers: true when the batch must be left.
    bool mustLeave();
    void setBatchState(int state);

    CImgUploader* owner_ = nullptr;
    UploadTaskSlot* task_ = nullptr;
    std::atomic<int> step_{0};
    std::function<void(int)> batchDoneHook_;
};

// The folder beside the library's log where replies without a status are
// kept for diagnosis, one file per reply.
std::string uploadDiagnosticFolder();
