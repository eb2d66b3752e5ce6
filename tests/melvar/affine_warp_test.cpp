#include "affine_warp.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Noise with print on it: every pixel differs from its neighbours, so a
// sample taken from the wrong place or weighed differently shows.
cv::Mat noisy_page(cv::Size size, unsigned seed)
{
    cv::Mat page(size, CV_8UC1);
    cv::theRNG().state = seed;
    cv::randu(page, 0, 256);
    cv::rectangle(page, cv::Rect(size.width / 4, size.height / 5, size.width / 3, size.height / 8), cv::Scalar(0),
                  cv::FILLED);
    cv::rectangle(page, cv::Rect(size.width / 2, size.height / 2, size.width / 5, size.height / 4), cv::Scalar(255),
                  cv::FILLED);
    return page;
}

// A source of the random warps: a whole image, or a part of a larger one
// (rows that are not continuous).
struct WarpSource {
    cv::Size size;
    cv::Rect part;  // empty: the whole image
};

// Sources of one pixel, a row or a column, odd sizes, parts of larger
// images, and a strip `strip_width` wide seen without its last column.
std::vector<WarpSource> warp_sources(int strip_width)
{
    return {
        {{317, 211}, {}},
        {{256, 160}, {}},
        {{1, 1}, {}},
        {{1, 90}, {}},
        {{90, 1}, {}},
        {{2, 2}, {}},
        {{400, 300}, {13, 7, 301, 203}},
        {{64, 500}, {}},
        {{strip_width, 40}, {0, 0, strip_width - 1, 40}},
    };
}

cv::Mat source_image(const WarpSource& source, unsigned seed)
{
    const cv::Mat image = noisy_page(source.size, seed);
    return source.part.empty() ? image : image(source.part);
}

// Turned by `degrees` about the centre, scaled by `scale`, shifted.
cv::Mat turn(cv::Size size, double degrees, double scale, double dx, double dy)
{
    cv::Mat M = cv::getRotationMatrix2D(cv::Point2f(size.width / 2.0f, size.height / 2.0f), degrees, scale);
    M.at<double>(0, 2) += dx;
    M.at<double>(1, 2) += dy;
    return M;
}

void expect_as_opencv(const cv::Mat& src, const cv::Mat& M, cv::Size size, int flags, uchar border)
{
    cv::Mat expected, warped;
    cv::warpAffine(src, expected, M, size, flags, cv::BORDER_CONSTANT, cv::Scalar(border));
    warp_affine_linear(src, warped, M, size, flags, border);
    ASSERT_EQ(warped.size(), expected.size());
    ASSERT_EQ(warped.type(), expected.type());
    cv::Mat differs;
    cv::compare(warped, expected, differs, cv::CMP_NE);
    EXPECT_EQ(cv::countNonZero(differs.reshape(1)), 0);
}

TEST(AffineWarp, GivesTheValuesOfOpenCvWarp)
{
    const cv::Mat page = noisy_page(cv::Size(1240, 1754), 3);
    struct Case {
        std::string name;
        cv::Mat M;
        cv::Size size;
        int flags;
        uchar border;
    };
    const std::vector<Case> cases = {
        {"identity", turn(page.size(), 0, 1, 0, 0), page.size(), cv::INTER_AREA, 255},
        {"a scan turned 6 degrees", turn(page.size(), 6, 1, 0, 0), page.size(), cv::INTER_AREA, 255},
        {"turned back, shifted half off the page", turn(page.size(), -6, 1, 700.3, -900.6), page.size(),
         cv::INTER_LINEAR, 255},
        {"shrunk to the template's frame", turn(page.size(), 1.3, 0.4137, -3.7, 12.2), cv::Size(620, 877),
         cv::INTER_AREA, 255},
        {"enlarged", turn(page.size(), -0.7, 2.31, 5.5, -4.25), cv::Size(1500, 1900), cv::INTER_LINEAR, 0},
        {"inverse map", turn(page.size(), 2.2, 1.07, -40, 33), cv::Size(1300, 1800),
         cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, 128},
        {"mirrored and sheared", (cv::Mat_<double>(2, 3) << -1.02, 0.031, 1239.6, 0.017, 0.97, -0.4), page.size(),
         cv::INTER_AREA, 255},
        {"single precision map", cv::Mat_<float>(turn(page.size(), 3.1, 0.99, 1.5, -2.5)), page.size(),
         cv::INTER_LINEAR, 255},
        {"all outside", turn(page.size(), 0, 1, 5000, 0), cv::Size(300, 200), cv::INTER_LINEAR, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_as_opencv(page, c.M, c.size, c.flags, c.border);
    }
}

TEST(AffineWarp, RandomMapsTinySourcesAndPartsOfImages)
{
    // Small sources put most pixels on the edge, where one or more of the
    // four samples lie outside; random maps reach every fraction of a pixel.
    cv::RNG rng(11);
    for (int i = 0; i < 60; ++i) {
        const cv::Size from(1 + rng.uniform(0, 40), 1 + rng.uniform(0, 40));
        const cv::Mat src = noisy_page(from, unsigned(100 + i));
        const cv::Mat M =
            (cv::Mat_<double>(2, 3) << rng.uniform(-2.0, 2.0), rng.uniform(-0.5, 0.5), rng.uniform(-20.0, 20.0),
             rng.uniform(-0.5, 0.5), rng.uniform(-2.0, 2.0), rng.uniform(-20.0, 20.0));
        SCOPED_TRACE(testing::Message() << "case " << i << " from " << from << " map " << M);
        expect_as_opencv(src, M, cv::Size(1 + rng.uniform(0, 60), 1 + rng.uniform(0, 60)),
                         i % 2 ? cv::INTER_LINEAR : cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                         uchar(rng.uniform(0, 256)));
    }
    const cv::Mat page = noisy_page(cv::Size(900, 1300), 5);
    expect_as_opencv(page(cv::Rect(33, 47, 611, 877)), turn(cv::Size(611, 877), 4.5, 1.01, -2, 3), cv::Size(611, 877),
                     cv::INTER_AREA, 255);
}

TEST(AffineWarp, RandomScanLikeMapsOverLongRows)
{
    // Rows long enough for runs of many pixels wholly inside the source,
    // ending in part-runs: turns like a scan's and steeper, shears, scales
    // from half to twice and beyond, mirrors, shifts that leave part of a
    // row (or all of it) outside, sources of one pixel, a row or a column,
    // parts of larger images, the border's colour.
    const std::vector<WarpSource> sources = warp_sources(500);
    cv::RNG rng(29);
    for (int i = 0; i < 240; ++i) {
        const cv::Mat src = source_image(sources[size_t(i) % sources.size()], unsigned(200 + i));
        const double degrees = i % 5 == 4 ? rng.uniform(-60.0, 60.0) : rng.uniform(-9.0, 9.0);
        const double scale = i % 7 == 6 ? rng.uniform(0.15, 0.5) : rng.uniform(0.5, 2.0);
        cv::Mat M = cv::getRotationMatrix2D(cv::Point2f(src.cols / 2.0f, src.rows / 2.0f), degrees, scale);
        M.at<double>(0, 1) += rng.uniform(-0.05, 0.05);
        M.at<double>(1, 0) += rng.uniform(-0.05, 0.05);
        if (i % 11 == 10)
            M.row(0) *= -1;
        M.at<double>(0, 2) += rng.uniform(-0.7, 0.7) * src.cols;
        M.at<double>(1, 2) += rng.uniform(-0.7, 0.7) * src.rows;
        const cv::Size size(1 + rng.uniform(0, 420), 1 + rng.uniform(0, 60));
        SCOPED_TRACE(testing::Message() << "case " << i << " from " << src.size() << " into " << size << " map " << M);
        expect_as_opencv(src, M, size, i % 3 ? cv::INTER_LINEAR : cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                         uchar(rng.uniform(0, 256)));
    }
}

void expect_perspective_as_opencv(const cv::Mat& src, const cv::Mat& P, cv::Size size, int flags, uchar border)
{
    cv::Mat expected, warped;
    cv::warpPerspective(src, expected, P, size, flags, cv::BORDER_CONSTANT, cv::Scalar(border));
    warp_perspective_linear(src, warped, P, size, flags, border);
    ASSERT_EQ(warped.size(), expected.size());
    ASSERT_EQ(warped.type(), expected.type());
    cv::Mat differs;
    cv::compare(warped, expected, differs, cv::CMP_NE);
    EXPECT_EQ(cv::countNonZero(differs.reshape(1)), 0);
}

// A keystoned scan's map: turned, scaled and shifted as `turn`, its rows
// and columns leaning by `keystone_x` and `keystone_y` (per pixel).
cv::Mat keystone(cv::Size size, double degrees, double scale, double dx, double dy, double keystone_x,
                 double keystone_y)
{
    cv::Mat P = cv::Mat::eye(3, 3, CV_64F);
    turn(size, degrees, scale, dx, dy).copyTo(P.rowRange(0, 2));
    P.at<double>(2, 0) = keystone_x;
    P.at<double>(2, 1) = keystone_y;
    return P;
}

TEST(PerspectiveWarp, GivesTheValuesOfOpenCvWarp)
{
    const cv::Mat page = noisy_page(cv::Size(1240, 1754), 4);
    struct Case {
        std::string name;
        cv::Mat P;
        cv::Size size;
        int flags;
    };
    const int inverse = cv::INTER_LINEAR | cv::WARP_INVERSE_MAP;
    const std::vector<Case> cases = {
        {"identity", cv::Mat::eye(3, 3, CV_64F), page.size(), inverse},
        {"a keystoned scan", keystone(page.size(), 0.8, 1.01, -3.5, 6.25, 1.5e-5, -2e-5), page.size(), inverse},
        {"leaning the other way, turned", keystone(page.size(), -4, 0.98, 12, -7, -2.5e-5, 1.2e-5), page.size(),
         inverse},
        {"to a larger frame, half off the page", keystone(page.size(), 2, 1.1, 600.5, -800.25, 1e-5, 1e-5),
         cv::Size(1300, 1800), inverse},
        {"forward map", keystone(page.size(), 1.5, 1.02, -20, 10, -1e-5, 2e-5), page.size(), cv::INTER_LINEAR},
        {"single precision", cv::Mat_<float>(keystone(page.size(), -1, 1, 2, 3, 1e-5, 0)), page.size(), inverse},
        {"all outside", keystone(page.size(), 0, 1, 5000, 0, 1e-5, 0), cv::Size(300, 200), inverse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_perspective_as_opencv(page, c.P, c.size, c.flags, 255);
    }
}

TEST(PerspectiveWarp, RandomKeystonesOverOddSizes)
{
    // Keystones of up to a few per cent across the source, turns, scales
    // and shifts that leave part of a row (or all of it) outside, sources
    // of one pixel, a row or a column, parts of larger images; destination
    // widths below, at and beyond OpenCV's blocks of columns, and heights
    // that reshape those blocks.
    const std::vector<WarpSource> sources = warp_sources(700);
    cv::RNG rng(31);
    for (int i = 0; i < 300; ++i) {
        const cv::Mat src = source_image(sources[size_t(i) % sources.size()], unsigned(300 + i));
        const double degrees = i % 5 == 4 ? rng.uniform(-30.0, 30.0) : rng.uniform(-5.0, 5.0);
        const double scale = i % 7 == 6 ? rng.uniform(0.3, 3.0) : rng.uniform(0.9, 1.1);
        // A keystone of up to 4 % over the larger of the source's sides.
        const double lean = 0.04 / std::max(std::max(src.cols, src.rows), 50);
        cv::Mat P = keystone(src.size(), degrees, scale, rng.uniform(-0.7, 0.7) * src.cols,
                             rng.uniform(-0.7, 0.7) * src.rows, rng.uniform(-lean, lean), rng.uniform(-lean, lean));
        P.at<double>(0, 1) += rng.uniform(-0.03, 0.03);
        P.at<double>(1, 0) += rng.uniform(-0.03, 0.03);
        const int width = i % 3 == 0 ? 1 + rng.uniform(0, 70) : 1 + rng.uniform(0, 800);
        const cv::Size size(width, 1 + rng.uniform(0, i % 4 == 0 ? 8 : 60));
        SCOPED_TRACE(testing::Message() << "case " << i << " from " << src.size() << " into " << size << " map " << P);
        expect_perspective_as_opencv(src, P, size,
                                     i % 4 == 3 ? cv::INTER_LINEAR : cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                                     uchar(rng.uniform(0, 256)));
    }
}

TEST(PerspectiveWarp, OtherKindsGoToOpenCv)
{
    const cv::Mat page = noisy_page(cv::Size(200, 300), 9);
    cv::Mat colour;
    cv::cvtColor(page, colour, cv::COLOR_GRAY2BGR);
    const cv::Mat P = keystone(page.size(), 2, 1, 1, 1, 1e-4, -1e-4);
    expect_perspective_as_opencv(colour, P, page.size(), cv::INTER_LINEAR, 255);
    expect_perspective_as_opencv(page, P, page.size(), cv::INTER_CUBIC, 255);
    cv::Mat unbounded = P.clone();
    unbounded.at<double>(0, 2) = std::numeric_limits<double>::infinity();
    expect_perspective_as_opencv(page, unbounded, page.size(), cv::INTER_LINEAR, 255);
}

TEST(AffineWarp, OtherKindsGoToOpenCv)
{
    const cv::Mat page = noisy_page(cv::Size(200, 300), 9);
    cv::Mat colour;
    cv::cvtColor(page, colour, cv::COLOR_GRAY2BGR);
    const cv::Mat M = turn(page.size(), 2, 1, 1, 1);
    expect_as_opencv(colour, M, page.size(), cv::INTER_LINEAR, 255);
    expect_as_opencv(page, M, page.size(), cv::INTER_CUBIC, 255);
    expect_as_opencv(page, M, page.size(), cv::INTER_NEAREST, 255);

    // Into its own source: the source is read whole before it is written.
    cv::Mat expected;
    cv::warpAffine(page, expected, M, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    cv::Mat same = page.clone();
    warp_affine_linear(same, same, M, page.size(), cv::INTER_LINEAR, 255);
    EXPECT_EQ(cv::norm(same, expected, cv::NORM_INF), 0.0);
}

}  // namespace
