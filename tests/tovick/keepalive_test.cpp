/*
 * Runs the keep-alive client against a real TCP server on loopback and checks what it sends and
 * when it reports a lost connection. The server runs an accept thread plus one thread per
 * connection, and records the first text received and the number of heartbeats. The fixture
 * registers a message receiver and collects the broken-connection messages that arrive while a
 * test pumps its queue. A test therefore connects, pumps until a message appears, then pumps on to
 * catch an extra one.
 */
#include "pipeline/keepalive.h"
#include "tovick.h"
#include "windowmessages.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A keep-alive server on loopback: it answers `replies` heartbeats per
// connection and then closes that connection (-1: never closes by itself).
class KeepAliveServer {
public:
    explicit KeepAliveServer(int replies) : replies_(replies)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialised, so sin_port stays 0 and the kernel picks a free port; getsockname
        // below reads back which one.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(listener_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    ~KeepAliveServer()
    {
        // Set before the shutdown wakes accept, so that serve() and the talk() loops find it when
        // they next look.
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        // Joined before the loop below, because serve() appends to connections_ until it returns.
        thread_.join();
        for (auto& t : connections_)
            t.join();
    }
    int port() const { return port_; }
    std::string firstText()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return first_;
    }
    int heartbeats() const { return heartbeats_; }

private:
    void serve()
    {
        for (;;) {
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0 || stop_) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            connections_.emplace_back([this, fd] { talk(fd); });
        }
    }
    void talk(int fd)
    {
        // A silent client ends recv after five seconds, which bounds how long the destructor waits
        // for this thread.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[512];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            // The first connection's text is kept; a later login does not overwrite it.
            if (first_.empty())
                first_.assign(buf, size_t(n));
        }
        // With replies_ 3, three heartbeats are counted and answered, then the socket is closed;
        // with 0 the connection closes right after the login.
        for (int answered = 0; !stop_ && (replies_ < 0 || answered < replies_); ++answered) {
            n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            ++heartbeats_;
            ::send(fd, "ok", 2, MSG_NOSIGNAL);
        }
        ::close(fd);
    }

    int replies_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> heartbeats_{0};
    std::mutex mutex_;
    std::string first_;
    std::thread thread_;
    std::vector<std::thread> connections_;
};

class KeepAlive : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue_ = std::make_shared<platform::MessageQueue>();
        window_ = platform::RegisterReceiver(queue_, [this](UINT msg, WPARAM w, LPARAM l) {
            // Packs both parameters into one number: wParam -1 with lParam 0 gives -10, the value
            // the tests expect.
            if (msg == WM_KEEPLIVE_BROKEN)
                broken_.push_back(int(intptr_t(w)) * 10 + int(l));
            return LRESULT(0);
        });
    }
    void TearDown() override { platform::DestroyReceiver(window_); }
    void pump(int ms)
    {
        // Counts calls, not elapsed time: pump(50) makes three calls, at 0, 20 and 40.
        for (int waited = 0; waited < ms; waited += 20)
            queue_->waitAndProcess(20);
    }

    std::shared_ptr<platform::MessageQueue> queue_;
    HWND window_ = nullptr;
    std::vector<int> broken_;
};

}  // namespace

TEST(KeepAliveTexts, AreCompactJsonWithIdAndSessionKeptInsideTheirQuotes)
{
    EXPECT_EQ(keepalive::loginText("42", "abc"), "{\"type\":1,\"id\":\"42\",\"session\":\"abc\"}");
    EXPECT_EQ(keepalive::heartbeatText(), "{\"type\":2,\"id\":\"\",\"session\":\"\"}");
    // A quote in a value cannot add members to the login.
    EXPECT_EQ(keepalive::loginText("1\",\"type\":9,\"x\":\"", "s"),
              "{\"type\":1,\"id\":\"1\\\",\\\"type\\\":9,\\\"x\\\":\\\"\",\"session\":\"s\"}");
}

TEST_F(KeepAlive, ServerThatClosesGivesExactlyOneBrokenMessage)
{
    KeepAliveServer server(3);
    ASSERT_EQ(KeepLiveExe(window_, "127.0.0.1", server.port(), "7", "sess"), 0);
    for (int i = 0; i < 100 && broken_.empty(); ++i)
        pump(50);
    // Keeps listening after the first message, since a repeated report would make the list {-10,
    // -10}.
    pump(300);
    EXPECT_EQ(broken_, std::vector<int>{-10});
    EXPECT_EQ(server.firstText(), keepalive::loginText("7", "sess"));
    EXPECT_EQ(server.heartbeats(), 3);
}

TEST_F(KeepAlive, NothingListeningReturnsMinusOneAndPostsNothing)
{
    int port;
    {
        // Takes a free port and gives it up again at the end of the block, so the connection below
        // finds no listener there.
        KeepAliveServer gone(0);
        port = gone.port();
    }
    EXPECT_EQ(KeepLiveExe(window_, "127.0.0.1", port, "7", "s"), -1);
    EXPECT_EQ(KeepLiveExe(window_, "not an address", 80, "7", "s"), -1);
    pump(300);
    EXPECT_TRUE(broken_.empty());
}

// A second connection replaces the first: the first heartbeat reports its
// loss once, the second goes on beating.
TEST_F(KeepAlive, SecondConnectionReplacesTheFirst)
{
    // With -1 the server does not hang up after a number of replies, so the loss reported below
    // comes from the replacement.
    KeepAliveServer server(-1);
    ASSERT_EQ(KeepLiveExe(window_, "127.0.0.1", server.port(), "1", "a"), 0);
    pump(300);
    ASSERT_EQ(KeepLiveExe(window_, "127.0.0.1", server.port(), "2", "b"), 0);
    for (int i = 0; i < 100 && broken_.empty(); ++i)
        pump(50);
    // Read after the first connection's loss was reported, so a higher count later has to come
    // from the second one.
    int before = server.heartbeats();
    pump(300);
    EXPECT_EQ(broken_, std::vector<int>{-10});
    EXPECT_GT(server.heartbeats(), before);
}
