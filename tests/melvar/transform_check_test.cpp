/*
 * Runs analysis_jz_scale over a table of affine matrices, frame sizes and two test switches, and
 * compares its verdict with the expected one. The switches matter because some matrices pass or
 * fail depending on which is on. A second test checks the numbers ratio_statistics returns for six
 * ratios.
 */
#include "transform_check.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

cv::Mat affine(double m00, double m01, double m02, double m10, double m11, double m12)
{
    // Filled row by row as doubles, so x' = m00*x + m01*y + m02 and y' = m10*x + m11*y + m12.
    return (cv::Mat_<double>(2, 3) << m00, m01, m02, m10, m11, m12);
}

struct Case {
    const char* name;
    cv::Mat M;
    int w, h;
    bool distance_test, corner_test;
    bool expected;
};

}  // namespace

TEST(TransformCheck, PlausibleAndImplausibleTransforms)
{
    const double r = 10.0 * CV_PI / 180.0;
    // Turns about the origin, not the frame's centre: the corner (1024, 0) lands near (1008.4,
    // 177.8).
    const cv::Mat rotation = affine(std::cos(r), -std::sin(r), 0, std::sin(r), std::cos(r), 0);
    // Some rows pair one matrix with different switches to show which test rejects it: a shift of
    // -350 passes until the corner test is on, and the mirror x' = 1024 - x fails once the
    // distance test is on.
    const std::vector<Case> cases = {
        {"identity, no tests", affine(1, 0, 0, 0, 1, 0), 1024, 1448, false, false, true},
        {"identity, both tests", affine(1, 0, 0, 0, 1, 0), 1024, 1448, true, true, true},
        {"identity, distance only", affine(1, 0, 0, 0, 1, 0), 1024, 1448, true, false, true},
        {"small shift", affine(1, 0, 30, 0, 1, -20), 1024, 1448, true, true, true},
        {"far left shift, corner off", affine(1, 0, -350, 0, 1, 0), 1024, 1448, false, false, true},
        {"far left shift, corner on", affine(1, 0, -350, 0, 1, 0), 1024, 1448, false, true, false},
        {"scale 1.2", affine(1.2, 0, 0, 0, 1.2, 0), 1024, 1448, false, false, false},
        {"rotation 10, no tests", rotation, 1024, 1448, false, false, true},
        {"rotation 10, both tests", rotation, 1024, 1448, true, true, true},
        {"shear 0.3 fails the spread", affine(1, 0.3, 0, 0, 1, 0), 1000, 1400, false, false, false},
        {"shift 600 left fails the distance", affine(1, 0, -600, 0, 1, 0), 1000, 1400, true, false, false},
        {"narrow frame still checked", affine(1, 0, 0, 0, 1, 0), 300, 300, false, false, true},
        {"mirror keeps lengths", affine(-1, 0, 1024, 0, 1, 0), 1024, 1448, false, false, true},
        {"mirror fails the distance", affine(-1, 0, 1024, 0, 1, 0), 1024, 1448, true, false, false},
        {"wrong shape", cv::Mat::eye(3, 3, CV_64F), 1024, 1448, false, false, false},
        {"empty", cv::Mat(), 1024, 1448, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(analysis_jz_scale(c.M, c.w, c.h, c.distance_test, c.corner_test), c.expected);
    }
}

TEST(TransformCheck, RatioStatisticsDivideBySix)
{
    const std::vector<double> s = ratio_statistics({1, 1.044, 1.154, 1.044, 0.895, 1});
    ASSERT_EQ(s.size(), 3u);
    // The ratios add up to 6.137, and 6.137 / 6 = 1.0228.
    EXPECT_NEAR(s[0], 1.0228, 1e-4);
    // The squared deviations add up to about 0.0355; divided by 6 the root is 0.0769, within the
    // tolerance, while dividing by 5 would give 0.0842.
    EXPECT_NEAR(s[2], 0.0770, 1e-3);
    EXPECT_DOUBLE_EQ(s[2], std::sqrt(s[1]));
    const std::vector<double> flat = ratio_statistics({2, 2, 2, 2, 2, 2});
    EXPECT_DOUBLE_EQ(flat[0], 2.0);
    EXPECT_DOUBLE_EQ(flat[1], 0.0);
}
