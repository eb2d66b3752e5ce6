// The region pass of the small-box comparison: only regions of thin
// quadrants are matched again, their points come back in the two scaled
// frames, and enough pairs end the comparison before the SIFT grid.
#include "small_box_comparison.h"

#include "template_features.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

namespace {

cv::Mat textured(int width, int height)
{
    cv::Mat image(height, width, CV_8UC1, cv::Scalar(245));
    cv::RNG rng(3);
    for (int y = 20; y < height; y += 22) {
        for (int x = 4; x < width - 20; x += 18) {
            const std::string letter(1, char('A' + rng.uniform(0, 26)));
            cv::putText(image, letter, cv::Point(x + rng.uniform(0, 4), y), cv::FONT_HERSHEY_SIMPLEX, 0.6,
                        cv::Scalar(rng.uniform(0, 90)), 2);
        }
    }
    return image;
}

// Two regions of one image with their FAST+BRIEF features: the upper left
// one coded 0, the lower right one coded 3.
region_features two_regions(const cv::Mat& image)
{
    region_features set;
    set.rects = {cv::Rect(30, 30, 330, 330), cv::Rect(440, 440, 330, 330)};
    set.codes = {0, 3};
    cv::Ptr<cv::Feature2D> fast = create_fast_detector();
    cv::Ptr<cv::Feature2D> brief = create_brief_extractor();
    for (const cv::Rect& r : set.rects) {
        features_fast f;
        fast->detect(image(r), f.keypoints);
        brief->compute(image(r), f.keypoints, f.descriptors);
        set.features.push_back(f);
    }
    return set;
}

}  // namespace

TEST(SmallBoxComparison, OnlyThinQuadrantsAndScaledFrames)
{
    const cv::Mat image = textured(800, 800);
    const region_features set = two_regions(image);
    ASSERT_GT(set.features[0].keypoints.size(), 150u);
    ASSERT_GT(set.features[1].keypoints.size(), 150u);
    cv::Ptr<cv::Feature2D> fast = create_fast_detector();
    cv::Ptr<cv::Feature2D> brief = create_brief_extractor();

    struct Case {
        const char* name;
        std::array<int, 4> counters;
        cv::Rect region;  // where every template point must come from
    };
    const std::vector<Case> cases = {{"upper left thin", {{0, 9, 9, 9}}, set.rects[0]},
                                     {"lower right thin", {{9, 9, 9, 0}}, set.rects[1]}};
    const float template_scale = 0.5f;
    const float scan_scale = 0.25f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cv::KeyPoint> template_side, scan_side;
        // The record is only needed by the grid pass, which enough region
        // pairs skip.
        ASSERT_EQ(normal_affine_suck_puppy(fast, brief, set, image, c.counters, template_scale, scan_scale,
                                           template_side, scan_side, template_features(), 0, nullptr),
                  0);
        ASSERT_GE(template_side.size(), size_t(SMALL_BOX_ENOUGH_PAIRS));
        ASSERT_EQ(template_side.size(), scan_side.size());
        for (size_t i = 0; i < template_side.size(); ++i) {
            const cv::Point2f t = template_side[i].pt / template_scale;
            EXPECT_TRUE(cv::Rect2f(c.region).contains(t)) << t;
            // The scan is the template itself: each pair is one place, seen
            // in the two frames.
            EXPECT_NEAR(scan_side[i].pt.x / scan_scale, t.x, 0.01);
            EXPECT_NEAR(scan_side[i].pt.y / scan_scale, t.y, 0.01);
        }
    }

    // No thin quadrant: the region pass adds nothing and the grid pass
    // needs the record (an empty one is an error caught inside).
    std::vector<cv::KeyPoint> template_side, scan_side;
    EXPECT_EQ(normal_affine_suck_puppy(fast, brief, set, image, {{1, 1, 1, 1}}, 1.0f, 1.0f, template_side, scan_side,
                                       template_features(), 0, nullptr),
              -1);
    EXPECT_TRUE(template_side.empty());
}
