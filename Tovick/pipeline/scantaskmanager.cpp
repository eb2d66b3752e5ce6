/*
 * Passes recognised papers from the recognition callbacks to a consumer in the order they came,
 * and tells the engine when to slow down. insertTast fills the queue, waitForTask and getTask
 * empty it, and getState joins a subject's own state with the shared room flag into one answer.
 * Each change that can end a wait is followed by a notify on queueChanged_.
 */
#include "pipeline/scantaskmanager.h"

#include "store/storelog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {
// Tasks that may wait before the engine is told to slow down.
constexpr size_t kRoomLimit = 21;

// Serves the log only: the same address at insertTast and getTask identifies one paper on its way
// through the queue.
std::string address(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%p", p);
    return text;
}
}  // namespace

std::shared_ptr<CScanTaskManager> CScanTaskManager::GetInstance()
{
    static std::shared_ptr<CScanTaskManager> instance = std::make_shared<CScanTaskManager>();
    return instance;
}

bool CScanTaskManager::insertTast(const SCAN_TASK& task)
{
    std::lock_guard<std::mutex> queueLock(queueLock_);
    bool room = true;
    {
        std::lock_guard<std::mutex> roomLock(roomLock_);
        // The size is checked before the push: with 20 waiting the task becomes the 21st and there
        // is room, while the next one finds 21 and clears the flag.
        if (queue_.size() >= kRoomLimit) {
            room_ = false;
            room = false;
        }
    }
    WriteLog("insertTast");
    WriteLog(address(task.result.get()));
    queue_.push_back(task);
    queueChanged_.notify_all();
    return room;
}

bool CScanTaskManager::getTask(SCAN_TASK& out)
{
    bool taken = false;
    {
        std::lock_guard<std::mutex> queueLock(queueLock_);
        if (!queue_.empty()) {
            SCAN_TASK& first = queue_.front();
            out.subject = first.subject;
            out.folderId = first.folderId;
            out.status = first.status;
            // The reference moves out of the queue entry, which is erased just below, so the queue
            // keeps no hold on the paper.
            out.result = std::move(first.result);
            out.attempts = first.attempts;
            queue_.erase(queue_.begin());
            taken = true;
            // Taking a task can end a waitUntilNoTaskOfFolder, so removals notify as well as
            // inserts.
            queueChanged_.notify_all();
        } else {
            std::lock_guard<std::mutex> roomLock(roomLock_);
            // Room comes back late on purpose of the flag's rule: after 22 queued tasks, 22 calls
            // take one each and only the 23rd, finding nothing, sets it.
            room_ = true;
        }
    }
    // An empty queue is the idle consumer's every turn: not worth a line.
    if (taken) {
        WriteLog("CScanTaskManager getTask");
        WriteLog(address(out.result.get()));
    }
    return taken;
}

void CScanTaskManager::clearTasks()
{
    std::lock_guard<std::mutex> queueLock(queueLock_);
    std::lock_guard<std::mutex> roomLock(roomLock_);
    // The room flag stays as it is; the next getTask on the empty queue sets it.
    queue_.clear();
    queueChanged_.notify_all();
}

bool CScanTaskManager::waitForTask(int ms, const std::function<bool()>& cutShort)
{
    std::unique_lock<std::mutex> queueLock(queueLock_);
    // Counted under the lock that the wait releases while it blocks, so waitingConsumers can see
    // the raised count.
    ++waiting_;
    // cutShort is called with queueLock_ held and must not call back into a locking method here.
    const bool found = queueChanged_.wait_for(queueLock, std::chrono::milliseconds(ms),
                                              [&] { return !queue_.empty() || (cutShort && cutShort()); });
    --waiting_;
    return found && !queue_.empty();
}

void CScanTaskManager::wakeWaiters()
{
    // Taken, so that a consumer between its check and its wait cannot miss it.
    {
        std::lock_guard<std::mutex> queueLock(queueLock_);
    }
    queueChanged_.notify_all();
}

int CScanTaskManager::waitingConsumers()
{
    std::lock_guard<std::mutex> queueLock(queueLock_);
    return waiting_;
}

// Watches the queue only: a task already taken may still be in the consumer's hands when this
// returns true.
bool CScanTaskManager::waitUntilNoTaskOfFolder(int folderId, int ms)
{
    std::unique_lock<std::mutex> queueLock(queueLock_);
    return queueChanged_.wait_for(queueLock, std::chrono::milliseconds(ms), [&] {
        return std::none_of(queue_.begin(), queue_.end(), [&](const SCAN_TASK& t) { return t.folderId == folderId; });
    });
}

bool CScanTaskManager::hasNoTaskOfFolder(int folderId)
{
    std::lock_guard<std::mutex> queueLock(queueLock_);
    return std::none_of(queue_.begin(), queue_.end(), [&](const SCAN_TASK& t) { return t.folderId == folderId; });
}

size_t CScanTaskManager::size()
{
    std::lock_guard<std::mutex> queueLock(queueLock_);
    return queue_.size();
}

bool CScanTaskManager::registerSubject(int subject)
{
    std::lock_guard<std::mutex> queueLock(queueLock_);
    for (const SubjectState& s : subjects_)
        if (s.subject == subject)
            return false;
    subjects_.push_back(SubjectState{0, subject});
    return true;
}

// An unlisted subject is ignored, so registerSubject has to come first.
void CScanTaskManager::setState(int subject, int state)
{
    std::lock_guard<std::mutex> queueLock(queueLock_);
    for (SubjectState& s : subjects_)
        if (s.subject == subject)
            s.state = state;
}

int CScanTaskManager::getState(int subject)
{
    std::lock_guard<std::mutex> queueLock(queueLock_);
    for (const SubjectState& s : subjects_) {
        if (s.subject != subject)
            continue;
        if (s.state != 0)
            return s.state;
        std::lock_guard<std::mutex> roomLock(roomLock_);
        // The room flag belongs to the whole queue, so a full queue makes each listed subject in
        // state 0 answer 1.
        return room_ ? 0 : 1;
    }
    return -1;
}

// Unlists the subject only; its queued tasks remain.
void CScanTaskManager::removeTask(int subject)
{
    std::lock_guard<std::mutex> queueLock(queueLock_);
    subjects_.erase(
        std::remove_if(subjects_.begin(), subjects_.end(), [&](const SubjectState& s) { return s.subject == subject; }),
        subjects_.end());
}

void CScanTaskManager::setBatchHold(bool hold)
{
    // Nothing in the queue itself looks at the hold; insertTast and getTask work on while it is
    // set, and the consumer has to ask.
    hold_ = hold;
}

bool CScanTaskManager::batchHold()
{
    return hold_;
}
