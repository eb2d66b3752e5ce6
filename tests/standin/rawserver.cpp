/*
 * Runs one thread that accepts loopback connections and one further thread per connection, which
 * reads the request, hands the socket to the behaviour and then closes it. The behaviours built at
 * the end of the file call back into the server to send, pause, count bytes and see whether it is
 * stopping. The destructor raises the stop flag, ends the accept thread and then waits for each
 * connection's thread, so a behaviour has to watch that flag or finish by itself.
 */
#include "rawserver.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace standin {

RawServer::RawServer(Behaviour behaviour) : behaviour_(std::move(behaviour))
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

RawServer::~RawServer()
{
    // Set before anything is joined, so that behaviours waiting in pause() see it at their next
    // slice.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // Once the accept thread has ended, no more handlers can be added while the loop below joins
    // them.
    acceptor_.join();
    std::lock_guard<std::mutex> lock(lock_);
    for (std::thread& t : handlers_)
        t.join();
}

std::string RawServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool RawServer::send(int fd, const std::string& text)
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

void RawServer::pause(int ms)
{
    // Sleeps in slices of 10 ms to notice a stop quickly; a remainder is dropped, so 25 ms gives
    // two slices and anything under 10 gives none.
    for (int i = 0; i < ms / 10 && !stopping_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void RawServer::acceptLoop()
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

void RawServer::readRequest(int fd)
{
    std::string head;
    char c;
    // Reads byte by byte so that nothing of the body is taken along with the head.
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1)
        head += c;
    size_t length = 0;
    // The match is exact in case and spacing; 16 is the length of this text, so the number starts
    // right behind it.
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

RawServer::Behaviour stallFor(int ms)
{
    return [ms](RawServer& s, int) { s.pause(ms); };
}

RawServer::Behaviour trickle(const std::string& head, const std::string& piece, int pieces, int pauseMs)
{
    // Captures by copy, because the behaviour runs on connection threads long after the arguments
    // are gone.
    return [=](RawServer& s, int fd) {
        if (!RawServer::send(fd, head))
            return;
        for (int i = 0; i < pieces && !s.stopping() && RawServer::send(fd, piece); ++i) {
            s.countSent(int64_t(piece.size()));
            s.pause(pauseMs);
        }
    };
}

RawServer::Behaviour flood(const std::string& head, size_t limit)
{
    return [=](RawServer& s, int fd) {
        if (!RawServer::send(fd, head))
            return;
        const std::string block(1 << 20, 'x');
        // The limit is tested before each whole block, so a limit of 1.5 MiB sends two blocks.
        for (size_t sent = 0; sent < limit && !s.stopping(); sent += block.size()) {
            if (!RawServer::send(fd, block))
                return;
            s.countSent(int64_t(block.size()));
        }
    };
}

}  // namespace standin
