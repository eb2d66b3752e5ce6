// Runs the stand-in marking server and object store until interrupted.
//   standin-server [--port N] [--uploads FOLDER]
#include "markingroutes.h"
#include "standinserver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv)
{
    int port = 0;
    std::string folder;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--uploads") == 0)
            folder = argv[i + 1];
    }
    standin::StandInServer server(folder);
    standin::addUploadRoutes(server);
    if (!server.start(port)) {
        std::fprintf(stderr, "standin-server: cannot listen on port %d\n", port);
        return 1;
    }
    std::printf("%s\n", server.baseUrl().c_str());
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!stopRequested)
        ::usleep(100000);
    server.stop();
    return 0;
}
