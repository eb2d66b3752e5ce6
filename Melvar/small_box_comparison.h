// More point pairs for page identification when the whole-page matches
// leave two or more quadrants of the page thinly covered: the page's small
// feature regions in the thin quadrants are matched again at the scan's
// working size, and when that yields too few pairs a SIFT grid of the whole
// page adds the pairs of a plausible grid transform.
//
// Single-threaded, on the batch thread. The two result lists run in step
// and are appended to, in the scaled frames of page identification:
// template points in the 1024-pixel-wide template frame, scan points in the
// frame of the scan scaled to the first page's scaled width.
#pragma once

#include "template_features.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <array>
#include <vector>

// The region pass ends the comparison once this many pairs are gathered.
constexpr int SMALL_BOX_ENOUGH_PAIRS = 100;
// A region takes part with at least this many good matches and pairs, and
// counts with at least this many inliers (or all of them).
constexpr int SMALL_BOX_MIN_MATCHES = 3;
constexpr int SMALL_BOX_REGION_MIN_INLIERS = 3;
// The grid transform needs at least max(GRID_MIN_INLIERS,
// GRID_INLIER_FRACTION x pairs) inliers.
constexpr int GRID_MIN_INLIERS = 5;
constexpr double GRID_INLIER_FRACTION = 0.1;

// Clips a region to an image the way the comparisons of identification do:
// a start at or before 0 becomes 0, a start at or beyond the edge becomes
// the last pixel, and a region reaching the edge is cut at it.
cv::Rect clip_region_to_image(const cv::Rect& region, int image_width, int image_height);

// 0 in every ordinary case (whether or not pairs were added), -1 when an
// exception was caught (the lists keep what was appended before it).
// quadrant_counters: 0 marks a thin quadrant. tile_selector: the page's
// upright entry in the paired SIFT tile lists.
int normal_affine_suck_puppy(cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief,
                             const region_features& region_set, const cv::Mat& G, std::array<int, 4> quadrant_counters,
                             float template_scale, float scan_scale, std::vector<cv::KeyPoint>& template_side,
                             std::vector<cv::KeyPoint>& scan_side, const template_features& record, int tile_selector,
                             void* log_handle);
