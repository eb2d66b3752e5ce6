#pragma once
// The scanner thread: opens the chosen source without its user interface,
// takes every page it delivers, saves it as "scaner_%07d.jpg" in the batch
// folder, records it in the store, queues its path for the recognition
// engine and reports each page to the scan window.
//
// Messages: 1100 when the source is enabled; 1091 when it cannot be enabled
// or a page cannot be saved; 1102 per saved page; 1101 when a session ends by
// itself (not after Stop, nor when a recognition alert ended the batch).
//
// Threads: a session (Start to the end of the source's pages) runs on the
// feeder's own thread. GetScannerList and ShowScannerSetting run on the
// client's GUI thread and must not run during a session. The setters are
// called by the image scan worker before it starts a session or while the
// page handler waits for the recognition batch; takePage and clearPages by
// the engine's next-image callback and the identifier.
#include "pipeline/iservice.h"
#include "storerecords.h"

#include "platform/twain/twainapp.h"
#include "platform/wintypes.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cv {
class Mat;
}

enum FEEDER_PHASE {
    FEEDER_OPENING = -1,     // set by the image scan worker before Start
    FEEDER_WAITING = 0,      // source enabled, recognition batch not begun
    FEEDER_RECOGNISING = 1,  // set by the worker when the batch runs
    FEEDER_CLOSED = 99,
};

class CSeparateThreadTwainFeeder : public IService, public TwainApp {
public:
    // The process's one feeder.
    static std::shared_ptr<CSeparateThreadTwainFeeder> GetInstance();

    CSeparateThreadTwainFeeder();
    ~CSeparateThreadTwainFeeder() override;

    bool Stop() override;
    bool Pause() override;
    bool Resume() override;
    bool CanPause() override { return true; }

    void setBatchFolder(const std::string& folder);
    std::string batchFolder();
    void setSourceId(int id) { sourceId_ = id; }
    void setScanHwnd(HWND hwnd) { scanWindow_ = hwnd; }
    void setSubject(int subject) { subject_ = subject; }
    void setPageCounter(int count) { pageCounter_ = count; }
    int pageCounter() const { return pageCounter_; }
    void setFolderId(int folderId) { folderId_ = folderId; }
    void setPhase(int phase) { phase_ = phase; }
    int phase() const { return phase_; }
    void setStartedByWorker(int flag) { startedByWorker_ = flag; }
    bool reachable() const { return reachable_ != 0; }

    // Moves the oldest saved page path into out; false when none is queued.
    // An empty path is the end marker of a session.
    bool takePage(std::string& out);
    void clearPages();

    // Appends one record per source; the number of sources plus one.
    int GetScannerList(std::vector<SCANNER_INFO>& list);
    // Shows the source's own settings window until it closes; 1 when it was
    // shown, 0 when the source has none or cannot be opened.
    int ShowScannerSetting(unsigned int sourceId);

    // A new session into the same batch: the numbering goes on.
    void continueScanning();

    // Ends any session (waiting up to timeoutMs for the thread), closes the
    // source and the source manager, which ends the scanner library's use of
    // its backends. Called by the library's stop while the process is whole:
    // a backend's own static data is gone by the time static destructors
    // run, so the scanner layer must never first be closed from there. A
    // later list or session opens the manager again. False when the thread
    // did not end in time (the manager then stays open).
    bool shutdownScanner(int timeoutMs);

    // The page as an 8-bit, three-channel image: 1- and 8-bit pixels through
    // their palette, 24-bit copied. Empty for any other bitmap or a bitmap
    // shorter than its header says.
    static bool dibToImage(const BITMAPINFOHEADER* dib, size_t bytes, cv::Mat& image);

protected:
    int OnStarting() override;
    int OnRunning() override;
    int OnStopping() override;

    void onNativePage(const BITMAPINFOHEADER* dib, size_t bytes) override;
    bool shouldStopTransfer() override;
    bool messageLoopQuit() override;

private:
    bool stopPending() const { return command_.load() == SERVICE_CMD_STOP; }
    void postNotice(const char* text);

    std::atomic<int> phase_{FEEDER_CLOSED};
    std::atomic<int> startedByWorker_{0};
    std::atomic<int> reachable_{1};
    std::atomic<int> folderId_{0};
    std::atomic<int> subject_{0};
    std::atomic<int> sourceId_{0};
    std::atomic<int> pageCounter_{0};
    std::atomic<HWND> scanWindow_{nullptr};

    std::mutex folderLock_;
    std::string batchFolder_;

    std::mutex pagesLock_;
    std::deque<std::string> pages_;

    // Serialises the opening of a source by the feeder's thread with the GUI
    // thread's scanner list and settings calls (the transfers run without it,
    // so that a list call never waits for a whole session).
    std::recursive_mutex feederLock_;
};
