#pragma once
// A loopback server for answers no well-behaved server gives: it reads one
// request per connection and then lets its behaviour write whatever it likes
// to the socket (stall, trickle, flood, lie). Every behaviour is bounded in
// bytes and time, and ends early once the server stops or the peer goes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace standin {

class RawServer {
public:
    using Behaviour = std::function<void(RawServer& server, int fd)>;

    explicit RawServer(Behaviour behaviour);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    std::string url(const std::string& path = "/api/x") const;
    int port() const { return port_; }
    bool stopping() const { return stopping_; }
    // Sends all of text; false once the peer is gone.
    static bool send(int fd, const std::string& text);
    // Sleeps ms, or less when the server stops.
    void pause(int ms);
    int requests() const { return requests_; }
    // Reply bytes the behaviours got onto the wire, all connections together.
    int64_t bytesSent() const { return bytesSent_; }
    // Counts bytes a behaviour sent on its own.
    void countSent(int64_t bytes) { bytesSent_ += bytes; }

private:
    void acceptLoop();
    static void readRequest(int fd);

    Behaviour behaviour_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::atomic<int64_t> bytesSent_{0};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> handlers_;
};

// Behaviours every fault test needs. Each ends once the server stops.
// Answers nothing for ms (or until the server stops).
RawServer::Behaviour stallFor(int ms);
// Sends head, then body one piece every pauseMs.
RawServer::Behaviour trickle(const std::string& head, const std::string& piece, int pieces, int pauseMs);
// Sends head, then up to limit bytes of body in 1 MiB blocks as fast as the
// peer takes them.
RawServer::Behaviour flood(const std::string& head, size_t limit);

}  // namespace standin
