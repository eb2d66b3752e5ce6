// Servers that stall, trickle, flood or lie, answered by the library's HTTP
// client and its student matcher: every request ends within its deadline,
// every reply read is bounded, only a 2xx reply counts, and what cannot be
// answered leaves the papers waiting.
#include "pipeline/httpclient.h"
#include "pipeline/librarysettings.h"
#include "pipeline/widetext.h"
#include "store/studentmatcher.h"

#include "rawserver.h"
#include "standinserver.h"
#include "storetestsupport.h"
#include "waitfor.h"

using namespace storetest;

namespace {

using standin::RawServer;

class ReplyFaultsTest : public ::testing::Test {
protected:
    void TearDown() override { HttpSession::setDefaultLimitsForTest(0, 0, 0); }
};

// Limits of a test's own. The size bound and the status are judged with
// limits that cannot end a request first on any machine (they are longer
// than a test may run); the stalling servers with a deadline of 1.5 s and a
// low-speed limit of 100 bytes a second over one second, instead of the
// settings' minutes.
struct TestLimits {
    int deadlineMs, lowSpeedBytes, lowSpeedSeconds;
    void apply() const { HttpSession::setDefaultLimitsForTest(deadlineMs, lowSpeedBytes, lowSpeedSeconds); }
};
constexpr TestLimits kNeverFirst{3600 * 1000, 1, 3600};
constexpr TestLimits kStallLimits{1500, 100, 1};

// Each kind of hostile server, answered by a form POST, a multipart POST and
// a GET: the request ends (by its deadline or low-speed limit at the latest),
// fails, and hands back nothing of the reply.
TEST_F(ReplyFaultsTest, HostileServersEndEveryRequestWithinItsBounds)
{
    struct Case {
        const char* name;
        RawServer::Behaviour behaviour;
        TestLimits limits;
        int result;          // of the POSTs
        std::string reason;  // the start of failure()
    } cases[] = {
        {"floods 100 MB", standin::flood("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 100u << 20), kNeverFirst,
         HTTP_FAILED, "服务器回复过长"},
        {"announces 200 MB", standin::flood("HTTP/1.1 200 OK\r\nContent-Length: 209715200\r\n\r\n", 1u << 20),
         kNeverFirst, HTTP_FAILED, "服务器回复过长"},
        {"stalls", standin::stallFor(20000), kStallLimits, HTTP_TIMEOUT, "服务器响应超时"},
        {"trickles a byte at a time",
         standin::trickle("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", "x", 100, 200), kStallLimits, HTTP_TIMEOUT,
         "服务器响应超时"},
        {"answers 500 with a good body",
         [](RawServer&, int fd) {
             RawServer::send(fd, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 12\r\n\r\n{\"status\":1}");
         },
         kNeverFirst, HTTP_FAILED, "HTTP 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.limits.apply();
        RawServer server(c.behaviour);
        {
            CHttpClient client;
            std::string reply;
            EXPECT_EQ(client.HttpPost(localToWide(server.url()), L"a=1", reply), c.result);
            EXPECT_TRUE(reply.empty()) << "a failed request hands back no body";
            EXPECT_EQ(client.failure().rfind(c.reason, 0), 0u) << client.failure();
        }
        {
            CHttpClient client;
            CInputFiled field(L"json", L"{}");
            std::string reply;
            EXPECT_EQ(client.HttpPostMultipart(localToWide(server.url()), {&field}, reply), c.result);
            EXPECT_TRUE(reply.empty());
        }
        {
            CHttpClient client;
            std::vector<char> bytes;
            EXPECT_NE(client.HttpGet(localToWide(server.url()), L"", bytes), HTTP_OK);
            EXPECT_TRUE(bytes.empty());
        }
    }
}

// A download is bounded too, far above a JSON reply: a template package of
// 3 MB comes whole, an endless one is cut off at the bound (the deadline,
// which could otherwise end a slow machine's download first, is the test's).
TEST_F(ReplyFaultsTest, DownloadsAreBoundedToWhatTheyAreFor)
{
    kNeverFirst.apply();
    RawServer package([](RawServer&, int fd) {
        RawServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 3145728\r\n\r\n" + std::string(3u << 20, 'p'));
    });
    CHttpClient client;
    std::vector<char> bytes;
    EXPECT_EQ(client.HttpGet(localToWide(package.url()), L"", bytes), HTTP_OK);
    EXPECT_EQ(bytes.size(), size_t(3) << 20);

    RawServer endless(standin::flood("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 100u << 20));
    bytes.clear();
    EXPECT_EQ(client.HttpGet(localToWide(endless.url()), L"", bytes), HTTP_FAILED);
    EXPECT_EQ(client.failure().rfind("服务器回复过长", 0), 0u) << client.failure();
    EXPECT_LE(bytes.size(), size_t(64) << 20);
    EXPECT_LE(bytes.capacity(), size_t(64) << 20) << "the buffer grew past the bound";
}

// The matcher's pause after failed turns doubles up to its cap, and a good
// turn brings it back to one turn.
TEST(StudentMatcherBackoff, DoublesUpToItsCap)
{
    struct Case {
        int turn, failed, expected;
    } cases[] = {
        {1000, 0, 1000}, {1000, 1, 2000}, {1000, 3, 8000}, {1000, 5, 30000}, {1000, 40, 30000}, {5, 2, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.turn) + " after " + std::to_string(c.failed));
        EXPECT_EQ(CStudentMatcher::backoffMs(c.turn, c.failed), c.expected);
    }
}

class MatcherRepliesTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ASSERT_TRUE(server.start());
        updateLibrarySettings([&](LibrarySettings& s) {
            s.serverUrl = localToWide(server.baseUrl());
            s.schoolId = L"9";
            s.examId = L"E1";
            s.sessionId = L"tok";
        });
        shared = std::shared_ptr<CDataBaseHolderManager>(manager.get(), [](CDataBaseHolderManager*) {});
        freshMatcher();
    }
    void freshMatcher()
    {
        matcher.reset();
        matches = std::make_shared<CMatcherTaskManager>();
        matcher = std::make_unique<CStudentMatcher>(shared, matches);
        matcher->setPausesForTest(5, 0);
    }
    void TearDown() override
    {
        matcher.reset();
        server.stop();
        updateLibrarySettings([](LibrarySettings& s) { s = LibrarySettings(); });
        StoreFixture::TearDown();
    }
    // A waiting paper of a new batch, handed to the matcher; asks pass the
    // server's counting of its requests.
    int waitingPaper(int& batch)
    {
        batch = addBatch(4);
        Paper p;
        p.folder = batch;
        p.state = 8;
        p.code = "1001";
        const int paper = addPaper(subjectDb(4), p);
        MATCHER_TASK t;
        t.subject = 4;
        t.folderId = batch;
        t.status = 1;
        t.pending = 1;
        t.db = &subjectDb(4);
        t.lock = manager->getDataBaseHolder(4)->getLock();
        matches->updateTask(t);
        return paper;
    }
    bool waitForRequests(size_t n)
    {
        return waitFor([&] { return server.requestsTo("/api/get-student").size() >= n; }, 20000);
    }
    int stateOf(int paper)
    {
        return subjectDb(4).execScalar(
            ("select paper_state from student_paper where student_paper_id = " + std::to_string(paper)).c_str());
    }

    standin::StandInServer server;
    std::shared_ptr<CDataBaseHolderManager> shared;
    std::shared_ptr<CMatcherTaskManager> matches = std::make_shared<CMatcherTaskManager>();
    std::unique_ptr<CStudentMatcher> matcher;
};

// An expired session, a reply of 5 MB, and a 500 whose body says yes: none
// says anything of the students, so the paper keeps waiting and is asked
// again; the log holds at most a bounded prefix of the flood. Once the
// server answers properly the paper gets its student.
TEST_F(MatcherRepliesTest, UnanswerableRepliesLeaveThePaperWaiting)
{
    struct Case {
        const char* name;
        standin::Route route;
    } cases[] = {
        {"session expired", {"POST", "/api/get-student", 200, "{\"session\":false}"}},
        {"a flood",
         {"POST", "/api/get-student", 200, "{\"status\":1,\"data\":[\"" + std::string(5u << 20, 'x') + "\"]}"}},
        {"500 saying yes",
         {"POST", "/api/get-student", 500,
          "{\"status\":1,\"data\":[{\"student_card\":\"1001\",\"student_id\":\"s1\"}]}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setRoute(c.route);
        server.clearRequests();
        freshMatcher();
        int batch = 0;
        const int paper = waitingPaper(batch);
        ASSERT_TRUE(matcher->Start());
        ASSERT_TRUE(waitForRequests(2)) << "asked again on a later turn";
        matcher->StopAndWait();
        EXPECT_EQ(stateOf(paper), 8);
        EXPECT_EQ(count(subjectDb(4), "select count(*) from exception"), 0);
        EXPECT_EQ(manager->getDB()->execScalar(
                      ("select state from folder where folder_id = " + std::to_string(batch)).c_str()),
                  1)
            << "the batch is not closed";
        subjectDb(4).execDML("delete from student_paper");
    }
    EXPECT_LT(readLog(program).size(), size_t(1) << 20);

    server.removeRoute("POST", "/api/get-student");
    server.setStudents({{"1001", "s1", "张三", "一班", 9, 7}});
    freshMatcher();
    int batch = 0;
    const int paper = waitingPaper(batch);
    ASSERT_TRUE(matcher->Start());
    waitFor([&] { return stateOf(paper) != 8; }, 20000);
    EXPECT_EQ(stateOf(paper), 0);
}

}  // namespace
