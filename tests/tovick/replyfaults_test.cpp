// Servers that stall, trickle, flood or lie, answered by the library's HTTP
// client and its student matcher: every request ends within its deadline,
// every reply read is bounded, only a 2xx reply counts, and what cannot be
// answered leaves the papers waiting.
#include "pipeline/httpclient.h"
#include "pipeline/librarysettings.h"
#include "pipeline/widetext.h"
#include "store/studentmatcher.h"

#include "standinserver.h"
#include "storetestsupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace storetest;

namespace {

// A loopback server that reads one request per connection and then lets its
// behaviour write whatever it likes to the socket. Every behaviour is bounded
// in bytes and time, and ends early once the server stops or the peer goes.
class RawServer {
public:
    using Behaviour = std::function<void(RawServer& server, int fd)>;

    explicit RawServer(Behaviour behaviour) : behaviour_(std::move(behaviour))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~RawServer()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        acceptor_.join();
        std::lock_guard<std::mutex> lock(lock_);
        for (std::thread& t : handlers_)
            t.join();
    }
    std::string url(const std::string& path = "/api/x") const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    bool stopping() const { return stopping_; }
    // Sends all of text; false once the peer is gone.
    static bool send(int fd, const std::string& text)
    {
        size_t sent = 0;
        while (sent < text.size()) {
            ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }
    // Sleeps ms, or less when the server stops.
    void pause(int ms)
    {
        for (int i = 0; i < ms / 10 && !stopping_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int requests() const { return requests_; }

private:
    void acceptLoop()
    {
        while (!stopping_) {
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            ++requests_;
            std::lock_guard<std::mutex> lock(lock_);
            handlers_.emplace_back([this, fd] {
                readRequest(fd);
                behaviour_(*this, fd);
                ::shutdown(fd, SHUT_RDWR);
                ::close(fd);
            });
        }
    }
    static void readRequest(int fd)
    {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1)
            head += c;
        size_t length = 0;
        const size_t at = head.find("Content-Length: ");
        if (at != std::string::npos)
            length = std::stoul(head.substr(at + 16));
        std::string body(length, '\0');
        size_t got = 0;
        while (got < length) {
            ssize_t n = ::recv(fd, &body[got], length - got, 0);
            if (n <= 0)
                break;
            got += size_t(n);
        }
    }

    Behaviour behaviour_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> handlers_;
};

// Floods a reply body of up to limit bytes, or until the client gives up.
void flood(RawServer& server, int fd, const std::string& head, size_t limit)
{
    if (!RawServer::send(fd, head))
        return;
    const std::string block(1 << 20, 'x');
    for (size_t sent = 0; sent < limit && !server.stopping(); sent += block.size())
        if (!RawServer::send(fd, block))
            return;
}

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
// fails, and keeps at most its bound of the reply.
TEST_F(ReplyFaultsTest, HostileServersEndEveryRequestWithinItsBounds)
{
    struct Case {
        const char* name;
        RawServer::Behaviour behaviour;
        TestLimits limits;
        int result;          // of the POSTs
        std::string reason;  // the start of failure()
        bool getReads;       // the GET takes the reply (it judges no status)
    } cases[] = {
        {"floods 100 MB",
         [](RawServer& s, int fd) { flood(s, fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 100u << 20); },
         kNeverFirst, HTTP_FAILED, "服务器回复过长", false},
        {"announces 200 MB",
         [](RawServer& s, int fd) { flood(s, fd, "HTTP/1.1 200 OK\r\nContent-Length: 209715200\r\n\r\n", 1u << 20); },
         kNeverFirst, HTTP_FAILED, "服务器回复过长", false},
        {"stalls", [](RawServer& s, int) { s.pause(20000); }, kStallLimits, HTTP_TIMEOUT, "服务器响应超时", false},
        {"trickles a byte at a time",
         [](RawServer& s, int fd) {
             if (!RawServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"))
                 return;
             for (int i = 0; i < 100 && !s.stopping() && RawServer::send(fd, "x"); ++i)
                 s.pause(200);
         },
         kStallLimits, HTTP_TIMEOUT, "服务器响应超时", false},
        {"answers 500 with a good body",
         [](RawServer&, int fd) {
             RawServer::send(fd, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 12\r\n\r\n{\"status\":1}");
         },
         kNeverFirst, HTTP_FAILED, "HTTP 500", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.limits.apply();
        RawServer server(c.behaviour);
        {
            CHttpClient client;
            std::string reply;
            EXPECT_EQ(client.HttpPost(localToWide(server.url()), L"a=1", reply), c.result);
            EXPECT_LE(reply.size(), size_t(HttpSession::kReplyLimit));
            EXPECT_EQ(client.failure().rfind(c.reason, 0), 0u) << client.failure();
        }
        {
            CHttpClient client;
            CInputFiled field(L"json", L"{}");
            std::string reply;
            EXPECT_EQ(client.HttpPostMultipart(localToWide(server.url()), {&field}, reply), c.result);
            EXPECT_LE(reply.size(), size_t(HttpSession::kReplyLimit));
        }
        {
            CHttpClient client;
            std::vector<char> bytes;
            const int got = client.HttpGet(localToWide(server.url()), L"", bytes);
            EXPECT_EQ(got == HTTP_OK, c.getReads) << got;
            EXPECT_LE(bytes.size(), size_t(64) << 20);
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

    RawServer endless(
        [](RawServer& s, int fd) { flood(s, fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 100u << 20); });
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
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (server.requestsTo("/api/get-student").size() >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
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
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (stateOf(paper) == 8 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(stateOf(paper), 0);
}

}  // namespace
