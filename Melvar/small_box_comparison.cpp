/*
 * Collects pairs of matching points between a template page and a scanned image, appending them to
 * two parallel lists in which equal indexes belong together. A region pass comes first, limited to
 * quadrants whose counter is zero. If the lists are still short, a SIFT pass over a grid of tiles
 * of the shrunken scan adds pairs, but only when one affine transform explains enough of them and
 * passes a plausibility check.
 */
#include "small_box_comparison.h"

#include "area_shrink.h"
#include "engine_log.h"
#include "feature_matching.h"
#include "opencv_util.h"
#include "transform_check.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// Region pass over the regions of the thin quadrants.
void match_thin_regions(cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief, const region_features& set,
                        const cv::Mat& G, const std::array<int, 4>& counters, float template_scale, float scan_scale,
                        std::vector<cv::KeyPoint>& template_side, std::vector<cv::KeyPoint>& scan_side)
{
    for (size_t i = 0; i < set.rects.size() && i < set.features.size(); ++i) {
        // The three lists are walked in step, so the shortest one ends the pass.
        if (i >= set.codes.size())
            break;
        const int code = set.codes[i];
        // The range test must come first, since the code indexes the four counters.
        if (code < 0 || code > 3 || counters[code] != 0)
            continue;
        const cv::Rect& R = set.rects[i];
        const features_fast& Fi = set.features[i];
        // Taking a sub-image that reaches outside G would make OpenCV throw.
        const cv::Rect clipped = clip_region_to_image(R, G.cols, G.rows);
        region_match match;
        if (!match_region(fast, brief, G(clipped), Fi, SMALL_BOX_MIN_MATCHES, match))
            continue;
        // A region with few matches still counts when all of them are inliers.
        if (!(match.inliers >= SMALL_BOX_REGION_MIN_INLIERS || match.inliers == int(match.matches.size())))
            continue;
        match.each_inlier(Fi, [&](cv::KeyPoint template_point, cv::KeyPoint scan_point) {
            // Scan points are relative to the clipped rectangle, template points to the unclipped
            // one, so each side adds its own corner before scaling.
            scan_point.pt =
                cv::Point2f((scan_point.pt.x + clipped.x) * scan_scale, (scan_point.pt.y + clipped.y) * scan_scale);
            template_point.pt =
                cv::Point2f((template_point.pt.x + R.x) * template_scale, (template_point.pt.y + R.y) * template_scale);
            scan_side.push_back(scan_point);
            template_side.push_back(template_point);
        });
    }
}

}  // namespace

// Keeps the corner inside the image, then cuts the size at the far edge. With an image width of
// 100, x=90 and width 30 give width 10, while x=120 gives x=99 and width 1. A negative x moves to
// 0 without shortening the width.
cv::Rect clip_region_to_image(const cv::Rect& region, int image_width, int image_height)
{
    cv::Rect r = region;
    if (region.x <= 0)
        r.x = 0;
    else if (region.x >= image_width)
        r.x = image_width - 1;
    if (region.y <= 0)
        r.y = 0;
    else if (region.y >= image_height)
        r.y = image_height - 1;
    if (r.x + region.width >= image_width)
        r.width = image_width - r.x;
    if (r.y + region.height >= image_height)
        r.height = image_height - r.y;
    return r;
}

// Returns 0 even when no pair was added, so the result shows only that nothing threw; on -1 the
// lists may already hold new pairs.
int normal_affine_suck_puppy(cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief,
                             const region_features& region_set, const cv::Mat& G, std::array<int, 4> quadrant_counters,
                             float template_scale, float scan_scale, std::vector<cv::KeyPoint>& template_side,
                             std::vector<cv::KeyPoint>& scan_side, const template_features& record, int tile_selector,
                             void* log_handle)
{
    try {
        match_thin_regions(fast, brief, region_set, G, quadrant_counters, template_scale, scan_scale, template_side,
                           scan_side);
        // Pairs the caller had already put in the list count too.
        if (int(template_side.size()) >= SMALL_BOX_ENOUGH_PAIRS) {
            write_batch_log(log_handle, "normal_affine_suck_puppy over ");
            return 0;
        }

        write_batch_log(log_handle, "normal_affine_suck_puppy for : father matches !");
        cv::Mat Q;
        shrink_by_area(G, Q, cv::Size(record.sift_width, record.sift_height));
        // Brings SIFT-size coordinates to the first scaled size: widths of 1000 and 500 give 2, so
        // (100,50) becomes (200,100).
        const double k = double(record.scaled_sizes.at(0).width) / record.sift_width;
        cv::Ptr<cv::Feature2D> sift = create_sift_detector();

        const std::vector<features_fast>& template_tiles = record.sift_tile_features.at(tile_selector);
        const std::vector<cv::Rect>& template_rects = record.sift_tile_rects.at(tile_selector);
        const std::vector<cv::Rect> cells = grid_tiles(Q, record.sift_grid);
        std::vector<cv::Point2f> template_points, scan_points;
        // Each scan tile is matched only with the template tile of the same index.
        for (size_t t = 0; t < cells.size(); ++t) {
            features_fast scanned;
            sift_detect_and_compute(sift, Q(cells[t]), scanned);
            match_feature_points(template_tiles.at(t), scanned, template_points, scan_points, template_rects.at(t).tl(),
                                 cells[t].tl());
        }

        // Too few pairs for a fit count as a grid transform without inliers.
        if (template_points.size() < 3)
            return 0;
        cv::Mat mask, grid_transform;
        const int m = estimate_affine_counted(template_points, scan_points, mask, grid_transform);
        if (!(m >= std::max(double(GRID_MIN_INLIERS), GRID_INLIER_FRACTION * template_points.size())))
            return 0;
        if (!analysis_jz_scale(grid_transform, record.sift_width, record.sift_height, true, false))
            return 0;
        // The mask has one row per pair; outliers are dropped from both sides together.
        for (int i = 0; i < mask.rows; ++i) {
            if (!mask.at<uchar>(i))
                continue;
            scan_side.emplace_back(scan_points[i] * float(k), 0.0f, -1.0f, 0.0f, 0, -1);
            template_side.emplace_back(template_points[i] * float(k), 0.0f, -1.0f, 0.0f, 0, -1);
        }
        write_batch_log(log_handle, "normal_affine_suck_puppy over ");
        return 0;
    } catch (...) {
        return -1;
    }
}
