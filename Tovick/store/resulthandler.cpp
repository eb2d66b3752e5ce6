/*
 * Takes scanned papers from a queue, stores each in the result database of its subject and reports
 * the outcome to a window and to the student matcher. OnRunning fetches one task per pass and
 * gives it to SavePaper, whose return code decides whether the task is finished or queued again.
 * SavePaper works out the state bits, lets writePaper insert the rows in one transaction, and only
 * after the commit marks image files, posts counts and updates the matcher. The subject's database
 * and the file table have separate locks, and SavePaper takes them one after the other, not
 * nested.
 */
#include "store/resulthandler.h"

#include "pipeline/librarysettings.h"
#include "pipeline/timetext.h"
#include "store/storelog.h"
#include "store/storetransaction.h"
#include "windowmessages.h"

#include "platform/profile.h"
#include "platform/system.h"
#include "settingskeys.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

namespace {

// The score, score_paper and question_state columns start at 0 for each row; isright is not listed
// and so stays NULL.
const char kInsertResult[] =
    "insert into result (page_id, type, answer, score, question_code, score_paper, "
    "question_state, student_paper_id) values (:page_id, :type, :answer, 0, :question_code, 0, 0, "
    ":student_paper_id)";

std::string address(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%p", p);
    return text;
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Bar code first, then the exam number, without any blank.
std::string examNumberOf(const paper_result& r)
{
    std::string number = r.bar_code.empty() ? r.exam_number : r.bar_code;
    // Only the space character is removed, wherever it stands: "12 34 5" becomes "12345".
    number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
    return number;
}

}  // namespace

// The argument is the code kept in exception_type, not a bit of paper_state. An unknown code gives
// an empty string rather than null, so the result can be bound as text directly.
const char* exceptionName(int code)
{
    switch (code) {
    case 0:
        return "试卷未识别";
    case 4:
        return "考号未识别";
    case 5:
        return "考生不存在";
    case 6:
        return "考号冲突";
    case 7:
        return "试卷缺页";
    case 8:
        return "填涂异常";
    case 9:
        return "学科异常";
    default:
        return "";
    }
}

// Opens no transaction of its own, so inside writePaper the row is committed or lost together with
// its paper.
void insertException(CppSQLite3DB& db, int paperId, int code, int pageId)
{
    CppSQLite3Statement stmt =
        db.compileStatement("insert into exception (exception_type ,exception_name,page_id,student_paper_id) "
                            "values(:exception_type ,:exception_name,:page_id,:student_paper_id)");
    stmt.bind(":exception_type", code);
    stmt.bind(":exception_name", exceptionName(code));
    // An id of 0 or less means that no page is known, and is stored as NULL instead of pointing at
    // a page row that does not exist.
    if (pageId > 0)
        stmt.bind(":page_id", pageId);
    else
        stmt.bindNull(":page_id");
    stmt.bind(":student_paper_id", paperId);
    stmt.execDML();
}

// The comparison is with the whole state value, not with one bit: a paper that only waits for
// matching is left out, but one that waits and also has another bit set is counted. A NULL state
// is not counted, since SQL comparisons with NULL are not true.
int countExceptionPapers(CppSQLite3DB& db)
{
    CppSQLite3Statement stmt =
        db.compileStatement("select count(*) from student_paper where paper_state <> :waiting and paper_state <> 0");
    stmt.bind(":waiting", int(EXCEPTION_WAIT_MATCH));
    CppSQLite3Query q = stmt.execQuery();
    return q.eof() ? 0 : q.getIntField(0);
}

void setFilesRecognised(CDataBaseHolderManager& manager, const std::vector<std::string>& paths)
{
    // Returns before the lock is taken, so an empty list costs no waiting and no transaction.
    if (paths.empty())
        return;
    // This is the manager's lock for the file table, not the lock of a subject's database. Callers
    // here let go of the latter first, so that a thread does not hold one while waiting for the
    // other.
    std::lock_guard<std::recursive_mutex> lock(*manager.getLock());
    CppSQLite3DB& db = *manager.getDB();
    // One transaction covers the whole list, so the images of a paper change state together. A
    // path without a row in the table simply updates nothing.
    CStoreTransaction transaction(db);
    CppSQLite3Statement stmt =
        db.compileStatement("update file set state = :state where file_path_name = :file_path_name");
    for (const std::string& path : paths) {
        stmt.bind(":state", FILE_RECOGNISED);
        stmt.bind(":file_path_name", path);
        stmt.execDML();
    }
    transaction.commit();
}

CResultHandler::CResultHandler(std::shared_ptr<CDataBaseHolderManager> manager, std::shared_ptr<CScanTaskManager> tasks,
                               std::shared_ptr<CMatcherTaskManager> matches)
    : manager_(std::move(manager)), tasks_(std::move(tasks)), matches_(std::move(matches))
{}

CResultHandler::~CResultHandler()
{
    // The service must have stopped before the members are destroyed, because OnRunning uses the
    // task queue, the database manager and the matcher queue through them.
    StopAndWait();
}

int CResultHandler::setHwnd(HWND hwnd)
{
    hwnd_ = hwnd;
    return 0;
}

// Called for each paper, so the setting is asked for anew at every save. The result has at most
// 259 bytes: a value of 600 is cut to 511 and then to 259. A missing setting gives an empty code.
void CResultHandler::readPaperInfo(std::string& code)
{
    std::string value = platform::profileString(settings::paperInfoPath(), settings::paperInfoIni::paper_str.section,
                                                settings::paperInfoIni::paper_str.name, "");
    if (value.size() > 511)
        value.resize(511);
    code = value.substr(0, 259);
}

int CResultHandler::OnRunning()
{
    int next = IService::OnRunning();
    // Anything but the running state is handed straight back, before a task is taken, so a stop or
    // pause does not leave a task removed from the queue and unsaved.
    if (next != SERVICE_RUNNING)
        return next;
    // While a batch is on hold the tasks stay queued, and the pause keeps this loop from spinning.
    if (tasks_->batchHold()) {
        sleepMs(idleMs_);
        return SERVICE_RUNNING;
    }
    SCAN_TASK task;
    if (!tasks_->getTask(task)) {
        // Idle until a paper is queued or a command comes, at most one period.
        tasks_->waitForTask(idleMs_, [this] { return commandPending(); });
        return SERVICE_RUNNING;
    }
    int result = SavePaper(task);
    if (result == 0)
        return SERVICE_RUNNING;
    // Only result 2, a failed save, uses up an attempt; result 1 means the database is not open
    // yet and may repeat without limit. The counter travels inside the task, so it survives being
    // queued again. With a limit of 3, say, the third failure ends the retries.
    if (result == 2 && ++task.attempts >= kSaveAttempts) {
        WriteLog("CResultHandler gave the paper up after " + std::to_string(task.attempts) +
                 " failed saves; its images wait for recognition: " +
                 (task.result ? task.result->paper_folder : std::string()));
        return SERVICE_RUNNING;
    }
    // Not open yet, or a save that failed: later, after a pause, so that
    // neither spins the thread.
    tasks_->insertTast(task);
    sleepMs(result == 1 ? idleMs_ : retryMs_);
    return SERVICE_RUNNING;
}

// The base class call comes first, so that the command is already pending when the woken waiter
// tests commandPending; otherwise it could go back to waiting for the rest of its idle period.
void CResultHandler::commandGiven()
{
    IService::commandGiven();
    tasks_->wakeWaiters();
}

// Needs a task with a result and the lock of db held by the caller. Sets paperId and returns the
// final state, which can differ from the one passed in because the fill check comes after the
// answers. Database errors are left to SavePaper, which catches them.
int CResultHandler::writePaper(CppSQLite3DB& db, const SCAN_TASK& task, bool recognised, int state,
                               const std::string& examNumber, int& paperId)
{
    const paper_result& r = *task.result;
    WriteLog("savepaper: 2");
    CStoreTransaction transaction(db);
    std::string paperCode;
    readPaperInfo(paperCode);
    std::string picFlag;
    // Joins the pairs as part, underscore, count and hash: (1, 2) and (2, 3) give "1_2#2_3#".
    for (const auto& part : r.crop_part_counts)
        picFlag += std::to_string(part.first) + "_" + std::to_string(part.second) + "#";

    // The :absent parameter appears twice, so one bind fills both absent and quekao_flag.
    CppSQLite3Statement paper =
        db.compileStatement("insert into student_paper (ret_upload, img_upload, paper_code, student_code, paper_state, "
                            "student_id, file_name, absent, paper_type, folder_id, picFlag, quekao_flag, scan_time) "
                            "values (0, 0, :paper_code, :student_code, :paper_state, :student_id, :file_name, :absent, "
                            "'A', :folder_id, :picFlag, :absent, :scan_time)");
    paper.bind(":paper_code", paperCode);
    paper.bind(":student_code", examNumber);
    paper.bind(":paper_state", state);
    paper.bind(":student_id", -1);
    paper.bind(":file_name", r.paper_folder.substr(0, 520));
    paper.bind(":absent", r.absent ? 1 : 0);
    paper.bind(":folder_id", task.folderId);
    paper.bind(":picFlag", picFlag);
    paper.bind(":scan_time", currentTimeString());
    paper.execDML();
    // The row id is the last one inserted on this connection, so it must be read before the
    // exception and page rows are inserted. The lock keeps other users of the connection that
    // honour it from inserting in between.
    paperId = db.execScalar("select last_insert_rowId() from student_paper");
    step("paper");

    WriteLog("savepaper: 3");
    // Turns state bits into exception codes: 16 becomes 4, 512 becomes 9, and the remaining one 0.
    // A state of 528, which is 16 + 512, therefore gives two rows. No page id is passed because
    // the pages are not inserted yet.
    for (int bit : {int(EXCEPTION_KAOHAO_UNREAD), int(EXCEPTION_SUBJECT), int(EXCEPTION_NOT_RECOGNISED)})
        if (state & bit)
            insertException(db, paperId, bit == 16 ? 4 : bit == 512 ? 9 : 0);

    // Ends up as the id of the last page inserted. The answers and the fill exception below are
    // attached to that page, whichever page they were read from.
    int lastPage = 0;
    // Named parameters are reused here: :n fills phy_number and page_index with the same
    // zero-based index, and :path fills both image columns.
    CppSQLite3Statement page =
        db.compileStatement("insert into page (identified, phy_number, student_paper_id, page_index, img_path, "
                            "img_oldpath) values (:identified, :n, :id, :n, :path, :path)");
    for (size_t j = 0; j < r.source_files.size(); ++j) {
        page.bind(":identified", recognised ? 1 : 0);
        page.bind(":n", int(j));
        page.bind(":id", paperId);
        page.bind(":path", r.source_files[j]);
        page.execDML();
        lastPage = db.execScalar("select last_insert_rowId() from page");
    }
    step("pages");

    // An unrecognised paper keeps its pages and exceptions but gets no answer rows. It needs its
    // own commit, since this return skips the one at the end.
    if (!recognised) {
        WriteLog("info->status != 1 in");
        transaction.commit();
        return state;
    }

    int unfilled = 0;
    CppSQLite3Statement row = db.compileStatement(kInsertResult);
    // Binds every parameter on each call, so nothing is carried over from the previous row. The
    // question code is stored as a number, as text or, with neither given, as NULL.
    auto addRow = [&](int type, const std::string* code, int intCode, bool useInt, const std::string& answer) {
        row.bind(":page_id", lastPage);
        row.bind(":type", type);
        row.bind(":answer", answer);
        if (useInt)
            row.bind(":question_code", intCode);
        else if (code)
            row.bind(":question_code", *code);
        else
            row.bindNull(":question_code");
        row.bind(":student_paper_id", paperId);
        row.execDML();
    };
    // The exam number is stored as a row of type 3 even when it failed the format test, so the
    // text that was read is kept.
    addRow(3, nullptr, 0, false, examNumber);
    for (const auto& crop : r.fill_in_crops)
        addRow(6, &crop.second, 0, false, "");
    for (const auto& crop : r.other_crops)
        addRow(7, &crop.second, 0, false, "");
    for (const auto& optional : r.optional_answers) {
        const int mark = optional.second.mark;
        // Only -1 and marks from 1 up are stored as text: 2 gives "2" and -1 gives "-1", while 0
        // gives an empty answer. These rows do not count towards unfilled.
        addRow(5, nullptr, optional.first, true, mark >= 1 || mark == -1 ? std::to_string(mark) : std::string());
    }
    for (const choice_answer& choice : r.choice_answers) {
        // The text "-1" stands for a question without a choice. It is counted as unfilled and
        // stored as an empty answer, so the marker does not reach the database.
        const bool empty = choice.letters == "-1";
        unfilled += empty ? 1 : 0;
        const std::string code = std::to_string(choice.question);
        addRow(4, &code, 0, false, empty ? std::string() : choice.letters);
    }
    for (const auto& judge : r.judge_answers) {
        const std::string code = std::to_string(judge.first);
        // 1 is stored as T and 0 as F; any other value is stored empty and counted as unfilled.
        const char* answer = judge.second == 1 ? "T" : judge.second == 0 ? "F" : "";
        unfilled += *answer ? 0 : 1;
        addRow(4, &code, 0, false, answer);
    }
    step("results");

    // Choice and judge questions count together: with a limit of 3, two blank choices and one
    // blank judge answer are enough. A paper marked absent is exempt, however many blanks it has.
    if (unfilled >= fillErrorLimit() && !r.absent) {
        insertException(db, paperId, 8, lastPage);
        state |= EXCEPTION_FILL;
    }
    // The paper row was inserted before the answers were counted, so its state is written again
    // here with the fill bit, if that was set.
    CppSQLite3Statement final =
        db.compileStatement("update student_paper set paper_state = :state, score_total = :score "
                            "where student_paper_id = :id");
    final.bind(":state", state);
    final.bind(":score", 0.0);
    final.bind(":id", paperId);
    final.execDML();
    step("state");
    transaction.commit();
    return state;
}

// Ordering by page_id gives the paths in the order in which writePaper inserted them. The caller
// holds the lock of db.
std::vector<std::string> CResultHandler::pagePaths(CppSQLite3DB& db, int paperId)
{
    std::vector<std::string> paths;
    CppSQLite3Statement stmt =
        db.compileStatement("select img_path from page where student_paper_id = :id order by page_id");
    stmt.bind(":id", paperId);
    for (CppSQLite3Query q = stmt.execQuery(); !q.eof(); q.nextRow())
        paths.emplace_back(q.getStringField(0));
    return paths;
}

// Counts the pages of all stored papers of the batch in this subject's database, including the
// paper just saved, since it runs after the commit.
int CResultHandler::batchPageCount(CppSQLite3DB& db, int folderId)
{
    CppSQLite3Statement stmt =
        db.compileStatement("select count(*) from page where student_paper_id in "
                            "(select student_paper_id from student_paper where folder_id = :folder_id)");
    stmt.bind(":folder_id", folderId);
    WriteLog(stmt.sql());
    CppSQLite3Query q = stmt.execQuery();
    return q.eof() ? 0 : q.getIntField(0);
}

void CResultHandler::postPaperSaved(int subject, int folderId, int pages)
{
    // The handle is copied once, so the test and the post use the same window even if setHwnd
    // changes the member meanwhile.
    HWND hwnd = hwnd_;
    if (!hwnd)
        return;
    // Allocated on the heap because a posted message is read after this function has returned. The
    // record is handed to postRecord and not touched afterwards.
    auto* progress = new SCAN_FILE_PROGRESS;
    progress->subject = subject;
    progress->folderId = folderId;
    progress->count = pages;
    postRecord(hwnd, WM_IDENTIFOR_PAPER_SAVED, progress);
}

void CResultHandler::postExceptionCount(CppSQLite3DB& db, int subject)
{
    WriteLog("异常数据变更");
    // The count covers the subject's whole database, not only the current batch. It travels in the
    // message itself, so no record is allocated.
    int count = countExceptionPapers(db);
    if (HWND hwnd = hwnd_)
        PostMessage(hwnd, WM_SCANNED_EXCEPTION, WPARAM(subject), LPARAM(count));
}

// Returns 0 when the task is finished, 1 when the subject's database is not available yet and 2
// when the save failed. Only 1 and 2 make OnRunning consider the task again, so neither may be
// returned once the paper is committed.
int CResultHandler::SavePaper(SCAN_TASK& task)
{
    WriteLog("savepaper:");
    WriteLog(address(task.result.get()));
    CDataBaseHolder* holder = manager_->getDataBaseHolder(task.subject);
    if (!holder)
        return 1;
    CppSQLite3DB& db = *holder->getDB();
    std::recursive_mutex& lock = *holder->getLock();

    // Filled in early because two exits use it: a task without a result and the normal end. It
    // carries plain pointers to the holder's database and lock, so the holder must outlive the
    // matcher's use of them.
    MATCHER_TASK match;
    match.subject = task.subject;
    match.folderId = task.folderId;
    match.pending = 1;
    match.db = &db;
    match.lock = &lock;
    // A task without a result holds no paper to store; it only passes its status on to the
    // matcher.
    if (!task.result) {
        WriteLog("CResultHandler::SavePaper 3");
        match.status = task.status;
        matches_->updateTask(match);
        return 0;
    }

    const paper_result& r = *task.result;
    WriteLog(r.status);
    // A paper of the wrong subject still counts as recognised, so its answers are stored and the
    // mismatch is added as a state bit.
    const bool recognised = r.status == PAPER_COMPLETE || r.status == PAPER_SUBJECT_WRONG;
    int state = 0;
    if (r.status == PAPER_PAGES_WRONG)
        state |= EXCEPTION_NOT_RECOGNISED;
    WriteLog("info->b_absent");
    WriteLog(r.absent ? 1 : 0);
    const std::string examNumber = examNumberOf(r);
    if (recognised) {
        static const std::regex valid("^[a-z0-9A-Z]{1,30}$");
        // The number needs 1 to 30 ASCII letters or digits: "2023001" waits for matching, while an
        // empty number, "12-3" or one of 31 characters is marked unread. With the wrong subject
        // added, a valid number gives 8 + 512 = 520.
        state |= std::regex_match(examNumber, valid) ? EXCEPTION_WAIT_MATCH : EXCEPTION_KAOHAO_UNREAD;
        if (r.status == PAPER_SUBJECT_WRONG)
            state |= EXCEPTION_SUBJECT;
    } else {
        state |= EXCEPTION_NOT_RECOGNISED;
    }

    int paperId = 0;
    try {
        // The guard covers only the write and is released on both the normal path and an
        // exception.
        std::lock_guard<std::recursive_mutex> guard(lock);
        state = writePaper(db, task, recognised, state, examNumber, paperId);
    } catch (const CppSQLite3Exception& e) {
        WriteLog(std::string("IResultHandler.SavePaper.catch   CppSQLite3Exception ") + e.errorMessage());
        return 2;
    } catch (const std::exception& e) {
        WriteLog(std::string("IResultHandler.SavePaper.catch   CppSQLite3Exception ") + e.what());
        return 2;
    }

    // The paper is stored; what follows only reports it. The holder lock is
    // released before the file lock is taken. A crash from here until its
    // images are marked is mended at the next start-up, which marks the
    // images of stored papers recognised.
    step("committed");
    // Failures from here on are caught apart from the save. Returning 2 for them would queue a
    // paper that is already stored, and it would be inserted a second time.
    try {
        if (!recognised) {
            std::vector<std::string> paths;
            int pages;
            {
                // The counts and paths are read under the subject's lock, and this inner block
                // ends before setFilesRecognised takes the manager's lock.
                std::lock_guard<std::recursive_mutex> guard(lock);
                postExceptionCount(db, task.subject);
                pages = batchPageCount(db, task.folderId);
                paths = pagePaths(db, paperId);
            }
            setFilesRecognised(*manager_, paths);
            postPaperSaved(task.subject, task.folderId, pages);
            WriteLog("info->status != 1 rerurn");
            return 0;
        }

        WriteLog("savepaper: 4");
        if (!manager_->isFolderExist(task.folderId)) {
            // The batch was deleted while the paper was being read.
            std::lock_guard<std::recursive_mutex> guard(lock);
            CStoreTransaction transaction(db);
            // The order matters: the answers are found through the page table, so they must go
            // before the pages, and the paper row goes last. One transaction keeps a half-removed
            // paper from being left behind.
            for (const char* sql :
                 {"delete from exception where student_paper_id = :id",
                  "delete from result where page_id in (select page_id from page where student_paper_id = :id)",
                  "delete from page where student_paper_id = :id",
                  "delete from student_paper where student_paper_id = :id"}) {
                CppSQLite3Statement stmt = db.compileStatement(sql);
                stmt.bind(":id", paperId);
                stmt.execDML();
            }
            transaction.commit();
        } else {
            WriteLog("savepaper: 5");
            // A paper in state 8 is the student matcher's to report.
            if (state != 0 && state != EXCEPTION_WAIT_MATCH) {
                // Reached by a state such as 520, where waiting is joined by another bit, because
                // the test compares the whole value.
                std::vector<std::string> paths;
                {
                    std::lock_guard<std::recursive_mutex> guard(lock);
                    int pages = batchPageCount(db, task.folderId);
                    WriteLog("savepaper: 7");
                    postPaperSaved(task.subject, task.folderId, pages);
                    WriteLog("savepaper: 8");
                    WriteLog(state);
                    postExceptionCount(db, task.subject);
                    paths = pagePaths(db, paperId);
                }
                setFilesRecognised(*manager_, paths);
            }
        }
    } catch (const CppSQLite3Exception& e) {
        // Only logged: the paper is stored, so control goes on to the matcher update and the task
        // ends as finished.
        WriteLog(std::string("CResultHandler::SavePaper failed after the save: ") + e.errorMessage());
    }

    WriteLog("savepaper: 6");
    match.status = 0;
    // One more than the last image index, so indexes ending in 5 give 6. The empty test is needed
    // because back() on an empty container is undefined.
    match.progress = r.image_indexes.empty() ? 0 : r.image_indexes.back() + 1;
    matches_->updateTask(match);
    return 0;
}
