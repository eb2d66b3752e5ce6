/*
 * Sizes the thread pool from the settings file and keeps the upload queue as a vector whose order
 * is the serving order. A subject enters at the back, is handed out by getTasking, and becomes
 * available again through releaseTask. Queueing and releasing change the list under taskLock_,
 * then wake the listeners under listenerLock_ alone, so a listener may call getTasking without
 * deadlock.
 */
#include "pipeline/taskpool.h"

#include "platform/profile.h"
#include "platform/system.h"
#include "settingskeys.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A bound as the setting's text of up to 10 characters read as an integer;
// a negative one counts as 0 (the pool's own lower bound then applies).
unsigned readBound(const settings::Key& key, const std::string& file)
{
    char text[11] = {0};
    GetPrivateProfileString(key.section, key.name, key.profileDefault, text, sizeof(text), file.c_str());
    long value = std::atol(text);
    // Text that is not a number gives 0 from atol, so "abc" and "-4" both end as 0.
    return value > 0 ? unsigned(value) : 0u;
}

}  // namespace

TaskPool* TaskPool::GetInstance()
{
    static TaskPool pool(settings::configPath());
    return &pool;
}

TaskPool::TaskPool(const std::string& configIni)
{
    Init(readBound(settings::threadPool::minNumOfThread, configIni),
         readBound(settings::threadPool::maxNumOfThread, configIni));
}

void TaskPool::addTask(int subject)
{
    {
        std::lock_guard<std::mutex> lock(taskLock_);
        tasks_.push_back(UploadTaskEntry{subject, 0, false});
    }
    notifyListeners();
}

void TaskPool::removeTask(int subject)
{
    std::lock_guard<std::mutex> lock(taskLock_);
    auto it = std::find_if(tasks_.begin(), tasks_.end(),
                           [subject](const UploadTaskEntry& e) { return e.subjectId == subject; });
    if (it != tasks_.end())
        tasks_.erase(it);
}

int TaskPool::getTaskState(int subject)
{
    std::lock_guard<std::mutex> lock(taskLock_);
    for (const auto& e : tasks_)
        if (e.subjectId == subject)
            return e.state;
    return -1;
}

int TaskPool::setTaskState(int subject, int state)
{
    std::lock_guard<std::mutex> lock(taskLock_);
    for (auto& e : tasks_)
        if (e.subjectId == subject) {
            e.state = state;
            return 0;
        }
    return 1;
}

bool TaskPool::getTasking(UploadTaskEntry& entry)
{
    std::lock_guard<std::mutex> lock(taskLock_);
    auto it = std::find_if(tasks_.begin(), tasks_.end(), [](const UploadTaskEntry& e) { return !e.taken; });
    if (it == tasks_.end())
        return false;
    // The entry is copied out before the erase invalidates the iterator. With 5, 7 and 9 all free,
    // 5 is handed out and the queue becomes 7, 9, 5 (taken). Paused entries are handed out too, so
    // the caller looks at state.
    entry = *it;
    UploadTaskEntry moved{it->subjectId, it->state, true};
    tasks_.erase(it);
    tasks_.push_back(moved);
    return true;
}

void TaskPool::releaseTask(int subject)
{
    {
        std::lock_guard<std::mutex> lock(taskLock_);
        auto it = std::find_if(tasks_.begin(), tasks_.end(),
                               [subject](const UploadTaskEntry& e) { return e.subjectId == subject; });
        if (it == tasks_.end())
            return;
        it->taken = false;
    }
    notifyListeners();
}

int TaskPool::addListener(std::function<void()> listener)
{
    std::lock_guard<std::mutex> lock(listenerLock_);
    // Ids start at 1 and are not reused after a removal.
    listeners_.emplace(++nextListener_, std::move(listener));
    return nextListener_;
}

void TaskPool::removeListener(int id)
{
    std::lock_guard<std::mutex> lock(listenerLock_);
    listeners_.erase(id);
}

void TaskPool::notifyListeners()
{
    // Held while the listeners run, so removeListener waits for a running one. A listener must not
    // call addTask, releaseTask, addListener or removeListener, which would lock this mutex again.
    std::lock_guard<std::mutex> lock(listenerLock_);
    for (auto& [id, listener] : listeners_)
        listener();
}

std::vector<UploadTaskEntry> TaskPool::entries()
{
    std::lock_guard<std::mutex> lock(taskLock_);
    return tasks_;
}
