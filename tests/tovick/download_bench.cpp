// The download bench: GETs of a large body from a loopback server through the
// library's HTTP client, as a template package or a scanned page comes.
//
//   download_bench [--mb N] [--runs R]
//
// The server sends N MiB (default 60; the client's bound is 64). Prints the
// time of each GET and the CPU time of the thread that ran it. Not a test:
// nothing is judged against a figure here.
#include "pipeline/httpclient.h"

#include "rawcapture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

namespace {

double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    size_t mb = 60;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mb" && i + 1 < argc)
            mb = size_t(std::atol(argv[++i]));
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: download_bench [--mb N] [--runs R]\n");
            return 2;
        }
    }
    standin::RawCapture server;
    if (!server.start()) {
        std::fprintf(stderr, "download_bench: no loopback listener\n");
        return 1;
    }
    server.setReply(200, std::string(mb << 20, 'p'));
    const std::string address = server.baseUrl() + "/package.zip";
    const std::wstring url(address.begin(), address.end());
    std::printf("download_bench: %zu MiB, %d runs\n", mb, runs);
    for (int run = 1; run <= runs; ++run) {
        CHttpClient client;
        std::vector<char> bytes;
        const double cpu = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const int rc = client.HttpGet(url, L"", bytes);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("  run %d: result %d, %zu bytes in %.3f s (%.1f MiB/s), client thread CPU %.3f s\n", run, rc,
                    bytes.size(), seconds, double(bytes.size()) / (1 << 20) / seconds, threadCpuSeconds() - cpu);
    }
    return 0;
}
