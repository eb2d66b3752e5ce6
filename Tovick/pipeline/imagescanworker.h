#pragma once
// Runs the recognition engine for the subject the identifier hands over.
//
// Scanner subjects (mode 1): makes the batch folder, starts the scanner
// feeder and runs one streaming batch that takes the saved pages one by one.
// Stored subjects (mode 0): takes the subject's next waiting batch from the
// store and runs one batch over its images. The engine blocks this thread for
// the whole batch and calls the three callbacks on it; they queue each paper
// for the result handler, check its image files against the template, and
// pause or stop the subject when exception papers come early in a batch.
//
// Messages: 1097 when a scanner batch begins, 1090 when it ends, 1089 when a
// stored subject has no batch left or an alert ended its batch, 1110 per
// checked paper and per alert.
//
// Threads: the running step, the engine and the callbacks run on the worker's
// thread; handOver and the setters are called by the identifier's thread.
#include "pipeline/batchcontext.h"
#include "pipeline/iservice.h"

#include "melvar_records.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CIdentifor;
class CImageScanWorker;

// The identifier's hand-over record: the subject and window for the worker.
struct IDENTIFY_SLOT {
    int subject = 0;
    HWND window = nullptr;
    int state = 0;
};

enum SCAN_WORKER_STATUS {
    SCAN_WORKER_FREE = 0,
    SCAN_WORKER_HANDED = 1,
    SCAN_WORKER_WORKING = 2,
};

// The engine's two batch calls, as the worker calls them.
typedef int32_t (*processing_images_fn)(void*, const std::string&, const std::string&,
                                        const std::vector<template_page>&, const std::vector<std::string>&,
                                        batch_status_callback, paper_result_callback);
typedef int32_t (*scanner_images_fn)(void*, const std::string&, const std::string&, const std::vector<template_page>&,
                                     next_image_callback, paper_result_callback);

// The context the worker hands the engine: the batch record, then the worker
// whose identifier the callbacks serve and the batch's mode.
struct ScanBatchContext : batch_context {
    CImageScanWorker* worker = nullptr;
    int mode = 0;
};

class CImageScanWorker : public IService {
public:
    CImageScanWorker();
    ~CImageScanWorker() override;

    void setIdentifor(CIdentifor* identifor) { identifor_ = identifor; }
    void setMode(int mode) { mode_ = mode; }
    void setSourceId(int id) { sourceId_ = id; }
    // Hands the worker a subject: status 1, batch folder cleared.
    void handOver(IDENTIFY_SLOT* slot);
    int status() const { return status_; }

    // Tests put their own engine in; the defaults are the engine's exports.
    void setEngine(processing_images_fn processing, scanner_images_fn scanner);

    // The engine's callbacks (context: the batch's ScanBatchContext).
    static int32_t getScanerImage(void* context, char* buffer, int32_t size);
    static int32_t get_process_status(void* context, const std::string* batchId);
    static int32_t data_interaction(paper_result* result);

protected:
    int OnRunning() override;

private:
    int runScanner(IDENTIFY_SLOT* slot);
    int runStored(IDENTIFY_SLOT* slot);
    void releaseSlot(IDENTIFY_SLOT* slot);
    std::vector<template_page> templatePages(int subject);
    // Queues every paper of listed that cannot be read (an unusable image in
    // it, or too few images) as an image exception; the images of the rest.
    static std::vector<std::string> setAsideBadPapers(const ScanBatchContext& batch,
                                                      const std::vector<std::string>& listed,
                                                      const std::set<std::string>& unusable, size_t pageCount);
    bool stopPending() const { return command_.load() == SERVICE_CMD_STOP; }

    std::atomic<int> mode_{0};
    std::atomic<int> sourceId_{0};
    std::atomic<int> status_{SCAN_WORKER_FREE};
    std::atomic<IDENTIFY_SLOT*> slot_{nullptr};
    CIdentifor* identifor_ = nullptr;
    std::string batchFolder_;  // worker thread only
    processing_images_fn processing_;
    scanner_images_fn scanner_;
};

// Empties the per-batch recognition counters (each StartScan does).
void ClearRecognitionCounters();
