// Template features: what the engine learns about every template page, so
// that each scanned sheet can be told which page it is, which way up it lies,
// and be aligned to it. A batch learns them, or takes those an earlier batch
// of the same template learnt in this process (template_feature_cache.h).
//
// One template_features record per page is built on a worker thread of its
// own (template_features_task); the batch then appends the page records in
// page order into one combined record that every identification of the batch
// reads (append_template_features). The combined record is read only after
// that, so several threads may read it at once.
//
// Paired lists hold two entries per page: the page upright (index 2j) and
// turned by 180 degrees (2j + 1); the index into them is the candidate index
// of page identification. Per-page lists hold one entry per page.
#pragma once

#include "image_hashes.h"
#include "location_marks.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Keypoints and descriptors of one image or image region. Descriptors hold
// one row per keypoint (32 bytes from BRIEF, 128 floats from SIFT) and are
// empty when nothing was found.
struct features_fast {
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
};

// Features of a list of rectangular regions of one image.
struct region_features {
    std::vector<cv::Rect> rects;            // pixels of the image they were cut from
    std::vector<cv::Vec4d> relative_rects;  // x/W, y/H, width/W, height/H
    std::vector<int32_t> codes;             // quadrant code per region, or empty
    std::vector<features_fast> features;    // one per region, in the order of rects
};

// The SIFT-scaled template page, made only when a SIFT stage first needs
// it: until then it costs neither its scaling nor its memory (the template
// image it is made from is kept by the batch and the template cache anyway).
// Shared by both orientations of a page; made at most once, from any number
// of threads, and exactly what an eager scaling gives.
class lazy_sift_page {
public:
    // `template_image` is read only, now and later; `size` is the SIFT
    // scaling of it.
    lazy_sift_page(cv::Mat template_image, cv::Size size);

    const cv::Mat& scaled() const;
    cv::Size size() const { return size_; }

private:
    cv::Mat template_image_;
    cv::Size size_;
    mutable std::once_flag once_;
    mutable cv::Mat scaled_;
};

// The SIFT features of one template page in one orientation, computed only
// when a stage first asks for them: they cost a gigabyte of scale pyramids
// and seconds of CPU, and only the sheets that fail every cheaper stage reach
// them. The whole page and its tiles are built apart, each at most once and
// then shared by every copy of the record (and every batch that reuses it),
// from any number of threads. They are exactly what an eager build gives.
class lazy_sift_candidate {
public:
    // `page` is the upright SIFT-scaled page; `turned` selects the page
    // turned by 180 degrees; `tiles` are the tile rectangles of that
    // orientation.
    lazy_sift_candidate(std::shared_ptr<const lazy_sift_page> page, bool turned, std::vector<cv::Rect> tiles);

    const features_fast& page() const;
    const std::vector<features_fast>& tiles() const;
    // Whether each part has been built yet (for tests and the bench).
    bool page_built() const;
    bool tiles_built() const;

private:
    cv::Mat oriented() const;

    std::shared_ptr<const lazy_sift_page> sift_page_;
    bool turned_;
    std::vector<cv::Rect> tile_rects_;
    mutable std::once_flag page_once_;
    mutable std::once_flag tiles_once_;
    mutable features_fast page_;
    mutable std::vector<features_fast> tiles_;
    mutable std::atomic<bool> page_ready_{false};
    mutable std::atomic<bool> tiles_ready_{false};
};

// A paired list of lazily built SIFT features, read like the list of plain
// entries it stands for: `list[k]` is candidate k's features, built on first
// use.
template <class Entry, const Entry& (lazy_sift_candidate::*Part)() const>
class lazy_sift_list {
public:
    size_t size() const { return candidates_.size(); }
    bool empty() const { return candidates_.empty(); }
    const Entry& operator[](size_t k) const { return ((*candidates_[k]).*Part)(); }
    const Entry& at(size_t k) const { return ((*candidates_.at(k)).*Part)(); }
    void push_back(std::shared_ptr<const lazy_sift_candidate> candidate)
    {
        candidates_.push_back(std::move(candidate));
    }
    void append(const lazy_sift_list& other)
    {
        candidates_.insert(candidates_.end(), other.candidates_.begin(), other.candidates_.end());
    }
    const lazy_sift_candidate& candidate(size_t k) const { return *candidates_.at(k); }

private:
    std::vector<std::shared_ptr<const lazy_sift_candidate>> candidates_;
};

using sift_page_list = lazy_sift_list<features_fast, &lazy_sift_candidate::page>;
using sift_tile_list = lazy_sift_list<std::vector<features_fast>, &lazy_sift_candidate::tiles>;

struct template_features {
    std::vector<image_hashes> span_hashes;    // paired
    std::vector<image_hashes> corner_hashes;  // paired
    std::vector<image_hashes> answer_hashes;  // paired
    std::vector<image_hashes> page_hashes;    // paired
    std::vector<cv::Size> page_sizes;         // per page: the unscaled template image
    std::vector<cv::Size> scaled_sizes;       // per page: 1024 pixels wide
    float aspect_ratio = 0.0f;                // long side / short side of the scaled page
    double scale = 0.0;                       // 1024 / template width
    // Fractions of the page holding the exam-number and choice boxes, written
    // by the template pre-analysis before any page record exists.
    cv::Vec4d answer_area{0.0, 0.0, 1.0, 1.0};
    cv::Rect answer_rect;                              // answer_area on the scaled page, grown by 50 pixels
    cv::Rect span_rect;                                // from the page origin to the far corner of answer_rect
    std::vector<region_features> page_regions;         // per page, whole scaled page
    std::vector<region_features> feature_region_sets;  // per page, unscaled template
    sift_page_list sift_page_features;                 // paired, built on first use
    int32_t sift_width = 0;
    int32_t sift_height = 0;
    sift_tile_list sift_tile_features;                   // paired, row * grid + column, built on first use
    std::vector<std::vector<cv::Rect>> sift_tile_rects;  // paired
    int32_t sift_grid = 0;
    std::vector<features_fast> fast_page_features;               // paired
    std::vector<std::vector<features_fast>> fast_tile_features;  // paired
    std::vector<std::vector<cv::Rect>> fast_tile_rects;          // paired
    int32_t fast_grid = 0;
    std::vector<std::vector<cv::Rect>> location_point_sets;  // per page, unchanged
    // Per page: the printed mark of each location point, as the template
    // image shows it (learn_location_marks).
    std::vector<std::vector<location_mark>> location_mark_sets;
    std::vector<region_features> location_area_sets;  // per page, grown by 50 pixels
    // Per page: the scaled page, softened by PAGE_PRINT_BLUR, against which an
    // aligned scan is checked for the page it shows (page_check.h).
    std::vector<cv::Mat> page_prints;
};

// Width every page is scaled to for hashing and FAST matching.
constexpr int TEMPLATE_SCALED_WIDTH = 1024;
// Widest SIFT scaling of a page; a template with a composition box is scaled
// narrower by SIFT_ESSAY_REDUCTION.
constexpr int SIFT_MAX_WIDTH = 2048;
constexpr int SIFT_ESSAY_REDUCTION = 512;
constexpr int SIFT_GRID = 4;
constexpr int FAST_GRID = 2;
// Location areas are described with this much of their surroundings.
constexpr int LOCATION_AREA_MARGIN = 50;
// answer_rect grows answer_area by this much on every side.
constexpr int ANSWER_RECT_MARGIN = 50;
constexpr float CORNER_MOSAIC_FRACTION = 0.25f;
constexpr int TEMPLATE_FEATURE_WORKERS = 10;
// Softening of the page prints, in scaled pixels: an alignment a pixel off
// still lays the scan's print on the template's.
constexpr double PAGE_PRINT_BLUR = 1.5;

// The engine's FAST detector (threshold 35, non-maximum suppression, 9/16)
// and BRIEF extractor (32 bytes, no orientation).
cv::Ptr<cv::Feature2D> create_fast_detector();
cv::Ptr<cv::Feature2D> create_brief_extractor();
// SIFT with the image library's defaults.
cv::Ptr<cv::Feature2D> create_sift_detector();

// SIFT detect and compute on `image` (no mask) into `target`, within the
// process's budget of SIFT pixels: a whole-page SIFT builds about a gigabyte
// of scale pyramids, so the template's and the scans' SIFT computations of
// every thread share one bound instead of each building theirs at once. The
// features are those of a plain detectAndCompute.
void sift_detect_and_compute(const cv::Ptr<cv::Feature2D>& sift, const cv::Mat& image, features_fast& target);

// The SIFT scaling width of a template page W pixels wide. Always positive:
// a page too narrow for the composition reduction keeps its own width.
int sift_scaled_width(int template_width, bool essay);

// Mode 0: FAST keypoints of the whole image with their BRIEF descriptors;
// mode 1: SIFT detect and compute; any other mode leaves target alone.
// 0, or -2 after a caught exception (target keeps what it held).
int compute_features_task(const cv::Mat& image, cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief,
                          cv::Ptr<cv::Feature2D> sift, int mode, features_fast& target);

// Appends one page's entries to page_record and writes its single values.
// The template image is read only. 0 when complete, -2 after a caught
// exception (logged to the batch log of log_handle; the record is left as far
// as it got).
int build_template_features(cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief, template_features& page_record,
                            const cv::Mat& template_image, const std::vector<cv::Rect>& feature_regions,
                            const std::vector<int32_t>& region_codes, const std::vector<cv::Rect>& location_points,
                            const std::vector<cv::Rect>& location_areas, bool essay, void* log_handle);

// One page's task on the batch's template pool: creates its own detector and
// extractor and runs build_template_features. scale_hint is not used.
int template_features_task(template_features& page_record, const cv::Mat& template_image, double scale_hint,
                           const std::vector<cv::Rect>& feature_regions, const std::vector<int32_t>& region_codes,
                           const std::vector<cv::Rect>& location_points, const std::vector<cv::Rect>& location_areas,
                           bool essay, void* log_handle);

// Appends every list of page_record to combined and copies the single values
// over combined's (so the last page appended leaves its values).
void append_template_features(template_features& combined, const template_features& page_record);
