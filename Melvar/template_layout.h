// The batch's view of its template: what template pre-analysis and box
// parsing derive from the template pages, and what paper reading reads for
// every sheet of the batch.
//
// One template_layout lives for one batch call. The batch creates it empty
// (grouped_count 10000), analysis_if_have_zxt fills option_groups, and
// analysis_mb_box appends to it page by page, on the batch thread only.
// Nothing is removed from it during the batch.
#pragma once

#include "box_crops.h"
#include "melvar_records.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A rectangle as fractions of the template image: x and width divided by the
// image width, y and height by the image height.
struct relative_rect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// First sequence number handed to grouped optional-bubble boxes.
constexpr int32_t GROUPED_SEQUENCE_START = 10000;

struct template_layout {
    // `horizontal` of the last choice box parsed in the batch.
    bool horizontal = false;
    // The four choice lists run in step: one entry per choice box, in page
    // order and box order.
    std::vector<relative_rect> choice_boxes;
    std::vector<std::pair<int32_t, std::vector<relative_rect>>> choice_options;  // first id, bubbles
    std::vector<bool> choice_multi;
    std::vector<int32_t> choice_pages;
    // Every key of every page's option_groups, page by page.
    std::vector<std::vector<int32_t>> option_groups;
    // Groups that ungrouped optional-bubble boxes belong to, each once.
    std::vector<std::vector<int32_t>> used_groups;
    // Grouped optional-bubble boxes: bubbles and sequence number per group key.
    std::map<group_key, std::vector<relative_rect>> grouped_options;
    std::map<group_key, int32_t> grouped_sequence;
    std::vector<int32_t> grouped_pages;
    int32_t grouped_count = GROUPED_SEQUENCE_START;
    // Ungrouped optional-bubble boxes: first id -> the box.
    std::map<int32_t, relative_rect> optional_boxes;
    std::vector<int32_t> optional_pages;
    // One crop list per parsed page, in page order.
    std::vector<crop_list> crop_lists;
    // Combined crop name -> the crop files that make it up (filled by the
    // batch call after all pages are parsed).
    std::map<std::string, std::vector<std::string>> merge_groups;
};

// Quadrant codes of feature regions and point pairs.
enum quadrant_code : int32_t {
    QUADRANT_UPPER_LEFT = 0,
    QUADRANT_UPPER_RIGHT = 1,
    QUADRANT_LOWER_LEFT = 2,
    QUADRANT_LOWER_RIGHT = 3,
};

// Turns one template page into the batch's geometry: location points and
// areas, choice and optional-bubble layouts, the page's crop list, and
// feature regions with their quadrant codes; paints the page's bar-code
// areas white in `image`. The four output lists are appended to. Returns 0,
// or -3 for an optional-bubble box without ids or outside every group.
int32_t analysis_mb_box(int32_t page_index, const template_page& page, cv::Mat& image,
                        std::vector<cv::Rect>& feature_regions, std::vector<int32_t>& region_codes,
                        std::vector<cv::Rect>& location_points, std::vector<cv::Rect>& location_areas,
                        template_layout& layout, void* log_handle);

// Relative rectangles of a bubble box's options, in bubble order, for a
// template image of W x H. One option takes the whole box; none gives none.
std::vector<relative_rect> option_layout(const template_box& box, int image_width, int image_height);

// Index of the first id list that holds the id, or -1.
int32_t find_option_group(const std::vector<std::vector<int32_t>>& groups, int32_t id);

// Runs once per batch before any page is parsed: appends every page's option
// group keys to `option_groups`, checks that every template image can be
// read, and sets `answer_area` (the area of the exam-number and choice boxes,
// as fractions of the last page image; the upper-left quarter when they span
// 100 pixels or less). The batch passes its template features' answer_area.
// Returns 0, -1 when an error was caught, -2 for an unreadable template image.
int32_t analysis_if_have_zxt(void* log_handle, const std::vector<template_page>& pages, relative_rect& answer_area,
                             std::vector<std::vector<int32_t>>& option_groups);
