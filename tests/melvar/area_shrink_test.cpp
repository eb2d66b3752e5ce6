#include "area_shrink.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

namespace {

// A page-like image: smooth shading, print, noise and saturated areas.
cv::Mat sample_page(cv::Size size, unsigned seed)
{
    cv::Mat page(size, CV_8UC1);
    cv::theRNG().state = seed;
    cv::randu(page, 0, 256);
    cv::GaussianBlur(page, page, cv::Size(0, 0), 1.5);
    cv::Mat noise(size, CV_8UC1);
    cv::randu(noise, 0, 40);
    page += noise;
    cv::rectangle(page, cv::Rect(size.width / 5, size.height / 7, size.width / 3, size.height / 9), cv::Scalar(0),
                  cv::FILLED);
    cv::rectangle(page, cv::Rect(size.width / 2, size.height / 2, size.width / 4, size.height / 5), cv::Scalar(255),
                  cv::FILLED);
    return page;
}

struct ShrinkCase {
    cv::Size from, to;
};

// Each case's page (seeded from `seed` on) shrunk as OpenCV's area resize
// shrinks it, every pixel.
void expect_shrinks_as_opencv(const std::vector<ShrinkCase>& cases, unsigned seed)
{
    for (const ShrinkCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        const cv::Mat page = sample_page(c.from, seed++);
        cv::Mat expected, shrunk;
        cv::resize(page, expected, c.to, 0, 0, cv::INTER_AREA);
        shrink_by_area(page, shrunk, c.to);
        ASSERT_EQ(shrunk.size(), c.to);
        ASSERT_EQ(shrunk.type(), CV_8UC1);
        EXPECT_EQ(cv::norm(shrunk, expected, cv::NORM_INF), 0.0);
    }
}

TEST(AreaShrink, GivesTheValuesOfOpenCvAreaResize)
{
    const std::vector<ShrinkCase> cases = {
        {{2480, 3508}, {1024, 1448}},                          // an A4 scan at 300 dpi to the scaled copy
        {{1240, 1754}, {1024, 1448}},                          // at 150 dpi
        {{1654, 2339}, {1024, 1448}},                          // at 200 dpi
        {{1024, 1448}, {32, 32}},                              // the hash thumbnails of the scaled copy
        {{1024, 1448}, {9, 8}},       {{512, 724}, {32, 32}},  // of its corners
        {{511, 723}, {9, 8}},         {{700, 333}, {33, 31}},
        {{101, 103}, {100, 50}},  // a shrink of barely one pixel along one axis
        {{64, 200}, {32, 33}},    // a whole ratio along one axis only
        {{3508, 2480}, {1448, 1024}},
    };
    expect_shrinks_as_opencv(cases, 1);
}

TEST(AreaShrink, EachWayOfWeighingRowsGivesTheValuesOfOpenCv)
{
    // Cells of a few pixels are weighed eight targets at a time from two
    // 16-byte loads while four targets' pixels fit in 16 bytes; wider cells
    // of up to 15 pixels target by target; wider ones eight rows at a time.
    // The table crosses each boundary, with target widths that fill no
    // whole group of eight and row counts that fill no whole batch of eight.
    const std::vector<ShrinkCase> cases = {
        {{50, 5}, {17, 3}},        // fewer rows than a batch
        {{341, 97}, {100, 13}},    // four cells of 3.41 pixels just fit 16 bytes
        {{400, 90}, {100, 11}},    // cells of exactly four pixels along one axis
        {{430, 90}, {100, 11}},    // four cells of 4.3 pixels do not fit
        {{1497, 77}, {100, 9}},    // cells of 15 pixels
        {{1600, 79}, {100, 9}},    // cells of 16 pixels
        {{2000, 8}, {3, 7}},       // one batch exactly, three targets
        {{2000, 9}, {3, 4}},       // a batch and one row
        {{1961, 1380}, {9, 8}},    // the difference hash of a pair of regions
        {{2048, 1447}, {32, 32}},  // the DCT and wavelet hashes of one
        {{2481, 3507}, {1023, 1447}},
    };
    expect_shrinks_as_opencv(cases, 11);
}

TEST(AreaShrink, SeveralSizesFromOneReadingGiveTheValuesOfEachAlone)
{
    // Each shrink weighs the shared rows its own way: by two loads, target
    // by target, across rows, or (whole ratios) by cv::resize.
    const cv::Mat page = sample_page(cv::Size(1031, 1457), 23);
    const std::vector<cv::Size> sizes = {{32, 32}, {9, 8}, {1000, 1400}, {300, 99}, {1031, 1457 / 31}, {1, 1}};
    std::vector<cv::Mat> shrunk(sizes.size());
    std::vector<cv::Mat*> outputs;
    for (cv::Mat& m : shrunk)
        outputs.push_back(&m);
    shrink_by_area_each(rows_of(page), sizes.data(), outputs.data(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        cv::Mat expected;
        cv::resize(page, expected, sizes[i], 0, 0, cv::INTER_AREA);
        ASSERT_EQ(shrunk[i].size(), sizes[i]);
        EXPECT_EQ(cv::norm(shrunk[i], expected, cv::NORM_INF), 0.0);
    }
}

TEST(AreaShrink, PartOfAnImageAndTheCasesLeftToOpenCv)
{
    const cv::Mat page = sample_page(cv::Size(900, 1300), 42);
    struct Case {
        const char* name;
        cv::Mat from;
        cv::Size to;
    };
    const std::vector<Case> cases = {
        {"a region of a larger image", page(cv::Rect(37, 51, 611, 877)), {200, 301}},
        {"whole ratios on both axes", page, {300, 325}},
        {"same size", page, page.size()},
        {"enlarged along one axis", page, {1000, 400}},
        {"colour", sample_page(cv::Size(90, 130), 5).clone(), {31, 47}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat from = c.from;
        if (std::string(c.name) == "colour")
            cv::cvtColor(c.from, from, cv::COLOR_GRAY2BGR);
        cv::Mat expected, shrunk;
        cv::resize(from, expected, c.to, 0, 0, cv::INTER_AREA);
        shrink_by_area(from, shrunk, c.to);
        ASSERT_EQ(shrunk.size(), expected.size());
        ASSERT_EQ(shrunk.type(), expected.type());
        EXPECT_EQ(cv::norm(shrunk, expected, cv::NORM_INF), 0.0);
    }
}

TEST(AreaShrink, RowsGivenBandByBandGiveTheValuesOfTheWholeImage)
{
    // The shrink made while a decoder writes the rows: bands of a JPEG's
    // block rows (8, 16), odd bands that straddle the batches of eight, one
    // row at a time, and the whole image at once.
    const std::vector<ShrinkCase> cases = {
        {{2480, 3508}, {1024, 1449}},  // a page at 300 dpi to the scaled copy
        {{2481, 3507}, {1023, 1447}},  // odd sides
        {{1654, 2339}, {1024, 1448}},  // 200 dpi: cells of 1.6 pixels
        {{1003, 997}, {401, 399}},     // around the page's 0.41
        {{800, 1200}, {400, 350}},     // a whole ratio along one axis only
        {{431, 90}, {100, 11}},        // cells too wide for two loads
        {{1600, 79}, {50, 9}},         // cells weighed across rows
        {{640, 333}, {639, 1}},        // a single target row
        {{333, 7}, {100, 2}},          // fewer rows than a batch
    };
    const std::vector<int> bands = {8, 16, 3, 13, 1, 100000};
    unsigned seed = 31;
    for (const ShrinkCase& c : cases) {
        const cv::Mat page = sample_page(c.from, seed++);
        cv::Mat expected;
        shrink_by_area(page, expected, c.to);
        for (const int band : bands) {
            SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " in bands of " << band);
            cv::Mat shrunk;
            area_shrink_by_rows shrink(page.size(), shrunk, c.to);
            ASSERT_TRUE(shrink.by_rows());
            for (int first = 0; first < page.rows; first += band) {
                ASSERT_FALSE(shrink.complete());
                shrink.add(page.rowRange(first, std::min(page.rows, first + band)));
            }
            EXPECT_TRUE(shrink.complete());
            ASSERT_EQ(shrunk.size(), c.to);
            ASSERT_EQ(shrunk.type(), CV_8UC1);
            EXPECT_EQ(cv::norm(shrunk, expected, cv::NORM_INF), 0.0);
        }
    }
}

TEST(AreaShrink, ShrinksLeftToOpenCvAreNotMadeRowByRow)
{
    const std::vector<ShrinkCase> cases = {
        {{900, 1300}, {300, 325}},   // whole ratios on both axes
        {{900, 1300}, {900, 1300}},  // same size
        {{900, 1300}, {1000, 400}},  // enlarged along one axis
        {{900, 1300}, {0, 10}},      // no target
    };
    for (const ShrinkCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        cv::Mat untouched;
        const area_shrink_by_rows shrink(c.from, untouched, c.to);
        EXPECT_FALSE(shrink.by_rows());
        EXPECT_FALSE(shrink.complete());
        EXPECT_TRUE(untouched.empty());
    }
}

}  // namespace
