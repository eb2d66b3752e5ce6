#include "pipeline/imagescanworker.h"

#include "pipeline/identifor.h"
#include "pipeline/librarysettings.h"
#include "pipeline/matchertaskmanager.h"
#include "pipeline/mytemplatemanager.h"
#include "pipeline/recognitionflags.h"
#include "pipeline/scantaskmanager.h"
#include "pipeline/separatethreadtwainfeeder.h"
#include "pipeline/widetext.h"
#include "store/databaseholdermanager.h"
#include "store/storelog.h"
#include "windowmessages.h"

#include "melvar_api.h"
#include "platform/system.h"
#include "privatefiles.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

// A batch whose first papers are this many exceptions raises an alert ...
constexpr int kAlertExceptions = 3;
// ... when they come among this many first papers.
constexpr int kAlertWithinPapers = 5;
// The longest wait of a worker with no subject handed over.
constexpr int kIdleWaitMs = 5000;

struct FolderCounters {
    int papers = 0;
    int subjectExceptions = 0;
    int imageExceptions = 0;
};

std::mutex g_countersLock;
std::map<int, FolderCounters> g_counters;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void postEnd(HWND window, UINT msg, int subject, LPARAM lParam)
{
    if (!window)
        return;
    WriteLog("发送 结束消息");
    PostMessage(window, msg, WPARAM(subject), lParam);
}

// The "*.JPG" file names of a paper's folder (the letter case of the
// extension does not matter, as on the file systems the suite came from).
std::vector<std::string> jpegNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() < 4)
                continue;
            std::string ext = n.substr(n.size() - 4);
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            if (ext == ".jpg")
                names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

// Makes each missing level of a batch folder; the scans are the user's alone.
bool makeLevel(std::string& path, const std::string& level)
{
    path += "/" + level;
    return platform::folderExists(path) || platform::makeFolders(path, privatefiles::kFolderMode);
}

std::shared_ptr<CScanTaskManager> tasks()
{
    return CScanTaskManager::GetInstance();
}

// Queues a copy of the batch record: with the paper's copy, or without one
// as the end of the batch.
void queueTask(const batch_context& batch, std::shared_ptr<paper_result> paper)
{
    SCAN_TASK task;
    task.subject = batch.subject;
    task.folderId = batch.folderId;
    task.status = batch.status;
    task.window = batch.window;
    task.result = std::move(paper);
    tasks()->insertTast(task);
}

std::string dataRoot()
{
    return wideToLocal(librarySettings().dataRoot);
}

}  // namespace

void ClearRecognitionCounters()
{
    std::lock_guard<std::mutex> guard(g_countersLock);
    g_counters.clear();
}

CImageScanWorker::CImageScanWorker() : processing_(&api_processing_images), scanner_(&api_scanner_images) {}

CImageScanWorker::~CImageScanWorker()
{
    Stop();
    waitUntilIdle(-1);
}

void CImageScanWorker::setEngine(processing_images_fn processing, scanner_images_fn scanner)
{
    processing_ = processing;
    scanner_ = scanner;
}

void CImageScanWorker::handOver(IDENTIFY_SLOT* slot)
{
    slot_ = slot;
    status_ = SCAN_WORKER_HANDED;
    wake();
}

void CImageScanWorker::releaseSlot(IDENTIFY_SLOT* slot)
{
    status_ = SCAN_WORKER_FREE;
    if (slot)
        slot->state = 0;
    // The identifier waits for a free worker to hand the next subject to.
    if (identifor_)
        identifor_->wake();
}

std::vector<template_page> CImageScanWorker::templatePages(int subject)
{
    std::vector<template_page> pages;
    CMyTemplateManager::GetInstance()->getTemplatePages(subject, pages);
    return pages;
}

int CImageScanWorker::OnRunning()
{
    switch (status_.load()) {
    case SCAN_WORKER_FREE: {
        const int next = IService::OnRunning();
        if (next != SERVICE_RUNNING)
            return next;
        // handOver and the commands wake it.
        waitForWork(kIdleWaitMs, [this] { return status_.load() != SCAN_WORKER_FREE; });
        return SERVICE_RUNNING;
    }
    case SCAN_WORKER_HANDED:
        batchFolder_.clear();
        status_ = SCAN_WORKER_WORKING;
        return SERVICE_RUNNING;
    default:
        break;
    }
    if (stopPending())
        return SERVICE_STOPPING;
    WriteLog("US_SCANNING go");
    IDENTIFY_SLOT* slot = slot_.load();
    try {
        return mode_.load() == 1 ? runScanner(slot) : runStored(slot);
    } catch (const std::exception& e) {
        // A batch that failed this way must not keep its subject forever.
        WriteLog(std::string("CImageScanWorker batch failed: ") + e.what());
    } catch (...) {
        WriteLog("CImageScanWorker batch failed");
    }
    if (slot && identifor_)
        identifor_->stopScanBySubject(slot->subject);
    releaseSlot(slot);
    return SERVICE_RUNNING;
}

int CImageScanWorker::runScanner(IDENTIFY_SLOT* slot)
{
    auto feeder = CSeparateThreadTwainFeeder::GetInstance();
    RecognitionFlags& flags = recognitionFlags();
    const int subject = slot->subject;
    const HWND window = slot->window;

    if (batchFolder_.empty()) {
        if (feeder->state() != SERVICE_IDLE) {
            // The scanner's last session is still ending: the new batch
            // takes the scanner once it is free.
            sleepMs(100);
            return stopPending() ? SERVICE_STOPPING : SERVICE_RUNNING;
        }
        const LibrarySettings settings = librarySettings();
        std::string folder = wideToLocal(settings.examFolder);
        makeLevel(folder, std::to_string(subject));
        makeLevel(folder, wideToLocal(settings.examId));
        makeLevel(folder, "scaner_img");
        makeLevel(folder, std::to_string(uint32_t(std::time(nullptr))));
        batchFolder_ = folder;
        feeder->setPhase(FEEDER_OPENING);
        feeder->setBatchFolder(batchFolder_);
        feeder->setSourceId(sourceId_.load());
        feeder->setScanHwnd(window);
        feeder->setSubject(subject);
        feeder->setPageCounter(0);
        // Marked before the start, so that no page can be saved before the
        // batch row that records it exists.
        feeder->setStartedByWorker(1);
        if (!feeder->Start()) {
            WriteLog("CImageScanWorker: the scanner cannot start");
            feeder->setPhase(FEEDER_CLOSED);
        }
        return SERVICE_RUNNING;
    }
    if (feeder->phase() == FEEDER_OPENING) {
        sleepMs(100);
        return SERVICE_RUNNING;
    }

    std::string created;
    const int folderId = feeder->phase() == FEEDER_WAITING
        ? CDataBaseHolderManager::GetInstance()->insertFolder(subject, batchFolder_, created)
        : STORE_FAILED;
    if (folderId <= 0) {
        // The source could not be opened (or the batch has no row to hold its
        // pages): the subject ends without a batch.
        if (feeder->phase() == FEEDER_WAITING) {
            WriteLog("CImageScanWorker: no batch row for the scanner batch");
            feeder->Stop();
        }
        releaseSlot(slot);
        if (identifor_)
            identifor_->stopScanBySubject(subject);
        postEnd(window, WM_IDENTIFOR_SCANER_OVER, subject, 0);
        return SERVICE_RUNNING;
    }

    flags.scannerBatchOpen = true;
    if (window) {
        auto* info = new FILE_INFO_MSG;
        info->folder_id = folderId;
        info->state = 2;
        info->file_path = batchFolder_;
        info->create_time = created;
        info->subject = subject;
        postRecord(window, WM_SCANER_BATCH_BEGIN, info);
    }
    feeder->setFolderId(folderId);
    const std::vector<template_page> pages = templatePages(subject);
    ScanBatchContext context;
    context.subject = subject;
    context.folderId = folderId;
    context.window = window;
    context.worker = this;
    context.mode = 1;
    WriteLog("api_processing_images start!!!");
    feeder->setPhase(FEEDER_RECOGNISING);
    const int32_t ret = scanner_(&context, std::to_string(subject), dataRoot(), pages,
                                 &CImageScanWorker::getScanerImage, &CImageScanWorker::data_interaction);
    if (tasks()->batchHold()) {
        tasks()->clearTasks();
        tasks()->setBatchHold(false);
    } else {
        batch_context end = context;
        end.status = ret == 0 ? 1 : -3;
        queueTask(end, nullptr);
    }
    postEnd(window, WM_IDENTIFOR_SCANER_OVER, subject, 0);
    if (identifor_)
        identifor_->stopScanBySubject(subject);
    sleepMs(10);
    WriteLog("ret1 -1 return");
    releaseSlot(slot);
    return SERVICE_RUNNING;
}

int CImageScanWorker::runStored(IDENTIFY_SLOT* slot)
{
    const int subject = slot->subject;
    const HWND window = slot->window;
    std::vector<std::string> listed;
    std::set<std::string> unusable;
    int folderId = 0;
    const int found = CDataBaseHolderManager::GetInstance()->getFilesBySubject(subject, listed, folderId, &unusable);
    if (found < 0) {
        // No batch waits (or the store failed): the subject is done.
        postEnd(window, WM_IDENTIFOR_SUBJECT_END, subject, folderId);
        if (identifor_)
            identifor_->stopScanBySubject(subject);
        sleepMs(10);
        WriteLog("ret1 -1 return");
        releaseSlot(slot);
        return SERVICE_RUNNING;
    }
    if (found == 0) {
        sleepMs(10);
        return SERVICE_RUNNING;
    }

    const std::vector<template_page> pages = templatePages(subject);
    ScanBatchContext context;
    context.subject = subject;
    context.folderId = folderId;
    context.window = window;
    context.worker = this;
    context.mode = 0;
    // The teacher sees the batch taken at once: the engine learns the
    // template before it hands back the first paper, which takes seconds.
    if (window) {
        const size_t perPaper = pages.empty() ? 1 : pages.size();
        const int papers = int((listed.size() + perPaper - 1) / perPaper);
        postRecord(window, WM_IDENTIFOR_BATCH_TAKEN, new SCAN_FILE_PROGRESS{subject, folderId, papers},
                   LPARAM(listed.size()));
    }
    const std::vector<std::string> paths = setAsideBadPapers(context, listed, unusable, pages.size());
    WriteLog("api_processing_images start!!!");
    WriteLog(folderId);
    WriteLog(int(paths.size()));
    // The engine is not called for a batch whose every paper was set aside.
    const int32_t ret = paths.empty()
        ? 0
        : processing_(&context, std::to_string(subject), dataRoot(), pages, paths,
                      &CImageScanWorker::get_process_status, &CImageScanWorker::data_interaction);
    WriteLog("api_processing_images rerturn");
    WriteLog(int(ret));
    if (tasks()->batchHold()) {
        tasks()->clearTasks();
        tasks()->setBatchHold(false);
        postEnd(window, WM_IDENTIFOR_SUBJECT_END, subject, 0);
    } else {
        batch_context end = context;
        end.status = (ret == 0 || ret == -1) ? 1 : ret == -2 ? -2 : -3;
        queueTask(end, nullptr);
    }
    // The subject is handed over again once its papers are saved; a stop of
    // the worker ends the wait, so the thread can always end.
    while (!tasks()->waitUntilNoTaskOfFolder(folderId, 500) && !stopPending()) {
    }
    releaseSlot(slot);
    return SERVICE_RUNNING;
}

std::vector<std::string> CImageScanWorker::setAsideBadPapers(const ScanBatchContext& batch,
                                                             const std::vector<std::string>& listed,
                                                             const std::set<std::string>& unusable, size_t pageCount)
{
    if (pageCount == 0)
        return listed;
    // Papers are consecutive groups of pageCount images. A group holding an
    // unusable image, or the short group at the end, cannot be read: it is
    // saved as an image exception naming its files, and only whole groups of
    // good images go to the engine, so one bad page costs only its own paper.
    std::vector<std::string> readable;
    for (size_t first = 0; first < listed.size(); first += pageCount) {
        const size_t end = std::min(listed.size(), first + pageCount);
        bool bad = end - first < pageCount;
        for (size_t i = first; i < end && !bad; ++i)
            bad = unusable.count(listed[i]) != 0;
        if (!bad) {
            readable.insert(readable.end(), listed.begin() + long(first), listed.begin() + long(end));
            continue;
        }
        auto paper = std::make_shared<paper_result>();
        paper->context = nullptr;
        const std::string& lead = listed[first];
        const size_t slash = lead.rfind('/');
        paper->paper_folder = slash == std::string::npos ? std::string() : lead.substr(0, slash + 1);
        paper->status = PAPER_PAGES_WRONG;
        for (size_t i = first; i < end; ++i) {
            WriteLog("CImageScanWorker: paper set aside as an image exception: " + listed[i] +
                     (unusable.count(listed[i]) ? " (unusable)" : ""));
            paper->add_page(listed[i], listed[i], -1, int32_t(i), 0);
        }
        batch_context copy = batch;
        copy.result = paper.get();
        queueTask(copy, paper);
    }
    return readable;
}

int32_t CImageScanWorker::getScanerImage(void* context, char* buffer, int32_t size)
{
    auto* batch = static_cast<ScanBatchContext*>(context);
    auto feeder = CSeparateThreadTwainFeeder::GetInstance();
    if (batch->worker && batch->worker->stopPending())
        return -1;
    const int state = tasks()->getState(batch->subject);
    if (state == 1)
        return 0;
    if (state == -1) {
        tasks()->clearTasks();
        feeder->clearPages();
        return -1;
    }
    std::string path;
    if (feeder->takePage(path)) {
        if (path.empty())
            return 2;
        WriteLog(path);
        if (size <= 0)
            return 0;
        const size_t n = std::min(path.size(), size_t(size) - 1);
        std::memcpy(buffer, path.data(), n);
        buffer[n] = '\0';
        return 1;
    }
    if (recognitionFlags().scannerBatchOpen.load() || feeder->state() != SERVICE_IDLE)
        return 0;
    return -1;
}

int32_t CImageScanWorker::get_process_status(void* context, const std::string* batchId)
{
    auto* batch = static_cast<ScanBatchContext*>(context);
    WriteLog("get_process_status");
    if (batch->worker && batch->worker->stopPending())
        return -1;
    if (!CDataBaseHolderManager::GetInstance()->isFolderExist(batch->folderId)) {
        MATCHER_TASK abandoned;
        abandoned.subject = batch->subject;
        abandoned.folderId = batch->folderId;
        abandoned.status = 1;
        abandoned.progress = -1;
        CMatcherTaskManager::GetInstance()->updateTask(abandoned);
        batch->result = nullptr;
        WriteLog("get_process_status");
        queueTask(*batch, nullptr);
        return -1;
    }
    const int subject = batchId ? std::atoi(batchId->c_str()) : batch->subject;
    return tasks()->getState(subject);
}

int32_t CImageScanWorker::data_interaction(paper_result* result)
{
    if (!result || !result->context)
        return 0;
    auto* batch = static_cast<ScanBatchContext*>(result->context);
    RecognitionFlags& flags = recognitionFlags();
    auto store = CDataBaseHolderManager::GetInstance();
    char folder[1024] = {0};
    std::strncpy(folder, result->paper_folder.c_str(), 520);

    if (result->status == PAPER_COMPLETE) {
        // 1 the count check failed, 2 the names or groups check.
        const int failed = CMyTemplateManager::GetInstance()->checkFiles(jpegNames(folder));
        if (failed != 0) {
            tasks()->setBatchHold(true);
            if (batch->worker && batch->worker->identifor_)
                batch->worker->identifor_->stopScanBySubject(batch->subject);
            PostMessage(batch->window, WM_IDENTIFY_ALERT,
                        failed == 1 ? IDENTIFY_ALERT_FILE_COUNT : IDENTIFY_ALERT_FILE_NAMES, 0);
            return 0;
        }
        store->setFolderUploadState(batch->folderId, 2);
        PostMessage(batch->window, WM_IDENTIFY_ALERT, IDENTIFY_ALERT_PAPER_OK, 0);
    }

    WriteLog("data_interaction in");
    // The engine reuses its record after the call: the queue gets a copy,
    // which the result handler frees.
    auto copy = std::make_shared<paper_result>(*result);
    batch->result = copy.get();
    queueTask(*batch, copy);
    WriteLog("data_interaction out");

    FolderCounters counters;
    {
        std::lock_guard<std::mutex> guard(g_countersLock);
        FolderCounters& c = g_counters[batch->folderId];
        ++c.papers;
        if (result->status == PAPER_SUBJECT_WRONG)
            ++c.subjectExceptions;
        else if (result->status == -2 || result->status == PAPER_PAGES_WRONG || result->status == PAPER_FIRST_PAGE_ONLY)
            ++c.imageExceptions;
        counters = c;
    }
    const bool condition =
        (counters.subjectExceptions >= kAlertExceptions || counters.imageExceptions >= kAlertExceptions) &&
        counters.papers <= kAlertWithinPapers;
    if (!flags.alertArmed.load()) {
        if (condition)
            flags.alertArmed = true;
        else
            tasks()->setBatchHold(false);
        return 0;
    }

    // The previous paper met the condition: the batch is halted now.
    flags.alertArmed = false;
    tasks()->setBatchHold(true);
    CIdentifor* identifor = batch->worker ? batch->worker->identifor_ : nullptr;
    if (identifor) {
        if (batch->mode == 0) {
            identifor->pauseScanBySubject(batch->subject);
        } else {
            identifor->stopScanBySubject(batch->subject);
            CSeparateThreadTwainFeeder::GetInstance()->Stop();
        }
    }
    std::lock_guard<std::mutex> guard(g_countersLock);
    FolderCounters& c = g_counters[batch->folderId];
    if (c.subjectExceptions >= kAlertExceptions) {
        c.subjectExceptions = 0;
        PostMessage(batch->window, WM_IDENTIFY_ALERT, IDENTIFY_ALERT_SUBJECT_EXCEPTIONS, batch->folderId);
    }
    if (c.imageExceptions >= kAlertExceptions) {
        c.imageExceptions = 0;
        PostMessage(batch->window, WM_IDENTIFY_ALERT, IDENTIFY_ALERT_IMAGE_EXCEPTIONS, batch->folderId);
    }
    return 0;
}
