// Working state of one single_papers_ocr call, shared by its stages. Lives
// for one call on the batch thread; the crop jobs never see it.
#pragma once

#include "ink_levels.h"
#include "melvar_records.h"
#include "option_stats.h"
#include "template_layout.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Paper level before any page with choice boxes was measured.
constexpr int kNoPaperLevel = 255;

struct paper_reading_state {
    paper_reading_state(paper_result& r, const template_layout& l)
        : result(r), layout(l), choice_table(std::make_unique<option_table>()),
          grouped_table(std::make_unique<option_table>()), ungrouped_table(std::make_unique<option_table>())
    {}

    paper_result& result;
    const template_layout& layout;

    // The three statistics tables (choice, grouped optional bubbles,
    // ungrouped optional bubbles), each a fixed block of entries.
    std::unique_ptr<option_table> choice_table;
    std::unique_ptr<option_table> grouped_table;
    std::unique_ptr<option_table> ungrouped_table;
    // Ungrouped optional-bubble box id -> its entry in ungrouped_table.
    std::map<int32_t, int32_t> ungrouped_entries;
    int paper_level = kNoPaperLevel;
    // The paper's blank and mark levels, from its decided choice bubbles.
    ink_levels levels;

    // Question ids of a split question's boxes -> the part indexes met.
    std::map<std::vector<int32_t>, std::set<int32_t>> part_crops;
    // Grouped optional questions: chosen id per group key, crop path per
    // group key and part index.
    std::map<group_key, int32_t> grouped_choices;
    std::map<group_key, std::map<int32_t, std::string>> grouped_crop_names;

    // Debug overlay of the current page.
    bool overlay_on = false;
    cv::Mat overlay;

    void* context() const { return result.context; }
};

// Pixel rectangle of a relative rectangle on an image of the given size:
// int(0.55 + fraction * side) for each value, truncated.
cv::Rect pixel_rect(double x, double y, double width, double height, int columns, int rows);

// The group key of a box: {ids -> group_tag}.
group_key box_group_key(const template_box& box);
