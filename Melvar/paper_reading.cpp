#include "paper_reading.h"

#include "box_crops.h"
#include "box_readers.h"
#include "debug_overlay.h"
#include "engine_helpers.h"
#include "engine_log.h"
#include "opencv_util.h"
#include "option_stats.h"
#include "option_stats_pass.h"
#include "page_identification.h"
#include "paper_reading_state.h"
#include "thread_pool.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <memory>

namespace {

constexpr int kPaperPoolThreads = 10;
// Page images that have no compressed copy are saved at this quality.
constexpr int kPageJpegQuality = 60;
constexpr double kPixelOffset = 0.55;

// Template image size that a box's relative values stand for. left / rel_left
// is the template's own rule; a box at the left or top edge (0 / 0) takes the
// size from its extent instead, and a box without extent gets no size, which
// makes its bubbles empty (no answer) rather than a division by zero.
float template_side(int32_t start, double relStart, int32_t extent, double relExtent)
{
    if (start != 0 && relStart != 0.0)
        return static_cast<float>(start / relStart);
    if (relExtent > 0.0)
        return static_cast<float>(extent / relExtent);
    return 0.0f;
}

int option_side(int32_t templateOption, int imageSide, float templateSide)
{
    if (!(templateSide > 0.0f))
        return 0;
    const float v = static_cast<float>(templateOption * imageSide) / templateSide;
    return std::isfinite(v) ? static_cast<int>(v) : 0;
}

// Bubble boxes read from their region of the page; the exam number is read
// on its own.
bool is_region_kind(const std::string& type)
{
    return type != "xueHao" && is_bubble_kind(type);
}

// Grey of the paper just outside a bubble box (0 when none is found).
int paper_around(const cv::Mat& page, const cv::Rect& rect, bool horizontal)
{
    if (page.type() != CV_8UC1 || rect.empty())
        return 0;
    return paper_level(page, horizontal, {rect});
}

// Reads one box of the page in template order. False when the box's step ended
// early (no overlay drawing).
bool read_box(paper_reading_state& state, template_box& box, cv::Mat& page)
{
    const int columns = page.cols, rows = page.rows;
    const template_rect& r = box.rect;
    cv::Rect rect(
        static_cast<int>(kPixelOffset + r.rel_left * columns), static_cast<int>(kPixelOffset + r.rel_top * rows),
        static_cast<int>(kPixelOffset + r.rel_width * columns), static_cast<int>(kPixelOffset + r.rel_height * rows));
    clampRectToImage(page, rect);

    const float templateWidth = template_side(r.left, r.rel_left, r.width(), r.rel_width);
    const float templateHeight = template_side(r.top, r.rel_top, r.height(), r.rel_height);
    const int optionWidth = option_side(box.option_width, columns, templateWidth);
    const int optionHeight = option_side(box.option_height, rows, templateHeight);

    const std::string& type = box.type;
    if (type == "barCode") {
        read_barcode_box(state, page, rect);
    } else if (is_region_kind(type)) {
        cv::Mat region = page(rect & cv::Rect(0, 0, columns, rows));
        if (type == "xuanZheTi")
            read_choice_box(state, box, rect);
        else if (type == "panDuanTi")
            read_judge_box(state, box, region, optionWidth, optionHeight, paper_around(page, rect, box.horizontal));
        else if (type == "absent")
            read_absent_box(state, box, region, optionWidth, optionHeight, paper_around(page, rect, box.horizontal));
        else if (type == "xuanZuoTiTiantu") {
            if (box.grouped)
                read_grouped_bubble_box(state, box);
            else if (!read_ungrouped_bubble_box(state, box, rect))
                return false;
        }
        // "mutipleXuanZheTi" takes part in the choice table only.
    } else if (type == "xueHao") {
        read_exam_number_box(state, box, page, rect & cv::Rect(0, 0, columns, rows), optionWidth, optionHeight);
    } else if (type == "xuanZuoTi" && box.grouped) {
        record_grouped_answer_area(state, box);
    } else {
        record_question_crop(state, box);
    }

    if (state.overlay_on)
        draw_box_overlay(state.overlay, rect, type, state.result);
    return true;
}

}  // namespace

std::string paper_result_summary(const paper_result& result)
{
    const std::string crlf = "\r\n";
    const std::string indent(18, ' ');
    std::string s = "{ " + crlf;
    s += indent + (result.absent ? "absent: true" : "absent: false") + crlf;
    s += indent + "barCode:" + result.bar_code + crlf;
    s += indent + "examNumber:" + result.exam_number + crlf;
    s += indent + "judegQ: ";
    for (const auto& j : result.judge_answers)
        s += std::to_string(j.first) + ":" + std::to_string(j.second) + " ";
    s += crlf;
    s += indent + "choiceQ: ";
    for (size_t k = 0; k < result.choice_answers.size(); ++k) {
        const choice_answer& a = result.choice_answers[k];
        if (k % 5 == 0)
            s += crlf + std::string(26, ' ');
        s += std::to_string(a.question) + ": " + a.letters + (a.mutiple != 0 ? " (*) " : "  ");
    }
    s += crlf;
    s += indent + "xuanZuoTi: ";
    for (const auto& o : result.optional_answers)
        if (!o.second.text.empty())
            s += o.second.text + ", ";
    s += crlf + std::string(16, ' ') + "}";
    return s;
}

namespace {

// The page tail: overlay, page image into the paper folder, crop job queued.
void finish_page(paper_reading_state& state, size_t i, const cv::Mat& page, const std::string& compressedFolder,
                 mozjpeg_crop& job, ThreadPool& pool, std::vector<std::future<int32_t>>& futures)
{
    paper_result& result = state.result;
    void* ctx = state.context();
    if (state.overlay_on && i < result.page_images.size() && !result.page_images[i].empty()) {
        // The overlay is a diagnostic aid: failing to write it must not cost
        // the page its crops.
        try {
            write_image_file(result.page_images[i], state.overlay);
        } catch (...) {
            write_batch_log(ctx, "single_papers_ocr: overlay write error! ");
        }
    }
    write_batch_log(ctx, "Over while! ");
    try {
        const std::string pagePath = format_path("%simg_%d.jpg", result.paper_folder.c_str(), static_cast<int>(i) + 1);
        const std::string source = i < result.source_files.size() ? result.source_files[i] : std::string();
        const std::string compressed = compressedFolder + "/" + file_name_of(source);
        if (!source.empty() && file_can_open(compressed))
            copy_file_over(compressed, pagePath);
        else
            write_image_file(pagePath, page, {cv::IMWRITE_JPEG_QUALITY, kPageJpegQuality});
        if (result.page_images.size() <= i)
            result.page_images.resize(i + 1);
        result.page_images[i] = pagePath;
        write_batch_log(ctx, "start crop ! ");
        job.crop_list = i < state.layout.crop_lists.size() ? state.layout.crop_lists[i] : crop_list();
        job.folder = result.paper_folder;
        futures.push_back(pool.enqueue(crop_page_task, std::ref(job), std::cref(page)));
    } catch (...) {
        write_batch_log(ctx, "before start thread got some error! ");
    }
}

int32_t read_paper(const std::vector<cv::Mat>& page_images, const std::vector<int32_t>& page_order,
                   paper_result& result, std::vector<template_page>& template_pages, const template_layout& layout,
                   const std::string& compressed_folder)
{
    const auto start = std::chrono::steady_clock::now();
    void* ctx = result.context;
    write_batch_log(ctx, " single_papers_ocr in!");

    // Page images and crops are written into the paper folder only, never
    // relative to wherever the process happens to run.
    if (result.paper_folder.empty()) {
        write_batch_log(ctx, " single_papers_ocr : no paper folder");
        return 0;
    }
    std::vector<cv::Mat> pages;
    for (int32_t index : page_order)
        if (index >= 0 && index < static_cast<int32_t>(page_images.size()) && has_pixels(page_images[index]))
            pages.push_back(page_images[index]);
    if (pages.empty()) {
        write_batch_log(ctx, " single_papers_ocr : vec_imgs is empty()");
        return 0;
    }

    paper_reading_state state(result, layout);
    const int templateCount = static_cast<int>(template_pages.size());
    try {
        option_statistics_pass(state, pages, templateCount, start);
    } catch (const cv::Exception&) {
        write_batch_log(ctx, "single_papers_ocr:catch cv error ! ");
    } catch (...) {
        write_batch_log(ctx, "single_papers_ocr: catch ... error! ");
    }

    // One crop job per page, however many pages the paper has.
    const size_t readPages = std::min(pages.size(), template_pages.size());
    std::vector<std::unique_ptr<mozjpeg_crop>> jobs;
    for (size_t i = 0; i < readPages; ++i)
        jobs.push_back(std::make_unique<mozjpeg_crop>());
    std::vector<std::future<int32_t>> futures;
    {
        // A worker per page crop job at most: threads no job needs would only
        // be started and joined again for every paper.
        ThreadPool pool(std::max<size_t>(1, std::min<size_t>(kPaperPoolThreads, readPages)));

        for (size_t i = 0; i < readPages && !(result.status == PAPER_FIRST_PAGE_ONLY && i > 0); ++i) {
            template_page page = template_pages[i];
            cv::Mat image = pages[i];
            state.overlay_on = overlay_switch_on();
            state.overlay.release();
            if (state.overlay_on)
                cv::cvtColor(image, state.overlay, cv::COLOR_GRAY2BGR);
            if (!has_pixels(image))
                continue;
            for (template_box& box : page.boxes) {
                try {
                    read_box(state, box, image);
                } catch (const cv::Exception&) {
                    write_batch_log(ctx, "single_papers_ocr:catch cv error ! ");
                } catch (...) {
                    write_batch_log(ctx, "single_papers_ocr: catch ... error! ");
                }
            }
            finish_page(state, i, pages[i], compressed_folder, *jobs[i], pool, futures);
        }

        try {
            write_batch_log(ctx, " thread analysis if quit?");
            for (auto& f : futures)
                f.get();
            write_batch_log(ctx, " thread Over");
            write_batch_log(ctx, "single_papers_ocr: handle over start combin boxes ");
            combine_merged_crops(state);
            record_part_counts(state);
            settle_grouped_crops(state, template_pages);
            write_batch_log(ctx, "single_papers_ocr: xuanZuoTi handle over");
            reconcile_optional_questions(state, template_pages);
        } catch (...) {
            write_batch_log(ctx, "part2 catch error! ");
        }

        write_batch_log(ctx, "single_papers_ocr: handle over ");
        write_batch_log(ctx, "%s", paper_result_summary(result).c_str());
        futures.clear();
    }
    jobs.clear();
    return 0;
}

}  // namespace

int32_t single_papers_ocr(const std::vector<cv::Mat>& page_images, const std::vector<int32_t>& page_order,
                          paper_result& result, std::vector<template_page> template_pages,
                          const template_layout& layout, std::string compressed_folder)
{
    try {
        return read_paper(page_images, page_order, result, template_pages, layout, compressed_folder);
    } catch (...) {
        // Nothing leaves the engine: what was read so far stays in the result.
        write_batch_log(result.context, "single_papers_ocr: catch ... error! ");
        return 0;
    }
}
