/*
 * Checks the small image operations that other steps build on: thresholding, speck removal,
 * component boxes, padding, clamping, stacking and contrast stretching. Most tests use tiny images
 * whose results can be worked out by hand. Speck removal is also run on random masks and compared
 * with a plain labelling of the whole image as reference. Rules at the limits, such as inclusive
 * minimums, truncated halves and the last column kept by the clamps, are pinned to exact numbers.
 */
#include "opencv_util.h"

#include "engine_helpers.h"
#include "random_masks.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

TEST(IsodataThreshold, FindsTheLevelBetweenTwoGreys)
{
    struct level_case {
        const char* name;
        cv::Mat image;
        int level;
    };
    // Half the pixels are 40 and half 200, so the level settles midway between the two means: (40
    // + 200) / 2 = 120.
    cv::Mat halves(10, 20, CV_8UC1, cv::Scalar(40));
    halves.colRange(10, 20).setTo(200);
    cv::Mat colour_halves;
    cv::cvtColor(halves, colour_halves, cv::COLOR_GRAY2BGR);
    // An image of one grey has no two groups to separate, and its level is not its own grey: black
    // gives 125 and white 127. Only the empty image gives 0.
    const std::vector<level_case> cases = {
        {"two equal grey levels", halves, 120},
        {"the same in colour", colour_halves, 120},
        {"all black", cv::Mat::zeros(8, 8, CV_8UC1), 125},
        {"all white", cv::Mat(8, 8, CV_8UC1, cv::Scalar(255)), 127},
        {"empty", cv::Mat(), 0},
    };
    for (const level_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.level, isodataThreshold(c.image));
    }
}

TEST(RemoveSpecks, BlackensOnlyComponentsOfOneToThreePixels)
{
    cv::Mat image = cv::Mat::zeros(20, 20, CV_8UC1);
    image(cv::Rect(2, 2, 2, 1)).setTo(255);    // 2 pixels: speck
    image(cv::Rect(10, 10, 2, 2)).setTo(255);  // 4 pixels: kept
    image.at<uchar>(17, 17) = 255;             // 1 pixel: speck
    image.at<uchar>(5, 15) = 255;              // 3 pixels, diagonal: one 8-connected speck
    image.at<uchar>(6, 16) = 255;
    image.at<uchar>(7, 17) = 255;
    removeSpecks(image);
    // Four pixels left in total, and four inside the block, together show that nothing else
    // survived.
    EXPECT_EQ(4, cv::countNonZero(image));
    EXPECT_EQ(4, cv::countNonZero(image(cv::Rect(10, 10, 2, 2))));
}

// Blackens the bounding box of every 8-connected component of 1 to
// SPECK_MAX_AREA pixels, found by labelling the whole image.
cv::Mat specks_blackened_by_labels(const cv::Mat& image)
{
    cv::Mat out = image.clone();
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(image, labels, stats, centroids, 8, CV_32S);
    // Label 0 is the background, so the components start at 1.
    for (int i = 1; i < n; ++i) {
        // Clearing the whole box harms no neighbour: with at most three 8-connected pixels, each
        // cell of the box touches the speck, so ink there would belong to the same component.
        if (stats.at<int>(i, cv::CC_STAT_AREA) <= SPECK_MAX_AREA)
            out(cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                         stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)))
                .setTo(0);
    }
    return out;
}

TEST(RemoveSpecks, GivesTheMaskOfLabellingTheWholeImage)
{
    // Odd and tiny sizes, single rows and columns, sparse (mostly specks),
    // medium (specks beside larger blobs, ink on every border) and dense ink.
    const std::vector<mask_case> cases = {{1, 1, 1.0},   {1, 17, 0.3},   {23, 1, 0.3},  {2, 2, 0.6},
                                          {3, 3, 0.4},   {7, 9, 0.25},   {31, 13, 0.1}, {40, 63, 0.2},
                                          {64, 64, 0.3}, {97, 45, 0.45}, {50, 71, 0.6}, {120, 33, 0.05}};
    // The fixed seed repeats the same masks on every run, so a failing round can be found again
    // from the trace.
    cv::RNG rng(20240611);
    for (const mask_case& c : cases) {
        for (int round = 0; round < 20; ++round) {
            cv::Mat mask = random_mask(c, rng);
            // A view inside a larger image: rows that are not continuous.
            cv::Mat frame(c.rows + 2, c.cols + 5, CV_8UC1, cv::Scalar(255));
            // The view leaves 3 white columns on its left, 2 on its right and one white row above
            // and below. If pixels outside the view were read, a speck on its border would seem
            // joined to the white frame and be kept.
            cv::Mat view = frame(cv::Rect(3, 1, c.cols, c.rows));
            // The view already has the mask's size and type, so copyTo writes into the frame and
            // does not allocate a new image.
            mask.copyTo(view);
            // The reference is taken from the mask, because removeSpecks changes the view in
            // place.
            const cv::Mat expected = specks_blackened_by_labels(mask);
            removeSpecks(view);
            SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " ink " << c.ink << " round " << round);
            EXPECT_EQ(0, cv::countNonZero(view != expected));
            // The frame must stay white: (rows + 2) * (cols + 5) - rows * cols = 2 * cols + 5 *
            // (rows + 2), which for a 1 x 1 mask is 17.
            EXPECT_EQ(c.cols * 2 + (c.rows + 2) * 5, cv::countNonZero(frame) - cv::countNonZero(view));
        }
    }
}

TEST(ComponentBoxes, KeepsComponentsFromTheMinimumHeight)
{
    cv::Mat image = cv::Mat::zeros(120, 100, CV_8UC1);
    image(cv::Rect(10, 5, 10, 49)).setTo(255);
    image(cv::Rect(40, 5, 10, 50)).setTo(255);
    image(cv::Rect(70, 5, 5, 110)).setTo(255);
    // The minimum height is inclusive: 49 is dropped and 50 kept.
    const std::vector<cv::Rect> boxes = componentBoxes(image, 50);
    EXPECT_EQ((std::vector<cv::Rect>{{40, 5, 10, 50}, {70, 5, 5, 110}}), boxes);
}

TEST(PadCentered, PutsTheSourceAtTheTruncatedHalves)
{
    struct pad_case {
        int extra;
        cv::Size size;
        cv::Point at;
    };
    const std::vector<pad_case> cases = {{20, {120, 70}, {10, 10}}, {3, {103, 53}, {1, 1}}, {0, {100, 50}, {0, 0}}};
    const cv::Mat source(50, 100, CV_8UC1, cv::Scalar(255));
    for (const pad_case& c : cases) {
        SCOPED_TRACE(c.extra);
        // The extra is the total added per axis, with the truncated half before the source: 3
        // gives 1 before and 2 after.
        const cv::Mat padded = padCentered(source, c.extra, c.extra);
        EXPECT_EQ(c.size, padded.size());
        // The source is all white, so an equal count over the whole result means that the padding
        // is black; the next check fixes the position.
        EXPECT_EQ(100 * 50, cv::countNonZero(padded));
        EXPECT_EQ(100 * 50, cv::countNonZero(padded(cv::Rect(c.at, source.size()))));
    }
}

TEST(ClampRects, TheTwoClampRulesDiffer)
{
    struct clamp_case {
        const char* name;
        cv::Rect in;
        cv::Rect image_rule;   // clampRectToImage
        cv::Rect helper_rule;  // clamp_to_image
    };
    // Image of 100 x 80.
    const std::vector<clamp_case> cases = {
        {"wide from the left", {-5, 10, 200, 30}, {0, 10, 99, 30}, {0, 10, 99, 30}},
        {"over the corner", {95, 70, 20, 20}, {95, 70, 4, 9}, {95, 70, 4, 9}},
        {"zero width is kept, or reaches the edge", {10, 10, 0, 5}, {10, 10, 0, 5}, {10, 10, 89, 5}},
        {"negative height is kept, or reaches the edge", {10, 10, 5, -4}, {10, 10, 5, -4}, {10, 10, 5, 69}},
        {"start beyond the image", {150, 90, 10, 10}, {99, 79, 0, 0}, {99, 79, 0, 0}},
        {"start far beyond with zero size", {150, 90, 0, 0}, {99, 79, 0, 0}, {99, 79, 0, 0}},
    };
    // The pixels stay unset, as only the image size matters here.
    const cv::Mat image(80, 100, CV_8UC1);
    for (const clamp_case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Rect a = c.in;
        clampRectToImage(image, a);
        EXPECT_EQ(c.image_rule, a);
        cv::Rect b = c.in;
        clamp_to_image(b, image.cols, image.rows);
        EXPECT_EQ(c.helper_rule, b);
    }
}

TEST(StackVertically, StacksLeftAlignedOnWhite)
{
    const cv::Mat top(20, 100, CV_8UC1, cv::Scalar(0));
    const cv::Mat bottom(30, 80, CV_8UC1, cv::Scalar(0));
    const cv::Mat stacked = stackVertically({top, bottom});
    EXPECT_EQ(cv::Size(100, 50), stacked.size());
    EXPECT_EQ(0, cv::countNonZero(stacked(cv::Rect(0, 0, 100, 20))));
    EXPECT_EQ(0, cv::countNonZero(stacked(cv::Rect(0, 20, 80, 30))));
    // The lower image is 20 columns narrower, and the strip beside it, columns 80 to 99, must be
    // filled with white.
    EXPECT_EQ(20 * 30, cv::countNonZero(stacked(cv::Rect(80, 20, 20, 30)) == 255));

    // One image is returned itself; none gives nothing; mixed kinds are brought to the last one's.
    EXPECT_EQ(top.data, stackVertically({top}).data);
    EXPECT_TRUE(stackVertically({}).empty());
    const cv::Mat colour(10, 40, CV_8UC3, cv::Scalar(0, 0, 0));
    // The last image decides the type, so the grey one becomes three-channel; the height is 20 +
    // 10 = 30.
    const cv::Mat mixed = stackVertically({top, colour});
    EXPECT_EQ(CV_8UC3, mixed.type());
    EXPECT_EQ(cv::Size(100, 30), mixed.size());
}

TEST(AdaptiveScale, StretchesToTheFullRangeAndRejectsOtherKinds)
{
    cv::Mat grey(1, 3, CV_8UC1);
    grey.at<uchar>(0, 0) = 100;
    grey.at<uchar>(0, 1) = 125;
    grey.at<uchar>(0, 2) = 200;
    // The range 100 to 200 is mapped to 0 to 255, a factor of 255 / 100 = 2.55.
    const cv::Mat stretched = adaptiveScale(grey);
    EXPECT_EQ(0, stretched.at<uchar>(0, 0));
    EXPECT_EQ(64, stretched.at<uchar>(0, 1));  // 25 * 2.55 = 63.75, rounded
    EXPECT_EQ(255, stretched.at<uchar>(0, 2));

    // Here the range is 0 and gives no factor to scale by; the image must come back with its grey
    // unchanged.
    const cv::Mat uniform(4, 4, CV_8UC1, cv::Scalar(90));
    EXPECT_EQ(16, cv::countNonZero(adaptiveScale(uniform) == 90));

    try {
        adaptiveScale(cv::Mat(4, 4, CV_8UC3));
        FAIL() << "no assertion";
    } catch (const cv::Exception& e) {
        EXPECT_EQ(cv::Error::StsAssert, e.code);
        // The text is the asserted condition itself, so rewording that condition in adaptiveScale
        // breaks this check.
        EXPECT_EQ("src.data && src.type() == CV_8UC1", e.err);
        EXPECT_EQ("adaptiveScale", e.func);
        EXPECT_EQ("opencv_util", e.file);
    }
}

}  // namespace
