// What the engine learns of the template pages once per batch: image
// features (FAST+BRIEF and SIFT) and perceptual hashes of every page, upright
// and turned by 180 degrees, so that each scanned sheet can be told which
// page it is, which way up it lies, and be aligned to it.
//
// The batch builds one record per template page, each on a worker of its
// own (template_features_task), then appends the page records in page order
// into one combined record with append_template_features. The combined
// record is read only from then on and may be read by several threads.
//
// Paired lists hold two entries per page, upright first, turned second, so
// that page j's entries sit at 2j and 2j + 1 (the candidate index).
#pragma once

#include "image_hashes.h"
#include "melvar_records.h"
#include "template_layout.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <cstdint>
#include <vector>

// Keypoints and descriptors of one image or region. Descriptors are one row
// per keypoint: 32 bytes from BRIEF or 128 floats from SIFT; empty when
// nothing was found.
struct features_fast {
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
};

// Features of a list of regions of one image.
struct region_features {
    std::vector<cv::Rect> rects;              // pixels of the image they were cut from
    std::vector<relative_rect> relative_rects; // the same as fractions of that image
    std::vector<int32_t> codes;               // quadrant codes when the regions came with them
    std::vector<features_fast> features;      // one per rect, same order
};

// Side of a page after scaling for FAST and the hashes.
constexpr int TEMPLATE_SCALED_WIDTH = 1024;
// Widest page the SIFT features are taken on, and what an essay page gives up.
constexpr int TEMPLATE_SIFT_MAX_WIDTH = 2048;
constexpr int TEMPLATE_SIFT_ESSAY_REDUCTION = 512;
constexpr int TEMPLATE_SIFT_GRID = 4;
constexpr int TEMPLATE_FAST_GRID = 2;
// FAST settings shared by the template and the scanned sheets.
constexpr int TEMPLATE_FAST_THRESHOLD = 35;

struct template_features {
    template_features();

    std::vector<image_hashes> span_hashes;   // paired
    std::vector<image_hashes> corner_hashes; // paired
    std::vector<image_hashes> answer_hashes; // paired
    std::vector<image_hashes> page_hashes;   // paired
    std::vector<cv::Size> page_sizes;        // per page: the template image
    std::vector<cv::Size> scaled_sizes;      // per page: after scaling to 1024 wide
    float aspect_ratio = 0.0f;               // long side / short side of the scaled page
    double scale = 0.0;                      // 1024 / template image width
    relative_rect answer_area;               // exam-number and choice boxes; starts as the whole page
    cv::Rect answer_rect;                    // answer_area on the scaled page, grown by 50
    cv::Rect span_rect;                      // page origin to the far corner of answer_rect
    std::vector<region_features> page_regions;        // per page: scaled page, FAST+BRIEF
    std::vector<region_features> feature_region_sets; // per page: feature regions, unscaled
    std::vector<features_fast> sift_page_features;    // paired
    int32_t sift_width = 0;
    int32_t sift_height = 0;
    std::vector<std::vector<features_fast>> sift_tile_features; // paired, row * grid + column
    std::vector<std::vector<cv::Rect>> sift_tile_rects;         // paired
    int32_t sift_grid = 0;
    std::vector<features_fast> fast_page_features;              // paired
    std::vector<std::vector<features_fast>> fast_tile_features; // paired
    std::vector<std::vector<cv::Rect>> fast_tile_rects;         // paired
    int32_t fast_grid = 0;
    std::vector<std::vector<cv::Rect>> location_point_sets;     // per page, unchanged
    std::vector<region_features> location_area_sets;            // per page: grown by 50, unscaled
};

// Detectors as the engine configures them.
MELVAR_API cv::Ptr<cv::Feature2D> create_fast_detector();
MELVAR_API cv::Ptr<cv::Feature2D> create_brief_extractor();
MELVAR_API cv::Ptr<cv::Feature2D> create_sift_detector();

// Mode 0: FAST keypoints on the whole image, BRIEF descriptors; mode 1: SIFT
// detect and compute. Other modes leave target alone. Returns 0, or -2 after
// a caught error (printed to standard output), target keeping what it held.
MELVAR_API int32_t compute_features_task(const cv::Mat& image, const cv::Ptr<cv::Feature2D>& fast,
                                         const cv::Ptr<cv::Feature2D>& brief, const cv::Ptr<cv::Feature2D>& sift,
                                         int32_t mode, features_fast& target);

// Fills the record of one page from its grey template image (read only).
// Returns 0, or -2 after a caught error (logged to the batch log), the record
// left as far as it got.
MELVAR_API int32_t build_template_features(const cv::Ptr<cv::Feature2D>& fast, const cv::Ptr<cv::Feature2D>& brief,
                                           template_features& page, const cv::Mat& image,
                                           const std::vector<cv::Rect>& feature_regions,
                                           const std::vector<int32_t>& region_codes,
                                           const std::vector<cv::Rect>& location_points,
                                           const std::vector<cv::Rect>& location_areas, bool essay,
                                           void* log_handle);

// One page's task on the batch's template pool: creates the FAST detector and
// BRIEF extractor and runs build_template_features. scale_hint is not used.
MELVAR_API int32_t template_features_task(template_features& page, const cv::Mat& image, double scale_hint,
                                          const std::vector<cv::Rect>& feature_regions,
                                          const std::vector<int32_t>& region_codes,
                                          const std::vector<cv::Rect>& location_points,
                                          const std::vector<cv::Rect>& location_areas, bool essay,
                                          void* log_handle);

// Appends every list of page to combined and takes page's single values.
MELVAR_API void append_template_features(template_features& combined, const template_features& page);
