/*
 * Judges whether an affine matrix is believable, first from its own entries and then from what it
 * does to four sample corners. analysis_jz_scale() settles shape and element type; check() then
 * runs its tests in turn and stops at the first failure. The mapped corners feed two optional
 * position tests and six length ratios, whose mean and spread reveal uneven stretching.
 */
#include "transform_check.h"

#include "image_builders.h"

#include <cmath>

namespace {

constexpr double kMinScale = 0.85;
constexpr double kMaxScale = 1.15;
constexpr double kMaxShear = 0.5;
constexpr double kInnerMargin = 200.0;
constexpr float kMinCorner = -100.0f;
constexpr double kMaxTilt = 15.0;
constexpr double kMaxRatioDeviation = 0.15;
constexpr double kMaxRatioSpread = 0.15;

// A pure turn at scale 1 has its cosine on the diagonal and its sine off it, so the shear limit of
// 0.5 stops it at 30 degrees.
bool scale_and_shear_ok(const cv::Mat& M)
{
    const double m00 = std::fabs(M.at<double>(0, 0));
    const double m11 = std::fabs(M.at<double>(1, 1));
    return m00 >= kMinScale && m00 <= kMaxScale && m11 >= kMinScale && m11 <= kMaxScale &&
        std::fabs(M.at<double>(0, 1)) <= kMaxShear && std::fabs(M.at<double>(1, 0)) <= kMaxShear;
}

bool side_by_side_ok(const std::array<cv::Point2f, 4>& P, const std::array<cv::Point2f, 4>& T, int w)
{
    const double min_distance = w / 2;
    const double max_distance = 1.5 * w;
    for (int i = 0; i < 4; ++i) {
        // An identity M puts each pair exactly w apart at tilt 0; with w = 2000, distances from
        // 1000 to 3000 pass.
        const cv::Point2f Q(static_cast<float>(w) + T[i].x, T[i].y);
        const double distance = point_distance(P[i], Q);
        if (distance < min_distance || distance > max_distance)
            return false;
        // Pointing d rightwards keeps the angle within 90 degrees of level; a leftward vector
        // would read as nearly 180.
        const cv::Point2f d = (Q.x > P[i].x) ? Q - P[i] : P[i] - Q;
        const float angle = static_cast<float>(std::atan2(d.y, d.x));
        if (std::fabs(angle * -180.0 / 3.1415926) > kMaxTilt)
            return false;
    }
    return true;
}

bool check(const cv::Mat& M, int w, int h, bool distance_test, bool corner_test)
{
    if (!scale_and_shear_ok(M))
        return false;

    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    const float m = static_cast<float>(kInnerMargin);
    const std::array<cv::Point2f, 4> P = {cv::Point2f(m, m), cv::Point2f(fw - m, m), cv::Point2f(m, fh - m),
                                          cv::Point2f(fw - m, fh - m)};
    std::array<cv::Point2f, 4> T;
    for (int i = 0; i < 4; ++i)
        T[i] = map_point(M, P[i]);

    if (corner_test)
        for (const cv::Point2f& t : T)
            if (t.x < kMinCorner || t.y < kMinCorner)
                return false;

    if (distance_test && !side_by_side_ok(P, T, w))
        return false;

    // Four sides and two diagonals: a shear lengthens one diagonal and shortens the other.
    static const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 3}, {1, 2}, {2, 3}};
    std::array<double, 6> ratios{};
    for (int i = 0; i < 6; ++i) {
        const int a = pairs[i][0];
        const int b = pairs[i][1];
        ratios[i] = point_distance(T[a], T[b]) / point_distance(P[a], P[b]);
    }

    const std::vector<double> stats = ratio_statistics(ratios);
    if (stats[2] > kMaxRatioDeviation || stats[0] < kMinScale || stats[0] > kMaxScale)
        return false;

    // Five ratios of 1.0 and one of 1.16 deviate by only about 0.06 and pass above, but their
    // difference of 0.16 fails here.
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j)
            if (std::fabs(ratios[i] - ratios[j]) > kMaxRatioSpread)
                return false;
    return true;
}

}  // namespace

std::vector<double> ratio_statistics(const std::array<double, 6>& ratios)
{
    double sum = 0.0;
    for (double r : ratios)
        sum += r;
    const double mean = sum / 6.0;
    double squares = 0.0;
    for (double r : ratios)
        squares += (r - mean) * (r - mean);
    const double variance = squares / 6.0;
    return {mean, variance, std::sqrt(variance)};
}

bool analysis_jz_scale(const cv::Mat& M, int w, int h, bool distance_test, bool corner_test)
{
    try {
        if (M.rows != 2 || M.cols != 3 || M.channels() != 1)
            return false;
        // check() reads the elements as doubles, so a float matrix must be converted first.
        cv::Mat m;
        M.convertTo(m, CV_64F);
        return check(m, w, h, distance_test, corner_test);
    } catch (...) {
        return false;
    }
}
