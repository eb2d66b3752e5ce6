// The road bench: how fast the whole main road runs beside the engine alone.
//
//   road_bench [--papers N] [--work FOLDER]
//
// Generates the sample exam with N two-page papers (default 200), reads the
// sheets once with the engine alone (its batch call, in this process), then
// starts the stand-in marking server and object store in this process and
// runs the headless road (orvo-road beside this program: import, recognition
// with upload on, student match, the rest of the upload) against it. Prints
// for each stage its wall time, papers per second, CPU per page and peak
// memory, and the road's recognition beside the engine's as a ratio. A
// program, not a test: the machine's load is printed with the figures.
#include "markingroutes.h"
#include "melvar_api.h"
#include "sampleexam.h"
#include "standinserver.h"

#include "routefile.h"

#include "platform/system.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

FILE* report = stdout;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double cpuSeconds(const rusage& r)
{
    return double(r.ru_utime.tv_sec) + double(r.ru_stime.tv_sec) +
        (double(r.ru_utime.tv_usec) + double(r.ru_stime.tv_usec)) / 1e6;
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " " + five;
}

struct EngineRun {
    int papers = 0;
};

int32_t engineStatus(void*, const std::string*)
{
    return 0;
}

int32_t enginePaper(paper_result* result)
{
    if (result && result->context)
        ++static_cast<EngineRun*>(result->context)->papers;
    return 0;
}

// Runs program with args, its standard output into outFile; its exit code,
// with its CPU time and peak memory in usage.
int runChild(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
             rusage& usage)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    std::memset(&usage, 0, sizeof usage);
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void printStage(const char* name, double seconds, int papers, double cpu, int pages, long peakKb)
{
    std::fprintf(report, "  %-24s %7.2f s  %7.1f papers/s", name, seconds, seconds > 0 ? papers / seconds : 0.0);
    if (cpu >= 0)
        std::fprintf(report, "  %6.1f ms CPU/page", pages > 0 ? 1000.0 * cpu / pages : 0.0);
    if (peakKb >= 0)
        std::fprintf(report, "  peak %6.1f MB", double(peakKb) / 1024.0);
    std::fprintf(report, "\n");
}

}  // namespace

int main(int argc, char** argv)
{
    platform::tuneAllocatorForScans();
    QCoreApplication app(argc, argv);
    // The engine's console repeats its logs on standard output: the bench's
    // report goes to a copy of it, the engine's lines nowhere.
    const int own = ::dup(STDOUT_FILENO);
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (own >= 0 && quiet >= 0) {
        std::fflush(stdout);
        ::dup2(quiet, STDOUT_FILENO);
        report = ::fdopen(own, "w");
        std::setvbuf(report, nullptr, _IOLBF, 0);
    }
    int papers = 200;
    std::string work = "/tmp/road_bench";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--papers") == 0)
            papers = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--work") == 0)
            work = argv[i + 1];
    }
    if (papers < 1)
        return 2;
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    std::filesystem::create_directories(work + "/store", ec);
    const std::string bin = platform::programFolder();
    std::fprintf(report, "road bench: %d papers of two pages; load average %s; %ld cores\n", papers,
                 loadAverage().c_str(), sysconf(_SC_NPROCESSORS_ONLN));

    sampleexam::SampleExam exam;
    std::string error;
    if (!sampleexam::writeSampleExam(work + "/exam", papers, exam, error)) {
        std::fprintf(stderr, "road_bench: %s\n", error.c_str());
        return 1;
    }
    const int pages = int(exam.batch.images.size());

    // The engine alone on the same sheets.
    EngineRun engine;
    rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    const Clock::time_point engineStart = Clock::now();
    const int32_t engineResult = api_processing_images(&engine, "1", work + "/engine", exam.batch.pages,
                                                       exam.batch.images, engineStatus, enginePaper);
    const double engineSeconds = secondsSince(engineStart);
    getrusage(RUSAGE_SELF, &after);
    const double engineCpu = cpuSeconds(after) - cpuSeconds(before);

    // The stand-in, publishing the exam, and the client's settings pointing at it.
    standin::StandInServer server(work + "/store");
    standin::addUploadRoutes(server);
    if (!server.start() || !standin::loadRouteFile(server, work + "/exam/routes.json", error)) {
        std::fprintf(stderr, "road_bench: the stand-in did not start: %s\n", error.c_str());
        return 1;
    }
    const std::string url = server.baseUrl();
    if (!sampleexam::writeClientConfig(url, work + "/", platform::configIniPath()))
        return 1;
    const sampleexam::ExamIds ids;
    std::filesystem::remove_all(bin + "/wzq/" + ids.schoolId + "/" + ids.userId + "/" + ids.examId, ec);

    rusage road;
    const Clock::time_point roadStart = Clock::now();
    const int code = runChild(bin + "/orvo-road", {url, exam.sheets, work + "/store"}, work + "/road.txt", road);
    const double roadSeconds = secondsSince(roadStart);
    server.stop();
    const std::string said = readAll(work + "/road.txt");

    // The road's own figures: recognition and the rest of the upload.
    double recognition = -1, rest = -1;
    std::smatch m;
    if (std::regex_search(said, m, std::regex(R"(\(([0-9.]+) s, ([0-9.]+) s of it\))")))
        recognition = std::stod(m[2]);
    if (std::regex_search(said, m, std::regex(R"(([0-9.]+) s after recognition)")))
        rest = std::stod(m[1]);
    double firstProgress = -1;
    if (std::regex_search(said, m, std::regex(R"(first progress ([0-9.]+) s after the start)")))
        firstProgress = std::stod(m[1]);

    std::fprintf(report, "stage (wall, rate, CPU per page, peak memory)\n");
    printStage("engine alone", engineSeconds, engine.papers, engineCpu, pages, after.ru_maxrss);
    if (recognition >= 0)
        printStage("road: recognition", recognition, papers, -1, pages, -1);
    if (firstProgress >= 0)
        std::fprintf(report, "  %-24s %7.2f s after the start of recognition\n", "road: first progress", firstProgress);
    if (rest >= 0)
        std::fprintf(report, "  %-24s %7.2f s after the last recognition\n", "road: rest of the upload", rest);
    printStage("road: whole", roadSeconds, papers, cpuSeconds(road), pages, road.ru_maxrss);
    if (recognition > 0)
        std::fprintf(report,
                     "recognition in the road: %.2f of the engine's rate; whole road: %.2f times the engine's time\n",
                     engineSeconds / recognition, roadSeconds / engineSeconds);
    std::fprintf(report, "engine result %d (%d papers); road exit %d\n", int(engineResult), engine.papers, code);
    if (code != 0)
        std::fprintf(report, "%s", said.c_str());
    return code == 0 && engineResult == 0 ? 0 : 1;
}
