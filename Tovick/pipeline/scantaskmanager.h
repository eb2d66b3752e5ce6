#pragma once
// The queue of recognised papers between the recognition callbacks and the
// result handler, with the back-pressure flag and the per-subject run states
// that pause and stop the engine.
//
// Room flag: there is room (1) at first; it is cleared when a task is queued
// while 21 or more wait, and set again only when a consumer finds the queue
// empty. A task is always queued, also when there was no room.
//
// Batch hold: set by the recognition callback when an alert halts a batch;
// while it is set the result handler takes no task. The image-scan worker
// empties the queue and clears it when the engine returns.
//
// Threads: the recognition callbacks and the image-scan worker (its thread),
// the result handler (its thread) and the identifier's per-subject calls (the
// client's thread). Locks: the queue lock, then the room lock, never the
// other way round.
#include "platform/wintypes.h"

#include "melvar_records.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One queue entry: a recognised paper, or the end of a batch (no result).
struct SCAN_TASK {
    int subject = 0;
    int folderId = 0;
    // 0 while the batch runs; at its end 1 finished, -2 stopped, -3 failed.
    int status = 0;
    HWND window = nullptr;
    // The paper's own copy; shared by copies of the task, freed with the last.
    std::shared_ptr<paper_result> result;
    // Failed saves of this paper so far (the result handler's retries).
    int attempts = 0;
};

class CScanTaskManager {
public:
    static std::shared_ptr<CScanTaskManager> GetInstance();

    // Appends the task; false when 21 or more tasks waited already.
    bool insertTast(const SCAN_TASK& task);
    // Takes the oldest task (its window is not copied); false when the queue
    // was empty, which gives room again.
    bool getTask(SCAN_TASK& out);
    // Drops every queued task; their papers are not saved.
    void clearTasks();
    bool hasNoTaskOfFolder(int folderId);
    // Waits up to ms for a task to be queued (true at once when one waits);
    // the consumer's idle wait, cut short by new work, and by wakeWaiters()
    // once cutShort() holds (the consumer's command check).
    bool waitForTask(int ms, const std::function<bool()>& cutShort = nullptr);
    // Wakes every waitForTask, so that each looks at its cutShort again.
    void wakeWaiters();
    // Consumers blocked in waitForTask now.
    int waitingConsumers();
    // Waits up to ms until no task of the folder is queued; true when none is.
    bool waitUntilNoTaskOfFolder(int folderId, int ms);
    size_t size();

    // Subject run states: 0 run, 1 paused. registerSubject is true when added.
    bool registerSubject(int subject);
    void setState(int subject, int state);
    // -1 unlisted; the state when paused; else 1 while there is no room, 0 with room.
    int getState(int subject);
    void removeTask(int subject);

    void setBatchHold(bool hold);
    bool batchHold();

private:
    struct SubjectState {
        int state;
        int subject;
    };
    std::mutex queueLock_;
    std::condition_variable queueChanged_;  // with queueLock_
    std::mutex roomLock_;
    std::vector<SCAN_TASK> queue_;
    std::vector<SubjectState> subjects_;
    bool room_ = true;
    int waiting_ = 0;  // with queueLock_
    std::atomic<bool> hold_{false};
};
