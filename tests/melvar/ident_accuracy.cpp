// Identification accuracy on generated scans: how many distorted sheets are
// given their template page the right way up and aligned onto it within
// MAX_MARK_ERROR_PX at the location marks, with the cause of every failure.
//
//   melvar_ident_accuracy [--count N] [--pages P] [--seed S] [--threads T] [--require F]
//                         [--refuse-hash 1] [--same-heading 1]
//                         [--dither 1] [--print-black G] [--l-marks 1] [--require-marks F]
//
// Every sheet is drawn from one seed: its page, whether it was fed upside
// down, shift, skew, scale, noise, blur and JPEG quality. The exit code is 0
// when the fraction reaches --require (0 by default: a measuring run).
// --refuse-hash 1 starts every identification with the retry flag set, as a
// second attempt does, so that the page comes from feature matching alone:
// it measures what the hash stage's answers cost. --same-heading 1 prints no
// page number in the headings, so that the written-answer pages differ only
// by their question numbers. --dither 1 makes every scan 1-bit by error
// diffusion, --print-black G has the scanner see black print at grey G (with
// dithering, solid marks become dots), --l-marks 1 prints L-shaped location
// marks whose corner square alone is recorded. The path that aligned each
// sheet (location points, location areas or feature matching) is counted;
// --require-marks F also fails the run when fewer than that fraction of the
// sheets were aligned by their location points.
#include "ident_fixture.h"

#include "engine_log.h"
#include "page_identification.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double MAX_MARK_ERROR_PX = 2.0;

// Scanner distortions drawn for every sheet.
constexpr double SHIFT_MM = 4.0;
constexpr double ROTATION_DEGREES = 3.0;
constexpr double SCALE_SPREAD = 0.03;
constexpr double NOISE_SIGMA_MAX = 8.0;
constexpr double BLUR_SIGMA_MAX = 0.8;
constexpr int JPEG_QUALITY_MIN = 30;
constexpr int JPEG_QUALITY_MAX = 95;

struct sheet_outcome {
    int index = 0;
    int page = 0;
    sheetgen::scan_options scan;
    int result = 0;
    int page_number = 0;
    double error = 0.0;
    int measured = 0;
    double seconds = 0.0;
    std::string path;
    bool passed = false;
    std::string cause;
};

sheetgen::scan_options draw_distortion(std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> positive(0.0, 1.0);
    sheetgen::scan_options scan;
    scan.upside_down = positive(rng) < 0.5;
    scan.shift_x_mm = SHIFT_MM * unit(rng);
    scan.shift_y_mm = SHIFT_MM * unit(rng);
    scan.rotation_degrees = ROTATION_DEGREES * unit(rng);
    scan.scale = 1.0 + SCALE_SPREAD * unit(rng);
    scan.noise_sigma = NOISE_SIGMA_MAX * positive(rng);
    scan.blur_sigma = BLUR_SIGMA_MAX * positive(rng);
    scan.jpeg_quality = JPEG_QUALITY_MIN + int((JPEG_QUALITY_MAX - JPEG_QUALITY_MIN) * positive(rng));
    return scan;
}

// The last line the identification wrote to the batch log of its context:
// the step where it stopped.
std::string last_log_line(void* context)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ifstream log(batch_log_path(context, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
    std::string line, last;
    while (std::getline(log, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        const size_t prefix = line.find("]:");
        const std::string message = prefix == std::string::npos ? line : line.substr(prefix + 2);
        if (!message.empty())
            last = message;
    }
    return last;
}

// Which path aligned the sheet, from its batch log: the location points,
// the location areas, or feature matching; empty when none did.
std::string alignment_path(void* context)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ifstream log(batch_log_path(context, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
    std::string line, path;
    bool points_failed = false;
    while (std::getline(log, line)) {
        if (line.find("loation point start!") != std::string::npos)
            points_failed = false;
        else if (line.find("loation point failed!") != std::string::npos)
            points_failed = true;
        else if (line.find("loation area Succ!") != std::string::npos)
            path = points_failed ? "location areas" : "location points";
        else if (line.find("FUN OUT!") != std::string::npos)
            path = "feature matching";
    }
    return path;
}

std::string describe(const sheetgen::scan_options& s)
{
    char text[200];
    std::snprintf(text, sizeof text, "%s shift(%.1f,%.1f)mm rot %.2f scale %.3f noise %.1f blur %.2f q%d",
                  s.upside_down ? "turned" : "upright", s.shift_x_mm, s.shift_y_mm, s.rotation_degrees, s.scale,
                  s.noise_sigma, s.blur_sigma, s.jpeg_quality);
    return text;
}

int argument(int argc, char** argv, const std::string& name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (name == argv[i])
            return std::atoi(argv[i + 1]);
    return fallback;
}

double fraction_argument(int argc, char** argv, const std::string& name, double fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (name == argv[i])
            return std::atof(argv[i + 1]);
    return fallback;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argument(argc, argv, "--count", 200);
    const int pages = argument(argc, argv, "--pages", 4);
    const unsigned seed = unsigned(argument(argc, argv, "--seed", 20261217));
    const int threads = std::max(1, argument(argc, argv, "--threads", 4));
    const double require = fraction_argument(argc, argv, "--require", 0.0);
    const bool refuse_hash = argument(argc, argv, "--refuse-hash", 0) != 0;
    const bool same_heading = argument(argc, argv, "--same-heading", 0) != 0;
    const bool dither = argument(argc, argv, "--dither", 0) != 0;
    const int print_black = argument(argc, argv, "--print-black", 0);
    const bool l_marks = argument(argc, argv, "--l-marks", 0) != 0;
    const double require_marks = fraction_argument(argc, argv, "--require-marks", 0.0);

    ident_fixture::scratch_folder folder("melvar_ident_accuracy");
    const std::vector<sheetgen::template_sheet> sheets =
        ident_fixture::make_template_sheets(folder, pages, "Mathematics", 200, !same_heading, l_marks);
    std::vector<template_page> caller_pages;
    for (const sheetgen::template_sheet& sheet : sheets)
        caller_pages.push_back(sheet.page);
    ident_fixture::learned_template learned;
    if (ident_fixture::learn_template(caller_pages, learned) != 0) {
        std::fprintf(stderr, "template learning failed\n");
        return 2;
    }

    std::vector<sheet_outcome> outcomes(count);
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < count; i = next++) {
            sheet_outcome& o = outcomes[i];
            std::mt19937 rng(seed + unsigned(i));
            o.index = i;
            o.page = 1 + i % pages;
            o.scan = draw_distortion(rng);
            o.scan.dither = dither;
            o.scan.print_black = print_black;
            const sheetgen::template_sheet& sheet = sheets[o.page - 1];
            const unsigned sheet_seed = seed + 7919u * unsigned(i);
            const sheetgen::scan_copy copy =
                sheetgen::make_scan(sheet, sheetgen::random_answers(sheet, sheet_seed), o.scan, sheet_seed);
            const std::string path = folder.file("sheet_" + std::to_string(i) + ".jpg");
            sheetgen::write_scan(copy, path);

            // One batch-log context per sheet, so its log shows where it stopped.
            void* context = reinterpret_cast<void*>(uintptr_t(seed % 100000u) * 1000u + uintptr_t(i) + 1u);
            cv::Mat aligned;
            o.page_number = -1;
            const auto start = std::chrono::steady_clock::now();
            if (refuse_hash) {
                bool retry_flag = true;
                o.result = page_splite_fun(learned.pages, learned.fast, learned.brief, path, learned.record,
                                           o.page_number, retry_flag, aligned, context);
            } else {
                o.result = page_splite_entry(learned.pages, learned.fast, learned.brief, path, learned.record,
                                             o.page_number, aligned, context);
            }
            o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            o.path = alignment_path(context);
            if (o.result != PAGE_IDENTIFIED) {
                o.cause = "result " + std::to_string(o.result) + ", stopped at \"" + last_log_line(context) + "\"";
                continue;
            }
            if (o.page_number != o.page) {
                o.cause = "identified as page " + std::to_string(o.page_number);
                continue;
            }
            const cv::Size size = sheet.image.size();
            o.error = ident_fixture::mark_alignment_error(
                aligned, learned.pages[o.page - 1], size, ident_fixture::scan_geometry(sheet, o.scan),
                copy.image.size(), &o.measured, l_marks ? sheet.image : cv::Mat());
            if (o.measured == 0) {
                o.cause = "no location mark left whole on the scan";
                continue;
            }
            if (!(o.error <= MAX_MARK_ERROR_PX)) {
                char text[160];
                std::snprintf(text, sizeof text, "misaligned: %.2f px at the marks (last step \"%s\")", o.error,
                              last_log_line(context).c_str());
                o.cause = text;
                continue;
            }
            o.passed = true;
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(work);
    for (std::thread& w : workers)
        w.join();

    std::map<std::string, int> paths;
    int passed = 0, partial_marks = 0;
    double worst_error = 0.0, total_seconds = 0.0, slowest = 0.0;
    for (const sheet_outcome& o : outcomes) {
        total_seconds += o.seconds;
        slowest = std::max(slowest, o.seconds);
        if (o.passed) {
            ++passed;
            ++paths[o.path];
            worst_error = std::max(worst_error, o.error);
            if (o.measured < int(learned.pages[o.page - 1].location_points.size()))
                ++partial_marks;
        }
    }
    std::printf("\n==== identification accuracy ====\n");
    std::printf("template pages: %d, sheets: %d, seed %u%s%s\n", pages, count, seed,
                refuse_hash ? ", hash answers refused" : "",
                same_heading ? ", pages told apart by their question numbers only" : "");
    std::printf("distortions: shift +-%.1f mm, rotation +-%.1f deg, scale 1+-%.2f, noise sigma 0..%.0f, blur 0..%.1f, "
                "JPEG quality %d..%d, half of the sheets upside down\n",
                SHIFT_MM, ROTATION_DEGREES, SCALE_SPREAD, NOISE_SIGMA_MAX, BLUR_SIGMA_MAX, JPEG_QUALITY_MIN,
                JPEG_QUALITY_MAX);
    std::printf("identified and aligned within %.1f px: %d of %d = %.2f %%\n", MAX_MARK_ERROR_PX, passed, count,
                count ? 100.0 * passed / count : 0.0);
    std::printf("worst mark error of a passed sheet: %.2f px; passed sheets judged on fewer marks (some cut off the "
                "scan): %d\n",
                worst_error, partial_marks);
    std::printf("identification time: mean %.3f s, slowest %.3f s\n", count ? total_seconds / count : 0.0, slowest);
    if (dither || print_black > 0 || l_marks)
        std::printf("scans: %s%s%s\n", dither ? "1-bit dithered " : "",
                    print_black > 0 ? ("black print seen at grey " + std::to_string(print_black) + " ").c_str() : "",
                    l_marks ? "L-shaped location marks" : "");
    for (const auto& [path, n] : paths)
        std::printf("aligned by %s: %d\n", path.c_str(), n);
    for (const sheet_outcome& o : outcomes) {
        if (!o.passed)
            std::printf("FAILED sheet %d (page %d, %s): %s\n", o.index, o.page, describe(o.scan).c_str(),
                        o.cause.c_str());
    }
    const double fraction = count ? double(passed) / count : 0.0;
    const double by_marks = count ? double(paths["location points"]) / count : 0.0;
    return fraction >= require && by_marks >= require_marks ? 0 : 1;
}
