/*
 * Keeps two lists under one lock: the subjects registered for scanning and the one handed to the
 * worker. Each running step takes the first registered subject, but only while nothing is in
 * progress and the worker is free, then fills the shared slot and hands it over. A subject stays
 * registered after its batch, so it is handed over again until stopScanBySubject removes it. Every
 * change that could allow a new hand-over wakes the thread, which otherwise sleeps between steps.
 */
#include "pipeline/identifor.h"

#include "pipeline/mytemplatemanager.h"
#include "pipeline/scantaskmanager.h"
#include "pipeline/separatethreadtwainfeeder.h"
#include "store/storelog.h"

#include <algorithm>

namespace {

// The longest wait of an identifier with nothing to hand over: a subject to
// scan, a batch that ends and a stop wake it at once.
constexpr int kIdleWaitMs = 3000;

bool sameSubject(const SCAN_SUBJECT_ENTRY& e, int subject)
{
    return e.subject == subject;
}

// The caller holds listLock_. A subject that is not listed is ignored, so stopping twice does no
// harm to the lists.
void removeFirst(std::vector<SCAN_SUBJECT_ENTRY>& list, int subject)
{
    auto it =
        std::find_if(list.begin(), list.end(), [&](const SCAN_SUBJECT_ENTRY& e) { return sameSubject(e, subject); });
    if (it != list.end())
        list.erase(it);
}

}  // namespace

CIdentifor::CIdentifor()
{
    worker_.setIdentifor(this);
}

CIdentifor::~CIdentifor()
{
    // The steps use the worker, a member destroyed before the base.
    Stop();
    waitUntilIdle(-1);
}

int CIdentifor::StartScanBySubject(int subject, int mode, int sourceId)
{
    // These run before any check, so even a start that is then refused clears the queued tasks and
    // pages.
    CScanTaskManager::GetInstance()->clearTasks();
    CSeparateThreadTwainFeeder::GetInstance()->clearPages();
    WriteLog("StartScanBySubject go");
    MY_MATCHER_TASK pages;
    // The pages are only a test that the subject has a template; the worker fetches its own later.
    if (!CMyTemplateManager::GetInstance()->getTemplatePages(subject, pages)) {
        WriteLog("StartScanBySubject error -2");
        return -2;
    }
    int result = 0;
    {
        std::lock_guard<std::mutex> guard(listLock_);
        auto it = std::find_if(registered_.begin(), registered_.end(),
                               [&](const SCAN_SUBJECT_ENTRY& e) { return sameSubject(e, subject); });
        if (it != registered_.end()) {
            WriteLog("StartScanBySubject error -1");
            result = -1;
        } else {
            registered_.push_back({subject, mode, sourceId});
            CScanTaskManager::GetInstance()->registerSubject(subject);
        }
        // One mode and source serve the whole identifier: OnRunning passes these on, not the
        // values in the entry, so the latest start decides.
        mode_ = mode;
        sourceId_ = sourceId;
    }
    wake();
    return result;
}

int CIdentifor::pauseScanBySubject(int subject)
{
    // In state 1 getScanerImage answers 0, "no page yet", so the engine's call stays open instead
    // of ending the batch.
    CScanTaskManager::GetInstance()->setState(subject, 1);
    if (mode_.load() == 1)
        CSeparateThreadTwainFeeder::GetInstance()->Pause();
    return 0;
}

int CIdentifor::resumeScanBySubject(int subject)
{
    CScanTaskManager::GetInstance()->setState(subject, 0);
    if (mode_.load() == 1)
        CSeparateThreadTwainFeeder::GetInstance()->Resume();
    return 0;
}

void CIdentifor::stopScanBySubject(int subject)
{
    {
        std::lock_guard<std::mutex> guard(listLock_);
        removeFirst(registered_, subject);
        // Leaving the subject here would block every other one, since OnRunning hands over nothing
        // while this list has an entry.
        removeFirst(inProgress_, subject);
    }
    wake();
    if (mode_.load() == 1)
        CSeparateThreadTwainFeeder::GetInstance()->Stop();
    CScanTaskManager::GetInstance()->removeTask(subject);
}

int CIdentifor::getScanStatus(int subject)
{
    {
        std::lock_guard<std::mutex> guard(listLock_);
        if (std::none_of(registered_.begin(), registered_.end(),
                         [&](const SCAN_SUBJECT_ENTRY& e) { return sameSubject(e, subject); }))
            return 0;
    }
    return CScanTaskManager::GetInstance()->getState(subject) == 0 ? 1 : 2;
}

void CIdentifor::removePendingId(int subject)
{
    {
        std::lock_guard<std::mutex> guard(listLock_);
        // The subject stays in registered_, so the next step can hand it over again for its next
        // batch.
        removeFirst(inProgress_, subject);
    }
    wake();
}

int CIdentifor::OnStarting()
{
    WriteLog("CIdentifor::OnStarting");
    worker_.setIdentifor(this);
    worker_.Start();
    slot_.state = 0;
    return SERVICE_RUNNING;
}

int CIdentifor::OnRunning()
{
    if (IService::OnRunning() == SERVICE_STOPPING)
        return SERVICE_STOPPING;

    std::unique_lock<std::mutex> guard(listLock_);
    const SCAN_SUBJECT_ENTRY* next = nullptr;
    // With 3 and 5 registered, 3 goes first. After removePendingId(3) it is 3 again, and 5 gets
    // its turn only once 3 is stopped.
    if (inProgress_.empty()) {
        for (const SCAN_SUBJECT_ENTRY& e : registered_) {
            next = &e;
            break;
        }
    }
    if (!next) {
        // The wait condition takes listLock_ itself, so waiting with it held would deadlock.
        guard.unlock();
        // Nothing to hand over: wait for a subject, a batch's end or a stop.
        waitForWork(kIdleWaitMs, [this] {
            std::lock_guard<std::mutex> again(listLock_);
            return inProgress_.empty() && !registered_.empty();
        });
        return SERVICE_RUNNING;
    }
    // Can happen with nothing in progress: the worker calls stopScanBySubject before it releases
    // its slot.
    if (worker_.status() != SCAN_WORKER_FREE) {
        // The worker is finishing its last batch; it wakes this thread when
        // it is free.
        guard.unlock();
        waitForWork(kIdleWaitMs, [this] { return worker_.status() == SCAN_WORKER_FREE; });
        return SERVICE_RUNNING;
    }
    // next points into registered_, which another thread may change once the lock is released,
    // hence the copy.
    const SCAN_SUBJECT_ENTRY entry = *next;
    inProgress_.push_back(entry);
    const int pending = int(inProgress_.size());
    guard.unlock();

    WriteLog("CIdentifor::OnRunning subject");
    WriteLog(entry.subject);
    WriteLog(pending);
    // The worker reads the slot without a lock, so it is filled only while the worker is free.
    // handOver comes last because it lets the worker start on these values.
    slot_.subject = entry.subject;
    slot_.window = scanWindow_.load();
    worker_.setMode(mode_.load());
    worker_.setSourceId(sourceId_.load());
    worker_.handOver(&slot_);
    return SERVICE_RUNNING;
}

int CIdentifor::OnStopping()
{
    std::lock_guard<std::mutex> guard(listLock_);
    registered_.clear();
    inProgress_.clear();
    return SERVICE_IDLE;
}
