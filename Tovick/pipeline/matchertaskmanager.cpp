/*
 * Keeps one record per batch folder, so that the matcher learns which batches have work.
 * updateTask and putBack raise a record's pending count, waitForPending sleeps until a count is
 * above 0, and getTask hands that record out. The list is read and changed under lock_, and
 * changed_ tells waiters of new work.
 */
#include "pipeline/matchertaskmanager.h"

#include <algorithm>
#include <chrono>

std::shared_ptr<CMatcherTaskManager> CMatcherTaskManager::GetInstance()
{
    static std::shared_ptr<CMatcherTaskManager> instance = std::make_shared<CMatcherTaskManager>();
    return instance;
}

bool CMatcherTaskManager::updateTask(const MATCHER_TASK& task)
{
    std::lock_guard<std::mutex> lock(lock_);
    for (MATCHER_TASK& t : tasks_) {
        if (t.folderId != task.folderId)
            continue;
        // A batch end counts as one pending too, so getTask hands out the end state even when no
        // paper waits.
        t.pending += 1;
        // Every end state is kept, the failed end (-3) too: a batch whose end
        // is lost would never be closed by the matcher.
        if (task.status != 0)
            t.status = task.status;
        else
            t.progress = task.progress;
        changed_.notify_all();
        return true;
    }
    tasks_.push_back(task);
    changed_.notify_all();
    return false;
}

bool CMatcherTaskManager::waitForPending(int ms, const std::function<bool()>& cutShort)
{
    std::unique_lock<std::mutex> lock(lock_);
    const auto pending = [this] {
        return std::any_of(tasks_.begin(), tasks_.end(), [](const MATCHER_TASK& t) { return t.pending > 0; });
    };
    // cutShort runs with lock_ held, so it must not call a method of this class that locks.
    changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pending() || (cutShort && cutShort()); });
    return pending();
}

void CMatcherTaskManager::wakeWaiters()
{
    // Taken, so that a matcher between its check and its wait cannot miss it.
    {
        std::lock_guard<std::mutex> lock(lock_);
    }
    changed_.notify_all();
}

bool CMatcherTaskManager::getTask(MATCHER_TASK& out)
{
    std::lock_guard<std::mutex> lock(lock_);
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        if (it->pending <= 0)
            continue;
        out = *it;
        tasks_.erase(it);
        // A running batch goes to the back with 0: a record with 3 pending gives out 3, and other
        // batches get their turn first. An ended batch leaves the list.
        if (out.status == 0) {
            MATCHER_TASK again = out;
            again.pending = 0;
            tasks_.push_back(again);
        }
        return true;
    }
    return false;
}

void CMatcherTaskManager::putBack(const MATCHER_TASK& task)
{
    std::lock_guard<std::mutex> lock(lock_);
    for (MATCHER_TASK& t : tasks_) {
        if (t.folderId != task.folderId)
            continue;
        // At least 1, since getTask passes over a record with 0.
        t.pending += std::max(task.pending, 1);
        if (task.status != 0)
            t.status = task.status;
        return;
    }
    MATCHER_TASK again = task;
    again.pending = std::max(task.pending, 1);
    tasks_.push_back(again);
}

size_t CMatcherTaskManager::size()
{
    std::lock_guard<std::mutex> lock(lock_);
    return tasks_.size();
}
