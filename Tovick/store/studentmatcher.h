#pragma once
// The worker that settles the exam numbers of saved papers against the
// marking server's students, batch by batch: it asks "/api/get-student" for
// the waiting papers (state bit 8) of a batch, then in one transaction gives
// each paper its student, or flags it as an unknown exam number (bit 32,
// code 5) or a conflict (bit 64, code 6). It marks the settled papers'
// images recognised, closes ended batches and tells the scan window.
//
// A server that cannot be reached, answers with an error status, with
// something that is not JSON, with an expired session ({"session":false}) or
// with a refusal (a "status" that is not a non-zero integer, such as
// {"status":0,"message":"busy, try later"}) leaves the papers waiting: the
// task goes back to the list and is tried again on a later turn, after a
// pause that doubles with every failed turn in a row (up to kBackoffCapMs).
// Only a reply that accepted the query and lists no student of a paper's
// exam number makes that paper unknown.
//
// Every turn that settled its batch's papers reopens the batch for upload
// when a paper of it became ready while an upload run had closed it.
//
// Threads: its own worker thread; the setters from the identification
// service before it starts. The HTTP request and the pauses run outside
// every lock; the subject's lock and the file lock are never held together.
#include "pipeline/iservice.h"
#include "pipeline/matchertaskmanager.h"
#include "store/databaseholdermanager.h"

#include "platform/wintypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class CStudentMatcher : public IService {
public:
    CStudentMatcher(std::shared_ptr<CDataBaseHolderManager> manager = CDataBaseHolderManager::GetInstance(),
                    std::shared_ptr<CMatcherTaskManager> matches = CMatcherTaskManager::GetInstance());
    ~CStudentMatcher() override;

    // The identifier's removal of a subject from those being scanned, called
    // when a batch of that subject has ended.
    void setIdentifor(std::function<void(int subject)> removePendingId);
    void setHwnd(HWND hwnd) { hwnd_ = hwnd; }
    // The file.db3 connection and its lock (the manager's).
    void setFileDB(CppSQLite3DB* db, std::recursive_mutex* lock);

    // Pause after each turn (cut short when papers are handed over) and
    // between the reply and the transaction (none unless a test sets one).
    void setPausesForTest(int turnMs, int replyMs)
    {
        turnMs_ = turnMs;
        replyMs_ = replyMs;
    }
    // Turns that have taken a task and finished with it, so that a caller
    // can wait for the matcher's work instead of guessing its time.
    int finishedTurns() const { return finishedTurns_.load(); }

    // The pause after a turn: turnMs after a good one, doubled for each
    // failed turn in a row, at most kBackoffCapMs.
    static constexpr int kBackoffCapMs = 30000;
    static int backoffMs(int turnMs, int failedTurns);

protected:
    int OnStarting() override;
    int OnRunning() override;
    // Also wakes the pause between turns.
    void commandGiven() override;

private:
    // One turn's work on a task; false when the task must be tried again.
    bool matchTask(const MATCHER_TASK& task, bool& changed, int& matched);
    void closeBatch(const MATCHER_TASK& task, bool changed);
    void setFilesRecognised(const std::vector<std::string>& paths);
    // Waits ms, ending early on a stop or pause command.
    void waitTurn(int ms);

    std::shared_ptr<CDataBaseHolderManager> manager_;
    std::shared_ptr<CMatcherTaskManager> matches_;
    std::function<void(int)> removePendingId_;
    std::atomic<HWND> hwnd_{nullptr};
    CppSQLite3DB* fileDb_ = nullptr;
    std::recursive_mutex* fileLock_ = nullptr;
    std::string address_;
    int turnMs_ = 1000;
    int replyMs_ = 0;
    int failedTurns_ = 0;
    std::atomic<int> finishedTurns_{0};
};
