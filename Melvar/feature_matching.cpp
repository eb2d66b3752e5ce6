#include "feature_matching.h"

#include "opencv_util.h"
#include "thread_pool.h"

#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cmath>
#include <future>
#include <iostream>
#include <limits>

namespace {

constexpr int kTileWorkers = 4;
constexpr double kRansacThreshold = 3.0;
constexpr int kRansacIterations = 2000;
constexpr double kRansacConfidence = 0.99;
constexpr int kRefineIterations = 10;
constexpr double kMinScale = 0.85;
constexpr double kMaxScale = 1.15;
constexpr double kMaxShear = 0.5;
constexpr double kMaxShift = 0.2; // of the frame's width and height
constexpr int kMinTileMatches = 3;
constexpr int kMinPageMatches = 5;
constexpr int kMinSiftMatches = 3;
constexpr int kFastInlierFloor = 100;
constexpr int kFastTilesFirstPageFloor = 200;
constexpr int kFastPageFirstPageFloor = 150;
constexpr int kSiftFirstPageFloor = 50;
constexpr double kInlierShare = 0.1;
constexpr int kMinPlausibleInliers = 5;

double elapsed_ms(int64_t start)
{
    return static_cast<double>(cv::getTickCount() - start) / cv::getTickFrequency() * 1000.0;
}

bool has_rows(const features_fast& f)
{
    return f.descriptors.rows > 0;
}

// Template and scanned points of the matches, skipping indices that do not
// name a keypoint.
void point_pairs(const std::vector<cv::DMatch>& matches, const features_fast& templ, const features_fast& scanned,
                 std::vector<cv::Point2f>& template_points, std::vector<cv::Point2f>& scanned_points,
                 const cv::Point2f& template_offset, const cv::Point2f& scanned_offset)
{
    const int nt = static_cast<int>(templ.keypoints.size());
    const int ns = static_cast<int>(scanned.keypoints.size());
    for (const cv::DMatch& m : matches) {
        if (m.trainIdx < 0 || m.queryIdx < 0 || m.trainIdx >= nt || m.queryIdx >= ns)
            continue;
        template_points.push_back(templ.keypoints[static_cast<size_t>(m.trainIdx)].pt + template_offset);
        scanned_points.push_back(scanned.keypoints[static_cast<size_t>(m.queryIdx)].pt + scanned_offset);
    }
}

// Candidate results of a tile stage: point pairs of all corresponding tiles.
candidate_result match_tiles_of_candidate(const std::vector<features_fast>& template_tiles,
                                          const std::vector<cv::Rect>& template_rects,
                                          const std::vector<features_fast>& scanned_tiles,
                                          const std::vector<cv::Rect>& scanned_rects, int w, int h,
                                          bool need_inlier_share, double* match_ms)
{
    std::vector<cv::Point2f> tp, sp;
    const size_t tiles = std::min({template_tiles.size(), template_rects.size(), scanned_tiles.size()});
    for (size_t t = 0; t < tiles; ++t) {
        const int64_t start = cv::getTickCount();
        match_feature_points(template_tiles[t], scanned_tiles[t], tp, sp, template_rects[t].tl(),
                             scanned_rects[t].tl());
        if (match_ms)
            *match_ms += elapsed_ms(start);
    }
    if (tp.empty() || sp.empty())
        return candidate_result();
    cv::Mat M;
    candidate_result r = estimate_candidate(tp, sp, w, h, M);
    const double floor = need_inlier_share ? std::max(kInlierShare * static_cast<double>(tp.size()),
                                                      static_cast<double>(kMinPlausibleInliers))
                                           : 0.0;
    r.plausible = r.inliers > floor && affine_matrix_plausible(M, w, h);
    return r;
}

std::vector<cv::Rect> scan_tiles(const cv::Mat& scan, int grid)
{
    const int tw = scan.cols / grid;
    const int th = scan.rows / grid;
    std::vector<cv::Rect> tiles;
    for (int r = 0; r < grid; ++r)
        for (int c = 0; c < grid; ++c) {
            cv::Rect tile(c * tw, r * th, tw, th);
            clampRectToImage(scan, tile);
            tiles.push_back(tile);
        }
    return tiles;
}

} // namespace

void normalise_knn_pair(knn_pair& pair)
{
    if (pair.size() >= 2 && std::fabs(pair[1].distance) < MATCH_ZERO_EPSILON)
        pair[1].distance = MATCH_ZERO_DISTANCE;
}

bool match_ratio_less(const knn_pair& a, const knn_pair& b)
{
    const bool a_pair = a.size() == 2;
    const bool b_pair = b.size() == 2;
    if (!a_pair || !b_pair)
        return a_pair && !b_pair;
    return a[0].distance / a[1].distance < b[0].distance / b[1].distance;
}

void sort_knn_pairs(std::vector<knn_pair>& pairs)
{
    for (knn_pair& p : pairs)
        normalise_knn_pair(p);
    std::stable_sort(pairs.begin(), pairs.end(), match_ratio_less);
}

std::vector<cv::DMatch> ratio_test_matches(const cv::Mat& template_descriptors, const cv::Mat& scanned_descriptors)
{
    std::vector<knn_pair> knn;
    cv::BFMatcher matcher(cv::NORM_L2, false);
    matcher.knnMatch(scanned_descriptors, template_descriptors, knn, 2);
    sort_knn_pairs(knn);
    std::vector<cv::DMatch> retained;
    for (const knn_pair& p : knn)
        if (p.size() >= 2 && static_cast<double>(p[0].distance) <= MATCH_RATIO * static_cast<double>(p[1].distance))
            retained.push_back(p[0]);
    return retained;
}

void match_feature_points(const features_fast& templ, const features_fast& scanned,
                          std::vector<cv::Point2f>& template_points, std::vector<cv::Point2f>& scanned_points,
                          const cv::Point& template_offset, const cv::Point& scanned_offset)
{
    if (!has_rows(templ) || !has_rows(scanned))
        return;
    const std::vector<cv::DMatch> matches = ratio_test_matches(templ.descriptors, scanned.descriptors);
    if (static_cast<int>(matches.size()) < kMinTileMatches)
        return;
    point_pairs(matches, templ, scanned, template_points, scanned_points, cv::Point2f(template_offset),
                cv::Point2f(scanned_offset));
}

candidate_result estimate_candidate(const std::vector<cv::Point2f>& template_points,
                                    const std::vector<cv::Point2f>& scanned_points, int w, int h, cv::Mat& M)
{
    candidate_result r;
    M.release();
    if (template_points.size() < 3 || template_points.size() != scanned_points.size())
        return r; // no affine model from fewer than three pairs
    std::vector<uchar> inliers;
    M = cv::estimateAffine2D(template_points, scanned_points, inliers, cv::RANSAC, kRansacThreshold,
                             kRansacIterations, kRansacConfidence, kRefineIterations);
    const float half_w = static_cast<float>(w / 2);
    const float half_h = static_cast<float>(h / 2);
    for (size_t i = 0; i < inliers.size() && i < template_points.size(); ++i) {
        if (!inliers[i])
            continue;
        ++r.inliers;
        const cv::Point2f& p = template_points[i];
        const int q = (p.x >= half_w ? 1 : 0) + (p.y >= half_h ? 2 : 0);
        ++r.quadrants[q];
    }
    return r;
}

bool affine_matrix_plausible(const cv::Mat& M, int w, int h)
{
    if (M.rows != 2 || M.cols != 3 || M.type() != CV_64F)
        return false;
    const double a = M.at<double>(0, 0), b = M.at<double>(0, 1), tx = M.at<double>(0, 2);
    const double c = M.at<double>(1, 0), d = M.at<double>(1, 1), ty = M.at<double>(1, 2);
    return a > kMinScale && a < kMaxScale && d > kMinScale && d < kMaxScale && std::fabs(b) < kMaxShear
        && std::fabs(c) < kMaxShear && std::fabs(tx) < kMaxShift * w && std::fabs(ty) < kMaxShift * h;
}

int32_t choose_candidate_by_quadrants(const std::vector<candidate_result>& results, int inlier_floor,
                                      int first_page_floor)
{
    int32_t best = -1;
    int best_inliers = -1;
    for (size_t k = 0; k < results.size(); ++k) {
        const candidate_result& r = results[k];
        const int filled = static_cast<int>(std::count_if(r.quadrants, r.quadrants + 4, [](int n) { return n != 0; }));
        if (!r.plausible || filled < 3 || r.inliers < inlier_floor)
            continue;
        if (r.inliers > best_inliers) {
            best = static_cast<int32_t>(k);
            best_inliers = r.inliers;
        }
    }
    if (best < 0)
        return -1;
    if (best <= 1 && best_inliers <= first_page_floor)
        return -1;
    return best;
}

int32_t choose_candidate_by_inliers(const std::vector<candidate_result>& results)
{
    int32_t best = -1;
    int best_inliers = -1;
    int plausible = 0;
    for (size_t k = 0; k < results.size(); ++k) {
        if (!results[k].plausible)
            continue;
        ++plausible;
        if (results[k].inliers > best_inliers) {
            best = static_cast<int32_t>(k);
            best_inliers = results[k].inliers;
        }
    }
    if (best < 0)
        return -1;
    if (best >= 2 || best_inliers > kSiftFirstPageFloor)
        return best;
    if (plausible <= 1)
        return -1;
    int32_t other = -1;
    int other_inliers = -1;
    for (size_t k = 2; k < results.size(); ++k)
        if (results[k].plausible && results[k].inliers > other_inliers) {
            other = static_cast<int32_t>(k);
            other_inliers = results[k].inliers;
        }
    return other;
}

int32_t match_fast_tiles(const template_features& features, const cv::Mat& scaled_scan)
{
    const int64_t start = cv::getTickCount();
    const cv::Ptr<cv::Feature2D> fast = create_fast_detector();
    const cv::Ptr<cv::Feature2D> brief = create_brief_extractor();
    const cv::Ptr<cv::Feature2D> sift = create_sift_detector();

    const int g = features.fast_grid;
    const std::vector<cv::Rect> rects = g > 0 ? scan_tiles(scaled_scan, g) : std::vector<cv::Rect>();
    std::vector<cv::Mat> tiles;
    for (const cv::Rect& r : rects)
        tiles.push_back(scaled_scan(r).clone());
    std::vector<features_fast> scanned(rects.size());
    {
        ThreadPool pool(kTileWorkers);
        std::vector<std::future<int32_t>> pending;
        for (size_t t = 0; t < rects.size(); ++t)
            pending.push_back(pool.enqueue([&, t] {
                return compute_features_task(tiles[t], fast, brief, sift, 0, scanned[t]);
            }));
        for (std::future<int32_t>& f : pending)
            f.get();
    }
    std::cout << "feature time: " << elapsed_ms(start) << std::endl;

    double match_ms = 0.0;
    std::vector<candidate_result> results;
    for (size_t k = 0; k < features.fast_tile_features.size(); ++k) {
        static const std::vector<cv::Rect> none;
        const std::vector<cv::Rect>& template_rects =
            k < features.fast_tile_rects.size() ? features.fast_tile_rects[k] : none;
        results.push_back(match_tiles_of_candidate(features.fast_tile_features[k], template_rects, scanned, rects,
                                                   scaled_scan.cols, scaled_scan.rows, true, &match_ms));
    }
    std::cout << "match time: " << match_ms << std::endl;
    return choose_candidate_by_quadrants(results, kFastInlierFloor, kFastTilesFirstPageFloor);
}

int32_t match_fast_page(const template_features& features, const features_fast& scanned, int scan_width,
                        int scan_height)
{
    std::vector<candidate_result> results;
    for (size_t k = 0; k < features.fast_page_features.size(); ++k) {
        const int64_t start = cv::getTickCount();
        const features_fast& candidate = features.fast_page_features[k];
        if (!has_rows(scanned) || !has_rows(candidate)) {
            results.push_back(candidate_result());
            continue;
        }
        const std::vector<cv::DMatch> matches = ratio_test_matches(candidate.descriptors, scanned.descriptors);
        std::cout << "for 8888" << k << "  time: " << elapsed_ms(start) << std::endl;
        if (static_cast<int>(matches.size()) < kMinPageMatches) {
            results.push_back(candidate_result());
            continue;
        }
        std::vector<cv::Point2f> tp, sp;
        point_pairs(matches, candidate, scanned, tp, sp, cv::Point2f(), cv::Point2f());
        cv::Mat M;
        candidate_result r = estimate_candidate(tp, sp, scan_width, scan_height, M);
        const double floor =
            std::max(kInlierShare * static_cast<double>(tp.size()), static_cast<double>(kMinPlausibleInliers));
        r.plausible = r.inliers > floor && affine_matrix_plausible(M, scan_width, scan_height);
        results.push_back(r);
    }
    return choose_candidate_by_quadrants(results, kFastInlierFloor, kFastPageFirstPageFloor);
}

int32_t match_sift_tiles(const template_features& features, const cv::Mat& sift_scan)
{
    const cv::Ptr<cv::Feature2D> sift = create_sift_detector();
    const int g = features.sift_grid;
    const std::vector<cv::Rect> rects = g > 0 ? scan_tiles(sift_scan, g) : std::vector<cv::Rect>();
    std::vector<features_fast> scanned(rects.size());
    for (size_t t = 0; t < rects.size(); ++t)
        sift->detectAndCompute(sift_scan(rects[t]), cv::noArray(), scanned[t].keypoints, scanned[t].descriptors,
                               false);

    std::vector<candidate_result> results;
    for (size_t k = 0; k < features.sift_tile_features.size(); ++k) {
        static const std::vector<cv::Rect> none;
        const std::vector<cv::Rect>& template_rects =
            k < features.sift_tile_rects.size() ? features.sift_tile_rects[k] : none;
        results.push_back(match_tiles_of_candidate(features.sift_tile_features[k], template_rects, scanned, rects,
                                                   sift_scan.cols, sift_scan.rows, false, nullptr));
    }
    return choose_candidate_by_inliers(results);
}

int32_t match_sift_page(const template_features& features, const features_fast& scanned, int scan_width,
                        int scan_height)
{
    std::vector<candidate_result> results;
    for (const features_fast& candidate : features.sift_page_features) {
        if (!has_rows(scanned) || !has_rows(candidate)) {
            results.push_back(candidate_result());
            continue;
        }
        const std::vector<cv::DMatch> matches = ratio_test_matches(candidate.descriptors, scanned.descriptors);
        std::vector<cv::Point2f> tp, sp;
        if (static_cast<int>(matches.size()) >= kMinSiftMatches)
            point_pairs(matches, candidate, scanned, tp, sp, cv::Point2f(), cv::Point2f());
        if (tp.size() < static_cast<size_t>(kMinSiftMatches)) {
            results.push_back(candidate_result());
            continue;
        }
        cv::Mat M;
        candidate_result r = estimate_candidate(tp, sp, scan_width, scan_height, M);
        r.plausible = r.inliers > 0 && affine_matrix_plausible(M, scan_width, scan_height);
        results.push_back(r);
    }
    return choose_candidate_by_inliers(results);
}
