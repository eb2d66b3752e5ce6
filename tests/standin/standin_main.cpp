// Runs the stand-in marking server and object store until interrupted.
//   standin-server [--port N] [--uploads FOLDER] [--client-version V] [--exam ROUTES]
//                  [--package ZIP] [--package-signature BASE64]
// Besides its own routes it answers the client's start: the version check
// (version V, default 1.4.1, not forced) and the exam configuration; the
// updater's version request (POST, the same version, with the address of
// ZIP as the package, served at /update/package.zip, signed when told); and the
// upload paths (results, absent students, error papers) and the template
// window's notice of a saved template package. ROUTES publishes an
// exam (its subjects, template, questions and students; see routefile.h).
// The first line on standard output is the server's address.
#include "markingroutes.h"
#include "routefile.h"
#include "standinserver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int)
{
    stopRequested = 1;
}
}  // namespace

int main(int argc, char** argv)
{
    int port = 0;
    std::string folder;
    std::string clientVersion = "1.4.1";
    std::string exam;
    std::string package;
    std::string packageSignature;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--uploads") == 0)
            folder = argv[i + 1];
        else if (std::strcmp(argv[i], "--client-version") == 0)
            clientVersion = argv[i + 1];
        else if (std::strcmp(argv[i], "--exam") == 0)
            exam = argv[i + 1];
        else if (std::strcmp(argv[i], "--package") == 0)
            package = argv[i + 1];
        else if (std::strcmp(argv[i], "--package-signature") == 0)
            packageSignature = argv[i + 1];
    }
    standin::StandInServer server(folder);
    standin::addUploadRoutes(server);
    standin::Route version;
    version.method = "GET";
    version.path = "/pemrin/iointerface_v2/getVersion";
    version.body = "{\"success\":1,\"message\":\"\",\"object\":{\"version_number\":\"" + clientVersion +
        "\",\"force_update\":0,\"change_log\":\"\"}}";
    server.setRoute(version);
    server.setRoute(standin::makeRoute("POST", "/api/upload-template", "{\"message\":\"success\"}"));
    server.setRoute(standin::makeRoute("GET", "/api/get-exam-config", "{\"data\":{\"config_value\":\"3\"}}"));
    if (!server.start(port)) {
        std::fprintf(stderr, "standin-server: cannot listen on port %d\n", port);
        return 1;
    }
    server.setRoute(standin::makeRoute(
        "POST", version.path,
        "{\"success\":1,\"message\":\"\",\"object\":{\"version_number\":\"" + clientVersion + "\",\"file_url\":\"" +
            server.baseUrl() + "/update/package.zip\"" +
            (packageSignature.empty() ? std::string() : ",\"file_signature\":\"" + packageSignature + "\"") + "}}"));
    if (!package.empty()) {
        standin::Route packageRoute;
        packageRoute.method = "GET";
        packageRoute.path = "/update/package.zip";
        packageRoute.file = package;
        packageRoute.contentType = "application/zip";
        server.setRoute(packageRoute);
    }
    std::string error;
    if (!exam.empty() && !standin::loadRouteFile(server, exam, error)) {
        std::fprintf(stderr, "standin-server: %s\n", error.c_str());
        server.stop();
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
