#pragma once
// A one-purpose HTTP listener on loopback that keeps each request exactly as
// it arrived on the wire (request line, header lines in order, body), for
// tests that check bytes and header order, which a parsing server hides.
// It answers every request with one configured reply and closes the
// connection.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace standin {

struct RawRequest {
    std::string requestLine;           // "POST /path?q HTTP/1.1"
    std::vector<std::string> headers;  // header lines as sent, in order
    std::string body;

    // The value of the first header of that name (any case), trimmed; empty when absent.
    std::string header(const std::string& name) const;
    // Index of the first header line that starts with prefix, or -1.
    int indexOf(const std::string& prefix) const;
};

class RawCapture {
public:
    RawCapture();
    ~RawCapture();
    RawCapture(const RawCapture&) = delete;
    RawCapture& operator=(const RawCapture&) = delete;

    // Listens on 127.0.0.1 with a free port; false when it cannot.
    bool start();
    void stop();
    std::string baseUrl() const;

    void setReply(int status, const std::string& body);
    std::vector<RawRequest> requests() const;

private:
    void serve();
    void handle(int fd);

    int listenFd_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<RawRequest> requests_;
    int status_ = 200;
    std::string body_;
};

}  // namespace standin
