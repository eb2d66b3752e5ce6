/*
 * Checks the images assembled from parts of a page and the three bit hashes taken from them.
 * Images whose pixel values encode their position prove which source pixel lands where in the
 * mosaic and the pair image. The row views of the same layouts are then compared with the
 * assembled images, first as thumbnails and then as hash bits, so both routes must agree exactly.
 * The remaining tests pin the list helpers and the hash rules for flat, empty, unequal and
 * inverted input. Similarities are set by a separate comparison of a template's hashes with a
 * scan's, after the bits have been computed.
 */
#include "image_builders.h"
#include "image_hashes.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <numeric>

namespace {

// Pixel value that tells where it came from: distinct for every (x, y) of
// the small images used here.
cv::Mat position_image(int width, int height)
{
    // 32-bit pixels are needed: the largest value for 1024 x 1448 is 1447 * 10000 + 1023 + 1 =
    // 14471024. The added 1 keeps every pixel non-zero, so a zero in a mosaic can only mean that
    // nothing was copied there.
    cv::Mat m(height, width, CV_32S);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<int>(y, x) = y * 10000 + x + 1;
    return m;
}

}  // namespace

TEST(CornerMosaic, BlocksComeFromTheFourCornersAndTheUncoveredSeamIsZero)
{
    const cv::Mat image = position_image(1024, 1448);
    // A quarter of each side makes blocks of 256 x 362. The right blocks start at output column
    // 255 and the lower ones at row 361, one pixel over their neighbours, which is why the last
    // row and column stay uncovered.
    const cv::Mat mosaic = corner_mosaic(image, 0.25f);
    ASSERT_EQ(mosaic.cols, 512);
    ASSERT_EQ(mosaic.rows, 724);
    // Upper-right block: columns 767..1022 of the image land in 255..510.
    EXPECT_EQ(mosaic.at<int>(0, 255), image.at<int>(0, 767));
    // Output column 510 is 255 steps into the block, and 767 + 255 = 1022; the image's own last
    // column, 1023, is not used.
    EXPECT_EQ(mosaic.at<int>(10, 510), image.at<int>(10, 1022));
    // Lower-right block overwrites the overlap with the others.
    EXPECT_EQ(mosaic.at<int>(361, 255), image.at<int>(1448 - 362 - 1, 767));
    EXPECT_EQ(mosaic.at<int>(0, 0), image.at<int>(0, 0));
    // Row 722 is 361 rows into the lower block, which starts at image row 1085, so it shows row
    // 1446.
    EXPECT_EQ(mosaic.at<int>(722, 0), image.at<int>(1448 - 2, 0));
    // No block reaches the last row and column: they are zero, not garbage.
    EXPECT_EQ(cv::countNonZero(mosaic.row(723)), 0);
    EXPECT_EQ(cv::countNonZero(mosaic.col(511)), 0);
}

TEST(CornerMosaic, TooSmallImageGivesEmptyResult)
{
    EXPECT_TRUE(corner_mosaic(cv::Mat(), 0.25f).empty());
    // A quarter of 3 pixels is 0.75, less than one whole pixel for a block.
    EXPECT_TRUE(corner_mosaic(cv::Mat(3, 3, CV_8U, cv::Scalar(7)), 0.25f).empty());
}

TEST(PairImage, RightHalfIsThePointSymmetricRectangle)
{
    const cv::Mat image = position_image(100, 80);
    // The partner rectangle is mirrored through the image centre: x = 100 - 10 - 30 = 60 and y =
    // 80 - 5 - 20 = 55. Its pixels are copied as they stand, not turned by 180 degrees.
    const cv::Mat pair = pair_image(image, cv::Rect(10, 5, 30, 20));
    ASSERT_EQ(pair.cols, 60);
    ASSERT_EQ(pair.rows, 20);
    EXPECT_EQ(cv::norm(pair(cv::Rect(0, 0, 30, 20)), image(cv::Rect(10, 5, 30, 20)), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(pair(cv::Rect(30, 0, 30, 20)), image(cv::Rect(60, 55, 30, 20)), cv::NORM_INF), 0.0);
    // The rectangle would end at column 120 of 100. Catching the exception by hand, unlike
    // EXPECT_THROW, gives access to its code and file label.
    try {
        pair_image(image, cv::Rect(90, 5, 30, 20));
        ADD_FAILURE() << "a rectangle outside the image was accepted";
    } catch (const cv::Exception& e) {
        EXPECT_EQ(e.code, cv::Error::StsAssert);
        EXPECT_EQ(e.file, "opencv_util");
    }
}

TEST(ImageRows, PairsAndCornersReadInPlaceGiveTheShrinksAndHashesOfTheImagesMade)
{
    // Smooth shading with print on it, odd sizes: the thumbnails weigh
    // source pixels unevenly, so a single pixel read from the wrong place
    // moves them.
    const auto page_of = [](cv::Size size, unsigned seed) {
        cv::Mat page(size, CV_8U);
        // Seeding OpenCV's default generator makes each page the same on every run, whatever drew
        // numbers from it before.
        cv::theRNG().state = seed;
        cv::randu(page, 0, 256);
        cv::GaussianBlur(page, page, cv::Size(0, 0), 2.0);
        cv::line(page, cv::Point(0, size.height / 3), cv::Point(size.width - 1, size.height / 2), cv::Scalar(0), 3);
        return page;
    };
    struct Case {
        const char* name;
        cv::Size page;
        cv::Rect rect;
    };
    // Each rectangle lies within its page, some ending exactly on the edge (500 + 523 = 1023). The
    // pair is twice as wide as the rectangle, so the one-pixel case is 2 columns wide, and the 32
    // x 64 case becomes 64 x 64, exactly 2:1 against the 32 x 32 thumbnail.
    const std::vector<Case> cases = {
        {"the answer area of a scaled page", {1024, 1448}, {61, 297, 903, 1011}},
        {"the span of a scaled page, from the corner", {1024, 1448}, {0, 0, 963, 1307}},
        {"a region touching the right and lower edges", {1023, 1447}, {500, 700, 523, 747}},
        {"the whole image", {517, 333}, {0, 0, 517, 333}},
        {"one pixel wide", {301, 211}, {150, 3, 1, 205}},
        {"fewer rows than the thumbnails", {401, 97}, {7, 90, 388, 5}},
        {"whole-number ratios on both axes", {640, 512}, {0, 0, 32, 64}},
    };
    const std::vector<cv::Size> sizes = {{32, 32}, {9, 8}, {25, 17}};
    unsigned seed = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat page = page_of(c.page, seed++);
        const cv::Mat pair = pair_image(page, c.rect);
        const cv::Mat mosaic = corner_mosaic(page, 0.25f);
        // The views read pixels of the page in place, so the page has to outlive them; here it
        // lives until the end of the loop body.
        const std::vector<std::pair<image_rows, cv::Mat>> views = {{pair_rows(page, c.rect), pair},
                                                                   {corner_rows(page, 0.25f), mosaic}};
        for (const auto& view : views) {
            ASSERT_EQ(cv::Size(view.first.cols, view.first.rows), view.second.size());
            for (const cv::Size& size : sizes) {
                SCOPED_TRACE(size);
                cv::Mat expected, shrunk;
                cv::resize(view.second, expected, size, 0, 0, cv::INTER_AREA);
                shrink_by_area(view.first, shrunk, size);
                ASSERT_EQ(shrunk.size(), size);
                // No tolerance is allowed: a thumbnail pixel off by a single grey level can flip a
                // hash bit.
                EXPECT_EQ(cv::norm(shrunk, expected, cv::NORM_INF), 0.0);
            }
            const image_hashes expected = compute_image_hashes(view.second);
            const image_hashes hashes = compute_image_hashes(view.first);
            EXPECT_EQ(hashes.dct_bits, expected.dct_bits);
            EXPECT_EQ(hashes.difference_bits, expected.difference_bits);
            EXPECT_EQ(hashes.wavelet_bits, expected.wavelet_bits);
        }
    }
    // An image too small for corner blocks has no rows, and no hashes.
    const image_rows none = corner_rows(cv::Mat(3, 3, CV_8U, cv::Scalar(7)), 0.25f);
    // The product is 0 as soon as either dimension is, so the test does not depend on which one
    // is.
    EXPECT_EQ(none.cols * none.rows, 0);
    EXPECT_TRUE(compute_image_hashes(none).dct_bits.empty());
}

TEST(ListHelpers, MedianThresholdTextAndGeometry)
{
    EXPECT_EQ(median_value({3, 1, 2}), 2.0f);
    EXPECT_EQ(median_value({4, 1, 3, 2}), 2.0f);  // lower median
    EXPECT_EQ(median_value({}), 0.0f);
    // A value equal to the threshold gives 0; only values above it give 1.
    EXPECT_EQ(threshold_bits({0.5f, 1.0f, 1.5f}, 1.0f), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(float_text(1.5f), "1.500000");
    EXPECT_EQ(float_text(-0.25f), "-0.250000");
    EXPECT_DOUBLE_EQ(point_distance({0, 0}, {3, 4}), 5.0);
    const cv::Mat M = (cv::Mat_<double>(2, 3) << 1, 0.5, 10, -0.5, 1, 20);
    // x = 1 * 4 + 0.5 * 2 + 10 = 15 and y = -0.5 * 4 + 1 * 2 + 20 = 20.
    const cv::Point2f p = map_point(M, {4, 2});
    EXPECT_FLOAT_EQ(p.x, 15.0f);
    EXPECT_FLOAT_EQ(p.y, 20.0f);
}

TEST(ImageHashes, UniformImageHasNoDifferenceOrWaveletBits)
{
    // In a flat image no pixel exceeds its neighbour and no value exceeds the median, so the
    // strict comparisons leave these bits at 0. The lists still have their full 64 entries.
    const image_hashes h = compute_image_hashes(cv::Mat(300, 200, CV_8U, cv::Scalar(128)));
    ASSERT_EQ(h.difference_bits.size(), 64u);
    ASSERT_EQ(h.wavelet_bits.size(), 64u);
    ASSERT_EQ(h.dct_bits.size(), 64u);
    EXPECT_EQ(std::accumulate(h.difference_bits.begin(), h.difference_bits.end(), 0), 0);
    EXPECT_EQ(std::accumulate(h.wavelet_bits.begin(), h.wavelet_bits.end(), 0), 0);
    // The similarity keeps its initial 0 until compare_image_hashes fills it.
    EXPECT_EQ(h.wavelet_similarity, 0.0f);
}

TEST(ImageHashes, EmptyImageGivesEmptyListsAndZeroSimilarity)
{
    const image_hashes empty = compute_image_hashes(cv::Mat());
    EXPECT_TRUE(empty.dct_bits.empty());
    EXPECT_TRUE(empty.difference_bits.empty());
    EXPECT_TRUE(empty.wavelet_bits.empty());
    // A hash side of 1 is refused with an empty list although the image itself is usable.
    EXPECT_TRUE(dct_hash(cv::Mat(40, 40, CV_8U, cv::Scalar(1)), 4, 1).empty());
    EXPECT_TRUE(difference_hash(cv::Mat(40, 40, CV_8U, cv::Scalar(1)), 1).empty());

    cv::Mat page(64, 64, CV_8U);
    cv::randu(page, 0, 256);
    const image_hashes templ = compute_image_hashes(page);
    image_hashes scanned = empty;
    // An empty list against 64 template bits counts as 64 differences out of 64, hence similarity
    // 0, which is still a finite number.
    compare_image_hashes(templ, scanned);
    EXPECT_EQ(scanned.dct_similarity, 0.0f);
    EXPECT_EQ(scanned.difference_similarity, 0.0f);
    EXPECT_EQ(scanned.wavelet_similarity, 0.0f);

    // An empty template list carries no evidence: the value is not finite.
    image_hashes again = templ;
    // The template goes first. With the roles swapped the result is not a number to compare, and
    // fuse_evidence answers -1 when the candidates carry such values.
    compare_image_hashes(empty, again);
    EXPECT_FALSE(std::isfinite(again.dct_similarity));
}

TEST(ImageHashes, OnePassGivesTheBitsOfEachHashAlone)
{
    // Page-sized and odd-sized images, whose shrinking to the hash squares
    // weighs source pixels unevenly.
    const cv::Size sizes[] = {{1024, 1448}, {333, 517}, {64, 64}, {33, 32}};
    unsigned seed = 7;
    for (const cv::Size& size : sizes) {
        SCOPED_TRACE(size);
        cv::Mat page(size, CV_8U);
        cv::theRNG().state = seed++;
        cv::randu(page, 0, 256);
        cv::GaussianBlur(page, page, cv::Size(9, 9), 3.0);
        // The single-hash calls must use the same sizes as the combined pass: a side of 4 * 8 = 32
        // for the DCT, 8 for the differences and 32 for the wavelet.
        const image_hashes h = compute_image_hashes(page);
        EXPECT_EQ(h.dct_bits, dct_hash(page, 4, 8));
        EXPECT_EQ(h.difference_bits, difference_hash(page, 8));
        EXPECT_EQ(h.wavelet_bits, wavelet_hash(page, 32));
    }
}

TEST(ImageHashes, HammingDistanceOfListsOfUnequalLength)
{
    struct Case {
        const char* name;
        std::vector<int> a, b;
        int expected;
    };
    // Lists of unequal length are not compared bit by bit: {1, 1, 1} and {1} agree in their first
    // entry and still give 3, the length of the longer list.
    const std::vector<Case> cases = {
        {"equal", {0, 1, 1, 0}, {0, 1, 1, 0}, 0},
        {"two differ", {0, 1, 1, 0}, {1, 1, 0, 0}, 2},
        {"one empty", {}, std::vector<int>(64, 1), 64},
        {"longer first", {1, 1, 1}, {1}, 3},
        {"both empty", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hamming_distance(c.a, c.b), c.expected);
    }
}

TEST(ImageHashes, IdenticalImagesMatchAndNegativeFlipsDifferenceBits)
{
    cv::Mat page(120, 90, CV_8U, cv::Scalar(255));
    cv::rectangle(page, cv::Rect(10, 10, 40, 30), cv::Scalar(0), cv::FILLED);
    cv::circle(page, cv::Point(60, 80), 20, cv::Scalar(90), cv::FILLED);
    cv::line(page, cv::Point(0, 119), cv::Point(89, 40), cv::Scalar(30), 3);

    const image_hashes templ = compute_image_hashes(page);
    image_hashes same = compute_image_hashes(page.clone());
    compare_image_hashes(templ, same);
    EXPECT_EQ(same.dct_similarity, 1.0f);
    EXPECT_EQ(same.difference_similarity, 1.0f);
    EXPECT_EQ(same.wavelet_similarity, 1.0f);

    // Every neighbour pair that differs in the 9x8 thumbnail flips.
    cv::Mat negative = 255 - page;
    cv::Mat thumb;
    cv::resize(page, thumb, cv::Size(9, 8), 0, 0, cv::INTER_AREA);
    const std::vector<int> bits = difference_hash(page, 8);
    const std::vector<int> flipped = difference_hash(negative, 8);
    for (int i = 0; i < 8; ++i)
        for (int j = 1; j <= 8; ++j) {
            // Each thumbnail row of 9 pixels yields 8 bits, one per neighbour pair: i = 1, j = 1
            // is bit 8.
            const size_t k = static_cast<size_t>(i * 8 + j - 1);
            // Equal neighbours give 0 in the page and in its negative alike, so those pairs cannot
            // flip and are left out.
            if (thumb.at<uchar>(i, j) != thumb.at<uchar>(i, j - 1)) {
                EXPECT_NE(bits[k], flipped[k]) << i << "," << j;
            }
        }
}

TEST(ImageHashes, DistinctValuesGiveExactlyHalfTheBits)
{
    // A ramp in both directions makes every low-band value distinct.
    cv::Mat ramp(32, 32, CV_32F);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ramp.at<float>(y, x) = static_cast<float>(x * 9 + y);
    const std::vector<int> bits = haar_wavelet_bits(ramp);
    ASSERT_EQ(bits.size(), 64u);
    // With 64 distinct values the lower median is the 32nd, which leaves exactly 32 values
    // strictly above it.
    EXPECT_EQ(std::accumulate(bits.begin(), bits.end(), 0), 32);
    // The low band is the 4x4 block mean: its left column is darker.
    EXPECT_EQ(bits[0], 0);
    // The last block has the highest mean, 295, against 15 for the first and a median of 151.
    EXPECT_EQ(bits[63], 1);
}
