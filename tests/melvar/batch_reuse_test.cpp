// What makes a day of small batches cheap must not change a single reading:
// the SIFT features of a template built only when a stage asks for them.
#include "batch_support.h"
#include "sheetgen.h"
#include "template_features.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace batch_support;

namespace {

constexpr int kDpi = 150;

bool same_features(const features_fast& a, const features_fast& b)
{
    if (a.keypoints.size() != b.keypoints.size() || a.descriptors.size() != b.descriptors.size() ||
        a.descriptors.type() != b.descriptors.type())
        return false;
    for (size_t i = 0; i < a.keypoints.size(); ++i) {
        const cv::KeyPoint& p = a.keypoints[i];
        const cv::KeyPoint& q = b.keypoints[i];
        if (p.pt != q.pt || p.size != q.size || p.angle != q.angle || p.response != q.response ||
            p.octave != q.octave)
            return false;
    }
    return a.descriptors.empty() || cv::countNonZero(a.descriptors != b.descriptors) == 0;
}

features_fast sift_of(const cv::Mat& image)
{
    features_fast f;
    create_sift_detector()->detectAndCompute(image, cv::noArray(), f.keypoints, f.descriptors);
    return f;
}

cv::Mat printed_page(int width, int height)
{
    return draw_template_image(width, height, 3);
}

TEST(LazySiftFeatures, AreBuiltOnlyWhenAskedAndEqualAnEagerBuild)
{
    const cv::Mat image = printed_page(900, 1270);
    template_features record;
    ASSERT_EQ(template_features_task(record, image, 0.25, {}, {}, {}, {}, false, nullptr), 0);
    ASSERT_EQ(record.sift_page_features.size(), 2u);
    ASSERT_EQ(record.sift_tile_features.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_FALSE(record.sift_page_features.candidate(k).page_built());
        EXPECT_FALSE(record.sift_tile_features.candidate(k).tiles_built());
    }

    cv::Mat S, turned;
    cv::resize(image, S, cv::Size(record.sift_width, record.sift_height), 0, 0, cv::INTER_AREA);
    cv::rotate(S, turned, cv::ROTATE_180);

    // One orientation and one stage at a time.
    EXPECT_TRUE(same_features(record.sift_page_features[1], sift_of(turned)));
    EXPECT_TRUE(record.sift_page_features.candidate(1).page_built());
    EXPECT_FALSE(record.sift_page_features.candidate(0).page_built());
    EXPECT_FALSE(record.sift_tile_features.candidate(1).tiles_built());

    // A copy of the record (as a batch's combined record is) shares what
    // is built, from whichever copy asked first.
    template_features combined;
    append_template_features(combined, record);
    for (size_t k = 0; k < 2; ++k) {
        const cv::Mat& oriented = k == 0 ? S : turned;
        const std::vector<features_fast>& tiles = combined.sift_tile_features.at(k);
        ASSERT_EQ(tiles.size(), 16u);
        for (size_t t = 0; t < tiles.size(); ++t)
            EXPECT_TRUE(same_features(tiles[t], sift_of(oriented(record.sift_tile_rects[k][t]).clone())))
                << "candidate " << k << " tile " << t;
        EXPECT_TRUE(record.sift_tile_features.candidate(k).tiles_built());
    }
    EXPECT_TRUE(same_features(combined.sift_page_features[0], sift_of(S)));
}

TEST(LazySiftFeatures, ManyThreadsAskingAtOnceGetOneBuild)
{
    template_features record;
    ASSERT_EQ(template_features_task(record, printed_page(700, 990), 0.25, {}, {}, {}, {}, false, nullptr), 0);
    std::vector<const features_fast*> seen(6, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &record.sift_page_features[0]; });
    for (std::thread& t : threads)
        t.join();
    for (const features_fast* f : seen)
        EXPECT_EQ(f, seen[0]);
    EXPECT_FALSE(seen[0]->keypoints.empty());
}

}  // namespace
