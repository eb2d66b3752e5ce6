// Darkness statistics of option bubbles, measured per sheet into one table per
// family of boxes, so that each bubble is later judged against the whole sheet.
#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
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
    int dark_mean = 255;       // truncated mean grey of the dark pixels, 255 when none
    int area = 0;              // pixels measured
    int edge_count = 0;        // grey pixels at the rim of a dark stroke
    float empty_level = 0.0f;  // dark_count expected of an unmarked bubble of this area
    cv::Rect rect;
};

// The measured bubbles of one family of boxes on one paper. The entry block is
// allocated once with the table for the sheets seen in practice and grows
// (make_room) for a sheet with more bubbles, so no question goes unjudged.
struct option_table {
    static constexpr int capacity = 2048;

    int count = 0;
    std::map<int, std::vector<int>> question_options;
    std::map<int, std::vector<bool>> question_marks;
    std::map<int, bool> question_multi;
    int reference = 255;
    // Question id -> the grey of the paper just around its bubbles (where
    // measured): on mottled paper it may differ from `reference`.
    std::map<int, int> question_paper;
    std::vector<option_stats> entries;
    // Set by estimate_empty_level when even the lightest of a table's many
    // bubbles is mostly dark: no unmarked level can be told, and the table
    // cannot be read.
    bool unreliable = false;
    double lightest_ratio = 0.0;

    option_table() : entries(capacity) {}

    // Makes room for n more entries after the `count` in use.
    void make_room(int n)
    {
        if (count + n > static_cast<int>(entries.size()))
            entries.resize(static_cast<size_t>(std::max(count + n, 2 * static_cast<int>(entries.size()))));
    }
};

// Grey level of clean paper beside the bubbles; 254 for an empty image or list.
int paper_level(const cv::Mat& grey, bool horizontal, const std::vector<cv::Rect>& rects);

// Measures one bubble against the paper level. Only pixels inside the image are
// read, so a bubble at the image edge is measured on the part that lies inside.
// Pixels count as dark 30 levels below the paper level, whatever the paper's
// grey; a level that is no paper (0: nothing beside the bubbles was lighter
// than 160) puts the limit at 200.
void measure_option(const cv::Mat& grey, const cv::Rect& rect, int level, option_stats& stats);

// Sets empty_level of entries 0 .. count - 1 from the whole table, and
// `unreliable` when the lightest bubble is mostly dark.
void estimate_empty_level(option_table& table);
