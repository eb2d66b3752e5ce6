// Location-mark alignment: the size window of a found mark, the quadrant
// coverage of the mark transform and the dropping of crowded marks.
#include "location_alignment.h"
#include "small_box_comparison.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <vector>

TEST(LocationMarks, SizeWindow)
{
    struct Case {
        const char* name;
        int cw, ch, w0, h0;
        bool fits;
    };
    // 40-pixel mark: from min(32, 34) to max(48, 46), bounds excluded.
    // 10-pixel mark: from min(8, 4) to max(12, 16): the 6-pixel slack rules.
    const std::vector<Case> cases = {
        {"exact size", 40, 40, 40, 40, true},
        {"lower bound excluded", 32, 40, 40, 40, false},
        {"just above the lower bound", 33, 40, 40, 40, true},
        {"just below the upper bound", 40, 47, 40, 40, true},
        {"upper bound excluded", 40, 48, 40, 40, false},
        {"small mark uses the slack, low", 5, 10, 10, 10, true},
        {"small mark lower bound excluded", 4, 10, 10, 10, false},
        {"small mark uses the slack, high", 15, 10, 10, 10, true},
        {"small mark upper bound excluded", 10, 16, 10, 10, false},
        {"each side against its own size", 20, 60, 20, 60, true},
        {"sides swapped", 60, 20, 20, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(location_size_fits(c.cw, c.ch, c.w0, c.h0), c.fits);
    }
}

TEST(LocationMarks, FitNeedsThreeQuadrantsAndAPlausibleTransform)
{
    const int w = 2000, h = 2800;
    const std::vector<cv::Point2f> corners = {{100, 100}, {1900, 100}, {100, 2700}, {1900, 2700}};
    const auto moved = [](const std::vector<cv::Point2f>& points, float scale, cv::Point2f shift) {
        std::vector<cv::Point2f> out;
        for (const cv::Point2f& p : points)
            out.push_back(p * scale + shift);
        return out;
    };
    struct Case {
        const char* name;
        std::vector<cv::Point2f> templ;
        std::vector<cv::Point2f> scan;
        int expected;
    };
    const std::vector<cv::Point2f> upper = {{100, 100}, {1900, 100}, {1000, 120}, {500, 90}};
    const std::vector<Case> cases = {
        {"four corners, shifted", corners, moved(corners, 1.0f, {25, -12}), 0},
        {"three corners",
         {corners[0], corners[1], corners[3]},
         moved({corners[0], corners[1], corners[3]}, 1, {5, 5}),
         0},
        {"upper half only: coverage 2", upper, moved(upper, 1.0f, {10, 10}), -1},
        {"scaled by 1.2: implausible", corners, moved(corners, 1.2f, {0, 0}), -1},
        {"nothing found", {}, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat M;
        EXPECT_EQ(fit_mark_transform(c.templ, c.scan, w, h, M), c.expected);
        if (c.expected == 0) {
            ASSERT_FALSE(M.empty());
            EXPECT_NEAR(M.at<double>(0, 2), c.scan[0].x - c.templ[0].x, 0.5);
        }
    }
}

namespace {

struct mark_page {
    cv::Mat image;
    std::vector<cv::Rect> marks;  // template rectangles
};

// A white page with 40-pixel marks at the given template positions, drawn
// moved by `shift`.
mark_page draw_marks(const std::vector<cv::Point>& positions, cv::Point shift)
{
    mark_page page;
    page.image = cv::Mat(2800, 2000, CV_8UC1, cv::Scalar(255));
    for (const cv::Point& p : positions) {
        page.marks.emplace_back(p.x, p.y, 40, 40);
        cv::rectangle(page.image, cv::Rect(p + shift, cv::Size(40, 40)), cv::Scalar(0), cv::FILLED);
    }
    return page;
}

}  // namespace

TEST(LocationMarks, PointsFoundAroundTheTemplatePositions)
{
    const mark_page page = draw_marks({{100, 100}, {1860, 100}, {100, 2660}, {1860, 2660}}, {30, -20});
    std::vector<cv::Point2f> template_points, scan_points;
    cv::Mat M;
    ASSERT_EQ(affine_by_location_point(template_points, scan_points, page.marks, page.image, M, nullptr), 0);
    ASSERT_EQ(template_points.size(), 4u);
    EXPECT_EQ(template_points[0], cv::Point2f(120, 120));
    EXPECT_EQ(scan_points[0], cv::Point2f(150, 100));
    EXPECT_NEAR(M.at<double>(0, 2), 30.0, 0.01);
    EXPECT_NEAR(M.at<double>(1, 2), -20.0, 0.01);
}

TEST(LocationMarks, CrowdedMarksAreDropped)
{
    // Two marks 150 pixels apart in the upper left: both go, leaving three
    // quadrants from the other marks.
    const mark_page page = draw_marks({{100, 100}, {250, 100}, {1860, 100}, {100, 2660}, {1860, 2660}}, {10, 10});
    std::vector<cv::Point2f> template_points, scan_points;
    cv::Mat M;
    EXPECT_EQ(affine_by_location_point(template_points, scan_points, page.marks, page.image, M, nullptr), 0);
    ASSERT_EQ(template_points.size(), 3u);
    for (const cv::Point2f& p : template_points)
        EXPECT_GT(p.x + p.y, 1000.0f);

    // A second blot beside a mark: both finds are dropped, and with them the
    // only mark of that quadrant.
    mark_page blotted = draw_marks({{100, 100}, {1860, 100}, {100, 2660}, {1860, 2660}}, {0, 0});
    cv::rectangle(blotted.image, cv::Rect(1860, 2580, 40, 40), cv::Scalar(0), cv::FILLED);
    EXPECT_EQ(affine_by_location_point(template_points, scan_points, blotted.marks, blotted.image, M, nullptr), 0);
    EXPECT_EQ(template_points.size(), 3u);
    EXPECT_EQ(scan_points.size(), 3u);
}

TEST(LocationMarks, MarksOutOfTheirWindowsAreNotFound)
{
    // Moved by 150 pixels, further than the search margin: only pieces of
    // marks remain in the windows, which do not fit the size window.
    const mark_page page = draw_marks({{100, 100}, {1860, 100}, {100, 2660}, {1860, 2660}}, {150, 0});
    std::vector<cv::Point2f> template_points, scan_points;
    cv::Mat M;
    EXPECT_EQ(affine_by_location_point(template_points, scan_points, page.marks, page.image, M, nullptr), -1);
    EXPECT_TRUE(M.empty());
}

namespace {

const std::vector<cv::Point> CORNERS = {{100, 100}, {1860, 100}, {100, 2660}, {1860, 2660}};

// 1-bit dots: every pixel of the image darker than white turns black with the
// probability its darkness gives (a mark at grey 77 becomes about 70 % black
// dots, as a dithering scanner leaves lean print).
cv::Mat random_dither(const cv::Mat& grey, uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat noise(grey.size(), CV_8UC1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 255);
    cv::Mat dots;
    cv::compare(grey, noise, dots, cv::CMP_GT);  // 255 where the paper stays white
    return dots;
}

// L-shaped marks of 80 x 80 pixels whose 40-pixel corner square, toward the
// page corner, is the recorded rectangle.
mark_page draw_l_marks(cv::Point shift)
{
    mark_page page = draw_marks(CORNERS, shift);
    for (const cv::Rect& r : page.marks) {
        const int dx = r.x < 1000 ? 40 : -40;
        const int dy = r.y < 1400 ? 40 : -40;
        cv::rectangle(page.image, r + shift + cv::Point(dx, 0), cv::Scalar(0), cv::FILLED);
        cv::rectangle(page.image, r + shift + cv::Point(0, dy), cv::Scalar(0), cv::FILLED);
    }
    return page;
}

}  // namespace

TEST(LocationMarks, DitheredMarksAreFound)
{
    // Marks printed at grey 77 and dithered: about 70 % of each mark's box
    // is ink, under the three quarters a solid mark needs; measured on a
    // lightly smoothed copy, they are solid marks again.
    for (const int grey : {77, 100}) {
        SCOPED_TRACE(grey);
        mark_page page = draw_marks(CORNERS, {30, -20});
        page.image.setTo(cv::Scalar(grey), page.image == 0);
        page.image = random_dither(page.image, 17);
        std::vector<cv::Point2f> template_points, scan_points;
        cv::Mat M;
        ASSERT_EQ(affine_by_location_point(template_points, scan_points, page.marks, page.image, M, nullptr), 0);
        ASSERT_EQ(template_points.size(), 4u);
        EXPECT_NEAR(M.at<double>(0, 2), 30.0, 1.0);
        EXPECT_NEAR(M.at<double>(1, 2), -20.0, 1.0);
    }
    // Dots that only add up to a light grey stay paper.
    mark_page faint = draw_marks(CORNERS, {0, 0});
    faint.image.setTo(cv::Scalar(200), faint.image == 0);
    faint.image = random_dither(faint.image, 5);
    std::vector<cv::Point2f> template_points, scan_points;
    cv::Mat M;
    EXPECT_EQ(affine_by_location_point(template_points, scan_points, faint.marks, faint.image, M, nullptr), -1);
}

TEST(LocationMarks, MarksAreLearntFromTheTemplate)
{
    struct Case {
        const char* name;
        mark_page templ;
        cv::Size size;
        double ink_fraction;
        cv::Point2f offset;  // of the first (upper left) mark
    };
    mark_page framed = draw_marks(CORNERS, {0, 0});
    cv::line(framed.image, cv::Point(60, 0), cv::Point(60, 2799), cv::Scalar(0), 3);
    cv::rectangle(framed.image, cv::Rect(60, 110, 40, 10), cv::Scalar(0), cv::FILLED);
    const std::vector<Case> cases = {
        {"solid squares keep their rectangles", draw_marks(CORNERS, {0, 0}), {40, 40}, LOCATION_INK_FRACTION, {0, 0}},
        {"an L whose corner square is recorded",
         draw_l_marks({0, 0}),
         {80, 80},
         LOCATION_INK_FRACTION * 0.75,
         {-20, -20}},
        {"a mark joined to a frame line keeps its rectangle", framed, {40, 40}, LOCATION_INK_FRACTION, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<location_mark> marks = learn_location_marks(c.templ.image, c.templ.marks);
        ASSERT_EQ(marks.size(), c.templ.marks.size());
        EXPECT_EQ(marks[0].size, c.size);
        EXPECT_NEAR(marks[0].ink_fraction, c.ink_fraction, 1e-9);
        EXPECT_EQ(marks[0].centre_offset, c.offset);
    }
}

TEST(LocationMarks, ComponentBoxesAsOpenCVLabelsThem)
{
    // Same boxes in the same order as the labelling of the library, whose
    // numbering (by 2 x 2 blocks) differs from a pixel raster order.
    struct Case {
        const char* name;
        cv::Size size;
        double density;  // of set pixels
        int grain;       // side of the blocks the noise is drawn in
    };
    const std::vector<Case> cases = {
        {"one pixel, set", {1, 1}, 1.0, 1},
        {"one column", {1, 37}, 0.5, 1},
        {"one row", {41, 1}, 0.5, 1},
        {"odd sides, sparse dots", {97, 61}, 0.1, 1},
        {"odd sides, half set", {101, 77}, 0.5, 1},
        {"mostly set", {64, 64}, 0.85, 1},
        {"blobs off the block grid", {263, 245}, 0.35, 3},
        {"wide rows of blank paper", {341, 90}, 0.02, 5},
        {"nothing set", {20, 20}, 0.0, 1},
    };
    cv::RNG rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat noise(c.size.height / c.grain + 2, c.size.width / c.grain + 2, CV_8UC1);
        for (int y = 0; y < noise.rows; ++y)
            for (int x = 0; x < noise.cols; ++x)
                noise.at<uchar>(y, x) = rng.uniform(0.0, 1.0) < c.density ? 255 : 0;
        cv::Mat grown;
        cv::resize(noise, grown, cv::Size(), c.grain, c.grain, cv::INTER_NEAREST);
        // A view with rows wider than its own: the offset breaks the grain.
        const cv::Mat image = grown(cv::Rect(c.grain / 2, c.grain / 3, c.size.width, c.size.height));
        cv::Mat labels, stats, centroids;
        const int n = cv::connectedComponentsWithStats(image, labels, stats, centroids, 8, CV_32S);
        std::vector<cv::Rect> expected;
        for (int i = 1; i < n; ++i)
            expected.emplace_back(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                                  stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        EXPECT_EQ(binary_component_boxes(image), expected);
    }
}

TEST(LocationMarks, LShapedMarksAreFoundByTheirLearntShape)
{
    // The L is twice the recorded square: the square's size window never
    // fits it, the learnt shape does, and the pairs still name the squares.
    const mark_page templ = draw_l_marks({0, 0});
    const mark_page scan = draw_l_marks({30, -20});
    const std::vector<location_mark> marks = learn_location_marks(templ.image, templ.marks);
    std::vector<cv::Point2f> template_points, scan_points;
    cv::Mat M;
    EXPECT_EQ(affine_by_location_point(template_points, scan_points, scan.marks, scan.image, M, nullptr), -1);
    ASSERT_EQ(affine_by_location_point(template_points, scan_points, scan.marks, scan.image, M, nullptr, &marks), 0);
    ASSERT_EQ(template_points.size(), 4u);
    EXPECT_EQ(template_points[0], cv::Point2f(120, 120));
    EXPECT_EQ(scan_points[0], cv::Point2f(150, 100));
    EXPECT_NEAR(M.at<double>(0, 2), 30.0, 0.01);
    EXPECT_NEAR(M.at<double>(1, 2), -20.0, 0.01);
}

TEST(RegionClip, ClippedToTheImageEdges)
{
    struct Case {
        const char* name;
        cv::Rect region;
        cv::Rect clipped;
    };
    // Unlike clampRectToImage, a region reaching the edge keeps the last
    // column and row.
    const std::vector<Case> cases = {
        {"inside", cv::Rect(10, 20, 30, 40), cv::Rect(10, 20, 30, 40)},
        {"negative start", cv::Rect(-5, -8, 30, 40), cv::Rect(0, 0, 30, 40)},
        {"reaching the right edge", cv::Rect(80, 10, 30, 20), cv::Rect(80, 10, 20, 20)},
        {"ending exactly at the edge", cv::Rect(70, 10, 30, 20), cv::Rect(70, 10, 30, 20)},
        {"starting beyond the image", cv::Rect(120, 90, 30, 20), cv::Rect(99, 79, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clip_region_to_image(c.region, 100, 80), c.clipped);
    }
}
