// The download bench: GETs of a large body from a loopback server through the
// library's HTTP client, as a template package or a scanned page comes.
//
//   download_bench [--mb N] [--runs R] [--chunked]
//
// The server sends N MiB (default 60; the client's bound is 64) with a
// Content-Length, or without one and chunk after chunk with --chunked. Prints
// the time and the user and system CPU of each GET. Not a test: nothing is
// judged against a figure here.
#include "pipeline/httpclient.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Serves every connection the same body, in 64 KiB writes.
class BodyServer {
public:
    BodyServer(size_t bytes, bool chunked) : bytes_(bytes), chunked_(chunked)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~BodyServer()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/package.zip"; }

private:
    void serve()
    {
        const std::string block(64 * 1024, 'p');
        while (!stopping_) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            std::string head;
            char c;
            while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1)
                head += c;
            std::string reply = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
            reply += chunked_ ? std::string("\r\n") : "Content-Length: " + std::to_string(bytes_) + "\r\n\r\n";
            bool ok = sendAll(fd, reply.data(), reply.size());
            for (size_t sent = 0; ok && sent < bytes_; sent += block.size())
                ok = sendAll(fd, block.data(), std::min(block.size(), bytes_ - sent));
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }

    size_t bytes_;
    bool chunked_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv)
{
    size_t mb = 60;
    int runs = 3;
    bool chunked = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mb" && i + 1 < argc)
            mb = size_t(std::atol(argv[++i]));
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (arg == "--chunked")
            chunked = true;
        else {
            std::fprintf(stderr, "usage: download_bench [--mb N] [--runs R] [--chunked]\n");
            return 2;
        }
    }
    BodyServer server(mb << 20, chunked);
    const std::string address = server.url();
    const std::wstring url(address.begin(), address.end());
    std::printf("download_bench: %zu MiB%s, %d runs\n", mb, chunked ? " without a length" : "", runs);
    for (int run = 1; run <= runs; ++run) {
        CHttpClient client;
        std::vector<char> bytes;
        const double cpu = cpuSeconds();
        const auto start = Clock::now();
        const int rc = client.HttpGet(url, L"", bytes);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("  run %d: result %d, %zu bytes in %.3f s (%.1f MiB/s), client thread CPU %.3f s\n", run, rc,
                    bytes.size(), seconds, double(bytes.size()) / (1 << 20) / seconds, cpuSeconds() - cpu);
    }
    return 0;
}
