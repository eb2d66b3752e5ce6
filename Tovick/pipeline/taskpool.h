#pragma once
// The library's one thread pool, which also keeps the upload queue: the
// subjects queued for upload, each running (0) or paused (1), and whether
// the upload scheduler holds it now (taken).
//
// The subjects are served in turn: getTasking hands out the first entry not
// taken and moves it to the back, marked taken, until releaseTask.
//
// Threads: the client's GUI thread (the upload exports), the upload
// scheduler and the upload worker; every list call takes taskLock for its
// whole work.
#include "pipeline/iocpthreadpool.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct UploadTaskEntry {
    int subjectId = 0;
    int state = 0;  // 0 running, 1 paused
    bool taken = false;
};

class TaskPool : public IocpThreadPool {
public:
    // The one instance, made on first use and destroyed at process end.
    static TaskPool* GetInstance();

    // A pool sized from [threadPool] of configIni (minNumOfThread, default
    // 2; maxNumOfThread, default 100). Tests make their own.
    explicit TaskPool(const std::string& configIni);

    // Appends {subject, running, not taken}; a subject already queued is
    // appended again.
    void addTask(int subject);
    // Erases the first entry of the subject.
    void removeTask(int subject);
    // The state of the subject's first entry, or -1 when it is not queued.
    int getTaskState(int subject);
    // Sets the state of the subject's first entry: 0, or 1 when not queued.
    int setTaskState(int subject, int state);
    // The next subject for the scheduler; false when every one is taken.
    bool getTasking(UploadTaskEntry& entry);
    // Clears taken of the subject's first entry.
    void releaseTask(int subject);

    std::vector<UploadTaskEntry> entries();

    // Called after a subject is queued or let go (addTask, releaseTask), so
    // that a scheduler waiting for one wakes: outside the list's lock, never
    // after removeListener has returned. The id is for removeListener.
    int addListener(std::function<void()> listener);
    void removeListener(int id);

private:
    void notifyListeners();

    std::vector<UploadTaskEntry> tasks_;
    std::mutex taskLock_;
    std::mutex listenerLock_;
    std::map<int, std::function<void()>> listeners_;
    int nextListener_ = 0;
};
