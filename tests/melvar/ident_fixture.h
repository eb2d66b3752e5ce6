// Shared by the page identification tests and the identification accuracy
// program: generated templates learnt the way a batch learns them, and the
// measure of how well an aligned page sits on its template.
#pragma once

#include "engine_log.h"
#include "melvar_records.h"
#include "page_identification.h"
#include "sheetgen.h"
#include "template_features.h"
#include "template_layout.h"
#include "thread_pool.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace ident_fixture {

// A folder of its own under the system's temporary folder, removed with the
// object.
class scratch_folder {
public:
    explicit scratch_folder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                (name + "_" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<uintptr_t>(this))))
    {
        std::filesystem::create_directories(path_);
    }
    ~scratch_folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Template sheets of one subject, page 1 first, written into the folder.
// Without page labels the written-answer pages differ only by their question
// numbers.
inline std::vector<sheetgen::template_sheet> make_template_sheets(const scratch_folder& folder, int page_count,
                                                                  const std::string& subject, int dpi = 200,
                                                                  bool page_label = true, bool l_marks = false)
{
    std::vector<sheetgen::template_sheet> sheets;
    int next_question = 1;
    for (int page = 1; page <= page_count; ++page) {
        sheetgen::sheet_options options;
        options.dpi = dpi;
        options.page = page;
        options.subject = subject;
        options.first_question = next_question;
        options.page_label = page_label;
        options.l_marks = l_marks;
        options.image_path = folder.file(subject + "_page" + std::to_string(page) + ".png");
        sheets.push_back(sheetgen::make_template(options));
        next_question = sheets.back().questions.next_question;
    }
    return sheets;
}

// What a batch knows of its template once it has learnt it.
struct learned_template {
    std::vector<template_page> pages;  // the batch copy: subject points end the location points
    template_features record;          // combined over all pages
    cv::Ptr<cv::Feature2D> fast;
    cv::Ptr<cv::Feature2D> brief;
};

// Learns the template pages as a batch call does: pre-analysis, then per
// page normalisation, box parsing and the features task on a pool of one
// worker per page, then the combination in page order. 0, or the first
// failing step's result.
inline int learn_template(const std::vector<template_page>& caller_pages, learned_template& learned,
                          void* log_handle = nullptr)
{
    learned.pages = caller_pages;
    for (template_page& page : learned.pages)
        page.location_points.insert(page.location_points.end(), page.subject_points.begin(), page.subject_points.end());
    learned.record = template_features();
    learned.fast = create_fast_detector();
    learned.brief = create_brief_extractor();

    template_features prototype;
    relative_rect area;
    template_layout layout;
    int r = analysis_if_have_zxt(log_handle, learned.pages, area, layout.option_groups);
    if (r != 0)
        return r;
    prototype.answer_area = cv::Vec4d(area.x, area.y, area.width, area.height);

    bool essay = false;
    for (const template_page& page : learned.pages)
        for (const template_box& box : page.boxes)
            essay = essay || box.type == "zuoWen";

    const size_t n = learned.pages.size();
    std::vector<template_features> records(n, prototype);
    std::vector<cv::Mat> images(n);
    std::vector<std::vector<cv::Rect>> regions(n), points(n), areas(n);
    std::vector<std::vector<int32_t>> codes(n);
    std::vector<std::future<int>> results;
    {
        ThreadPool pool(n);
        for (size_t i = 0; i < n; ++i) {
            images[i] = cv::imread(learned.pages[i].image_path, cv::IMREAD_GRAYSCALE);
            if (images[i].empty())
                return -3;
            learned.pages[i].normalise(images[i].cols, images[i].rows);
            r = analysis_mb_box(int32_t(i), learned.pages[i], images[i], regions[i], codes[i], points[i], areas[i],
                                layout, log_handle);
            if (r != 0)
                return r;
            results.push_back(pool.enqueue(template_features_task, std::ref(records[i]), std::cref(images[i]), 0.25,
                                           std::cref(regions[i]), std::cref(codes[i]), std::cref(points[i]),
                                           std::cref(areas[i]), essay, log_handle));
        }
        for (std::future<int>& result : results) {
            r = result.get();
            if (r != 0)
                return r;
        }
    }
    for (const template_features& record : records)
        append_template_features(learned.record, record);
    return 0;
}

// Where the scanner put the template: template pixels -> scan pixels
// (before the 180-degree turn of a sheet fed the wrong way round). The
// generator scans about the page centre; this is its geometry.
inline cv::Mat scan_geometry(const sheetgen::template_sheet& sheet, const sheetgen::scan_options& scan)
{
    const double s = double(scan.dpi) / sheet.options.dpi;
    const cv::Size out(int(std::lround(sheet.image.cols * s)), int(std::lround(sheet.image.rows * s)));
    const cv::Point2f centre(sheet.image.cols / 2.0f, sheet.image.rows / 2.0f);
    cv::Mat m = cv::getRotationMatrix2D(centre, scan.rotation_degrees, s * scan.scale);
    m.at<double>(0, 2) += out.width / 2.0 - centre.x + sheetgen::mm_to_px(scan.shift_x_mm, scan.dpi);
    m.at<double>(1, 2) += out.height / 2.0 - centre.y + sheetgen::mm_to_px(scan.shift_y_mm, scan.dpi);
    return m;
}

// Whether the whole mark, with a pixel to spare, lies on the scanned image.
inline bool mark_on_scan(const template_rect& mark, const cv::Mat& geometry, cv::Size scan_size)
{
    for (const cv::Point2d corner :
         {cv::Point2d(mark.left, mark.top), cv::Point2d(mark.right + 1, mark.top),
          cv::Point2d(mark.left, mark.bottom + 1), cv::Point2d(mark.right + 1, mark.bottom + 1)}) {
        const double x =
            geometry.at<double>(0, 0) * corner.x + geometry.at<double>(0, 1) * corner.y + geometry.at<double>(0, 2);
        const double y =
            geometry.at<double>(1, 0) * corner.x + geometry.at<double>(1, 1) * corner.y + geometry.at<double>(1, 2);
        if (x < 1.0 || y < 1.0 || x > scan_size.width - 2.0 || y > scan_size.height - 2.0)
            return false;
    }
    return true;
}

// Largest distance, in template pixels, between where the template puts the
// centre of each of its location marks and the centre of the ink found near
// that place on the aligned page (which has the template's proportions at
// the scan's resolution). A mark without ink nearby counts as infinitely far.
// With a scan geometry, marks that the scan cut (wholly or partly) are not
// measured, since the centre of a cut mark's ink is not its centre;
// `measured` receives the number of marks measured.
inline double mark_alignment_error(const cv::Mat& aligned, const template_page& page, cv::Size template_size,
                                   const cv::Mat& geometry = cv::Mat(), cv::Size scan_size = cv::Size(),
                                   int* measured = nullptr, const cv::Mat& template_image = cv::Mat())
{
    if (measured)
        *measured = 0;
    if (aligned.empty())
        return INFINITY;
    const double k = double(aligned.cols) / template_size.width;
    double worst = 0.0;
    for (const template_rect& mark : page.location_points) {
        if (!geometry.empty() && !mark_on_scan(mark, geometry, scan_size))
            continue;
        cv::Point2d centre((mark.left + mark.right) / 2.0, (mark.top + mark.bottom) / 2.0);
        // A window of twice the mark's size around its expected place.
        const int half_w = int(mark.width() * k);
        const int half_h = int(mark.height() * k);
        cv::Rect window(int(centre.x * k) - half_w, int(centre.y * k) - half_h, 2 * half_w, 2 * half_h);
        window &= cv::Rect(0, 0, aligned.cols, aligned.rows);
        if (window.empty())
            return INFINITY;
        cv::Mat ink;
        cv::threshold(aligned(window), ink, 128, 255, cv::THRESH_BINARY_INV);
        const cv::Moments m = cv::moments(ink, true);
        if (m.m00 < 0.25 * mark.width() * k * mark.height() * k)
            return INFINITY;
        const cv::Point2d found((window.x + m.m10 / m.m00) / k, (window.y + m.m01 / m.m00) / k);
        if (!template_image.empty()) {
            // A mark that is not a plain square (an L) reaches into the
            // window: compare with the template's own ink there.
            const cv::Rect in_template(int(window.x / k), int(window.y / k), int(window.width / k),
                                       int(window.height / k));
            cv::Mat template_ink;
            cv::threshold(template_image(in_template & cv::Rect(0, 0, template_image.cols, template_image.rows)),
                          template_ink, 128, 255, cv::THRESH_BINARY_INV);
            const cv::Moments t = cv::moments(template_ink, true);
            if (t.m00 > 0)
                centre = cv::Point2d(in_template.x + t.m10 / t.m00, in_template.y + t.m01 / t.m00);
        }
        worst = std::max(worst, std::hypot(found.x - centre.x, found.y - centre.y));
        if (measured)
            ++*measured;
    }
    return worst;
}

}  // namespace ident_fixture
