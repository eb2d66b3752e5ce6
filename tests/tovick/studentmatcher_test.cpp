// Student matching against the stand-in marking server: found, unknown and
// duplicate exam numbers, replies that are refused, and a server that is down
// and comes back.
#include "pipeline/librarysettings.h"
#include "pipeline/widetext.h"
#include "store/studentmatcher.h"
#include "waitfor.h"
#include "windowmessages.h"

#include "markingroutes.h"
#include "standinserver.h"
#include "storetestsupport.h"

#include <chrono>
#include <thread>

using namespace storetest;

namespace {

class StudentMatcherTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ASSERT_TRUE(server.start());
        server.setStudents(
            {{"1001", "s1", "张三", "一班", 9, 70000000001LL}, {"1002", "s2", "李四", "二班", 9, 70000000002LL}});
        updateLibrarySettings([&](LibrarySettings& s) {
            s.serverUrl = localToWide(server.baseUrl());
            s.schoolId = L"9 & 1";
            s.examId = L"E1";
            s.sessionId = L"tok";
        });
        shared = std::shared_ptr<CDataBaseHolderManager>(manager.get(), [](CDataBaseHolderManager*) {});
        matcher = std::make_unique<CStudentMatcher>(shared, matches);
        matcher->setPausesForTest(5, 0);
        matcher->setIdentifor([this](int subject) { ended.push_back(subject); });
        hwnd = platform::RegisterReceiver(queue, [this](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg == WM_IDENTIFOR_PAPER_SAVED) {
                auto* p = takeRecord<SCAN_FILE_PROGRESS>(w);
                seen.push_back({int(msg), p->folderId, p->count});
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
        matcher->setHwnd(hwnd);
        batch = addBatch(4);
    }
    void TearDown() override
    {
        matcher.reset();
        platform::DestroyReceiver(hwnd);
        server.stop();
        StoreFixture::TearDown();
    }
    CppSQLite3DB& db() { return subjectDb(4); }
    int waitingPaper(const std::string& code, int state = 8, int folder = 0)
    {
        Paper p;
        p.folder = folder ? folder : batch;
        p.state = state;
        p.code = code;
        return addPaper(db(), p);
    }
    // Tells the matcher that the batch has papers (and whether it ended), and
    // runs it until the list is empty.
    void match(int status = 0, int pending = 1)
    {
        MATCHER_TASK t;
        t.subject = 4;
        t.folderId = batch;
        t.status = status;
        t.pending = pending;
        t.progress = 6;
        t.db = &db();
        t.lock = manager->getDataBaseHolder(4)->getLock();
        const int turns = matcher->finishedTurns();
        matches->updateTask(t);
        if (matcher->state() == SERVICE_IDLE) {
            ASSERT_TRUE(matcher->Start());
        }
        // A turn that took the task has ended, and the list has settled.
        ASSERT_TRUE(waitFor([&] {
            return matcher->finishedTurns() > turns &&
                (matches->size() == 0 || (status == 0 && matches->size() == 1 && noPending()));
        }));
    }
    bool noPending()
    {
        // A running batch's record stays with nothing pending.
        MATCHER_TASK m;
        if (!matches->getTask(m))
            return true;
        matches->putBack(m);
        return false;
    }
    std::string row(int paper)
    {
        auto lock = lockSubject(4);
        CppSQLite3Statement s = db().compileStatement(
            "select paper_state || ':' || student_id || ':' || coalesce((select group_concat(exception_type) "
            "from exception e where e.student_paper_id = p.student_paper_id and exception_type in (5, 6)), '') "
            "from student_paper p where student_paper_id = :id");
        s.bind(":id", paper);
        CppSQLite3Query q = s.execQuery();
        return q.eof() ? "gone" : q.getStringField(0, "");
    }
    int count(const std::string& sql)
    {
        auto lock = lockSubject(4);
        return storetest::count(db(), sql);
    }
    std::vector<std::vector<int>> messages()
    {
        queue->processPending();
        auto out = seen;
        seen.clear();
        return out;
    }

    standin::StandInServer server;
    std::shared_ptr<CDataBaseHolderManager> shared;
    std::shared_ptr<CMatcherTaskManager> matches = std::make_shared<CMatcherTaskManager>();
    std::unique_ptr<CStudentMatcher> matcher;
    std::shared_ptr<platform::MessageQueue> queue = std::make_shared<platform::MessageQueue>();
    std::vector<std::vector<int>> seen;
    std::vector<int> ended;
    HWND hwnd = nullptr;
    int batch = 0;
};

TEST_F(StudentMatcherTest, FoundUnknownAndConflicts)
{
    int earlier = addBatch(4);
    Paper uploaded;
    uploaded.folder = earlier;
    uploaded.studentId = "s2";
    uploaded.code = "1002";
    uploaded.retUpload = 2;
    int old = addPaper(db(), uploaded);

    int found = waitingPaper("1001", 8 + 512);
    int unknown = waitingPaper("4040");
    int twinA = waitingPaper("1002");
    int untouched = waitingPaper("1001", 16);
    ASSERT_NO_FATAL_FAILURE(match());

    EXPECT_EQ(row(found), "512:s1:");
    EXPECT_EQ(row(unknown), "32:-1:5");
    EXPECT_EQ(row(twinA), "64:s2:6");
    EXPECT_EQ(row(old), "64:s2:6") << "the earlier paper of the same student";
    EXPECT_EQ(row(untouched), "16:-1:");
    EXPECT_EQ(count("select count(*) from student"), 2);
    CppSQLite3Query s =
        db().execQuery("select student_code, class_name, grade_name, student_name, school_id, class_id, "
                       "class_name_f, student_name_f from student where student_id = 's1'");
    EXPECT_EQ(std::string(s.getStringField(0)) + s.getStringField(1) + s.getStringField(2) + s.getStringField(3) +
                  s.getStringField(6) + s.getStringField(7),
              "1001一班一班张三一班张三");
    EXPECT_EQ(s.getInt64Field(5), 70000000001LL);
    EXPECT_EQ(s.getFloatField(4), 9.0);

    // One request for the whole batch: form fields encoded, the token sent.
    auto requests = server.requestsTo("/api/get-student");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param("school_id"), "9 & 1");
    EXPECT_EQ(requests[0].param("exam_id"), "E1");
    EXPECT_EQ(requests[0].param("subject_id"), "4");
    EXPECT_EQ(requests[0].param("school_card"), "1001,1002,4040");
    EXPECT_EQ(requests[0].header("token"), "tok");
    auto got = messages();
    EXPECT_EQ(got.front(), (std::vector<int>{1109, 4, 0}));
}

// Two waiting papers with one exam number: the first gets the student, the
// second then finds it: both end in conflict, with one student row.
TEST_F(StudentMatcherTest, DuplicateExamNumbersInOneBatch)
{
    int first = waitingPaper("1001");
    int second = waitingPaper("1001");
    ASSERT_NO_FATAL_FAILURE(match());
    EXPECT_EQ(row(first), "64:s1:6");
    EXPECT_EQ(row(second), "64:s1:6");
    EXPECT_EQ(count("select count(*) from student where student_id = 's1'"), 1);
    EXPECT_EQ(server.requestsTo("/api/get-student")[0].param("school_card"), "1001,1001");
}

// Only a reply that accepted the query and lists nobody of that number flags
// the paper unknown. A refusal ("busy, try later"), a reply of another shape,
// no reply at all or one that is not JSON says nothing of the students: the
// papers wait and are asked for again.
TEST_F(StudentMatcherTest, RefusedRepliesAndNoReply)
{
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string outcome;
    } cases[] = {
        {"accepted, nobody of that number", 200, "{\"status\":1,\"data\":[]}", "32:-1:5"},
        {"refused", 200, "{\"status\":0,\"message\":\"busy, try later\"}", "8:-1:"},
        {"refused without a message", 200, "{\"status\":0,\"data\":[]}", "8:-1:"},
        {"status as text", 200, "{\"status\":\"1\",\"data\":[{\"student_card\":\"1001\",\"student_id\":\"s1\"}]}",
         "8:-1:"},
        {"an array", 200, "[1]", "8:-1:"},
        {"not JSON", 200, "<html>gateway</html>", "8:-1:"},
        {"server error", 500, "{\"status\":1}", "8:-1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        batch = addBatch(4);  // a batch of its own for each case
        server.setRoute(standin::makeRoute("POST", "/api/get-student", c.body, c.status));
        int paper = waitingPaper("1001");
        MATCHER_TASK t;
        t.subject = 4;
        t.folderId = batch;
        t.pending = 1;
        t.db = &db();
        t.lock = manager->getDataBaseHolder(4)->getLock();
        matches->updateTask(t);
        if (matcher->state() == SERVICE_IDLE) {
            ASSERT_TRUE(matcher->Start());
        }
        const size_t before = server.requestsTo("/api/get-student").size();
        if (c.outcome[0] == '8') {
            // Still waiting, and asked again on a later turn: the second
            // request shows that the first reply has been dealt with.
            ASSERT_TRUE(waitFor([&] { return server.requestsTo("/api/get-student").size() > before + 1; }));
            EXPECT_EQ(row(paper), c.outcome);
        } else {
            EXPECT_TRUE(waitFor([&] { return row(paper) == c.outcome; })) << row(paper);
        }
        matcher->StopAndWait();
        db().execDML("delete from student_paper");
    }
}

// The server is down while papers wait; they wait, and match once it is back.
TEST_F(StudentMatcherTest, ServerDownThenUp)
{
    server.setMode(standin::Mode::Fail);
    int paper = waitingPaper("1002");
    MATCHER_TASK t;
    t.subject = 4;
    t.folderId = batch;
    t.status = 1;  // the batch has ended meanwhile
    t.pending = 1;
    t.db = &db();
    t.lock = manager->getDataBaseHolder(4)->getLock();
    matches->updateTask(t);
    ASSERT_TRUE(matcher->Start());
    ASSERT_TRUE(waitFor([&] { return server.requestsTo("/api/get-student").size() >= 3; }));
    EXPECT_EQ(row(paper), "8:-1:");
    EXPECT_TRUE(ended.empty()) << "the batch is not closed while its papers wait";
    server.setMode(standin::Mode::Normal);
    ASSERT_TRUE(waitFor([&] { return row(paper) == "0:s2:"; }));
    ASSERT_TRUE(waitFor([&] { return !ended.empty(); }));
    EXPECT_EQ(ended, std::vector<int>{4});
}

// A batch that ended with nothing left to match is closed: state 2, the image
// progress, the upload counts, and the subject leaves the scanning list.
TEST_F(StudentMatcherTest, EndedBatchIsClosed)
{
    Paper normal;
    normal.folder = batch;
    addPaper(db(), normal);
    Paper fill;
    fill.folder = batch;
    fill.state = 256;
    addPaper(db(), fill);
    ASSERT_NO_FATAL_FAILURE(match(1));
    CppSQLite3Query q = manager->getDB()->execQuery("select state from folder where folder_id = 1");
    EXPECT_EQ(q.getIntField(0), 2);
    EXPECT_EQ(ended, std::vector<int>{4});
    EXPECT_EQ(messages(), (std::vector<std::vector<int>>{{1088, batch, 6}, {1095, batch, 1, 0, 4}}));
    EXPECT_TRUE(server.requestsTo("/api/get-student").empty());
}

// An upload run that ended while the batch was still read marked it uploaded;
// a ready paper stored after that run puts the batch back to waiting for the
// upload at the batch's end, while a batch whose papers were all sent stays
// uploaded.
TEST_F(StudentMatcherTest, EndedBatchWithAnUnsentPaperWaitsForTheUpload)
{
    struct Case {
        const char* name;
        int retUpload;  // of the paper stored last
        int uploadState;
    };
    for (const Case& c :
         {Case{"stored after the run", 0, DATABASE_NOT_UPLOADED}, Case{"sent by the run", 2, DATABASE_UPLOADED}}) {
        SCOPED_TRACE(c.name);
        manager->setFolderUploadState(batch, DATABASE_UPLOADED);
        if (count("select count(*) from student where student_id = 's9'") == 0)
            addStudent(db(), "s9", "9009", "王五", "一班");
        Paper sent;
        sent.folder = batch;
        sent.studentId = "s9";  // a paper without its student could not go
        const int first = addPaper(db(), sent);
        const int last = addPaper(db(), sent);
        for (const auto& ret : {std::make_pair(first, 2), std::make_pair(last, c.retUpload)})
            db().execDML(("update student_paper set ret_upload = " + std::to_string(ret.second) +
                          " where student_paper_id = " + std::to_string(ret.first))
                             .c_str());
        ASSERT_NO_FATAL_FAILURE(match(1));
        EXPECT_EQ(manager->getPiciUploadState(4, batch), c.uploadState);
        messages();
        db().execDML("delete from student_paper");
    }
}

// An upload run that found nothing ready marked the batch uploaded while its
// papers still waited for their student; matched in the middle of the batch
// (the batch still being read), they reopen it for the upload. A paper that
// matched into a conflict is not ready and reopens nothing.
TEST_F(StudentMatcherTest, PapersMatchedInMidBatchReopenItForTheUpload)
{
    struct Case {
        const char* name;
        std::string code;
        int uploadState;
    };
    addStudent(db(), "s2", "1002", "李四", "二班");
    Paper sent;
    sent.folder = addBatch(4);
    sent.studentId = "s2";
    sent.code = "1002";
    sent.retUpload = 2;
    addPaper(db(), sent);
    for (const Case& c :
         {Case{"found", "1001", DATABASE_NOT_UPLOADED}, Case{"a conflict", "1002", DATABASE_UPLOADED}}) {
        SCOPED_TRACE(c.name);
        batch = addBatch(4);
        manager->setFolderUploadState(batch, DATABASE_UPLOADED);
        const int paper = waitingPaper(c.code);
        ASSERT_NO_FATAL_FAILURE(match(0));
        EXPECT_NE(row(paper)[0], '8') << "matched";
        EXPECT_EQ(manager->getPiciUploadState(4, batch), c.uploadState);
        EXPECT_TRUE(ended.empty()) << "the batch still runs";
        // Its end takes the batch off the matcher's list.
        ASSERT_NO_FATAL_FAILURE(match(1));
        ended.clear();
    }
}

}  // namespace
