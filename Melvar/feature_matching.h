// Feature matching stages of page identification and the building blocks
// that identification and alignment share: the ratio-test matcher, the
// point-pair matcher of tiles, the affine fit with its inlier count and the
// candidate choice.
//
// Each stage compares a scanned sheet with every candidate of the combined
// template_features record (every template page upright and turned) and
// answers a candidate index (2 x page index + orientation) or -1. The record
// is read only. Stages never fail with an error; exceptions of the image
// library reach the caller (page identification catches them).
#pragma once

#include "template_features.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <array>
#include <vector>

// Ratio test: the best match is kept when its distance is at most this
// fraction of the second best.
constexpr double MATCH_RATIO = 0.75;
// A second distance closer to 0 than this is taken as MATCH_ZERO_DISTANCE.
constexpr float MATCH_DISTANCE_EPSILON = 1e-6f;
constexpr float MATCH_ZERO_DISTANCE = 0.001f;
// Affine fits: RANSAC with this reprojection threshold, iteration limit,
// confidence and refinement.
constexpr double AFFINE_RANSAC_THRESHOLD = 3.0;
constexpr int AFFINE_MAX_ITERS = 2000;
constexpr double AFFINE_CONFIDENCE = 0.99;
constexpr int AFFINE_REFINE_ITERS = 10;
// Plausible affine matrix of a candidate: scale, shear and shift limits.
constexpr double CANDIDATE_SCALE_MIN = 0.85;
constexpr double CANDIDATE_SCALE_MAX = 1.15;
constexpr double CANDIDATE_SHEAR_MAX = 0.5;
constexpr double CANDIDATE_SHIFT_FRACTION = 0.2;
// Tile point matcher: fewer retained matches than this add nothing.
constexpr int TILE_MIN_MATCHES = 3;
// Inliers needed besides the matrix test in the FAST stages: more than
// max(FAST_INLIER_FRACTION x pairs, FAST_MIN_INLIERS).
constexpr double FAST_INLIER_FRACTION = 0.1;
constexpr int FAST_MIN_INLIERS = 5;
constexpr int FAST_PAGE_MIN_MATCHES = 5;
constexpr int SIFT_PAGE_MIN_MATCHES = 3;
// Rule A floors: stage 1.1 and stage 1.2.
constexpr int FAST_TILES_INLIER_FLOOR = 100;
constexpr int FAST_TILES_FIRST_PAGE_FLOOR = 200;
constexpr int FAST_PAGE_INLIER_FLOOR = 100;
constexpr int FAST_PAGE_FIRST_PAGE_FLOOR = 150;
// Rule B: the first page is answered only with more inliers than this.
constexpr int SIFT_FIRST_PAGE_FLOOR = 50;
constexpr int FAST_TILE_WORKERS = 4;

// One candidate's match: inlier count, plausible flag and the inliers per
// quadrant (upper left, upper right, lower left, lower right). A candidate
// that cannot be matched keeps the defaults.
struct candidate_result {
    int inliers = 0;
    bool plausible = false;
    std::array<int, 4> quadrants{{0, 0, 0, 0}};
};

// Ordering of knn pairs by first-to-second distance ratio, ascending. A
// strict weak ordering: pairs of other than two matches sort after every
// pair of two. Second distances near 0 must have been replaced beforehand
// (prepare_knn_pairs), so the comparison never changes what it compares.
bool match_ratio_less(const std::vector<cv::DMatch>& a, const std::vector<cv::DMatch>& b);

// Replaces, inside each pair, a second distance whose magnitude is below
// MATCH_DISTANCE_EPSILON by MATCH_ZERO_DISTANCE, then sorts the pairs with
// match_ratio_less (stable, so equal ratios keep their knn order).
void prepare_knn_pairs(std::vector<std::vector<cv::DMatch>>& pairs);

// Longest byte descriptor whose L2 distances floats hold exactly
// (255^2 * length below 2^24).
constexpr int MAX_EXACT_BYTE_LENGTH = 258;

// Brute-force L2 knn (k = 2) of each query row against train: the same
// matches, distances and order as cv::BFMatcher(NORM_L2).knnMatch on the
// descriptors as given, computed faster for byte descriptors.
std::vector<std::vector<cv::DMatch>> knn2_l2(const cv::Mat& query, const cv::Mat& train);

// Brute-force L2 knn (k = 2) of query against train, ordered, and the first
// match of every two-match pair that passes the ratio test, in that order.
// Empty when either side has no descriptor rows.
std::vector<cv::DMatch> ratio_test_matches(const cv::Mat& query, const cv::Mat& train);

// Matches whose indexes lie inside both keypoint lists, with their points.
void valid_match_points(const std::vector<cv::DMatch>& matches, const std::vector<cv::KeyPoint>& train_keypoints,
                        const std::vector<cv::KeyPoint>& query_keypoints, std::vector<cv::Point2f>& train_points,
                        std::vector<cv::Point2f>& query_points, std::vector<cv::DMatch>* kept = nullptr);

// Appends the point pairs of one template and one scanned features_fast,
// each side moved by its offset. Nothing when either side has no descriptors
// or fewer than TILE_MIN_MATCHES matches pass the ratio test.
void match_feature_points(const features_fast& templ, const features_fast& scanned,
                          std::vector<cv::Point2f>& template_points, std::vector<cv::Point2f>& scanned_points,
                          cv::Point template_offset, cv::Point scanned_offset);

// One template region matched on a crop of the scan: FAST+BRIEF of the
// crop, the ratio-test matches against the region's features and the affine
// fit from template to crop points. The page, location-area and small-box
// comparisons each judge the fit by their own rule and take its inliers.
struct region_match {
    features_fast scanned;                     // of the crop, in crop pixels
    std::vector<cv::DMatch> matches;           // valid matches, in step with the points
    std::vector<cv::Point2f> template_points;  // region pixels
    std::vector<cv::Point2f> scan_points;      // crop pixels
    cv::Mat mask;                              // one byte per pair, non-zero for an inlier
    cv::Mat transform;                         // 2x3, empty when no model was found
    int inliers = 0;

    // Calls add(template keypoint, scanned keypoint) for every inlier pair,
    // in pair order; `templ` is the region's features given to match_region.
    template <class Add>
    void each_inlier(const features_fast& templ, Add add) const
    {
        for (int j = 0; j < mask.rows; ++j) {
            if (mask.at<uchar>(j))
                add(templ.keypoints[matches[j].trainIdx], scanned.keypoints[matches[j].queryIdx]);
        }
    }
};

// Matches the template region `templ` on `crop` and fits. False, with no fit
// made, when either side has no descriptors or fewer than min_matches
// matches pass the ratio test.
bool match_region(cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief, const cv::Mat& crop,
                  const features_fast& templ, int min_matches, region_match& match);

// cv::estimateAffine2D with RANSAC from `from` to `to`; returns the number of
// inliers (non-zero mask entries), 0 when no model was found. transform
// receives the 2x3 double matrix (empty when none), mask one byte per pair.
int estimate_affine_counted(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to, cv::Mat& mask,
                            cv::Mat& transform, double threshold = AFFINE_RANSAC_THRESHOLD);

// The candidate matrix test: 0.85 < a, d < 1.15, |b|, |c| < 0.5,
// |tx| < 0.2 w, |ty| < 0.2 h.
bool candidate_matrix_plausible(const cv::Mat& transform, int w, int h);

// Quadrant of a point against a w x h frame with integer halves.
int point_quadrant(const cv::Point2f& p, int w, int h);

// Fits the pairs and fills inliers, quadrants (of the template points of the
// inliers) and the transform; plausible is left to the caller.
candidate_result fit_candidate(const std::vector<cv::Point2f>& template_points,
                               const std::vector<cv::Point2f>& scanned_points, int w, int h, cv::Mat& transform);

// A quadrant of a template page counts as printed when it holds at least
// this share of the page's keypoints; a page printed in its upper half only
// (a written-answer page whose lower half is an empty answer box) can show
// inliers in two quadrants, never three.
constexpr double PRINTED_QUADRANT_SHARE = 0.1;
constexpr int FULL_COVERAGE = 3;
constexpr int MIN_NEEDED_COVERAGE = 2;

// Quadrants of a w x h frame holding a printed share of the keypoints.
int printed_quadrants(const std::vector<cv::KeyPoint>& keypoints, int w, int h);
// Per candidate, the quadrants its inliers must cover: three, or as many as
// its page has printed, never fewer than two.
std::vector<int> needed_coverage(const template_features& record, int w, int h);

// Rule A (FAST stages): the plausible candidate with its inliers in at least
// coverage[k] quadrants (three without an entry) and at least inlier_floor
// inliers, most inliers first; the first template page (candidates 0, 1)
// needs more than first_page_floor.
int choose_candidate_rule_a(const std::vector<candidate_result>& results, int inlier_floor, int first_page_floor,
                            const std::vector<int>& coverage = {});

// Rule B (SIFT stages): the plausible candidate with most inliers; the first
// page needs more than SIFT_FIRST_PAGE_FLOOR, failing which the best other
// plausible page is taken when there is more than one plausible candidate.
int choose_candidate_rule_b(const std::vector<candidate_result>& results);

// The most inliers any candidate of a stage reached, plausible or not.
int most_inliers(const std::vector<candidate_result>& results);

// Stage 1.1: FAST+BRIEF of corresponding 2 x 2 tiles of the scaled scan.
// With `best_inliers`, the stage's most_inliers is written there.
int match_fast_tiles(const template_features& record, const cv::Mat& scaled_scan, int* best_inliers = nullptr);
// Stage 1.2: FAST+BRIEF of the whole scaled scan (computed by the caller).
int match_fast_page(const template_features& record, const features_fast& scanned, int scan_width, int scan_height,
                    int* best_inliers = nullptr);
// Stage 2.1: SIFT of corresponding 4 x 4 tiles of the SIFT-scaled scan.
int match_sift_tiles(const template_features& record, const cv::Mat& sift_scan);
// Stage 2.2: SIFT of the whole SIFT-scaled scan (computed by the caller).
int match_sift_page(const template_features& record, const features_fast& scanned, int scan_width, int scan_height);
