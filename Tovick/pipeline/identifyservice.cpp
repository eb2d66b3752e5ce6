/*
 * Starts, watches and stops the three workers of the scan side: identifier, result handler and
 * student matcher. Start first checks the disk space on the caller's thread, then the service's
 * own thread brings the children up and afterwards only watches them. Scan commands do not pass
 * through that thread; they go straight to the identifier. The service ends on a stop command or
 * once both the identifier and the result handler are idle, and the matcher is stopped after those
 * two.
 */
#include "pipeline/identifyservice.h"

#include "pipeline/imagescanworker.h"
#include "pipeline/librarysettings.h"
#include "pipeline/widetext.h"
#include "store/databaseholdermanager.h"
#include "store/resulthandler.h"
#include "store/storelog.h"
#include "store/studentmatcher.h"
#include "windowmessages.h"

#include "platform/system.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

const char kSpaceUnknownText[] = "检查磁盘剩余空间失败!";
const char kSpaceLowText[] = "当前空余空间不足2G,请清理磁盘再进行扫描";

std::mutex g_queryLock;
std::function<bool(const std::string&, uint64_t&)> g_freeSpaceQuery;

bool queryFreeSpace(const std::string& folder, uint64_t& freeBytes)
{
    // The query is copied under the lock and called outside it, so a slow one does not hold up
    // setFreeSpaceQuery.
    std::function<bool(const std::string&, uint64_t&)> query;
    {
        std::lock_guard<std::mutex> guard(g_queryLock);
        query = g_freeSpaceQuery;
    }
    if (query)
        return query(folder, freeBytes);
    uint64_t total = 0, totalFree = 0;
    return platform::diskFreeSpace(folder, freeBytes, total, totalFree);
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A running service has nothing to do but to notice that its children ended
// on their own (a stop command wakes it at once): it looks this often.
constexpr int kWatchMs = 1000;

}  // namespace

std::shared_ptr<CIdentifyService> CIdentifyService::GetInstance()
{
    static std::shared_ptr<CIdentifyService> instance = std::make_shared<CIdentifyService>();
    return instance;
}

// The children exist from construction on, so the window and scan commands can be forwarded to
// them before Start.
CIdentifyService::CIdentifyService()
    : identifor_(std::make_shared<CIdentifor>()), resultHandler_(std::make_shared<CResultHandler>()),
      studentMatcher_(std::make_shared<CStudentMatcher>())
{}

CIdentifyService::~CIdentifyService()
{
    // The thread's steps use the members below, so it has to end before they are destroyed.
    Stop();
    waitUntilIdle(-1);
}

void CIdentifyService::setFreeSpaceQuery(std::function<bool(const std::string&, uint64_t&)> query)
{
    std::lock_guard<std::mutex> guard(g_queryLock);
    g_freeSpaceQuery = std::move(query);
}

bool CIdentifyService::checkFreeSpace()
{
    uint64_t freeBytes = 0;
    const char* text = nullptr;
    // A failed query counts as a refusal too. Exactly 2147483648 free bytes (2 to the power 31)
    // are enough; one byte fewer is not.
    if (!queryFreeSpace(wideToLocal(librarySettings().dataRoot), freeBytes))
        text = kSpaceUnknownText;
    else if (freeBytes < kScanFreeSpaceNeeded)
        text = kSpaceLowText;
    if (!text)
        return true;
    WriteLog(text);
    auto* notice = new ScanNoticeInfo;
    notice->kind = 1;
    std::strncpy(notice->text, text, sizeof notice->text - 1);
    // The notice goes to the window set so far, so setScanHwnd has to come before Start for it to
    // reach anyone.
    postRecord(scanWindow_.load(), WM_SCAN_ERROR_NOTICE, notice, 0);
    return false;
}

// The state is tested first, so a second Start on a running service returns false without querying
// the disk or posting a notice.
bool CIdentifyService::Start()
{
    // The check runs before the thread, so that the caller learns that
    // scanning cannot start rather than being told it has.
    if (state() != SERVICE_IDLE || !checkFreeSpace())
        return false;
    return IService::Start();
}

int CIdentifyService::setScanHwnd(HWND hwnd)
{
    // Kept here for the notice and for OnStarting, and passed on at once so that children already
    // running get the new window as well.
    scanWindow_ = hwnd;
    identifor_->setScanHwnd(hwnd);
    resultHandler_->setHwnd(hwnd);
    studentMatcher_->setHwnd(hwnd);
    return 1;
}

int CIdentifyService::startScan(int subject, int mode, int sourceId)
{
    // Cleared before the subject is registered, so that no exceptions counted in an earlier scan
    // add to the alert counts of the new one.
    ClearRecognitionCounters();
    return identifor_->StartScanBySubject(subject, mode, sourceId);
}

int CIdentifyService::pauseScan(int subject)
{
    return identifor_->pauseScanBySubject(subject);
}

int CIdentifyService::resumeScan(int subject)
{
    return identifor_->resumeScanBySubject(subject);
}

int CIdentifyService::stopScan(int subject)
{
    identifor_->stopScanBySubject(subject);
    return 0;
}

int CIdentifyService::getScanStatus(int subject)
{
    return identifor_->getScanStatus(subject);
}

int CIdentifyService::OnStarting()
{
    const HWND window = scanWindow_.load();
    identifor_->setScanHwnd(window);
    identifor_->Start();
    resultHandler_->setHwnd(window);
    resultHandler_->Start();
    sleepMs(10);
    auto store = CDataBaseHolderManager::GetInstance();
    // The matcher's callback holds the identifier weakly: it does not keep it alive, and a batch
    // that finishes after the identifier is gone is simply ignored.
    std::weak_ptr<CIdentifor> identifor = identifor_;
    studentMatcher_->setIdentifor([identifor](int subject) {
        if (auto id = identifor.lock())
            id->removePendingId(subject);
    });
    studentMatcher_->setHwnd(window);
    // The matcher gets its callback, window, database and the lock that goes with it before its
    // thread starts.
    studentMatcher_->setFileDB(store->getDB(), store->getLock());
    studentMatcher_->Start();
    return SERVICE_RUNNING;
}

int CIdentifyService::OnRunning()
{
    if (IService::OnRunning() == SERVICE_STOPPING) {
        // Asked to stop already here, so that it hands over no further subject; OnStopping then
        // deals with the others.
        identifor_->Stop();
        return SERVICE_STOPPING;
    }
    // Both must be idle: an identifier that has ended may leave results the handler is still
    // working on. The matcher is not asked, since OnStopping ends it.
    if (identifor_->state() == SERVICE_IDLE && resultHandler_->state() == SERVICE_IDLE)
        return SERVICE_STOPPING;
    waitForWork(kWatchMs);
    return SERVICE_RUNNING;
}

void CIdentifyService::waitIdle(IService& worker)
{
    worker.waitUntilIdle();
}

int CIdentifyService::OnStopping()
{
    // Both are told to stop before either is waited for, so they wind down side by side. The
    // matcher keeps running until they are idle, and only then is it stopped and awaited.
    // Reporting idle before that would let a new Start meet children that are still ending.
    if (identifor_->state() != SERVICE_IDLE)
        identifor_->Stop();
    if (resultHandler_->state() != SERVICE_IDLE)
        resultHandler_->Stop();
    waitIdle(*identifor_);
    waitIdle(*resultHandler_);
    studentMatcher_->Stop();
    waitIdle(*studentMatcher_);
    return SERVICE_IDLE;
}
