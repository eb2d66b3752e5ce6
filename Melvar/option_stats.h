// Darkness statistics of option bubbles, measured per sheet into one table per
// family of boxes, so that each bubble is later judged against the whole sheet.
#pragma once

#include <opencv2/core.hpp>

#include <map>
#include <vector>

// One measured bubble. Written by measure_option (all fields but empty_level)
// and estimate_empty_level (empty_level).
struct option_stats {
    int dark_count = 0;     // pixels from the darkest level present up to the dark limit (excluded)
    int light_tail = 0;     // pixels in the grey levels just below the dark limit
    int dark_head = 0;      // pixels in the 40 levels above the darkest level present
    double contrast = 0.0;  // histogram shape of the dark pixels, in [0, 5]
    double dark_ratio = 0.0;
    int dark_mean = 255;    // truncated mean grey of the dark pixels, 255 when none
    int area = 0;           // pixels measured
    int edge_count = 0;     // grey pixels at the rim of a dark stroke
    float empty_level = 0.0f;  // dark_count expected of an unmarked bubble of this area
    cv::Rect rect;
};

// The measured bubbles of one family of boxes on one paper. The entry block is
// allocated once with the table; measuring never grows it.
struct option_table {
    static constexpr int capacity = 2048;

    int count = 0;
    std::map<int, std::vector<int>> question_options;
    std::map<int, std::vector<bool>> question_marks;
    std::map<int, bool> question_multi;
    int reference = 255;
    std::vector<option_stats> entries;

    option_table() : entries(capacity) {}

    // Free entries left; a question is only entered when all its options fit.
    int room() const { return capacity - count; }
};

// Grey level of clean paper beside the bubbles; 254 for an empty image or list.
int paper_level(const cv::Mat &grey, bool horizontal, const std::vector<cv::Rect> &rects);

// Measures one bubble against the paper level. Only pixels inside the image are
// read, so a bubble at the image edge is measured on the part that lies inside.
void measure_option(const cv::Mat &grey, const cv::Rect &rect, int level, option_stats &stats);

// Sets empty_level of entries 0 .. count - 1 from the whole table.
void estimate_empty_level(option_table &table);
