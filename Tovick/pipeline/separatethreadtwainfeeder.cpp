/*
 * Runs a scanner session on the service thread and turns each scanned page into a numbered JPEG in
 * the batch folder. OnStarting opens the source and waits in the message loop, OnRunning transfers
 * the pages, and OnStopping closes the source. onNativePage saves a page, records it in the store
 * and queues its path for takePage; an empty path marks the end of a session. feederLock_ guards
 * the scanner connection, while pages and folder have locks of their own.
 */
#include "pipeline/separatethreadtwainfeeder.h"

#include "pipeline/scantaskmanager.h"
#include "privatefiles.h"
#include "store/databaseholdermanager.h"
#include "store/storelog.h"
#include "windowmessages.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

const char kNoScannerText[] = "无法连接到扫描仪,请检测是否连接到扫描仪并打开电源开关.";
// A page that could not be saved is not recorded; the teacher scans it again.
const char kPageNotSavedText[] = "扫描页保存失败,该页未记录,请重新扫描该页.";

// The page handler's waits go in steps of this length.
constexpr int kWaitStepMs = 100;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// strncpy writes no terminator when the text fills the buffer, so the last byte is set by hand;
// size must be at least 1.
void copyText(char* out, size_t size, const char* text)
{
    std::strncpy(out, text, size - 1);
    out[size - 1] = '\0';
}

}  // namespace

std::shared_ptr<CSeparateThreadTwainFeeder> CSeparateThreadTwainFeeder::GetInstance()
{
    static std::shared_ptr<CSeparateThreadTwainFeeder> instance = std::make_shared<CSeparateThreadTwainFeeder>();
    return instance;
}

CSeparateThreadTwainFeeder::CSeparateThreadTwainFeeder() = default;

CSeparateThreadTwainFeeder::~CSeparateThreadTwainFeeder()
{
    // The thread uses the source through TwainApp, which is destroyed after
    // this body: end the session first.
    Stop();
    waitUntilIdle(-1);
}

bool CSeparateThreadTwainFeeder::Stop()
{
    // Cleared before the stop is commanded, so that OnStopping finds it 0 and posts no
    // WM_SCANER_STOPED for a commanded stop.
    reachable_ = 0;
    return IService::Stop();
}

bool CSeparateThreadTwainFeeder::Pause()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const int c = command_.load();
    // A standing stop is never overwritten by a pause.
    if (c == SERVICE_CMD_PAUSE || c == SERVICE_CMD_STOP)
        return false;
    command_ = SERVICE_CMD_PAUSE;
    return true;
}

bool CSeparateThreadTwainFeeder::Resume()
{
    // The thread never enters the paused state: the page handler waits while
    // the pause command stands, so a resume only clears it.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (command_.load() != SERVICE_CMD_PAUSE)
        return false;
    command_ = SERVICE_CMD_NONE;
    return true;
}

void CSeparateThreadTwainFeeder::setBatchFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(folderLock_);
    batchFolder_ = folder;
}

std::string CSeparateThreadTwainFeeder::batchFolder()
{
    std::lock_guard<std::mutex> guard(folderLock_);
    return batchFolder_;
}

// False means no page yet, whereas true with an empty out means the session has ended; callers
// must tell the two apart.
bool CSeparateThreadTwainFeeder::takePage(std::string& out)
{
    std::lock_guard<std::mutex> guard(pagesLock_);
    if (pages_.empty())
        return false;
    out = std::move(pages_.front());
    pages_.pop_front();
    return true;
}

void CSeparateThreadTwainFeeder::clearPages()
{
    std::lock_guard<std::mutex> guard(pagesLock_);
    // Drops a queued end mark along with the pages.
    pages_.clear();
}

int CSeparateThreadTwainFeeder::GetScannerList(std::vector<SCANNER_INFO>& list)
{
    std::lock_guard<std::recursive_mutex> guard(feederLock_);
    // During a session the manager is open and its list is current.
    if (dsmState() < 3 && state() == SERVICE_IDLE)
        connectDSM();
    for (const TW_IDENTITY& id : dataSources()) {
        SCANNER_INFO info;
        info.id = id.Id;
        copyText(info.manufacturer, sizeof info.manufacturer, id.Manufacturer);
        copyText(info.product_family, sizeof info.product_family, id.ProductFamily);
        copyText(info.product_name, sizeof info.product_name, id.ProductName);
        info.protocol_major = id.ProtocolMajor;
        info.protocol_minor = id.ProtocolMinor;
        // Entries are added behind what the caller's list already holds.
        list.push_back(info);
    }
    // One more than the number of sources: 4 for three scanners, 1 for none.
    return int(dataSources().size()) + 1;
}

int CSeparateThreadTwainFeeder::ShowScannerSetting(unsigned int sourceId)
{
    std::lock_guard<std::recursive_mutex> guard(feederLock_);
    // The dialog needs the source for itself, so a session that is not idle refuses it.
    if (state() != SERVICE_IDLE || !loadDS(sourceId))
        return 0;
    if (!enableDSUIOnly())
        return 0;
    // Blocks until the loop ends, with feederLock_ held, so other threads' scanner calls wait that
    // long.
    runMessageLoop();
    disableDS();
    clearPendingMessage();
    return 1;
}

void CSeparateThreadTwainFeeder::continueScanning()
{
    // Set before Start, since onNativePage holds pages back for a batch row only when this is 1;
    // here the pages are saved without that wait.
    startedByWorker_ = 0;
    Start();
}

bool CSeparateThreadTwainFeeder::shutdownScanner(int timeoutMs)
{
    if (state() != SERVICE_IDLE) {
        Stop();
        // Waited for without feederLock_, because OnStopping needs that lock to finish. On a
        // timeout the source is left alone, as the session may still be using it.
        if (!waitUntilIdle(timeoutMs))
            return false;
    }
    std::lock_guard<std::recursive_mutex> guard(feederLock_);
    // TWAIN is stepped down in order: the source is disabled, then closed, and the manager closes
    // last.
    clearPendingMessage();
    disableDS();
    unloadDS();
    disconnectDSM();
    return true;
}

void CSeparateThreadTwainFeeder::postNotice(const char* text)
{
    auto* notice = new ScanNoticeInfo;
    notice->kind = 1;
    copyText(notice->text, sizeof notice->text, text);
    postRecord(scanWindow_.load(), WM_SCAN_ERROR_NOTICE, notice, subject_.load());
}

int CSeparateThreadTwainFeeder::OnStarting()
{
    bool enabled;
    {
        std::lock_guard<std::recursive_mutex> guard(feederLock_);
        reachable_ = 1;
        const TW_IDENTITY* open = dataSource();
        // A source that is already open under the wanted id is kept; otherwise the old one is
        // closed before the new one is loaded.
        if (!open || open->Id != TW_UINT32(sourceId_.load())) {
            disableDS();
            unloadDS();
            if (dsmState() < 3)
                connectDSM();
            loadDS(TW_UINT32(sourceId_.load()));
        }
        enabled = enableDS(false);
    }
    if (enabled) {
        if (scanWindow_.load())
            PostMessage(scanWindow_.load(), WM_SCANER_OPEN_RESULT, WPARAM(subject_.load()), 1);
        // Set before the loop runs, so that the first page already finds the waiting phase.
        // feederLock_ is released by now, which lets GetScannerList answer during a session.
        phase_ = FEEDER_WAITING;
        return runMessageLoop() ? SERVICE_RUNNING : SERVICE_STOPPING;
    }
    WriteLog("CSeparateThreadTwainFeeder: the source cannot be enabled");
    if (!scanWindow_.load())
        return SERVICE_STOPPING;
    postNotice(kNoScannerText);
    // The notice has told the window already; with this at 0, OnStopping sends no stop message
    // after it.
    reachable_ = 0;
    return SERVICE_STOPPING;
}

int CSeparateThreadTwainFeeder::OnRunning()
{
    // Preset to native, so that transfer is tried if the query leaves the value unchanged.
    TW_UINT32 mechanism = TWSX_NATIVE;
    getCurrentCap(ICAP_XFERMECH, mechanism);
    if (mechanism == TWSX_NATIVE)
        initiateTransferNative();
    else
        WriteLog("CSeparateThreadTwainFeeder: the source transfers no pages natively");
    // One transfer run per session, whichever branch was taken.
    return SERVICE_STOPPING;
}

int CSeparateThreadTwainFeeder::OnStopping()
{
    {
        std::lock_guard<std::recursive_mutex> guard(feederLock_);
        clearPendingMessage();
        disableDS();
        unloadDS();
    }
    {
        std::lock_guard<std::mutex> guard(pagesLock_);
        // Queued after the source is closed, and also when it could not be enabled, so a consumer
        // waiting for the end gets one in both cases.
        pages_.push_back(std::string());  // end of this session's pages
    }
    phase_ = FEEDER_CLOSED;
    // No message after a commanded stop or a failed opening (reachable_ is 0), nor while an alert
    // holds the batch.
    if (reachable_.load() && scanWindow_.load() && !CScanTaskManager::GetInstance()->batchHold())
        PostMessage(scanWindow_.load(), WM_SCANER_STOPED, WPARAM(subject_.load()), 0);
    return SERVICE_IDLE;
}

// Asks the same question as messageLoopQuit, so one stop command ends the session both before and
// during the transfer.
bool CSeparateThreadTwainFeeder::shouldStopTransfer()
{
    return stopPending();
}

bool CSeparateThreadTwainFeeder::messageLoopQuit()
{
    return stopPending();
}

void CSeparateThreadTwainFeeder::onNativePage(const BITMAPINFOHEADER* dib, size_t bytes)
{
    // Noted before the waits: a page that arrives after a stop is dropped, while a stop during the
    // pause wait alone does not discard the page in hand.
    const bool stopNoted = stopPending();
    sleepMs(kWaitStepMs);
    while (command_.load() == SERVICE_CMD_PAUSE)
        sleepMs(kWaitStepMs);
    // The worker starts recognising only after it has made the batch row; the
    // pages wait for it. A stop commanded meanwhile ends the wait too, so the
    // thread never waits for a batch that will not come.
    while (phase_.load() == FEEDER_WAITING && startedByWorker_.load() == 1) {
        if (stopNoted || stopPending())
            return;
        sleepMs(kWaitStepMs);
    }
    if (stopNoted)
        return;

    // With the counter at 6 this page is 7 and its file /scaner_0000007.jpg; if saving fails the
    // counter returns to 6 and the next page becomes 7.
    const int number = ++pageCounter_;
    char name[32];
    std::snprintf(name, sizeof name, "/scaner_%07d.jpg", number);
    const std::string path = batchFolder() + name;

    bool saved = false;
    try {
        cv::Mat image;
        // A student's page: the user's alone.
        std::vector<uchar> jpeg;
        // Encoded in memory first, so that the file itself is created by privatefiles and not by
        // OpenCV.
        if (dibToImage(dib, bytes, image) && cv::imencode(".jpg", image, jpeg))
            saved = privatefiles::writeFile(path.c_str(), jpeg.data(), jpeg.size());
    } catch (const std::exception& e) {
        WriteLog(std::string("CSeparateThreadTwainFeeder page conversion: ") + e.what());
    } catch (...) {
        WriteLog("CSeparateThreadTwainFeeder page conversion failed");
    }
    if (!saved) {
        // A page without a file must not reach the store or the engine: its
        // number is given to the next page, and the teacher is told.
        WriteLog("CSeparateThreadTwainFeeder: page not saved: " + path);
        ::unlink(path.c_str());
        --pageCounter_;
        if (scanWindow_.load())
            postNotice(kPageNotSavedText);
        return;
    }

    const int folderId = folderId_.load();
    // Recorded before the path is queued, so that the insert call has returned by the time
    // takePage can hand the page out.
    CDataBaseHolderManager::GetInstance()->insertFile(folderId, path, number);
    {
        std::lock_guard<std::mutex> guard(pagesLock_);
        pages_.push_back(path);
    }
    if (HWND window = scanWindow_.load()) {
        auto* progress = new SCANER_INFO_PROGRESS;
        progress->subject = subject_.load();
        progress->folderId = folderId;
        progress->pages = number;
        postRecord(window, WM_SCANER_PAGE_SAVED, progress);
    }
}

// Converts a 1, 8 or 24 bit DIB to a BGR image stored top row first. The sizes in the header come
// from the scanner's driver, so each is checked against bytes before a pixel is read.
bool CSeparateThreadTwainFeeder::dibToImage(const BITMAPINFOHEADER* dib, size_t bytes, cv::Mat& image)
{
    if (!dib || bytes < sizeof(BITMAPINFOHEADER) || dib->biSize < sizeof(BITMAPINFOHEADER) || dib->biSize > bytes)
        return false;
    const int bits = dib->biBitCount;
    if (bits != 1 && bits != 8 && bits != 24)
        return false;
    const int64_t width = dib->biWidth;
    const bool bottomUp = dib->biHeight > 0;
    // Widened before the sign changes, as the smallest 32-bit height has no positive counterpart
    // in 32 bits.
    const int64_t height = bottomUp ? dib->biHeight : -int64_t(dib->biHeight);
    if (width <= 0 || height <= 0 || width > 100000 || height > 100000)
        return false;
    // A biClrUsed of 0 means the full palette: 256 entries at 8 bits, 2 at 1 bit.
    const size_t paletteEntries = bits == 24 ? 0 : (dib->biClrUsed ? dib->biClrUsed : (size_t(1) << bits));
    if (paletteEntries > 256)
        return false;
    // DIB rows are padded to 4 bytes: 10 pixels at 24 bits fill 30 bytes and occupy 32.
    const size_t stride = dibStride(uint32_t(width), uint32_t(bits));
    const size_t pixelsAt = dib->biSize + paletteEntries * sizeof(RGBQUAD);
    // Divides instead of multiplying height by stride, so the check cannot overflow; the first
    // test keeps the subtraction from wrapping.
    if (pixelsAt > bytes || (bytes - pixelsAt) / stride < size_t(height))
        return false;

    const uint8_t* base = reinterpret_cast<const uint8_t*>(dib);
    const RGBQUAD* palette = reinterpret_cast<const RGBQUAD*>(base + dib->biSize);
    const uint8_t* pixels = base + pixelsAt;
    image.create(int(height), int(width), CV_8UC3);
    for (int64_t y = 0; y < height; ++y) {
        // Bottom-up rows are read in reverse: at height 100, output row 0 comes from stored row
        // 99.
        const uint8_t* row = pixels + size_t(bottomUp ? height - 1 - y : y) * stride;
        uint8_t* out = image.ptr<uint8_t>(int(y));
        for (int64_t x = 0; x < width; ++x, out += 3) {
            if (bits == 24) {
                // 24 bit DIB pixels are in blue, green, red order already, the order OpenCV uses.
                out[0] = row[3 * x];
                out[1] = row[3 * x + 1];
                out[2] = row[3 * x + 2];
                continue;
            }
            // At 1 bit the leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right
            // by 5.
            size_t index = bits == 8 ? row[x] : ((row[x / 8] >> (7 - x % 8)) & 1);
            // A short palette may not cover each pixel value: with 16 entries, value 200 takes
            // entry 15 instead of reading past the palette.
            if (index >= paletteEntries)
                index = paletteEntries - 1;
            out[0] = palette[index].rgbBlue;
            out[1] = palette[index].rgbGreen;
            out[2] = palette[index].rgbRed;
        }
    }
    return true;
}
