#pragma once
// Per-batch records that tell the student matcher how many saved papers of a
// batch wait for matching. The result handler adds one per handled paper and
// one per batch end; the matcher takes a record with waiting papers, and a
// record of a batch that still runs comes back with its count at 0.
//
// Threads: the result handler, the recognition status callback and the
// student matcher; one lock guards the list.
#include "store/cppsqlite3.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct MATCHER_TASK {
    int subject = 0;
    int folderId = 0;
    // 0 while the batch is recognised; at its end 1 finished, -2 stopped,
    // -3 failed.
    int status = 0;
    int pending = 0;                       // saved papers not yet matched
    int progress = 0;                      // images of the batch consumed so far
    CppSQLite3DB* db = nullptr;            // the subject's result.db3
    std::recursive_mutex* lock = nullptr;  // that connection's holder lock
};

class CMatcherTaskManager {
public:
    static std::shared_ptr<CMatcherTaskManager> GetInstance();

    // Found (same batch): one more pending paper, and the end state when the
    // task carries one, else its image progress; true. Not found: appended
    // as given; false.
    bool updateTask(const MATCHER_TASK& task);
    // Takes the first record with pending papers; a running batch's record
    // is appended again with pending 0. False when none has pending papers.
    bool getTask(MATCHER_TASK& out);
    // Gives a taken task back for a later turn (its papers could not be
    // matched now): its pending papers join the batch's record, which keeps
    // an end state the task carries; without a record it is appended.
    void putBack(const MATCHER_TASK& task);
    size_t size();
    // Waits up to ms for a record with pending papers (true at once when one
    // has them): the matcher's pause between turns, cut short by new work,
    // and by wakeWaiters() once cutShort() holds (the matcher's commands).
    bool waitForPending(int ms, const std::function<bool()>& cutShort = nullptr);
    // Wakes every waitForPending, so that each looks at its cutShort again.
    void wakeWaiters();

private:
    std::mutex lock_;
    std::condition_variable changed_;  // with lock_
    std::vector<MATCHER_TASK> tasks_;
};
