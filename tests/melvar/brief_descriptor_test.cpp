/*
 * Checks the BRIEF extractor on synthetic pages, with FAST corners or hand-placed points as
 * keypoints. Most tests compare bits between two routes to the same descriptors (two extractors,
 * turned and unturned, together and alone) instead of against stored values, so a change that
 * alters both routes alike goes unnoticed here. `compute` edits the keypoint list it is given,
 * erasing points too near the border, so descriptor row i belongs to entry i of the list after the
 * call. Hence the tests pass a separate copy of the keypoints to each call whose results they
 * compare.
 */
#include "brief_descriptor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// A textured page: blobs and strokes, so that FAST finds corners everywhere.
cv::Mat textured_image(int width, int height, unsigned seed)
{
    // The seed fixes the page for a build, so a failure can be repeated. `uniform` excludes its
    // upper bound: blobs are at most 119 and strokes at most 159 on paper of 235, a contrast of at
    // least 76, well over the FAST threshold of 35 used below.
    cv::Mat image(height, width, CV_8U, cv::Scalar(235));
    cv::RNG rng(seed);
    for (int i = 0; i < 120; ++i) {
        const cv::Point a(rng.uniform(0, width), rng.uniform(0, height));
        const cv::Point b(rng.uniform(0, width), rng.uniform(0, height));
        cv::rectangle(image, a, a + cv::Point(rng.uniform(4, 30), rng.uniform(4, 30)), cv::Scalar(rng.uniform(0, 120)),
                      cv::FILLED);
        cv::line(image, a, b, cv::Scalar(rng.uniform(0, 160)), rng.uniform(1, 3));
    }
    return image;
}

std::vector<cv::KeyPoint> fast_keypoints(const cv::Mat& image)
{
    std::vector<cv::KeyPoint> keypoints;
    // A corner needs nine adjoining pixels of the sixteen on the circle to differ from the centre
    // by more than 35; `true` keeps only local maxima, so that one corner does not give a cluster
    // of keypoints.
    cv::FastFeatureDetector::create(35, true, cv::FastFeatureDetector::TYPE_9_16)->detect(image, keypoints);
    return keypoints;
}

}  // namespace

TEST(BriefDescriptor, ThirtyTwoBytesPerKeptKeypointAndBorderPointsDropped)
{
    const cv::Mat image = textured_image(200, 160, 7);
    const auto brief = brief_descriptor_extractor::create(32, false);
    EXPECT_EQ(brief->descriptorSize(), 32);
    EXPECT_EQ(brief->descriptorType(), CV_8U);

    struct Case {
        const char* name;
        cv::Point2f point;
        bool kept;
    };
    // The limits are inclusive: x is kept from b to 200 - b - 1 and y from b to 160 - b - 1.
    // Taking b from the class lets the cases follow a changed border, as long as it stays above 2
    // (the top edge case) and below 80 (the centre).
    const int b = brief_descriptor_extractor::kBorder;
    const std::vector<Case> cases = {
        {"centre", {100, 80}, true},
        {"at the left limit", {float(b), 80}, true},
        {"just inside the left limit", {float(b) - 1, 80}, false},
        {"at the right limit", {float(200 - b - 1), 80}, true},
        {"past the right limit", {float(200 - b), 80}, false},
        {"top edge", {100, 2}, false},
        {"bottom limit", {100, float(160 - b - 1)}, true},
        {"bottom edge", {100, 159}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cv::KeyPoint> keypoints = {cv::KeyPoint(c.point, 7.0f)};
        cv::Mat descriptors;
        brief->compute(image, keypoints, descriptors);
        EXPECT_EQ(keypoints.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(descriptors.rows, c.kept ? 1 : 0);
        if (c.kept) {
            EXPECT_EQ(descriptors.cols, 32);
            EXPECT_EQ(descriptors.type(), CV_8U);
        }
    }

    std::vector<cv::KeyPoint> keypoints = fast_keypoints(image);
    const size_t found = keypoints.size();
    cv::Mat descriptors;
    brief->compute(image, keypoints, descriptors);
    ASSERT_GT(keypoints.size(), 20u);
    // Some corners must lie in the border, or the call would not have exercised the dropping at
    // all.
    EXPECT_LT(keypoints.size(), found);
    EXPECT_EQ(descriptors.rows, static_cast<int>(keypoints.size()));
    EXPECT_EQ(descriptors.cols, 32);
}

TEST(BriefDescriptor, DeterministicAcrossExtractors)
{
    const cv::Mat image = textured_image(240, 240, 11);
    std::vector<cv::KeyPoint> k1 = fast_keypoints(image);
    std::vector<cv::KeyPoint> k2 = k1;
    cv::Mat d1, d2;
    brief_descriptor_extractor::create()->compute(image, k1, d1);
    brief_descriptor_extractor::create()->compute(image, k2, d2);
    ASSERT_FALSE(d1.empty());
    // The Hamming norm counts differing bits, so zero means identical descriptors. `cv::norm` also
    // throws when the two sizes differ, which catches a different number of kept keypoints.
    EXPECT_EQ(cv::norm(d1, d2, cv::NORM_HAMMING), 0.0);
    // Not a degenerate constant descriptor.
    EXPECT_GT(cv::countNonZero(d1), d1.rows * 4);
}

TEST(BriefDescriptor, UnturnedKeypointsDescribedAsTurnedByNoAngle)
{
    // Unturned keypoints take the pattern's fixed steps in the integral
    // image, turned ones place every test on their own: at 0 degrees both
    // must give the same bits, at every length and for every extractor.
    const cv::Mat image = textured_image(300, 260, 13);
    const std::vector<cv::KeyPoint> found = fast_keypoints(image);
    for (const int bytes : {16, 32, 64}) {
        SCOPED_TRACE(testing::Message() << bytes << " bytes");
        // `plain` keeps the angle FAST leaves, which is -1, the library's value for no
        // orientation.
        std::vector<cv::KeyPoint> unturned = found, plain = found, by_zero = found;
        for (cv::KeyPoint& kp : unturned)
            kp.angle = -1.0f;
        for (cv::KeyPoint& kp : by_zero)
            kp.angle = 0.0f;
        cv::Mat a, b, c;
        brief_descriptor_extractor::create(bytes, true)->compute(image, unturned, a);
        brief_descriptor_extractor::create(bytes, false)->compute(image, plain, b);
        brief_descriptor_extractor::create(bytes, true)->compute(image, by_zero, c);
        ASSERT_GT(a.rows, 20);
        EXPECT_EQ(cv::norm(a, b, cv::NORM_HAMMING), 0.0);
        EXPECT_EQ(cv::norm(a, c, cv::NORM_HAMMING), 0.0);
    }
}

TEST(BriefDescriptor, KeypointsAllDownATallPageDescribedAsEachAlone)
{
    // The keypoints of a page are described a band of rows at a time, in
    // the order of their rows: listed bottom up, unturned and turned, each
    // must get the bits it gets alone, in its own place in the list.
    const cv::Mat image = textured_image(220, 1400, 17);
    std::vector<cv::KeyPoint> found = fast_keypoints(image);
    // FAST lists corners from the top row down, so reversing gives the bottom-up order.
    std::reverse(found.begin(), found.end());
    // Every third keypoint gets an angle, index 363 for example 3 degrees, and the rest stay at
    // -1, so one call mixes both sorts.
    for (size_t k = 0; k < found.size(); k += 3)
        found[k].angle = float(k % 360);
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "unturned");
        const cv::Ptr<brief_descriptor_extractor> brief = brief_descriptor_extractor::create(32, turned);
        std::vector<cv::KeyPoint> all = found;
        cv::Mat together;
        brief->compute(image, all, together);
        ASSERT_EQ(int(all.size()), together.rows);
        ASSERT_GT(together.rows, 100);
        // The list must still run bottom up after the call and span over 1000 of the 1400 rows, so
        // that the keypoints are spread far down the page.
        EXPECT_GT(all.front().pt.y - all.back().pt.y, 1000.0f);
        for (size_t k = 0; k < all.size(); ++k) {
            // `all` now holds survivors only, so each one must also be kept when described alone;
            // that is why exactly one row is asserted.
            std::vector<cv::KeyPoint> one{all[k]};
            cv::Mat alone;
            brief->compute(image, one, alone);
            ASSERT_EQ(alone.rows, 1);
            EXPECT_EQ(cv::norm(alone, together.row(int(k)), cv::NORM_HAMMING), 0.0) << "keypoint " << k;
        }
    }
}

TEST(BriefDescriptor, SamePatchMatchesItselfUnderSmallNoise)
{
    const cv::Mat image = textured_image(320, 240, 3);
    cv::Mat noisy;
    // Noise goes below zero, so it is held and added in signed 16 bits. Converting back saturates:
    // a pixel of 2 with noise -5 becomes 0 and does not wrap to 253.
    cv::Mat noise(image.size(), CV_16S);
    cv::randn(noise, 0, 4);
    cv::Mat wide;
    image.convertTo(wide, CV_16S);
    cv::Mat(wide + noise).convertTo(noisy, CV_8U);

    std::vector<cv::KeyPoint> keypoints = fast_keypoints(image);
    // The noisy page is described at the clean page's keypoints. Detecting afresh would give
    // another list, and equal row numbers would no longer mean the same point.
    std::vector<cv::KeyPoint> same = keypoints;
    const auto brief = brief_descriptor_extractor::create();
    cv::Mat clean_d, noisy_d;
    brief->compute(image, keypoints, clean_d);
    brief->compute(noisy, same, noisy_d);
    ASSERT_EQ(clean_d.rows, noisy_d.rows);
    ASSERT_GT(clean_d.rows, 30);

    // The engine matches BRIEF rows with the L2 norm; both norms must pick
    // the same keypoint back for nearly all of them.
    for (int norm : {cv::NORM_HAMMING, cv::NORM_L2}) {
        SCOPED_TRACE(norm);
        std::vector<cv::DMatch> matches;
        // Without cross-checking every noisy row gets its nearest clean row, so `matches.size()`
        // is the number of noisy rows and poor matches count against the share.
        cv::BFMatcher(norm, false).match(noisy_d, clean_d, matches);
        int correct = 0;
        for (const cv::DMatch& m : matches)
            if (m.queryIdx == m.trainIdx)
                ++correct;
        // Integer division rounds the bar down: of 35 matches, 315 / 10 gives 31, so four may
        // miss.
        EXPECT_GE(correct, static_cast<int>(matches.size() * 9 / 10));
    }
}

TEST(BriefDescriptor, EmptyInputsAndDetectionRefused)
{
    const auto brief = brief_descriptor_extractor::create();
    std::vector<cv::KeyPoint> none;
    cv::Mat descriptors;
    brief->compute(textured_image(100, 100, 1), none, descriptors);
    EXPECT_TRUE(descriptors.empty());
    std::vector<cv::KeyPoint> keypoints;
    // The class only describes keypoints; asking it to find them must throw, not return an empty
    // list.
    EXPECT_THROW(brief->detect(textured_image(100, 100, 1), keypoints), cv::Exception);
    // A length of 20 is none of the 16, 32 and 64 bytes used above, and must be refused on
    // creation, before any image is described.
    EXPECT_THROW(brief_descriptor_extractor::create(20), cv::Exception);
}
