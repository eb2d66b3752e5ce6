// Feature-matching stages of page identification. Each stage compares a
// scanned sheet with every candidate of the combined template features
// (every template page upright and turned) and answers with a candidate
// index (2 x page index + orientation) or -1 when no candidate is
// convincing. Stages never fail with an error of their own; exceptions of
// the image library reach the caller.
//
// Stage 1.1: FAST+BRIEF of corresponding 2 x 2 tiles   (match_fast_tiles)
// Stage 1.2: FAST+BRIEF of the whole page              (match_fast_page)
// Stage 2.1: SIFT of corresponding 4 x 4 tiles         (match_sift_tiles)
// Stage 2.2: SIFT of the whole page                    (match_sift_page)
#pragma once

#include "template_features.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <cstdint>
#include <vector>

// A knn pair (at most the two best matches of one scanned descriptor).
using knn_pair = std::vector<cv::DMatch>;

// Ratio threshold of the ratio test.
constexpr double MATCH_RATIO = 0.75;
// A second distance below this is taken as MATCH_ZERO_DISTANCE.
constexpr float MATCH_ZERO_EPSILON = 1e-6f;
constexpr float MATCH_ZERO_DISTANCE = 0.001f;

// Sets a second distance that is (nearly) zero to MATCH_ZERO_DISTANCE, so
// that the ratio of the pair is defined.
MELVAR_API void normalise_knn_pair(knn_pair& pair);

// Ordering of knn pairs by first / second distance, smaller first. Pairs of
// two matches come before all others, which are equivalent among
// themselves; a strict weak ordering that does not change its arguments.
// Pairs are expected to be normalised (sort_knn_pairs does both).
MELVAR_API bool match_ratio_less(const knn_pair& a, const knn_pair& b);

// Normalises every pair, then sorts stably with match_ratio_less.
MELVAR_API void sort_knn_pairs(std::vector<knn_pair>& pairs);

// Matches of the ratio test, in ratio order: L2 brute force, k = 2, scanned
// descriptors as query, template descriptors as train.
MELVAR_API std::vector<cv::DMatch> ratio_test_matches(const cv::Mat& template_descriptors,
                                                      const cv::Mat& scanned_descriptors);

// Appends the point pairs of one template and one scanned feature set (at
// least 3 retained matches, else nothing), each side moved by its offset.
MELVAR_API void match_feature_points(const features_fast& templ, const features_fast& scanned,
                                     std::vector<cv::Point2f>& template_points,
                                     std::vector<cv::Point2f>& scanned_points, const cv::Point& template_offset,
                                     const cv::Point& scanned_offset);

// How well one candidate matched.
struct candidate_result {
    int32_t inliers = 0;
    bool plausible = false;
    int32_t quadrants[4] = {0, 0, 0, 0}; // inliers per quadrant of the template points
};

// RANSAC affine fit from template to scanned points; inliers and their
// quadrants in a w x h frame; the matrix through M.
MELVAR_API candidate_result estimate_candidate(const std::vector<cv::Point2f>& template_points,
                                               const std::vector<cv::Point2f>& scanned_points, int w, int h,
                                               cv::Mat& M);

// Scale near 1, little shear, shift within a fifth of the frame.
MELVAR_API bool affine_matrix_plausible(const cv::Mat& M, int w, int h);

// Choice of stages 1.x: plausible, inliers in at least 3 quadrants, at
// least inlier_floor inliers; the first page (candidates 0, 1) only with
// more than first_page_floor.
MELVAR_API int32_t choose_candidate_by_quadrants(const std::vector<candidate_result>& results, int inlier_floor,
                                                 int first_page_floor);

// Choice of stages 2.x: the plausible candidate with the most inliers; the
// first page only with more than 50, else the best other page when more
// than one candidate is plausible.
MELVAR_API int32_t choose_candidate_by_inliers(const std::vector<candidate_result>& results);

MELVAR_API int32_t match_fast_tiles(const template_features& features, const cv::Mat& scaled_scan);
MELVAR_API int32_t match_fast_page(const template_features& features, const features_fast& scanned,
                                   int scan_width, int scan_height);
MELVAR_API int32_t match_sift_tiles(const template_features& features, const cv::Mat& sift_scan);
MELVAR_API int32_t match_sift_page(const template_features& features, const features_fast& scanned,
                                   int scan_width, int scan_height);
