// melvar_bench: throughput of the engine's batch call on generated batches.
//
// Draws A4 answer sheets at 300 dpi, stored as JPEG of quality 75, with mild
// scanner distortions: a batch of single-page papers and a batch of two-page
// papers. Each batch is recognised through api_processing_images once on all
// cores and once with the process limited to two cores. Every measurement
// runs in a child process of its own (this program started again), so that
// its CPU time and peak memory (getrusage) are its own. Reported per run:
// pages per second, CPU seconds per page, peak resident memory, the stage
// times the engine logs (template learning, identification per image,
// reading per paper) and how many fields were read as filled in.
//
// Usage: melvar_bench [--singles N] [--doubles N] [--dpi D] [--quality Q]
//                     [--cores all,2] [--work folder]
//        melvar_bench --matcher
// The second form times the descriptor matching of the whole-page comparison
// alone: a template page against a distorted scan of it, both 1024 pixels
// wide, FAST keypoints with BRIEF descriptors, matched by the image library's
// byte brute force and by the engine's matcher, whose matches must be equal.
// Not a test: nothing registers it with CTest.
#include "engine_helpers.h"
#include "engine_log.h"
#include "feature_matching.h"
#include "melvar_api.h"
#include "sheet_check.h"
#include "sheetgen.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct bench_options {
    int singles = 200;
    int doubles = 100;
    int dpi = 300;
    int quality = 75;
    std::vector<int> cores{0, 2};  // 0: every core
    fs::path work;
};

constexpr unsigned ANSWER_SEED = 5000;
constexpr unsigned SCAN_SEED = 9000;

// The templates of both subjects; page 2 continues the question ids of page 1.
struct subjects {
    sheetgen::template_sheet single;
    sheetgen::template_sheet first;
    sheetgen::template_sheet second;
};

subjects make_subjects(const bench_options& o, bool write)
{
    subjects s;
    sheetgen::sheet_options page1;
    page1.dpi = o.dpi;
    page1.multiple_answer = {5, 12};
    page1.essay = false;
    page1.image_path = write ? (o.work / "template_single.png").string() : std::string();
    s.single = sheetgen::make_template(page1);

    sheetgen::sheet_options first = page1;
    first.subject = "Physics";
    first.image_path = write ? (o.work / "template_double_1.png").string() : std::string();
    s.first = sheetgen::make_template(first);
    sheetgen::sheet_options second;
    second.dpi = o.dpi;
    second.page = 2;
    second.subject = "Physics";
    second.first_question = s.first.questions.next_question;
    second.image_path = write ? (o.work / "template_double_2.png").string() : std::string();
    s.second = sheetgen::make_template(second);
    return s;
}

// Mild distortions that change from sheet to sheet, as a feeder gives them.
sheetgen::scan_options scan_for(int index, const bench_options& o)
{
    sheetgen::scan_options scan;
    scan.dpi = o.dpi;
    scan.jpeg_quality = o.quality;
    scan.rotation_degrees = ((index * 37) % 21 - 10) / 10.0;  // -1.0 .. 1.0
    scan.shift_x_mm = ((index * 13) % 9 - 4) * 0.5;
    scan.shift_y_mm = ((index * 7) % 9 - 4) * 0.5;
    scan.noise_sigma = 3.0;
    scan.upside_down = index % 25 == 24;
    return scan;
}

std::string image_name(const fs::path& folder, int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "scaner_%07d.jpg", index + 1);
    return (folder / name).string();
}

// One job per stored image: which template page and which paper's answers.
struct sheet_job {
    const sheetgen::template_sheet* sheet;
    unsigned answer_seed;
    int scan_index;
    std::string path;
};

std::vector<sheet_job> batch_jobs(const subjects& s, const bench_options& o, bool doubles)
{
    std::vector<sheet_job> jobs;
    const fs::path folder = o.work / (doubles ? "doubles" : "singles");
    if (!doubles) {
        for (int i = 0; i < o.singles; ++i)
            jobs.push_back({&s.single, ANSWER_SEED + i, i, image_name(folder, i)});
    } else {
        for (int i = 0; i < o.doubles; ++i) {
            jobs.push_back({&s.first, ANSWER_SEED + i, 2 * i, image_name(folder, 2 * i)});
            jobs.push_back({&s.second, ANSWER_SEED + i, 2 * i + 1, image_name(folder, 2 * i + 1)});
        }
    }
    return jobs;
}

void generate(const bench_options& o)
{
    fs::create_directories(o.work / "singles");
    fs::create_directories(o.work / "doubles");
    const subjects s = make_subjects(o, true);
    std::vector<sheet_job> jobs = batch_jobs(s, o, false);
    const std::vector<sheet_job> doubles = batch_jobs(s, o, true);
    jobs.insert(jobs.end(), doubles.begin(), doubles.end());

    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (size_t i = next++; i < jobs.size(); i = next++) {
                const sheet_job& job = jobs[i];
                const sheetgen::sheet_answers answers = sheetgen::random_answers(*job.sheet, job.answer_seed);
                const sheetgen::scan_copy copy =
                    sheetgen::make_scan(*job.sheet, answers, scan_for(job.scan_index, o), SCAN_SEED + job.scan_index);
                sheetgen::write_scan(copy, job.path);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
}

// ---- one measured run (child process) -------------------------------------

struct run_state {
    std::vector<paper_result> papers;
};

int32_t go_on(void*, const std::string*)
{
    return 0;
}

int32_t keep_paper(paper_result* result)
{
    static_cast<run_state*>(result->context)->papers.push_back(*result);
    return 0;
}

double seconds_of(const timeval& tv)
{
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

std::vector<std::string> log_messages(const std::string& path)
{
    std::vector<std::string> messages;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t end = line.find("]:");
        messages.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return messages;
}

// Stage times from the engine's own log lines.
struct stage_times {
    double learning = 0.0;        // "init const time %s"
    double identification = 0.0;  // sum of "file:... time: %s"
    double reading = 0.0;         // sum of "the %d papers ... const time: %d" (ms)
    int images = 0;
    int papers = 0;
};

stage_times read_stage_times(const std::string& subject_log, const std::string& batch_log)
{
    stage_times t;
    for (const std::string& m : log_messages(subject_log)) {
        if (m.rfind("file:", 0) == 0) {
            const size_t at = m.rfind(" time: ");
            if (at != std::string::npos) {
                t.identification += std::atof(m.c_str() + at + 7);
                ++t.images;
            }
        } else if (m.rfind("the ", 0) == 0 && m.find(" papers with files:") != std::string::npos) {
            const size_t at = m.rfind("const time: ");
            if (at != std::string::npos) {
                t.reading += std::atof(m.c_str() + at + 12) / 1000.0;
                ++t.papers;
            }
        }
    }
    for (const std::string& m : log_messages(batch_log)) {
        if (m.rfind("init const time ", 0) == 0)
            t.learning = std::atof(m.c_str() + 16);
    }
    return t;
}

int run_one(const bench_options& o, bool doubles, int cores, int result_fd)
{
    // The engine prints every log line to standard output; the figures go
    // to the parent through their own descriptor.
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0)
        dup2(devnull, STDOUT_FILENO);

    if (cores > 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        cpu_set_t allowed;
        sched_getaffinity(0, sizeof allowed, &allowed);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &set);
                ++taken;
            }
        }
        sched_setaffinity(0, sizeof set, &set);
    }

    const subjects s = make_subjects(o, false);
    std::vector<template_page> pages;
    if (doubles) {
        pages = {s.first.page, s.second.page};
        pages[0].image_path = (o.work / "template_double_1.png").string();
        pages[1].image_path = (o.work / "template_double_2.png").string();
    } else {
        pages = {s.single.page};
        pages[0].image_path = (o.work / "template_single.png").string();
    }
    const std::vector<sheet_job> jobs = batch_jobs(s, o, doubles);
    std::vector<std::string> images;
    for (const sheet_job& job : jobs)
        images.push_back(job.path);

    const std::string batch_id = std::to_string(getpid());
    run_state state;
    const std::string output_root = (o.work / "output").string();

    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = api_processing_images(&state, batch_id, output_root, pages, images, go_on, keep_paper);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after {};
    getrusage(RUSAGE_SELF, &after);

    const double cpu = seconds_of(after.ru_utime) - seconds_of(before.ru_utime) + seconds_of(after.ru_stime)
                       - seconds_of(before.ru_stime);
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    const stage_times t = read_stage_times(get_exe_dir() + "logs/" + batch_id + ".log",
                                           batch_log_path(&state, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));

    // Readings against the answers filled in.
    int fields = 0;
    int correct = 0;
    int read = 0;
    const int pages_per_paper = doubles ? 2 : 1;
    for (const paper_result& paper : state.papers) {
        read += paper.status == 1 ? 1 : 0;
        std::vector<sheetgen::expected_reading> expected;
        for (int p = 0; p < pages_per_paper; ++p) {
            const sheet_job& job = jobs[static_cast<size_t>((paper.paper_number - 1) * pages_per_paper + p)];
            expected.push_back(sheetgen::expected_for(*job.sheet, sheetgen::random_answers(*job.sheet, job.answer_seed)));
        }
        const sheet_check::paper_score score = sheet_check::score_paper(paper, sheet_check::merge_pages(expected));
        fields += score.fields;
        correct += score.correct;
    }

    const double n = static_cast<double>(images.size());
    char line[1024];
    std::snprintf(line, sizeof line,
                  "%-22s %-5s result %d | %5.0f pages | %6.1f s | %6.2f pages/s | %5.2f CPU s/page | peak %5.0f MB |"
                  " learn %.1f s, identify %.2f s/image, read %.2f s/paper | read %d/%zu papers, fields %d/%d\n",
                  doubles ? "two-page papers" : "single-page papers", cores > 0 ? std::to_string(cores).c_str() : "all",
                  result, n, wall, n / wall, cpu / n, after.ru_maxrss / 1024.0, t.learning,
                  t.images ? t.identification / t.images : 0.0, t.papers ? t.reading / t.papers : 0.0, read,
                  state.papers.size(), correct, fields);
    if (write(result_fd, line, std::strlen(line)) < 0)
        return 1;
    return result == 0 ? 0 : 1;
}

// Runs one measurement in a child process and returns its figures line.
std::string measure(const char* self, const bench_options& o, bool doubles, int cores)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed\n";
    std::vector<std::string> args = {self,
                                     "--child",
                                     doubles ? "doubles" : "singles",
                                     std::to_string(cores),
                                     std::to_string(fds[1]),
                                     "--singles", std::to_string(o.singles),
                                     "--doubles", std::to_string(o.doubles),
                                     "--dpi", std::to_string(o.dpi),
                                     "--quality", std::to_string(o.quality),
                                     "--work", o.work.string()};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[512];
    ssize_t got = 0;
    while (spawned == 0 && (got = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    if (spawned == 0)
        waitpid(pid, &status, 0);
    return out.empty() ? std::string("run failed\n") : out;
}

bench_options parse(int argc, char** argv, int first)
{
    bench_options o;
    o.work = fs::path(get_exe_dir()) / "bench_run";
    for (int i = first; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--singles")
            o.singles = std::atoi(value.c_str());
        else if (key == "--doubles")
            o.doubles = std::atoi(value.c_str());
        else if (key == "--dpi")
            o.dpi = std::atoi(value.c_str());
        else if (key == "--quality")
            o.quality = std::atoi(value.c_str());
        else if (key == "--work")
            o.work = value;
        else if (key == "--cores") {
            o.cores.clear();
            std::stringstream list(value);
            std::string item;
            while (std::getline(list, item, ','))
                o.cores.push_back(item == "all" ? 0 : std::atoi(item.c_str()));
        }
    }
    return o;
}

double thread_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// One matching of the whole-page comparison, timed both ways; false when the
// matches differ.
bool time_matching(const char* name, const cv::Mat& template_image, const cv::Mat& scan_image)
{
    cv::Ptr<cv::Feature2D> fast = create_fast_detector();
    cv::Ptr<cv::Feature2D> brief = create_brief_extractor();
    features_fast sides[2];
    const cv::Mat images[2] = {template_image, scan_image};
    for (int i = 0; i < 2; ++i) {
        cv::Mat scaled;
        const int w = TEMPLATE_SCALED_WIDTH;
        cv::resize(images[i], scaled, cv::Size(w, int(images[i].rows * double(w) / images[i].cols + 0.55)), 0, 0,
                   cv::INTER_AREA);
        fast->detect(scaled, sides[i].keypoints);
        brief->compute(scaled, sides[i].keypoints, sides[i].descriptors);
    }
    double start = thread_cpu_ms();
    std::vector<std::vector<cv::DMatch>> byte_pairs;
    cv::BFMatcher(cv::NORM_L2, false).knnMatch(sides[1].descriptors, sides[0].descriptors, byte_pairs, 2);
    const double byte_ms = thread_cpu_ms() - start;
    start = thread_cpu_ms();
    const std::vector<std::vector<cv::DMatch>> pairs = knn2_l2(sides[1].descriptors, sides[0].descriptors);
    const double engine_ms = thread_cpu_ms() - start;
    bool same = pairs.size() == byte_pairs.size();
    for (size_t i = 0; same && i < pairs.size(); ++i) {
        same = pairs[i].size() == byte_pairs[i].size();
        for (size_t k = 0; same && k < pairs[i].size(); ++k)
            same = pairs[i][k].trainIdx == byte_pairs[i][k].trainIdx &&
                   std::memcmp(&pairs[i][k].distance, &byte_pairs[i][k].distance, sizeof(float)) == 0;
    }
    std::printf("%s: %d scan against %d template descriptors; byte brute force %.0f ms CPU, engine matcher %.0f ms "
                "CPU; matches %s\n",
                name, sides[1].descriptors.rows, sides[0].descriptors.rows, byte_ms, engine_ms,
                same ? "identical" : "DIFFERENT");
    return same;
}

int run_matcher_bench()
{
    sheetgen::sheet_options options;
    options.dpi = 300;
    const sheetgen::template_sheet sheet = sheetgen::make_template(options);
    bool same = true;
    for (const bool dither : {false, true}) {
        sheetgen::scan_options scan;
        scan.dpi = dither ? 200 : 300;
        scan.rotation_degrees = 1.2;
        scan.noise_sigma = 3.0;
        scan.jpeg_quality = 75;
        scan.dither = dither;
        const sheetgen::scan_copy copy = sheetgen::make_scan(sheet, sheetgen::random_answers(sheet, 3), scan, 3);
        same = time_matching(dither ? "1-bit 200-dpi scan" : "grey 300-dpi scan", sheet.image, copy.image) && same;
    }
    return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--matcher") == 0)
        return run_matcher_bench();
    if (argc > 5 && std::strcmp(argv[1], "--child") == 0) {
        const bench_options o = parse(argc, argv, 5);
        return run_one(o, std::strcmp(argv[2], "doubles") == 0, std::atoi(argv[3]), std::atoi(argv[4]));
    }

    const bench_options o = parse(argc, argv, 1);
    std::error_code ec;
    fs::remove_all(o.work, ec);
    fs::create_directories(o.work);
    std::printf("melvar_bench: %d single-page and %d two-page papers, A4 at %d dpi, JPEG quality %d\n", o.singles,
                o.doubles, o.dpi, o.quality);
    std::printf("machine: %u logical cores online\n", std::thread::hardware_concurrency());
    const auto start = std::chrono::steady_clock::now();
    generate(o);
    std::printf("sheets generated in %.1f s under %s\n\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), o.work.c_str());
    std::fflush(stdout);

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (int cores : o.cores) {
        for (bool doubles : {false, true}) {
            if ((doubles ? o.doubles : o.singles) <= 0)
                continue;
            const std::string line = measure(self.c_str(), o, doubles, cores);
            std::printf("%s", line.c_str());
            std::fflush(stdout);
        }
    }
    fs::remove_all(o.work / "output", ec);
    return 0;
}
