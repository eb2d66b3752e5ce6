#pragma once
// The registry of the subjects the client asked to scan or recognise. It
// hands one subject at a time to the image scan worker and takes the
// client's per-subject commands.
//
// Threads: the steps run on the identifier's thread; StartScanBySubject,
// pause/resume/stopScanBySubject and getScanStatus on the client's GUI
// thread; stopScanBySubject also on the worker's thread; removePendingId on
// the student matcher's thread. The lock guards both lists; the feeder and
// the scan task manager are called outside it.
#include "pipeline/imagescanworker.h"
#include "pipeline/iservice.h"

#include <atomic>
#include <mutex>
#include <vector>

struct SCAN_SUBJECT_ENTRY {
    int subject = 0;
    int mode = 0;  // 1 scanner, 0 stored batches
    int sourceId = 0;
};

class CIdentifor : public IService {
public:
    CIdentifor();
    ~CIdentifor() override;

    // 0 registered; -1 already registered (mode and source still taken over);
    // -2 no template pages for the subject.
    int StartScanBySubject(int subject, int mode, int sourceId);
    int pauseScanBySubject(int subject);
    int resumeScanBySubject(int subject);
    void stopScanBySubject(int subject);
    // 0 not registered, 1 running, 2 paused or held back.
    int getScanStatus(int subject);
    // The student matcher has finished a batch of the subject: it may be
    // handed over again.
    void removePendingId(int subject);
    void setScanHwnd(HWND hwnd) { scanWindow_ = hwnd; }

    CImageScanWorker& worker() { return worker_; }

protected:
    int OnStarting() override;
    int OnRunning() override;
    int OnStopping() override;

private:
    std::mutex listLock_;
    std::vector<SCAN_SUBJECT_ENTRY> registered_;
    std::vector<SCAN_SUBJECT_ENTRY> inProgress_;
    std::atomic<int> mode_{0};
    std::atomic<int> sourceId_{0};
    std::atomic<HWND> scanWindow_{nullptr};
    IDENTIFY_SLOT slot_;
    // Last, so that it is destroyed (and its thread ended) first.
    CImageScanWorker worker_;
};
