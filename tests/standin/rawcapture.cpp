/*
 * Accepts loopback connections one at a time on a background thread, reads each request to its
 * declared end and stores its raw text before replying. start() must succeed before baseUrl() is
 * of use, and the destructor calls stop(), which ends and joins the thread. The reply and the list
 * of requests are shared between that thread and the test, so both sides reach them under the
 * mutex.
 */
#include "rawcapture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace standin {

namespace {

// Text made up only of blanks gives an empty string, since find_first_not_of then finds nothing to
// start from.
std::string trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// send may take only part of the data, so it is repeated from the offset reached. MSG_NOSIGNAL
// turns a closed peer into a false return instead of a SIGPIPE that would end the test process.
bool sendAll(int fd, const std::string& data)
{
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        off += size_t(n);
    }
    return true;
}

}  // namespace

std::string RawRequest::header(const std::string& name) const
{
    for (const auto& line : headers) {
        size_t colon = line.find(':');
        // The colon must stand right after the name, so asking for "Content" does not match a
        // "Content-Length" line.
        if (colon != std::string::npos && colon == name.size() &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0)
            return trim(line.substr(colon + 1));
    }
    return std::string();
}

// Unlike header(), this compares case as well, because tests use it to check the exact spelling
// and order on the wire.
int RawRequest::indexOf(const std::string& prefix) const
{
    for (size_t i = 0; i < headers.size(); ++i)
        if (headers[i].compare(0, prefix.size(), prefix) == 0)
            return int(i);
    return -1;
}

RawCapture::RawCapture() = default;

RawCapture::~RawCapture()
{
    stop();
}

bool RawCapture::start()
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
    return true;
}

void RawCapture::stop()
{
    // The shutdown wakes the thread blocked in accept. The descriptor is closed only after the
    // join, so serve() can't be left using a number that has been given to another socket.
    if (listenFd_ >= 0)
        ::shutdown(listenFd_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = -1;
}

std::string RawCapture::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

void RawCapture::setReply(int status, const std::string& body)
{
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    body_ = body;
}

std::vector<RawRequest> RawCapture::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void RawCapture::serve()
{
    for (;;) {
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0)
            return;
        handle(fd);
        ::close(fd);
    }
}

void RawCapture::handle(int fd)
{
    std::string data;
    size_t headerEnd = std::string::npos;
    size_t need = 0;
    char buf[8192];
    for (;;) {
        // The 4 is the blank line's "\r\n\r\n". With headerEnd at 100 and a Content-Length of 5,
        // reading ends once 109 bytes are in.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + need)
            break;
        pollfd p{fd, POLLIN, 0};
        // A client silent for five seconds is dropped, and its unfinished request is not recorded.
        if (::poll(&p, 1, 5000) <= 0)
            return;
        ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n <= 0)
            return;
        data.append(buf, size_t(n));
        if (headerEnd == std::string::npos) {
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                RawRequest probe;
                size_t pos = data.find("\r\n");
                // Each line lies between two line ends. The last header's line end is at headerEnd
                // itself, which stops the loop.
                while (pos < headerEnd) {
                    size_t next = data.find("\r\n", pos + 2);
                    probe.headers.push_back(data.substr(pos + 2, next - pos - 2));
                    pos = next;
                }
                // Without a Content-Length the header text is empty, strtoull gives 0 and the
                // request ends at the blank line.
                need = size_t(std::strtoull(probe.header("Content-Length").c_str(), nullptr, 10));
            }
        }
    }
    RawRequest req;
    size_t lineEnd = data.find("\r\n");
    req.requestLine = data.substr(0, lineEnd);
    size_t pos = lineEnd;
    while (pos < headerEnd) {
        size_t next = data.find("\r\n", pos + 2);
        req.headers.push_back(data.substr(pos + 2, next - pos - 2));
        pos = next;
    }
    req.body = data.substr(headerEnd + 4, need);
    int status;
    std::string body;
    {
        // Recording comes before the reply is sent, so a client that has its answer will find its
        // request in requests().
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(req);
        status = status_;
        body = body_;
    }
    sendAll(fd,
            "HTTP/1.1 " + std::to_string(status) +
                " Reply\r\nContent-Type: text/plain\r\n"
                "Content-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

}  // namespace standin
