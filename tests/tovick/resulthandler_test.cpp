// Saving recognised papers: the rows, states and exception codes of each kind
// of paper, the messages to the scan window, and failures that roll a save
// back and try it again.
#include "pipeline/librarysettings.h"
#include "store/resulthandler.h"
#include "waitfor.h"
#include "windowmessages.h"

#include "storetestsupport.h"

#include <chrono>
#include <thread>

using namespace storetest;

namespace {

// Messages the scan window received, records freed as the client does.
struct ScanWindow {
    std::shared_ptr<platform::MessageQueue> queue = std::make_shared<platform::MessageQueue>();
    std::vector<std::vector<int>> seen;  // msg, wParam or record fields, lParam
    HWND hwnd;
    ScanWindow()
    {
        hwnd = platform::RegisterReceiver(queue, [this](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg == WM_IDENTIFOR_PAPER_SAVED) {
                // The message carries a heap record that now belongs to the receiver, so its
                // fields are copied into seen before it is deleted.
                auto* p = takeRecord<SCAN_FILE_PROGRESS>(w);
                seen.push_back({int(msg), p->subject, p->folderId, p->count});
                delete p;
            } else if (msg == WM_STUDENT_MATCH_RESULT) {
                auto* info = takeRecord<FILE_UPLOAD_INFO>(w);
                seen.push_back({int(msg), info->folder_id, info->total, info->uploaded, int(l)});
                delete info;
            } else {
                seen.push_back({int(msg), int(w), int(l)});
            }
            return 0;
        });
    }
    // The receiver's lambda holds this object's address, so it must be unregistered before the
    // object goes; for the same reason a ScanWindow must not be copied or moved.
    ~ScanWindow() { platform::DestroyReceiver(hwnd); }
    // Handles what is queued, then returns the messages seen since the previous call and forgets
    // them, so each check in a test covers one step.
    std::vector<std::vector<int>> take()
    {
        queue->processPending();
        auto out = seen;
        seen.clear();
        return out;
    }
};

class ResultHandlerTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // The empty deleter leaves ownership with the base fixture's manager; this pointer does
        // not keep it alive.
        shared = std::shared_ptr<CDataBaseHolderManager>(manager.get(), [](CDataBaseHolderManager*) {});
        handler = std::make_unique<CResultHandler>(shared, tasks, matches);
        handler->setHwnd(window.hwnd);
        handler->setPausesForTest(5, 5);
        batch = addBatch(4);
        // Called for its effect alone: the subject's database has to be open, otherwise SavePaper
        // returns 1, as SubjectNotOpenYetWaits shows.
        subjectDb(4);
        updateLibrarySettings([](LibrarySettings& s) { s.fillErrorLimit = 3; });
    }
    void TearDown() override
    {
        // Goes first because the handler works on the manager through a pointer that does not own
        // it, and holds the handle of a window that is destroyed before it in member order.
        handler.reset();
        StoreFixture::TearDown();
    }

    // A recognised paper with two pages, one choice, one judge answer.
    SCAN_TASK paper(int status, const std::string& exam, const std::string& bar = "")
    {
        SCAN_TASK t;
        t.subject = 4;
        t.folderId = batch;
        t.result = std::make_shared<paper_result>();
        paper_result& r = *t.result;
        r.status = status;
        r.exam_number = exam;
        r.bar_code = bar;
        // The counter makes the paths of each paper unique: the third paper gets /out/3/ with
        // /scan/p3_0.jpg and /scan/p3_1.jpg.
        r.paper_folder = "/out/" + std::to_string(++papers) + "/";
        for (int i = 0; i < 2; ++i) {
            std::string file = "/scan/p" + std::to_string(papers) + "_" + std::to_string(i) + ".jpg";
            r.add_page(file, file, i + 1, 2 * papers + i, 0);
            // Each page also gets a row in the file table, so every paper adds two entries to
            // fileStates(), in the order the papers were made.
            manager->insertFile(batch, file, 2 * papers + i + 1);
        }
        r.choice_answers.push_back(choice_answer{1, 0, "A"});
        r.judge_answers[2] = 1;
        return t;
    }
    // Returns the first column of each row, with NULL as "<null>". Callers that take element [0]
    // need a query that yields a row, such as an aggregate.
    std::vector<std::string> column(const std::string& sql)
    {
        std::vector<std::string> out;
        // Held until the function returns, because tests poll through here while the handler's own
        // thread is saving.
        auto lock = lockSubject(4);
        for (CppSQLite3Query q = subjectDb(4).execQuery(sql.c_str()); !q.eof(); q.nextRow())
            out.push_back(q.getStringField(0, "<null>"));
        return out;
    }
    std::vector<std::string> fileStates()
    {
        std::vector<std::string> out;
        // The file table lives in the manager's own database, which has its own lock, not the
        // subject's.
        std::lock_guard<std::recursive_mutex> lock(*manager->getLock());
        for (CppSQLite3Query q = manager->getDB()->execQuery("select state from file order by id"); !q.eof();
             q.nextRow())
            out.push_back(q.getStringField(0));
        return out;
    }

    std::shared_ptr<CDataBaseHolderManager> shared;
    std::shared_ptr<CScanTaskManager> tasks = std::make_shared<CScanTaskManager>();
    std::shared_ptr<CMatcherTaskManager> matches = std::make_shared<CMatcherTaskManager>();
    std::unique_ptr<CResultHandler> handler;
    ScanWindow window;
    int batch = 0;
    int papers = 0;
};

TEST_F(ResultHandlerTest, StateAndExceptionsOfEachKindOfPaper)
{
    struct Case {
        const char* name;
        int status;
        std::string exam, bar;
        // The count of unfilled answers of both kinds: 3 stands for the judge answer plus two
        // added choices.
        int unfilledChoices;
        bool absent;
        // A sum of flags. In these cases 8 goes with a usable number and 16 with an unusable one
        // (code 4); 512 is added with code 9 and 256 with code 8. State 1 goes with code 0.
        int state;
        std::string code;        // stored exam number
        std::string exceptions;  // codes in row order
    } cases[] = {
        {"bar code wins, blanks go", 1, "999", " 12 34 ", 0, false, 8, "1234", ""},
        {"blank column dropped", 1, "12 4", "", 0, false, 8, "124", ""},
        {"31 characters", 1, std::string(31, '7'), "", 0, false, 16, std::string(31, '7'), "4"},
        {"hyphen", 1, "12-4", "", 0, false, 16, "12-4", "4"},
        {"empty", 1, "", "", 0, false, 16, "", "4"},
        {"other subject", -5, "1001", "", 0, false, 8 + 512, "1001", "9"},
        {"first page only", -4, "1001", "", 0, false, 1, "1001", "0"},
        {"pages wrong", -3, "", "", 0, false, 1, "", "0"},
        {"unfilled answers at the limit", 1, "1001", "", 3, false, 8 + 256, "1001", "8"},
        {"unfilled answers below the limit", 1, "1001", "", 2, false, 8, "1001", ""},
        {"unfilled but absent", 1, "1001", "", 3, true, 8, "1001", ""},
        {"unread and unfilled", 1, "", "", 3, false, 16 + 256, "", "48"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCAN_TASK t = paper(c.status, c.exam, c.bar);
        t.result->absent = c.absent;
        // One judge answer unfilled plus the unfilled choices.
        if (c.unfilledChoices) {
            t.result->judge_answers[2] = -1;
            // Starts at 1 because the judge answer above is the first unfilled one; a count of 3
            // adds questions 11 and 12.
            for (int i = 1; i < c.unfilledChoices; ++i)
                t.result->choice_answers.push_back(choice_answer{10 + i, 0, "-1"});
        }
        ASSERT_EQ(handler->SavePaper(t), 0);
        // The cases share one database, so the highest id picks out the paper just saved.
        const std::string id = column("select max(student_paper_id) from student_paper")[0];
        EXPECT_EQ(column("select paper_state from student_paper where student_paper_id = " + id)[0],
                  std::to_string(c.state));
        EXPECT_EQ(column("select student_code from student_paper where student_paper_id = " + id)[0], c.code);
        // Codes are joined without a separator, so "48" means two exception rows, 4 and then 8.
        std::string codes;
        for (const std::string& code :
             column("select exception_type from exception where student_paper_id = " + id + " order by exception_id"))
            codes += code;
        EXPECT_EQ(codes, c.exceptions);
        // Status -5 still counts as read: its pages are marked identified and its answers stored,
        // while -3 and -4 store no results.
        const bool recognised = c.status == 1 || c.status == -5;
        EXPECT_EQ(column("select identified from page where student_paper_id = " + id),
                  std::vector<std::string>(2, recognised ? "1" : "0"));
        // A plain paper gives three rows: number, choice and judge answer. Three unfilled answers
        // change the judge row and add two choices, so 3 + 3 - 1 = 5.
        EXPECT_EQ(column("select count(*) from result where student_paper_id = " + id)[0],
                  recognised ? std::to_string(3 + c.unfilledChoices - (c.unfilledChoices ? 1 : 0)) : "0");
    }
}

TEST_F(ResultHandlerTest, RowsOfARecognisedPaper)
{
    SCAN_TASK t = paper(1, "1001");
    paper_result& r = *t.result;
    r.fill_in_crops[5] = "tk5";
    r.other_crops[7] = "zg7";
    // The three optional answers cover an empty choice, -1 and a real pick: 0 is stored as an
    // empty answer under code 8, while -1 and 66 are stored as they are.
    r.optional_answers[8] = optional_answer{0, ""};
    r.optional_answers[9] = optional_answer{-1, "9"};
    r.optional_answers[11] = optional_answer{66, "11"};
    r.judge_answers[3] = 0;
    r.crop_part_counts = {{3, 2}, {12, 1}};
    ASSERT_EQ(handler->SavePaper(t), 0);
    // In SQL, joining with NULL gives NULL, so coalesce keeps the number's row, which has no
    // question code, readable. Ordering by result_id also fixes the order in which the kinds are
    // written.
    EXPECT_EQ(column("select type || ':' || coalesce(question_code, 'null') || ':' || answer "
                     "from result order by result_id"),
              (std::vector<std::string>{"3:null:1001", "6:tk5:", "7:zg7:", "5:8:", "5:9:-1", "5:11:66", "4:1:A",
                                        "4:2:T", "4:3:F"}));
    // The paper has two pages, yet its results all hang on the last page row.
    EXPECT_EQ(column("select distinct page_id from result"), column("select max(page_id) from page"));
    // The crop counts {3, 2} and {12, 1} become "3_2#12_1#"; absent and quekao_flag are joined
    // without a bar, hence "00", and -1 is the student id before any match.
    EXPECT_EQ(column("select picFlag || '|' || file_name || '|' || absent || quekao_flag || '|' || "
                     "student_id from student_paper"),
              std::vector<std::string>{"3_2#12_1#|/out/1/|00|-1"});
}

// A paper waiting for its student is the matcher's to report; an exception
// paper and an unrecognised one are reported at once and their images marked.
TEST_F(ResultHandlerTest, MessagesFilesAndMatchTasks)
{
    SCAN_TASK waiting = paper(1, "1001");
    ASSERT_EQ(handler->SavePaper(waiting), 0);
    EXPECT_TRUE(window.take().empty());
    EXPECT_EQ(fileStates(), (std::vector<std::string>{"0", "0"}));

    SCAN_TASK unread = paper(1, "");
    unread.result->image_indexes = {6, 7};
    ASSERT_EQ(handler->SavePaper(unread), 0);
    EXPECT_EQ(window.take(), (std::vector<std::vector<int>>{{1088, 4, batch, 4}, {1092, 4, 1}}));
    EXPECT_EQ(fileStates(), (std::vector<std::string>{"0", "0", "2", "2"}));

    SCAN_TASK lost = paper(-4, "1001");
    ASSERT_EQ(handler->SavePaper(lost), 0);
    // The order of the messages is part of the check: here 1092 comes before 1088, the reverse of
    // the unread paper above.
    EXPECT_EQ(window.take(), (std::vector<std::vector<int>>{{1092, 4, 2}, {1088, 4, batch, 6}}));
    EXPECT_EQ(fileStates(), (std::vector<std::string>{"0", "0", "2", "2", "2", "2"}));

    // The end of a batch is a task without a result; it stores no paper but still reaches the
    // match list.
    SCAN_TASK end;
    end.subject = 4;
    end.folderId = batch;
    end.status = 1;
    ASSERT_EQ(handler->SavePaper(end), 0);
    MATCHER_TASK m;
    ASSERT_TRUE(matches->getTask(m));
    EXPECT_EQ(m.folderId, batch);
    EXPECT_EQ(m.pending, 3) << "two recognised papers and the end; not the unrecognised one";
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(m.progress, 8);
    EXPECT_EQ(m.db, &subjectDb(4));
}

// A paper of a batch deleted meanwhile is stored and removed again.
TEST_F(ResultHandlerTest, PaperOfADeletedBatchGoesAgain)
{
    SCAN_TASK t = paper(1, "");
    // The paper is built first, so its file rows and batch id exist before the batch is deleted
    // under it.
    ASSERT_EQ(manager->deleteScanFile(4, batch, true), 0);
    ASSERT_EQ(handler->SavePaper(t), 0);
    EXPECT_EQ(column("select count(*) from student_paper")[0], "0");
    EXPECT_EQ(column("select count(*) from page")[0], "0");
    MATCHER_TASK m;
    EXPECT_TRUE(matches->getTask(m)) << "the match list still hears of it";
}

// A failure in the middle of a save leaves no row; the paper is saved on a
// later try. One that keeps failing is given up after the limit, logged, and
// its images stay waiting for recognition.
TEST_F(ResultHandlerTest, FailedSaveRollsBackAndIsTriedAgain)
{
    // Each name is a point inside SavePaper where the hook throws, so the rollback is tried with a
    // different amount of work already written.
    for (const char* at : {"paper", "pages", "results", "state"}) {
        SCOPED_TRACE(at);
        SCAN_TASK t = paper(1, "");
        // The last argument of the exception is false because the message is a string literal,
        // which the exception must not free.
        handler->setStepHookForTest([at](const char* step) {
            if (std::string(step) == at)
                throw CppSQLite3Exception(13, "database or disk is full", false);
        });
        const std::string before = column("select count(*) from student_paper")[0];
        EXPECT_EQ(handler->SavePaper(t), 2);
        // Looks for rows left pointing at a paper id beyond the last stored one. For student_paper
        // itself that cannot find any, so the total is compared with before as well.
        for (const char* table : {"student_paper", "page", "result", "exception"})
            EXPECT_EQ(column(std::string("select count(*) from ") + table + " where student_paper_id > " +
                             column("select coalesce(max(student_paper_id), 0) from student_paper")[0])[0],
                      "0");
        EXPECT_EQ(column("select count(*) from student_paper")[0], before);
        handler->setStepHookForTest(nullptr);
        // The same task is saved again, so a failed save must leave its contents usable.
        EXPECT_EQ(handler->SavePaper(t), 0);
        EXPECT_EQ(std::stoi(column("select count(*) from student_paper")[0]), std::stoi(before) + 1);
    }
    window.take();

    // Through the worker's loop: two failures, then the save goes through.
    int failures = 0;
    // The hook now runs on the handler's thread; failures is read by the test after the saved row
    // has been seen.
    handler->setStepHookForTest([&](const char* step) {
        if (std::string(step) == "results" && failures < 2) {
            ++failures;
            throw CppSQLite3Exception(5, "database is locked", false);
        }
    });
    tasks->insertTast(paper(1, "77"));
    ASSERT_TRUE(handler->Start());
    ASSERT_TRUE(
        waitFor([&] { return column("select count(*) from student_paper where student_code = '77'")[0] == "1"; }));
    EXPECT_EQ(failures, 2);

    // Always failing: given up after the limit.
    handler->setStepHookForTest([](const char* step) {
        if (std::string(step) == "pages")
            throw CppSQLite3Exception(10, "disk I/O error", false);
    });
    SCAN_TASK doomed = paper(1, "88");
    tasks->insertTast(doomed);
    // Giving up changes no row that could be polled for, so the log line is the signal.
    ASSERT_TRUE(
        waitFor([&] { return readLog(program).find("gave the paper up after 5 failed saves") != std::string::npos; }));
    // The task has left the queue, so it is not tried again on later turns.
    EXPECT_EQ(tasks->size(), 0u);
    EXPECT_EQ(column("select count(*) from student_paper where student_code = '88'")[0], "0");
    EXPECT_EQ(fileStates().back(), "0") << "its images wait for recognition";
    handler->StopAndWait();
}

// A subject whose database is not open keeps its task waiting, without
// spinning, until the database is there.
TEST_F(ResultHandlerTest, SubjectNotOpenYetWaits)
{
    SCAN_TASK t = paper(1, "");
    t.subject = 9;
    // 1 means the database is not open, as opposed to 0 for a finished save and 2 for one that
    // failed and was rolled back.
    EXPECT_EQ(handler->SavePaper(t), 1);
    tasks->insertTast(t);
    ASSERT_TRUE(handler->Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string log = readLog(program);
    size_t turns = 0;
    // Counts the turns by the line each one logs; searching on from at + 1 keeps the same match
    // from being found twice.
    for (size_t at = log.find("savepaper:\r"); at != std::string::npos; at = log.find("savepaper:\r", at + 1))
        ++turns;
    EXPECT_LT(turns, 40u) << "a pause between the turns";
    ASSERT_NE(manager->getOrOpenDataBaseHolder(9), nullptr);
    // Queries holder 9 directly because column() is tied to subject 4, and releases the lock after
    // each poll so that the handler can write in between.
    ASSERT_TRUE(waitFor([&] {
        auto lock = lockSubject(9);
        CppSQLite3Query q = manager->getDataBaseHolder(9)->getDB()->execQuery("select count(*) from student_paper");
        return q.getIntField(0) == 1;
    }));
    handler->StopAndWait();
}

}  // namespace
