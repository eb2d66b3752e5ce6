// Learning one template page: sizes, the hash rectangles, the SIFT scaling
// and tiles, the location areas, and the combination of page records.
#include "template_features.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A page with printed-looking content all over, so that every tile has
// keypoints.
cv::Mat printed_page(int width, int height)
{
    cv::Mat page(height, width, CV_8UC1, cv::Scalar(250));
    cv::RNG rng(17);
    for (int i = 0; i < width * height / 4000; ++i) {
        const cv::Point p(rng.uniform(0, width), rng.uniform(0, height));
        cv::rectangle(page, cv::Rect(p, cv::Size(rng.uniform(6, 40), rng.uniform(6, 30))),
                      cv::Scalar(rng.uniform(0, 120)), rng.uniform(1, 3));
    }
    return page;
}

}  // namespace

TEST(FeatureLearning, SiftScalingWidth)
{
    struct Case {
        const char* name;
        int width;
        bool essay;
        int expected;
    };
    const std::vector<Case> cases = {
        {"narrower than 2048 keeps its width", 1654, false, 1654},
        {"composition page gives up 512", 1654, true, 1142},
        {"wide page", 4000, false, 2048},
        {"wide composition page", 4000, true, 1536},
        // 512 pixels or narrower with a composition box would leave no
        // width at all: such a page keeps its own width.
        {"512 wide composition page", 512, true, 512},
        {"300 wide composition page", 300, true, 300},
        {"513 wide composition page", 513, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sift_scaled_width(c.width, c.essay), c.expected);
    }
}

TEST(FeatureLearning, OnePageRecord)
{
    const cv::Mat image = printed_page(1240, 1754);
    template_features record;
    record.answer_area = cv::Vec4d(0.0, 0.0, 0.5, 0.5);
    const std::vector<cv::Rect> regions = {cv::Rect(100, 100, 300, 200), cv::Rect(800, 1400, 300, 300)};
    const std::vector<int32_t> codes = {0, 3};
    const std::vector<cv::Rect> points = {cv::Rect(20, 20, 30, 30)};
    // One area at the origin, one touching the right edge.
    const std::vector<cv::Rect> areas = {cv::Rect(0, 0, 100, 60), cv::Rect(1100, 900, 140, 80)};
    ASSERT_EQ(template_features_task(record, image, 0.25, regions, codes, points, areas, false, nullptr), 0);

    EXPECT_EQ(record.page_sizes, std::vector<cv::Size>{cv::Size(1240, 1754)});
    // 1754 * 1024 / 1240 = 1448.5: rounded with the 0.55 offset.
    EXPECT_EQ(record.scaled_sizes, std::vector<cv::Size>{cv::Size(1024, 1449)});
    EXPECT_DOUBLE_EQ(record.scale, 1024.0 / 1240);
    EXPECT_FLOAT_EQ(record.aspect_ratio, 1449.0f / 1024.0f);
    EXPECT_EQ(record.answer_rect, cv::Rect(0, 0, 612, 824));
    EXPECT_EQ(record.span_rect, cv::Rect(0, 0, 611, 823));

    EXPECT_EQ(record.sift_width, 1240);
    EXPECT_EQ(record.sift_height, 1754);
    EXPECT_EQ(record.sift_grid, 4);
    EXPECT_EQ(record.fast_grid, 2);
    ASSERT_EQ(record.sift_tile_rects.size(), 2u);
    // 1240 / 4 = 310 wide tiles; the last column loses its last pixel.
    EXPECT_EQ(record.sift_tile_rects[0][0], cv::Rect(0, 0, 310, 438));
    EXPECT_EQ(record.sift_tile_rects[0][3], cv::Rect(930, 0, 309, 438));
    EXPECT_EQ(record.sift_tile_rects[1][15], cv::Rect(930, 1314, 309, 438));
    ASSERT_EQ(record.fast_tile_rects[0].size(), 4u);
    EXPECT_EQ(record.fast_tile_rects[0][3], cv::Rect(512, 724, 511, 724));

    for (size_t n : {record.span_hashes.size(), record.corner_hashes.size(), record.answer_hashes.size(),
                     record.page_hashes.size(), record.sift_page_features.size(), record.fast_page_features.size()})
        EXPECT_EQ(n, 2u);
    EXPECT_EQ(record.page_hashes[0].dct_bits.size(), 64u);
    EXPECT_NE(record.page_hashes[0].dct_bits, record.page_hashes[1].dct_bits);
    for (const features_fast& tile : record.sift_tile_features[1])
        EXPECT_FALSE(tile.keypoints.empty());
    EXPECT_FALSE(record.fast_page_features[1].keypoints.empty());
    EXPECT_EQ(record.fast_page_features[0].descriptors.cols, 32);
    EXPECT_EQ(record.sift_page_features[0].descriptors.cols, 128);

    ASSERT_EQ(record.feature_region_sets.size(), 1u);
    EXPECT_EQ(record.feature_region_sets[0].codes, codes);
    EXPECT_EQ(record.feature_region_sets[0].features.size(), 2u);
    EXPECT_DOUBLE_EQ(record.feature_region_sets[0].relative_rects[1][0], 800.0 / 1240);
    EXPECT_EQ(record.location_point_sets[0], points);
    ASSERT_EQ(record.location_area_sets[0].rects.size(), 2u);
    EXPECT_EQ(record.location_area_sets[0].rects[0], cv::Rect(0, 0, 150, 110));
    // min(W - 1, 1100 + 140 + 50) - 1050: ends at column W - 2.
    EXPECT_EQ(record.location_area_sets[0].rects[1], cv::Rect(1050, 850, 189, 180));
    EXPECT_EQ(record.page_regions[0].rects[0], cv::Rect(0, 0, 1024, 1449));
}

TEST(FeatureLearning, BlankAndNarrowPagesAndTheCombination)
{
    // A blank page: nothing to find, the record is still complete.
    template_features blank;
    ASSERT_EQ(template_features_task(blank, cv::Mat(700, 500, CV_8UC1, cv::Scalar(255)), 0.25, {}, {}, {}, {}, false,
                                     nullptr),
              0);
    EXPECT_TRUE(blank.fast_page_features[0].keypoints.empty());
    EXPECT_TRUE(blank.fast_page_features[0].descriptors.empty());
    EXPECT_EQ(blank.page_hashes.size(), 2u);
    EXPECT_EQ(blank.feature_region_sets.size(), 1u);
    EXPECT_TRUE(blank.feature_region_sets[0].rects.empty());
    EXPECT_EQ(blank.location_area_sets.size(), 1u);

    // A composition template no wider than 512 pixels still learns.
    template_features narrow;
    ASSERT_EQ(template_features_task(narrow, printed_page(480, 680), 0.25, {}, {}, {}, {}, true, nullptr), 0);
    EXPECT_EQ(narrow.sift_width, 480);
    EXPECT_EQ(narrow.sift_height, 680);

    // A page of 2047 pixels with a composition box is SIFT-scaled to 1535:
    // the turned tiles start at multiples of the integer tile width.
    template_features wide;
    ASSERT_EQ(template_features_task(wide, printed_page(2047, 300), 0.25, {}, {}, {}, {}, true, nullptr), 0);
    ASSERT_EQ(wide.sift_width, 1535);
    std::vector<int> upright, turned;
    for (int c = 0; c < 4; ++c) {
        upright.push_back(wide.sift_tile_rects[0][c].x);
        turned.push_back(wide.sift_tile_rects[1][c].x);
        EXPECT_EQ(wide.sift_tile_rects[1][c].width, 383);  // the upright width, not the turned one
    }
    EXPECT_EQ(upright, (std::vector<int>{0, 383, 767, 1151}));
    EXPECT_EQ(turned, (std::vector<int>{0, 383, 766, 1149}));

    template_features combined;
    for (const template_features* page : {&blank, &narrow, &wide})
        append_template_features(combined, *page);
    EXPECT_EQ(combined.page_hashes.size(), 6u);
    EXPECT_EQ(combined.sift_tile_features.size(), 6u);
    EXPECT_EQ(combined.page_sizes.size(), 3u);
    EXPECT_EQ(combined.location_area_sets.size(), 3u);
    EXPECT_EQ(combined.scale, wide.scale);
    EXPECT_EQ(combined.aspect_ratio, wide.aspect_ratio);
    EXPECT_EQ(combined.sift_width, 1535);
    EXPECT_EQ(combined.page_sizes[1], cv::Size(480, 680));
}
