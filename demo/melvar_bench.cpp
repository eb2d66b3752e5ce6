// melvar_bench: throughput of the engine's batch call on generated batches.
//
// Draws A4 answer sheets at 300 dpi, stored as JPEG of quality 75, with mild
// scanner distortions, and recognises them through api_processing_images:
//   - single-page papers in one batch;
//   - the same papers as a series of batches of one template in one process,
//     the way the scan pipeline calls the engine (--series batches);
//   - two-page papers in one batch;
//   - single-page papers stored 1-bit (thresholded, PNG) and dithered (error
//     diffusion, as fax-like scanners give them);
//   - pages of another design, which every one should be refused;
//   - keystoned single pages (the page foot up to 1.5 % wider or narrower
//     than the head, as a sheet pulled through a feeder at an angle);
//   - the sample exam's two-page sheets, as the run command makes them
//     (150 dpi, firm marks);
//   - the worst copies at 150 and 200 dpi (copies of copies, 1-bit at a poor
//     threshold, ordered and error-diffusion dither, a dog-eared corner on
//     dark backing, all of it keystoned; faint fills, ticks, crosses and pen
//     notes), each kind in turn;
//   - refusals: page 2 of a two-page design handed in alone against its
//     page 1, and sheets of another subject of the same design.
// Each batch kind runs on all cores and, with --cores, on fewer. Every
// measurement runs in a child process of its own (this program started
// again), so that its CPU time and peak memory (getrusage, the resident
// high-water mark) are its own. Reported per run: pages per second, CPU
// milliseconds per page, peak resident memory, the ratio of that CPU to the
// decoding of the same images in the same process (decoded again after the
// batch, as the engine decodes them), the stage times the engine logs
// (template learning, identification per image, reading per paper) and how
// many fields were read as filled in (for pages to refuse: how many were
// refused). After each core setting the figures are set against the
// engine's targets.
//
// Usage: melvar_bench [--singles N] [--series B] [--doubles N] [--onebit N]
//                     [--dithered N] [--foreign N] [--keystoned N] [--sample N]
//                     [--degraded N] [--page-two N] [--other-subject N]
//                     [--dpi D] [--quality Q] [--cores all,2] [--reading-ahead P]
//                     [--work folder]
//        melvar_bench --matcher
//        melvar_bench --help
// Not a test: nothing registers it with CTest.
#include "engine_helpers.h"
#include "engine_log.h"
#include "feature_matching.h"
#include "melvar_api.h"
#include "platform/system.h"
#include "recognition_batch.h"
#include "scanroadfixture.h"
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
#include <filesystem>
#include <fstream>
#include <map>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct bench_options {
    int singles = 200;
    int series = 10;  // the singles again, as this many batches in one process
    int doubles = 100;
    int onebit = 100;
    int dithered = 100;
    int foreign = 20;
    int keystoned = 50;
    int sample = 40;  // papers of two pages
    int degraded = 60;
    int page_two = 20;
    int other_subject = 20;
    int dpi = 300;
    int quality = 75;
    std::vector<int> cores{0};  // 0: every core
    int reading_ahead = -1;     // papers read ahead; -1: the engine's default
    fs::path work;
};

constexpr unsigned ANSWER_SEED = 5000;
constexpr unsigned SCAN_SEED = 9000;

// The templates of both subjects; page 2 continues the question ids of page 1.
// `foreign` is a sheet of another design, never handed to the engine as a
// template: its scans must all be refused, as must those of `other`, the
// single page's design for another subject (its subject marks elsewhere),
// and the second page of the two-page design read against its first alone.
struct subjects {
    sheetgen::template_sheet single;
    sheetgen::template_sheet first;
    sheetgen::template_sheet second;
    sheetgen::template_sheet foreign;
    sheetgen::template_sheet other;
    sheetgen::template_sheet degraded;  // the worst copies' template, at their 200 dpi
};

// The batch kinds, in the order they are run and reported.
enum class batch_kind {
    singles,
    series,
    doubles,
    onebit,
    dithered,
    foreign,
    keystoned,
    sample,
    degraded,
    page_two,
    other_subject
};

const char* kind_key(batch_kind kind)
{
    switch (kind) {
    case batch_kind::singles:
        return "singles";
    case batch_kind::series:
        return "series";
    case batch_kind::doubles:
        return "doubles";
    case batch_kind::onebit:
        return "onebit";
    case batch_kind::dithered:
        return "dithered";
    case batch_kind::foreign:
        return "foreign";
    case batch_kind::keystoned:
        return "keystoned";
    case batch_kind::sample:
        return "sample";
    case batch_kind::degraded:
        return "degraded";
    case batch_kind::page_two:
        return "pagetwo";
    case batch_kind::other_subject:
        return "othersubject";
    }
    return "singles";
}

const char* kind_title(batch_kind kind)
{
    switch (kind) {
    case batch_kind::singles:
        return "single-page papers";
    case batch_kind::series:
        return "series of batches";
    case batch_kind::doubles:
        return "two-page papers";
    case batch_kind::onebit:
        return "1-bit single pages";
    case batch_kind::dithered:
        return "dithered single pages";
    case batch_kind::foreign:
        return "foreign pages";
    case batch_kind::keystoned:
        return "keystoned single pages";
    case batch_kind::sample:
        return "sample exam sheets";
    case batch_kind::degraded:
        return "worst copies";
    case batch_kind::page_two:
        return "page 2 alone";
    case batch_kind::other_subject:
        return "another subject";
    }
    return "";
}

const batch_kind ALL_KINDS[] = {batch_kind::singles,   batch_kind::series,       batch_kind::doubles,
                                batch_kind::onebit,    batch_kind::dithered,     batch_kind::foreign,
                                batch_kind::keystoned, batch_kind::sample,       batch_kind::degraded,
                                batch_kind::page_two,  batch_kind::other_subject};

// Kinds whose every page must be refused.
bool refused_kind(batch_kind kind)
{
    return kind == batch_kind::foreign || kind == batch_kind::page_two || kind == batch_kind::other_subject;
}

// The worst copies, one kind after another.
const sheetgen::degradation DEGRADATIONS[] = {sheetgen::degradation::copied,    sheetgen::degradation::threshold,
                                              sheetgen::degradation::ordered,   sheetgen::degradation::diffused,
                                              sheetgen::degradation::dog_eared, sheetgen::degradation::mixed};
constexpr int DEGRADATION_COUNT = int(sizeof DEGRADATIONS / sizeof DEGRADATIONS[0]);

int page_count_of(const bench_options& o, batch_kind kind)
{
    switch (kind) {
    case batch_kind::singles:
        return o.singles;
    case batch_kind::series:
        return o.series > 0 ? o.singles : 0;
    case batch_kind::doubles:
        return 2 * o.doubles;
    case batch_kind::onebit:
        return o.onebit;
    case batch_kind::dithered:
        return o.dithered;
    case batch_kind::foreign:
        return o.foreign;
    case batch_kind::keystoned:
        return o.keystoned;
    case batch_kind::sample:
        return 2 * o.sample;
    case batch_kind::degraded:
        return o.degraded;
    case batch_kind::page_two:
        return o.page_two;
    case batch_kind::other_subject:
        return o.other_subject;
    }
    return 0;
}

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

    sheetgen::sheet_options other;
    other.dpi = o.dpi;
    other.subject = "History";
    other.choice_count = 40;
    other.options_per_choice = 5;
    other.judges = false;
    other.exam_digits = 10;
    other.optional_pair = false;
    other.bar_code = false;
    other.essay = false;
    s.foreign = sheetgen::make_template(other);

    sheetgen::sheet_options another = page1;
    another.subject = "Physics";  // subject marks elsewhere than Mathematics'
    another.image_path.clear();
    s.other = sheetgen::make_template(another);

    sheetgen::sheet_options worst;
    worst.multiple_answer = {3, 8, 14};
    worst.image_path = write ? (o.work / "template_degraded.png").string() : std::string();
    s.degraded = sheetgen::make_template(worst);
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

// The worst copy of image `index`: the kinds in turn.
sheetgen::scan_options degraded_scan_of(int index)
{
    return sheetgen::degraded_scan(DEGRADATIONS[index % DEGRADATION_COUNT], SCAN_SEED + unsigned(index));
}

// The keystone of a keystoned page: -1.5 % .. 1.5 % of the page width.
double keystone_for(int index)
{
    return ((index * 29) % 31 - 15) / 1000.0;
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

std::string folder_of(batch_kind kind)
{
    // The series reads the very images of the single batch.
    return kind == batch_kind::series ? "singles" : kind_key(kind);
}

std::vector<sheet_job> batch_jobs(const subjects& s, const bench_options& o, batch_kind kind)
{
    std::vector<sheet_job> jobs;
    const fs::path folder = o.work / folder_of(kind);
    const int count = page_count_of(o, kind);
    if (kind == batch_kind::doubles) {
        for (int i = 0; i < o.doubles; ++i) {
            jobs.push_back({&s.first, ANSWER_SEED + i, 2 * i, image_name(folder, 2 * i)});
            jobs.push_back({&s.second, ANSWER_SEED + i, 2 * i + 1, image_name(folder, 2 * i + 1)});
        }
        return jobs;
    }
    if (kind == batch_kind::page_two) {
        for (int i = 0; i < count; ++i)
            jobs.push_back({&s.second, ANSWER_SEED + i, i, image_name(folder, i)});
        return jobs;
    }
    const sheetgen::template_sheet* sheet = kind == batch_kind::foreign ? &s.foreign
        : kind == batch_kind::other_subject                             ? &s.other
        : kind == batch_kind::degraded                                  ? &s.degraded
                                                                        : &s.single;
    if (kind == batch_kind::sample) {
        // Read back from the folder the sample exam's sheets were made in:
        // makeRoadBatch names them page_00001.jpg, ... in feeding order.
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "page_%05d.jpg", i + 1);
            jobs.push_back({nullptr, 0, i, (folder / name).string()});
        }
        return jobs;
    }
    for (int i = 0; i < count; ++i) {
        std::string path = image_name(folder, i);
        if (kind == batch_kind::onebit || (kind == batch_kind::degraded && degraded_scan_of(i).lossless))
            path = fs::path(path).replace_extension(".png").string();
        jobs.push_back({sheet, ANSWER_SEED + i, i, path});
    }
    return jobs;
}

// Draws and stores one job's scan the way its kind is stored.
void write_job(const sheet_job& job, const bench_options& o, batch_kind kind)
{
    if (kind == batch_kind::degraded) {
        const sheetgen::scan_copy copy =
            sheetgen::make_scan(*job.sheet, sheetgen::degraded_answers(*job.sheet, job.answer_seed),
                                degraded_scan_of(job.scan_index), SCAN_SEED + job.scan_index);
        sheetgen::write_scan(copy, job.path);
        return;
    }
    sheetgen::scan_options scan = scan_for(job.scan_index, o);
    scan.dither = kind == batch_kind::dithered;
    if (kind == batch_kind::keystoned)
        scan.keystone = keystone_for(job.scan_index);
    const sheetgen::sheet_answers answers = sheetgen::random_answers(*job.sheet, job.answer_seed);
    const sheetgen::scan_copy copy = sheetgen::make_scan(*job.sheet, answers, scan, SCAN_SEED + job.scan_index);
    if (kind == batch_kind::onebit) {
        // A bilevel scanner's page: every pixel black or white, stored
        // losslessly so that no grey comes back.
        cv::Mat bits;
        cv::threshold(copy.image, bits, 128, 255, cv::THRESH_BINARY);
        cv::imwrite(job.path, bits);
        return;
    }
    sheetgen::write_scan(copy, job.path);
}

void generate(const bench_options& o)
{
    const subjects s = make_subjects(o, true);
    std::vector<std::pair<sheet_job, batch_kind>> jobs;
    if (o.sample > 0)
        scanroad::makeRoadBatch((o.work / folder_of(batch_kind::sample)).string(), o.sample, {});
    for (batch_kind kind : ALL_KINDS) {
        if (kind == batch_kind::series || kind == batch_kind::sample)
            continue;
        fs::create_directories(o.work / folder_of(kind));
        for (const sheet_job& job : batch_jobs(s, o, kind))
            jobs.emplace_back(job, kind);
    }

    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (size_t i = next++; i < jobs.size(); i = next++)
                write_job(jobs[i].first, o, jobs[i].second);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
}

// ---- one measured run (child process) -------------------------------------

struct run_state {
    std::vector<paper_result> papers;
    std::vector<size_t> first_jobs;  // per paper: its first image in the whole run
    size_t batch_start = 0;          // first image of the batch being run
    int pages_per_paper = 1;
};

int32_t go_on(void*, const std::string*)
{
    return 0;
}

int32_t keep_paper(paper_result* result)
{
    run_state* state = static_cast<run_state*>(result->context);
    state->papers.push_back(*result);
    state->first_jobs.push_back(state->batch_start +
                                static_cast<size_t>((result->paper_number - 1) * state->pages_per_paper));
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
    double learning = 0.0;        // "init const time %s", summed over the batches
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
            t.learning += std::atof(m.c_str() + 16);
    }
    return t;
}

long peak_resident_kb()
{
    // The kernel's high-water mark of the resident set; getrusage as a
    // fallback where /proc is not there.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// CPU seconds of this process decoding the images as the engine decodes
// them: each file read whole and decoded to grey into one reused buffer (the
// engine's page buffers), with nothing else running.
double decoding_seconds(const std::vector<std::string>& images)
{
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    cv::Mat grey;
    std::vector<uchar> bytes;
    for (const std::string& path : images) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        cv::imdecode(bytes, cv::IMREAD_GRAYSCALE, &grey);
        if (grey.empty())
            return 0.0;
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    return seconds_of(after.ru_utime) - seconds_of(before.ru_utime) + seconds_of(after.ru_stime) -
        seconds_of(before.ru_stime);
}

int run_one(const bench_options& o, batch_kind kind, int cores, int result_fd)
{
    // The engine prints every log line to standard output; the figures go
    // to the parent through their own descriptor.
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0)
        dup2(devnull, STDOUT_FILENO);
    if (o.reading_ahead >= 0)
        set_reading_ahead(o.reading_ahead);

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
    const bool doubles = kind == batch_kind::doubles || kind == batch_kind::sample;
    std::vector<template_page> pages;
    // The sample exam's templates, drawn again as the run command draws them.
    const std::vector<sheetgen::template_sheet> road = kind == batch_kind::sample
        ? scanroad::roadTemplates("Mathematics", "")
        : std::vector<sheetgen::template_sheet>();
    if (kind == batch_kind::sample) {
        pages = sheetgen::pages_of(road);
        for (size_t k = 0; k < pages.size(); ++k)
            pages[k].image_path =
                (o.work / "sample" / "template" / ("template_" + std::to_string(k + 1) + ".png")).string();
    } else if (doubles) {
        pages = {s.first.page, s.second.page};
        pages[0].image_path = (o.work / "template_double_1.png").string();
        pages[1].image_path = (o.work / "template_double_2.png").string();
    } else if (kind == batch_kind::page_two) {
        // The second page of a two-page design, handed in against its first alone.
        pages = {s.first.page};
        pages[0].image_path = (o.work / "template_double_1.png").string();
    } else if (kind == batch_kind::degraded) {
        pages = {s.degraded.page};
        pages[0].image_path = (o.work / "template_degraded.png").string();
    } else {
        pages = {s.single.page};
        pages[0].image_path = (o.work / "template_single.png").string();
    }
    const std::vector<sheet_job> jobs = batch_jobs(s, o, kind);
    std::vector<std::string> images;
    for (const sheet_job& job : jobs)
        images.push_back(job.path);

    // The series cuts the images into equal batches; every other kind is
    // one batch.
    const size_t batches = kind == batch_kind::series ? static_cast<size_t>(std::max(1, o.series)) : 1;
    const size_t per_batch = (images.size() + batches - 1) / batches;

    const std::string batch_id = std::to_string(getpid());
    run_state state;
    state.pages_per_paper = doubles ? 2 : 1;
    const std::string output_root = (o.work / "output").string();

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    int32_t result = 0;
    for (size_t first = 0; first < images.size() && result == 0; first += per_batch) {
        const std::vector<std::string> batch(images.begin() + static_cast<long>(first),
                                             images.begin() +
                                                 static_cast<long>(std::min(images.size(), first + per_batch)));
        state.batch_start = first;
        result = api_processing_images(&state, batch_id, output_root, pages, batch, go_on, keep_paper);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);

    const double cpu = seconds_of(after.ru_utime) - seconds_of(before.ru_utime) + seconds_of(after.ru_stime) -
        seconds_of(before.ru_stime);
    const double decoding = decoding_seconds(images);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const stage_times t = read_stage_times(get_exe_dir() + "logs/" + batch_id + ".log",
                                           batch_log_path(&state, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));

    // Readings against the answers filled in; foreign pages count when
    // refused.
    int fields = 0;
    int correct = 0;
    int read = 0;
    for (size_t k = 0; k < state.papers.size(); ++k) {
        const paper_result& paper = state.papers[k];
        read += paper.status == 1 ? 1 : 0;
        if (kind == batch_kind::sample) {
            // The run command's papers carry the exam numbers 2024nnnn.
            char number[16];
            std::snprintf(number, sizeof number, "2024%04d", paper.paper_number);
            ++fields;
            correct += paper.exam_number == number ? 1 : 0;
        }
        if (refused_kind(kind) || kind == batch_kind::sample)
            continue;
        std::vector<sheetgen::expected_reading> expected;
        for (int p = 0; p < state.pages_per_paper; ++p) {
            const sheet_job& job = jobs.at(state.first_jobs[k] + static_cast<size_t>(p));
            expected.push_back(sheetgen::expected_for(*job.sheet,
                                                      kind == batch_kind::degraded
                                                          ? sheetgen::degraded_answers(*job.sheet, job.answer_seed)
                                                          : sheetgen::random_answers(*job.sheet, job.answer_seed)));
        }
        const sheet_check::paper_score score = sheet_check::score_paper(paper, sheet_check::merge_pages(expected));
        fields += score.fields;
        correct += score.correct;
    }
    char outcome[128];
    if (refused_kind(kind))
        std::snprintf(outcome, sizeof outcome, "refused %zu/%zu pages", state.papers.size() - static_cast<size_t>(read),
                      state.papers.size());
    else if (kind == batch_kind::sample)
        std::snprintf(outcome, sizeof outcome, "read %d/%zu papers, exam numbers %d/%d", read, state.papers.size(),
                      correct, fields);
    else
        std::snprintf(outcome, sizeof outcome, "read %d/%zu papers, fields %d/%d", read, state.papers.size(), correct,
                      fields);

    const double n = static_cast<double>(images.size());
    const double ratio = decoding > 0.0 ? cpu / decoding : 0.0;
    char line[1024];
    std::snprintf(line, sizeof line,
                  "%-22s %-4s %3zu batch%s result %d | %4.0f pages | %6.1f s | %6.2f pages/s | %6.0f ms CPU/page |"
                  " peak %5.0f MB | decoding %5.1f ms/page, %4.1f x | learn %.1f s, identify %.2f s/image, read %.2f "
                  "s/paper | %s\n",
                  kind_title(kind), cores > 0 ? std::to_string(cores).c_str() : "all", batches,
                  batches == 1 ? "  " : "es", result, n, wall, n / wall, 1000.0 * cpu / n, peak_resident_kb() / 1024.0,
                  1000.0 * decoding / n, ratio, t.learning, t.images ? t.identification / t.images : 0.0,
                  t.papers ? t.reading / t.papers : 0.0, outcome);
    // A second line for the parent's comparison with the floors.
    char figures[128];
    std::snprintf(figures, sizeof figures, "#figures %.1f %.2f %.0f %.2f\n", 1000.0 * cpu / n, n / wall,
                  peak_resident_kb() / 1024.0, ratio);
    const std::string out = std::string(line) + figures;
    if (write(result_fd, out.data(), out.size()) < 0)
        return 1;
    return result == 0 ? 0 : 1;
}

struct run_figures {
    double cpu_ms = 0.0;
    double pages_per_second = 0.0;
    double peak_mb = 0.0;
    double decoding_ratio = 0.0;  // CPU of the batch over that of decoding its images
    bool valid = false;
};

// Splits a child's output into its printed line and its figures.
run_figures take_figures(std::string& out)
{
    run_figures f;
    const size_t at = out.find("#figures ");
    if (at == std::string::npos)
        return f;
    f.valid = std::sscanf(out.c_str() + at + 9, "%lf %lf %lf %lf", &f.cpu_ms, &f.pages_per_second, &f.peak_mb,
                          &f.decoding_ratio) == 4;
    out.erase(at);
    return f;
}

// The figures of one core setting against the engine's targets: at most
// 120 ms of CPU per page, decoding included, on clean 300-dpi pages and on
// the sample exam's sheets, and at most 5 times the decoding of the same
// images; 40 pages/s or more on 8 cores; peak under 400 MB (two-page papers
// under 500 MB); a page refused (another design, a page 2 alone, another
// subject) at most twice a read one.
void print_targets(const std::map<batch_kind, run_figures>& runs, int cores)
{
    auto have = [&](batch_kind k) { return runs.count(k) && runs.at(k).valid; };
    auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
    for (batch_kind k : {batch_kind::singles, batch_kind::sample}) {
        if (!have(k))
            continue;
        const run_figures& f = runs.at(k);
        std::printf("  target: %-22s %4.0f ms CPU/page (<= 120: %s), %.1f x decoding (<= 5: %s)", kind_title(k),
                    f.cpu_ms, verdict(f.cpu_ms <= 120.0), f.decoding_ratio, verdict(f.decoding_ratio <= 5.0));
        if (cores == 0 || cores >= 8)
            std::printf(", %.1f pages/s (>= 40 on 8 cores: %s)", f.pages_per_second,
                        verdict(f.pages_per_second >= 40.0));
        std::printf("\n");
    }
    for (batch_kind k : ALL_KINDS) {
        if (!have(k))
            continue;
        const double limit = k == batch_kind::doubles || k == batch_kind::sample ? 500.0 : 400.0;
        std::printf("  target: %-22s peak %5.0f MB (< %.0f: %s)\n", kind_title(k), runs.at(k).peak_mb, limit,
                    verdict(runs.at(k).peak_mb < limit));
    }
    if (have(batch_kind::singles) && have(batch_kind::series)) {
        const double ratio = runs.at(batch_kind::series).cpu_ms / runs.at(batch_kind::singles).cpu_ms;
        std::printf("  target: series per page %.0f %% of one batch (<= 110 %%: %s)\n", 100.0 * ratio,
                    verdict(ratio <= 1.10));
    }
    for (batch_kind k : ALL_KINDS) {
        if (!refused_kind(k) || !have(k) || !have(batch_kind::singles))
            continue;
        const double ratio = runs.at(k).cpu_ms / runs.at(batch_kind::singles).cpu_ms;
        std::printf("  target: %-22s %.1f x a read page (<= 2: %s)\n", kind_title(k), ratio, verdict(ratio <= 2.0));
    }
}

// Runs one measurement in a child process and returns its figures line.
std::string measure(const char* self, const bench_options& o, batch_kind kind, int cores)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed\n";
    std::vector<std::string> args = {self,
                                     "--child",
                                     kind_key(kind),
                                     std::to_string(cores),
                                     std::to_string(fds[1]),
                                     "--singles",
                                     std::to_string(o.singles),
                                     "--series",
                                     std::to_string(o.series),
                                     "--doubles",
                                     std::to_string(o.doubles),
                                     "--onebit",
                                     std::to_string(o.onebit),
                                     "--dithered",
                                     std::to_string(o.dithered),
                                     "--foreign",
                                     std::to_string(o.foreign),
                                     "--keystoned",
                                     std::to_string(o.keystoned),
                                     "--sample",
                                     std::to_string(o.sample),
                                     "--degraded",
                                     std::to_string(o.degraded),
                                     "--page-two",
                                     std::to_string(o.page_two),
                                     "--other-subject",
                                     std::to_string(o.other_subject),
                                     "--dpi",
                                     std::to_string(o.dpi),
                                     "--quality",
                                     std::to_string(o.quality),
                                     "--reading-ahead",
                                     std::to_string(o.reading_ahead),
                                     "--work",
                                     o.work.string()};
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
        else if (key == "--series")
            o.series = std::atoi(value.c_str());
        else if (key == "--onebit")
            o.onebit = std::atoi(value.c_str());
        else if (key == "--dithered")
            o.dithered = std::atoi(value.c_str());
        else if (key == "--foreign")
            o.foreign = std::atoi(value.c_str());
        else if (key == "--keystoned")
            o.keystoned = std::atoi(value.c_str());
        else if (key == "--sample")
            o.sample = std::atoi(value.c_str());
        else if (key == "--degraded")
            o.degraded = std::atoi(value.c_str());
        else if (key == "--page-two")
            o.page_two = std::atoi(value.c_str());
        else if (key == "--other-subject")
            o.other_subject = std::atoi(value.c_str());
        else if (key == "--dpi")
            o.dpi = std::atoi(value.c_str());
        else if (key == "--quality")
            o.quality = std::atoi(value.c_str());
        else if (key == "--work")
            o.work = value;
        else if (key == "--reading-ahead")
            o.reading_ahead = std::atoi(value.c_str());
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

// The whole process's CPU time: the library's brute force spreads its work
// over OpenCV's threads, whose time the calling thread's clock leaves out.
double process_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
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
    double start = process_cpu_ms();
    std::vector<std::vector<cv::DMatch>> byte_pairs;
    cv::BFMatcher(cv::NORM_L2, false).knnMatch(sides[1].descriptors, sides[0].descriptors, byte_pairs, 2);
    const double byte_ms = process_cpu_ms() - start;
    start = process_cpu_ms();
    const std::vector<std::vector<cv::DMatch>> pairs = knn2_l2(sides[1].descriptors, sides[0].descriptors);
    const double engine_ms = process_cpu_ms() - start;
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

// The machine's load averages over 1, 5 and 15 minutes, as the kernel
// gives them: figures taken on a busy machine are read with them.
std::string load_averages()
{
    std::ifstream in("/proc/loadavg");
    double one = 0.0, five = 0.0, fifteen = 0.0;
    if (!(in >> one >> five >> fifteen))
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

const char USAGE[] = "Usage: melvar_bench [options]       throughput of the engine's batch call\n"
                     "       melvar_bench --matcher       the descriptor matching alone\n"
                     "       melvar_bench --help          this text\n"
                     "Options (each takes a value):\n"
                     "  --singles N        single-page papers (200)\n"
                     "  --series B         the single pages again as B batches in one process (10)\n"
                     "  --doubles N        two-page papers (100)\n"
                     "  --onebit N         1-bit single pages (100)\n"
                     "  --dithered N       dithered single pages (100)\n"
                     "  --foreign N        pages of another design, to be refused (20)\n"
                     "  --keystoned N      keystoned single pages (50)\n"
                     "  --sample N         the sample exam's two-page papers, as the run command makes them (40)\n"
                     "  --degraded N       the worst copies at 150 and 200 dpi, each kind in turn (60)\n"
                     "  --page-two N       page 2 of a two-page design against its page 1 alone, to be refused (20)\n"
                     "  --other-subject N  sheets of another subject of the same design, to be refused (20)\n"
                     "  --dpi D            resolution of the drawn sheets (300)\n"
                     "  --quality Q        JPEG quality (75)\n"
                     "  --cores LIST       core settings to run, e.g. all,2 (all)\n"
                     "  --reading-ahead P  papers read ahead (the engine's default)\n"
                     "  --work FOLDER      where the sheets are drawn (bench_run beside the program)\n"
                     "A count of 0 leaves its batch out. For figures on a shared machine, run it on\n"
                     "one core with taskset -c and --cores 1.\n";

}  // namespace

int main(int argc, char** argv)
{
    // As the programs that read scanned pages set their allocator.
    platform::tuneAllocatorForScans();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
    }
    if (argc > 1 && std::strcmp(argv[1], "--matcher") == 0)
        return run_matcher_bench();
    if (argc > 5 && std::strcmp(argv[1], "--child") == 0) {
        const bench_options o = parse(argc, argv, 5);
        batch_kind kind = batch_kind::singles;
        for (batch_kind k : ALL_KINDS) {
            if (std::strcmp(argv[2], kind_key(k)) == 0)
                kind = k;
        }
        return run_one(o, kind, std::atoi(argv[3]), std::atoi(argv[4]));
    }

    const bench_options o = parse(argc, argv, 1);
    std::error_code ec;
    fs::remove_all(o.work, ec);
    fs::create_directories(o.work);
    std::printf("melvar_bench: %d single-page papers (also as %d batches), %d two-page papers, %d 1-bit, %d dithered,"
                " %d foreign and %d keystoned pages, A4 at %d dpi, JPEG quality %d; %d sample exam papers; %d worst"
                " copies at 150-200 dpi; %d pages 2 alone and %d sheets of another subject to refuse\n",
                o.singles, o.series, o.doubles, o.onebit, o.dithered, o.foreign, o.keystoned, o.dpi, o.quality,
                o.sample, o.degraded, o.page_two, o.other_subject);
    std::printf("machine: %u logical cores online, load %s (1, 5, 15 min)\n", std::thread::hardware_concurrency(),
                load_averages().c_str());
    const auto start = std::chrono::steady_clock::now();
    generate(o);
    std::printf("sheets generated in %.1f s under %s\n\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), o.work.c_str());
    std::fflush(stdout);

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (int cores : o.cores) {
        std::map<batch_kind, run_figures> runs;
        for (batch_kind kind : ALL_KINDS) {
            if (page_count_of(o, kind) <= 0)
                continue;
            std::string line = measure(self.c_str(), o, kind, cores);
            runs[kind] = take_figures(line);
            std::printf("%s", line.c_str());
            std::fflush(stdout);
        }
        print_targets(runs, cores);
    }
    std::printf("machine load at the end: %s (1, 5, 15 min) on %u logical cores\n", load_averages().c_str(),
                std::thread::hardware_concurrency());
    fs::remove_all(o.work / "output", ec);
    return 0;
}
