/*
 * Asks a web service which students own the exam numbers of a batch's waiting papers, then settles
 * those papers in the subject's database. Each worker turn takes at most one task: it reads the
 * papers under the subject's lock, sends the query with no lock held, and writes the results in
 * one transaction. Then it marks the image files, closes the batch and tells the window. Without a
 * usable answer the task returns to the queue, the papers keep their waiting bit, and the pause
 * grows with each failed turn.
 */
#include "store/studentmatcher.h"

#include "pipeline/httpclient.h"
#include "pipeline/httpsession.h"
#include "pipeline/librarysettings.h"
#include "pipeline/widetext.h"
#include "store/resulthandler.h"
#include "store/storelog.h"
#include "store/storetransaction.h"
#include "windowmessages.h"

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace {

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The reply may carry an id as a number or as a string: 1001 and "1001" both become "1001" and so
// meet as the same map key. A missing member, null, boolean, array or object gives an empty text.
std::string text(const Json::Value& v)
{
    if (v.isString())
        return v.asString();
    if (v.isIntegral() || v.isDouble())
        return v.asString();
    return std::string();
}

// Text is read up to its first non-digit, so "12a" gives 12. Text with no leading number, or a
// number too large for 64 bits, makes stoll throw and ends as 0.
int64_t number(const Json::Value& v)
{
    if (v.isIntegral())
        return v.asInt64();
    if (v.isString()) {
        try {
            return std::stoll(v.asString());
        } catch (...) {
        }
    }
    return 0;
}

// The server's reply: nothing when it is not JSON at all.
bool parseReply(const std::string& reply, Json::Value& root)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(reply.data(), reply.data() + reply.size(), &root, &errors);
}

}  // namespace

CStudentMatcher::CStudentMatcher(std::shared_ptr<CDataBaseHolderManager> manager,
                                 std::shared_ptr<CMatcherTaskManager> matches)
    : manager_(std::move(manager)), matches_(std::move(matches))
{
    // Plain pointers into the manager; keeping manager_ as a shared pointer keeps the manager
    // itself alive as long as this object.
    fileDb_ = manager_->getDB();
    fileLock_ = manager_->getLock();
}

// The worker runs this class's overrides and uses its members, so it has to stop here; by the time
// the base destructor runs, both are gone.
CStudentMatcher::~CStudentMatcher()
{
    StopAndWait();
}

// The callback is called from closeBatch on the worker thread and is stored without a lock, so set
// it while the worker is not running.
void CStudentMatcher::setIdentifor(std::function<void(int)> removePendingId)
{
    removePendingId_ = std::move(removePendingId);
}

void CStudentMatcher::setFileDB(CppSQLite3DB* db, std::recursive_mutex* lock)
{
    fileDb_ = db;
    fileLock_ = lock;
}

// The address is built once per start, so a changed server URL takes effect at the next start. The
// school, exam and session are read afresh for each query.
int CStudentMatcher::OnStarting()
{
    address_ = wideToLocal(librarySettings().serverUrl) + "/api/get-student";
    return SERVICE_RUNNING;
}

// The rows change in one transaction: an error part way leaves none of them marked. A path without
// a file row updates nothing and is no error.
void CStudentMatcher::setFilesRecognised(const std::vector<std::string>& paths)
{
    if (paths.empty() || !fileDb_ || !fileLock_)
        return;
    std::lock_guard<std::recursive_mutex> lock(*fileLock_);
    CStoreTransaction transaction(*fileDb_);
    CppSQLite3Statement stmt =
        fileDb_->compileStatement("update file set state = :state where file_path_name = :file_path_name");
    for (const std::string& path : paths) {
        stmt.bind(":state", FILE_RECOGNISED);
        stmt.bind(":file_path_name", path);
        stmt.execDML();
    }
    transaction.commit();
}

// Returns false when the papers must wait for a later turn, and true when the batch is dealt with,
// also when nothing was waiting. changed is set once a paper gains an exception; matched counts
// papers given a student that no other paper had.
bool CStudentMatcher::matchTask(const MATCHER_TASK& task, bool& changed, int& matched)
{
    CppSQLite3DB& db = *task.db;
    // Exam number -> its waiting papers, in the order read.
    std::map<std::string, std::vector<int>> waiting;
    {
        std::lock_guard<std::recursive_mutex> lock(*task.lock);
        CppSQLite3Statement stmt =
            db.compileStatement("select student_paper_id, student_code from student_paper "
                                "where folder_id = :folder_id and (paper_state & :waiting) <> 0");
        stmt.bind(":folder_id", task.folderId);
        stmt.bind(":waiting", int(EXCEPTION_WAIT_MATCH));
        for (CppSQLite3Query q = stmt.execQuery(); !q.eof(); q.nextRow())
            waiting[q.getStringField(1)].push_back(q.getIntField(0));
    }
    // Nothing to ask, but the batch must still be closed, so this counts as success.
    if (waiting.empty())
        return true;

    const LibrarySettings settings = librarySettings();
    std::string cards;
    // A number is sent once per paper that bears it: two papers with 7 and one with 9 give
    // "7,7,9".
    for (const auto& entry : waiting)
        for (size_t i = 0; i < entry.second.size(); ++i)
            cards += (cards.empty() ? "" : ",") + entry.first;
    const std::string body = "school_id=" + formEncode(wideToLocal(settings.schoolId)) +
        "&subject_id=" + std::to_string(task.subject) + "&exam_id=" + formEncode(wideToLocal(settings.examId)) +
        "&school_card=" + formEncode(cards);
    std::string reply;
    CHttpClient client(kStandardUserAgent);
    client.SetToken(settings.sessionId);
    // The subject's lock was released above, so a slow server does not hold up other users of the
    // database. The price is that paper states may change meanwhile, which is why they are read
    // again below.
    const int sent = client.HttpPost(localToWide(address_), localToWide(body), reply);
    WriteLog("CStudentMatcher");
    WriteLog(address_);
    WriteLog(boundedText(body));
    WriteLog(boundedText(reply));
    Json::Value root;
    if (sent != 0 || !parseReply(reply, root)) {
        WriteLog("CStudentMatcher: no answer from the server (" + client.failure() +
                 "); the papers wait for a later turn");
        return false;
    }
    // An expired session says nothing of the students: the papers wait, as
    // for a server out of reach, until the teacher has logged in again (the
    // client was told by the HTTP client's session message).
    if (root.isObject() && root.isMember("session") && root["session"].isBool() && !root["session"].asBool()) {
        WriteLog("CStudentMatcher: the session has expired; the papers wait for a later turn");
        return false;
    }
    // Only a reply that accepted the query says which students there are: a
    // refusal ("busy, try later") or a reply of another shape says nothing
    // of them, and the papers wait as for a server out of reach.
    const bool accepted = root.isObject() && root["status"].isIntegral() && root["status"].asInt64() != 0;
    // Status 1 passes; 0, a boolean true, a text or a missing status does not, since isIntegral
    // accepts numbers alone.
    if (!accepted) {
        WriteLog("CStudentMatcher: the server did not accept the query; the papers wait for a later turn");
        return false;
    }
    sleepMs(replyMs_);

    // Keyed by exam number; if the reply lists a number twice, the later element wins. An accepted
    // reply without a data array leaves the map empty, and the papers still waiting are then
    // marked as not found.
    std::map<std::string, Json::Value> students;
    if (root["data"].isArray())
        for (const Json::Value& element : root["data"])
            if (element.isObject())
                students[text(element["student_card"])] = element;

    std::vector<std::string> paths;
    {
        std::lock_guard<std::recursive_mutex> lock(*task.lock);
        // Declared after the lock, so a rollback ends before the lock is released. An exception in
        // the loop undoes the whole batch, and the papers are still waiting at the next turn.
        CStoreTransaction transaction(db);
        CppSQLite3Statement stateOf =
            db.compileStatement("select paper_state from student_paper where student_paper_id = :id");
        CppSQLite3Statement setState =
            db.compileStatement("update student_paper set paper_state = :state where student_paper_id = :id");
        CppSQLite3Statement pages =
            db.compileStatement("select img_path from page where student_paper_id = :id order by page_id");
        for (const auto& entry : waiting) {
            auto found = students.find(entry.first);
            for (int paperId : entry.second) {
                // Read again inside the transaction: a fix may have settled or
                // removed the paper since.
                stateOf.bind(":id", paperId);
                int state;
                {
                    CppSQLite3Query q = stateOf.execQuery();
                    if (q.eof())
                        continue;
                    state = q.getIntField(0);
                }
                stateOf.reset();
                // A paper that no longer waits has been settled elsewhere; changing it would
                // overwrite that result. This check also makes the subtractions of the waiting bit
                // below valid, as the bit is known to be set.
                if (!(state & EXCEPTION_WAIT_MATCH))
                    continue;
                if (found == students.end()) {
                    // Swaps the waiting bit for the not-found bit and leaves the others alone. The
                    // state and the exception row change in the same transaction, so neither
                    // appears without the other.
                    setState.bind(":state", state - EXCEPTION_WAIT_MATCH + EXCEPTION_KAOHAO_NOT_FOUND);
                    setState.bind(":id", paperId);
                    setState.execDML();
                    insertException(db, paperId, 5);
                    changed = true;
                } else {
                    const Json::Value& student = found->second;
                    const std::string studentId = text(student["student_id"]);
                    // Searches the whole subject database, not just this batch. It also sees
                    // students given earlier in this loop: of two papers with the same number, the
                    // first is matched and the second finds it as an owner, so both end in
                    // conflict.
                    std::vector<std::pair<int, int>> owners;  // paper, state
                    {
                        CppSQLite3Statement stmt =
                            db.compileStatement("select student_paper_id, paper_state from student_paper "
                                                "where student_id = :student_id");
                        stmt.bind(":student_id", studentId);
                        for (CppSQLite3Query q = stmt.execQuery(); !q.eof(); q.nextRow())
                            owners.emplace_back(q.getIntField(0), q.getIntField(1));
                    }
                    const bool conflict = !owners.empty();
                    if (conflict) {
                        for (const auto& owner : owners) {
                            // An owner already in conflict has its exception row; skipping it
                            // avoids a second one when a third paper claims the same student.
                            if (owner.second & EXCEPTION_KAOHAO_CONFLICT)
                                continue;
                            insertException(db, owner.first, 6);
                            setState.bind(":state", owner.second | EXCEPTION_KAOHAO_CONFLICT);
                            setState.bind(":id", owner.first);
                            setState.execDML();
                        }
                        insertException(db, paperId, 6);
                        changed = true;
                    } else {
                        ++matched;
                    }
                    // The student is recorded even in a conflict, so that a later paper for the
                    // same student finds this one among the owners.
                    CppSQLite3Statement give =
                        db.compileStatement("update student_paper set paper_state = :state, student_id = :student_id "
                                            "where student_paper_id = :id");
                    give.bind(":state", state - EXCEPTION_WAIT_MATCH + (conflict ? EXCEPTION_KAOHAO_CONFLICT : 0));
                    give.bind(":student_id", studentId);
                    give.bind(":id", paperId);
                    give.execDML();

                    const std::string name = text(student["student_name"]);
                    const std::string klass = text(student["class_name"]);
                    // Inserts the student only if the id is new, so a second paper or a repeated
                    // turn neither duplicates nor changes the row. A parameter named several times
                    // in the text is bound once.
                    CppSQLite3Statement row = db.compileStatement(
                        "insert into student (student_id, student_code, class_name, school_id, "
                        "grade_name, student_name, class_id, score_total, class_name_f, "
                        "grade_name_f, student_name_f) select :student_id, :student_code, :class_name, "
                        ":school_id, :class_name, :student_name, :class_id, 0, :class_name_f, "
                        ":class_name_f, :student_name_f where not exists "
                        "(select 1 from student where student_id = :student_id)");
                    row.bind(":student_id", studentId);
                    row.bind(":student_code", text(student["student_card"]));
                    row.bind(":class_name", Utf8ToAnsi(klass));
                    row.bind(":school_id", double(number(student["school_id"])));
                    row.bind(":student_name", Utf8ToAnsi(name));
                    row.bind(":class_id", int64_t(number(student["class_id"])));
                    row.bind(":class_name_f", klass);
                    row.bind(":student_name_f", name);
                    row.execDML();
                }
                // Pages are gathered for matched, conflicting and not-found papers alike, because
                // the question is answered for all of them. Papers skipped above add no paths.
                pages.bind(":id", paperId);
                for (CppSQLite3Query q = pages.execQuery(); !q.eof(); q.nextRow())
                    paths.emplace_back(q.getStringField(0));
                pages.reset();
            }
        }
        transaction.commit();
    }
    // Runs after the commit and outside the block that held the subject's lock, so the file lock
    // is never taken while that one is held here.
    setFilesRecognised(paths);
    return true;
}

// Reports a finished turn to the window; statuses 1, -2 and -3 also end the batch and let the
// subject go. Without a window the messages are skipped, but the folder update and the release
// still happen.
void CStudentMatcher::closeBatch(const MATCHER_TASK& task, bool changed)
{
    HWND hwnd = hwnd_;
    auto postException = [&] {
        if (!changed || !hwnd)
            return;
        WriteLog("异常数据变更");
        int count;
        {
            // The lock covers just the count and is released before the message is posted.
            std::lock_guard<std::recursive_mutex> lock(*task.lock);
            count = countExceptionPapers(*task.db);
        }
        PostMessage(hwnd, WM_SCANNED_EXCEPTION, WPARAM(task.subject), LPARAM(count));
    };
    auto postProgress = [&] {
        if (!hwnd)
            return;
        auto* progress = new SCAN_FILE_PROGRESS;
        progress->subject = task.subject;
        progress->folderId = task.folderId;
        progress->count = task.progress;
        postRecord(hwnd, WM_IDENTIFOR_PAPER_SAVED, progress);
    };

    // For any other status the batch goes on: its folder state stays, and the subject is not
    // released.
    if (task.status != 1 && task.status != -2 && task.status != -3) {
        WriteLog("matcher 12");
        postException();
        postProgress();
        WriteLog("matcher 16");
        return;
    }
    std::string workFolder;
    if (fileDb_ && fileLock_) {
        std::lock_guard<std::recursive_mutex> lock(*fileLock_);
        // Status -2 leaves the folder state as it is, while 1 and -3 set it to 2. The path is read
        // in all three cases, for the result record below.
        if (task.status != -2) {
            CppSQLite3Statement stmt =
                fileDb_->compileStatement("update folder set state = :state where folder_id =:folder_id");
            stmt.bind(":state", 2);
            stmt.bind(":folder_id", task.folderId);
            stmt.execDML();
        }
        CppSQLite3Statement path =
            fileDb_->compileStatement("select temp_path from folder where folder_id = :folder_id");
        path.bind(":folder_id", task.folderId);
        CppSQLite3Query q = path.execQuery();
        if (!q.eof())
            workFolder = q.getStringField(0);
    }
    if (task.status == 1)
        postProgress();
    WriteLog("matcher 13");
    // The subject is let go last (also when a count below fails): the
    // identifier wakes at once and may hand it over again, and the window
    // must hear of that end after this batch's results.
    struct LetGo {
        const std::function<void(int)>& removePendingId;
        int subject;
        ~LetGo()
        {
            if (removePendingId)
                removePendingId(subject);
        }
    } letGo{removePendingId_, task.subject};
    WriteLog("matcher 14");
    if (hwnd) {
        auto* info = new FILE_UPLOAD_INFO;
        info->folder_id = task.folderId;
        info->file_path = workFolder;
        {
            std::lock_guard<std::recursive_mutex> lock(*task.lock);
            // The comparison yields 1 or 0, so the sum counts papers whose img_upload is not 0;
            // over no rows it would be NULL, hence the coalesce. The aggregate returns one row
            // even for an empty batch, so no eof check is needed.
            CppSQLite3Statement stmt =
                task.db->compileStatement("select count(*), coalesce(sum(img_upload <> 0), 0) from student_paper "
                                          "where folder_id = :folder_id and (paper_state & :mask) = 0");
            stmt.bind(":folder_id", task.folderId);
            // 1016 covers the bits 8 to 512: a paper in state 4 is counted, one in state 12 is
            // not, as 12 contains 8.
            stmt.bind(":mask", 1016);
            CppSQLite3Query q = stmt.execQuery();
            info->total = q.getIntField(0);
            info->uploaded = q.getIntField(1);
        }
        WriteLog("matcher 15");
        postRecord(hwnd, WM_STUDENT_MATCH_RESULT, info, LPARAM(task.subject));
    }
    postException();
}

int CStudentMatcher::OnRunning()
{
    // Checked before a task is taken, so a pause or stop does not leave a batch taken from the
    // queue but unhandled.
    int next = IService::OnRunning();
    if (next != SERVICE_RUNNING)
        return next;
    MATCHER_TASK task;
    if (matches_->getTask(task)) {
        if (!task.db || !task.lock)
            return SERVICE_RUNNING;  // dropped
        bool changed = false;
        int matched = 0;
        try {
            // On false the batch is not closed: no folder state changes and the subject is not
            // released until a later turn gets an answer.
            if (!matchTask(task, changed, matched)) {
                matches_->putBack(task);
                ++failedTurns_;
            } else {
                failedTurns_ = 0;
                // Papers that became ready go up with their batch, however
                // far an upload run had got with it before they were matched.
                manager_->reopenUnsentBatches(task.subject, task.folderId);
                WriteLog("matcher 11");
                // Read once into a local, so the test and the post use the same window even if it
                // changes in between.
                HWND hwnd = hwnd_;
                if (matched > 0 && hwnd)
                    PostMessage(hwnd, WM_PAPER_STATE_CHANGED, WPARAM(task.subject), 0);
                closeBatch(task, changed);
            }
        } catch (const CppSQLite3Exception& e) {
            WriteLog(std::string("CStudentMatcher failed: ") + e.errorMessage());
            // The papers keep bit 8; the batch is taken up again.
            matches_->putBack(task);
            ++failedTurns_;
        }
        ++finishedTurns_;
    }
    // After a failure new papers do not shorten the pause, which spares a server that is out of
    // reach. A success resets the count and brings back the normal wait.
    if (failedTurns_ > 0)
        waitTurn(backoffMs(turnMs_, failedTurns_));
    else
        // The next batch's papers and the commands end the pause.
        matches_->waitForPending(turnMs_, [this] { return commandPending(); });
    return SERVICE_RUNNING;
}

int CStudentMatcher::backoffMs(int turnMs, int failedTurns)
{
    // Doubles with each failed turn in a row, from one turn up to the cap.
    int64_t ms = turnMs;
    // Stopping at the cap also keeps the doubling from overflowing after many failures. With a
    // turn of 1000 and a cap of 5000, three failures give 2000, 4000, 8000, cut to 5000 below.
    for (int i = 0; i < failedTurns && ms < kBackoffCapMs; ++i)
        ms *= 2;
    // A turn longer than the cap is kept whole, so a failed turn never waits less than a normal
    // one.
    return int(std::min<int64_t>(ms, std::max(turnMs, kBackoffCapMs)));
}

void CStudentMatcher::waitTurn(int ms)
{
    // Nothing but a command wakes the matcher's own wait.
    waitForWork(ms);
}

// The normal pause waits on the task queue, not on the service's own wait, so both must be woken.
// The base call comes first, so that the queue's waiter finds the command when it checks
// commandPending.
void CStudentMatcher::commandGiven()
{
    IService::commandGiven();
    matches_->wakeWaiters();
}
