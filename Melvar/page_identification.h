// Page identification: which template page a scanned image shows, which
// way up, and the scan warped into the frame of that page.
//
// The chain, cheapest and most exact first: read and turn the scan by a
// quarter turn when its orientation differs from the template's; name the
// page by the identification cascade; align by the page's printed location
// marks; failing that, by feature matches of the whole scaled page, with
// the small-box comparison when those leave the page thinly covered; check
// the transform, warp, and check the warped page's location marks.
//
// Called by the batch once per image, on the batch thread. The template
// pages, the detector, the extractor and the features record are only read.
#pragma once

#include "melvar_records.h"
#include "template_features.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <string>
#include <vector>

// Result codes of page_splite_entry and page_splite_fun.
enum page_identification_result : int {
    PAGE_IDENTIFIED = 0,       // page number and aligned image written
    PAGE_NOT_IDENTIFIED = -1,  // not identified or not aligned
    PAGE_EXCEPTION = -2,       // an exception was caught during the work
};

// A scan whose long-to-short side ratio differs from the template's by more
// than this is refused before identification.
constexpr float PAGE_ASPECT_TOLERANCE = 0.2f;
// The whole-page comparison keeps a region with at least this many good
// matches; a quadrant counts as covered with at least this many pairs, and
// the page as covered with this many covered quadrants.
constexpr int TOTAL_MIN_GOOD_MATCHES = 6;
constexpr int TOTAL_QUADRANT_MIN_PAIRS = 5;
constexpr int TOTAL_MIN_COVERAGE = 3;
// The small-box comparison resizes the scan to the template width when they
// differ by more than this; its merged pairs need SMALL_BOX_MIN_COVERAGE
// quadrants and are fitted with this RANSAC threshold.
constexpr int SMALL_BOX_RESCALE_TOLERANCE = 100;
constexpr int SMALL_BOX_MIN_COVERAGE = 2;
constexpr double SMALL_BOX_RANSAC_THRESHOLD = 4.0;
constexpr int SMALL_BOX_MERGED_MIN_INLIERS = 5;
constexpr double SMALL_BOX_MERGED_INLIER_FRACTION = 0.1;
// A scan whose smallest bubble (the side of a square of its area) comes
// out smaller than this many pixels is refused: the reading cannot tell a
// mark in so few pixels from the print around it.
constexpr double MIN_READABLE_BUBBLE_PX = 15.0;
// Box kinds whose bubbles the reading judges.
bool is_bubble_kind(const std::string& type);
// Seed of the image library's random generator at the start of every
// identification, so one image always gives the same result whatever was
// identified before it on the thread.
constexpr uint64_t IDENTIFICATION_RNG_SEED = 0x4D656C766172ULL;

// Identifies and aligns one image; calls page_splite_fun a second time when
// the first attempt failed on a hash answer of the cascade. Returns the last
// result.
int page_splite_entry(const std::vector<template_page>& pages, cv::Ptr<cv::Feature2D> fast,
                      cv::Ptr<cv::Feature2D> brief, const std::string& image_path, const template_features& record,
                      int& page_number, cv::Mat& aligned, void* log_handle);

// One attempt. page_number (1-based) is written only on success; aligned
// is valid only on success (a failed attempt may leave a warp in it).
int page_splite_fun(const std::vector<template_page>& pages, cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief,
                    const std::string& image_path, const template_features& record, int& page_number, bool& retry_flag,
                    cv::Mat& aligned, void* log_handle);
