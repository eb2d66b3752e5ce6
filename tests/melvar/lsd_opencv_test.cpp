/*
 * Pins down a line segment detector by running it on small drawn pages and hand-written segment
 * lists whose answers can be worked out on paper. Detection goes through a detector built with one
 * fixed set of parameters, and its output is reduced to the long segments or matched against the
 * strokes that were drawn. Misuse is checked by catching the raised error and comparing its text
 * exactly. The helper operations (filtering, intersecting, drawing, comparing) are fed literal
 * coordinates, so they do not depend on detection. No test leaves state behind for another.
 */
#include "lsd_opencv.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>

namespace {

// Each call builds a fresh detector. The refinement mode of -1 lies below the advanced level,
// which is why asking for significance values must fail in the error test.
cv::Ptr<lsd::LineSegmentDetector> page_detector()
{
    return lsd::createLineSegmentDetector(-1, 0.8, 0.6, 2.0, 22.5, 0.0, 0.7, 1024);
}

// Runs f and returns the assertion error it raised.
cv::Exception raised(const std::function<void()>& f)
{
    // Only OpenCV errors are caught; another exception type escapes to the test framework. If
    // nothing is raised, the failure is recorded without stopping, and the default exception
    // returned has code 0, so the caller's comparisons fail as well.
    try {
        f();
    } catch (const cv::Exception& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return cv::Exception();
}

// The bar fills columns 30 to 209 and rows 50 to 61, so its long edges lie near rows 50 and 62 and
// run from about x = 30 to x = 210. Tests that use the page rely on these numbers.
cv::Mat bar_page()
{
    cv::Mat page(120, 240, CV_8U, cv::Scalar(255));
    cv::rectangle(page, cv::Rect(30, 50, 180, 12), cv::Scalar(0), cv::FILLED);
    return page;
}

double length(const cv::Vec4i& s)
{
    return std::hypot(s[2] - s[0], s[3] - s[1]);
}

// Keeps the input order and includes segments of exactly min_length. On the bar page a limit of
// 120 keeps the sides of about 180 pixels and drops the 12-pixel ends.
std::vector<cv::Vec4i> long_segments(const std::vector<cv::Vec4i>& segments, double min_length)
{
    std::vector<cv::Vec4i> out;
    for (const cv::Vec4i& s : segments)
        if (length(s) >= min_length)
            out.push_back(s);
    return out;
}

}  // namespace

TEST(LineSegmentDetector, ChecksRaiseAssertionErrorsNamingTheSource)
{
    // The message and function are compared whole, so rewording a condition in the detector, even
    // without changing its meaning, requires the same edit here.
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
        const char* function;
    };
    // The lambdas capture these by reference and run only in the loop below. The intersection case
    // needs `lines` to be still empty when its turn comes, so the failing calls before it must not
    // fill it.
    std::vector<cv::Vec4i> lines;
    std::vector<double> nfa;
    const std::vector<Case> cases = {
        {"two channels", [&] { page_detector()->detect_lines(cv::Mat(10, 10, CV_8UC2), lines, 0.0); },
         "!_image.empty() && (_image.channels() == 3 || _image.channels() == 1)",
         "lsd::LineSegmentDetectorImpl::detect_lines"},
        {"empty", [&] { page_detector()->detect_lines(cv::Mat(), lines, 0.0); },
         "!_image.empty() && (_image.channels() == 3 || _image.channels() == 1)",
         "lsd::LineSegmentDetectorImpl::detect_lines"},
        {"significance without advanced refinement",
         [&] { page_detector()->detect_lines(bar_page(), lines, 0.0, cv::noArray(), cv::noArray(), nfa); },
         "(!_nfa.needed()) || (_nfa.needed() && doRefine >= LSD_REFINE_ADV)",
         "lsd::LineSegmentDetectorImpl::detect_lines"},
        {"bad scale", [] { lsd::createLineSegmentDetector(-1, 0.0); },
         "_scale > 0 && _sigma_scale > 0 && _quant >= 0 && _ang_th > 0 && _ang_th < 180 && _density_th >= 0 && "
         "_density_th < 1 && _n_bins > 0",
         "lsd::LineSegmentDetectorImpl::LineSegmentDetectorImpl"},
        {"draw on nothing",
         [&] {
             cv::Mat none;
             page_detector()->drawSegments(none, lines);
         },
         "!_image.empty() && (_image.channels() == 1 || _image.channels() == 3)",
         "lsd::LineSegmentDetectorImpl::drawSegments"},
        {"compare without area", [&] { page_detector()->compareSegments(cv::Size(0, 5), lines, lines); }, "sz.area()",
         "lsd::LineSegmentDetectorImpl::compareSegments"},
        {"intersection of nothing",
         [&] {
             cv::Point p;
             page_detector()->intersection(lines, lines, p);
         },
         "!line1.empty() && !line2.empty()", "lsd::LineSegmentDetectorImpl::intersection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is expected as a bare name, not as the path that a plain OpenCV assertion
        // would record.
        const cv::Exception e = raised(c.call);
        EXPECT_EQ(e.code, cv::Error::StsAssert);
        EXPECT_EQ(e.err, c.message);
        EXPECT_EQ(e.func, c.function);
        EXPECT_EQ(e.file, "lsd_opencv");
    }
}

TEST(LineSegmentDetector, DarkBarGivesOneSegmentPerEdgeInOppositeDirections)
{
    std::vector<cv::Vec4i> lines;
    page_detector()->detect_lines(bar_page(), lines, 0.0);
    const std::vector<cv::Vec4i> edges = long_segments(lines, 120.0);
    // Fatal on purpose: the two references below would index past the end if fewer edges were
    // found.
    ASSERT_EQ(edges.size(), 2u);
    const cv::Vec4i& a = edges[0];
    const cv::Vec4i& b = edges[1];
    // One edge near row 50, the other near row 62, both spanning the bar.
    const int ya = (a[1] + a[3]) / 2;
    // Averaging the end rows tolerates a slight tilt. The min and max that follow make the check
    // independent of which edge is reported first.
    const int yb = (b[1] + b[3]) / 2;
    EXPECT_NEAR(std::min(ya, yb), 50, 2);
    EXPECT_NEAR(std::max(ya, yb), 62, 2);
    // The bar is dark below its upper edge and above its lower one, so the gradients oppose each
    // other. One x step is about 180 and the other about -180, which makes the product negative.
    EXPECT_LT((a[2] - a[0]) * (b[2] - b[0]), 0) << "edges run in opposite directions";
    for (const cv::Vec4i& s : edges) {
        EXPECT_NEAR(std::min(s[0], s[2]), 30, 3);
        EXPECT_NEAR(std::max(s[0], s[2]), 210, 3);
    }
}

TEST(LineSegmentDetector, GradientFloorActsOnColourOnly)
{
    const cv::Mat grey = bar_page();
    std::vector<cv::Vec4i> plain, floored;
    page_detector()->detect_lines(grey, plain, 0.0);
    // A floor of 1e9 exceeds any gradient of an 8-bit page, so identical results show that it is
    // ignored for one channel.
    page_detector()->detect_lines(grey, floored, 1e9);
    EXPECT_EQ(plain, floored);

    cv::Mat colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    std::vector<cv::Vec4i> colour_lines;
    page_detector()->detect_lines(colour, colour_lines, 0.0);
    EXPECT_EQ(long_segments(colour_lines, 120.0).size(), 2u);
    // The vector still holds the segments of the previous call, so this also requires the detector
    // to clear old output when it finds nothing.
    page_detector()->detect_lines(colour, colour_lines, 1e9);
    EXPECT_TRUE(colour_lines.empty());

    // A blank page yields no segment and no error.
    std::vector<cv::Vec4i> blank;
    page_detector()->detect_lines(cv::Mat(50, 50, CV_8U, cv::Scalar(255)), blank, 0.0);
    EXPECT_TRUE(blank.empty());
}

TEST(LineSegmentDetector, DrawnLinesAreFoundWithTheirEndpoints)
{
    struct Drawn {
        cv::Point a, b;
    };
    const std::vector<Drawn> drawn = {
        {{40, 40}, {360, 40}},    // horizontal
        {{60, 120}, {340, 150}},  // slightly falling
        {{380, 60}, {380, 260}},  // vertical
        {{50, 280}, {250, 180}},  // rising
    };
    cv::Mat page(320, 420, CV_8U, cv::Scalar(250));
    for (const Drawn& d : drawn)
        cv::line(page, d.a, d.b, cv::Scalar(20), 3, cv::LINE_AA);

    std::vector<cv::Vec4i> lines;
    page_detector()->detect_lines(page, lines, 0.0);

    // OpenCV's own detector, as a cross-check of what "found" means here.
    std::vector<cv::Vec4f> reference;
    cv::createLineSegmentDetector(cv::LSD_REFINE_NONE)->detect(page, reference);

    for (const Drawn& d : drawn) {
        SCOPED_TRACE(testing::Message() << d.a << "-" << d.b);
        // A unit vector, so that the cross products below give a sine and a distance in pixels
        // directly.
        const cv::Point2f dir = cv::Point2f(d.b - d.a) / std::hypot(d.b.x - d.a.x, d.b.y - d.a.y);
        auto covered = [&](const cv::Point2f& p, const cv::Point2f& q) {
            // Parallel within 2 degrees, within 4 pixels of the drawn line and
            // at least 80% of its length.
            const cv::Point2f v = q - p;
            const double len = std::hypot(v.x, v.y);
            // The absolute value ignores direction, so both oppositely running sides of a stroke
            // count. A zero-length segment gives 0/0, and the comparison with NaN then rejects it.
            const double sin_angle = std::fabs(v.x * dir.y - v.y * dir.x) / len;
            const cv::Point2f mid = (p + q) * 0.5f - cv::Point2f(d.a);
            // Perpendicular distance of the segment's middle from the drawn line. For the
            // horizontal stroke at y = 40, a side whose middle is (200, 38.5) gives (160, -1.5)
            // relative to the start, hence 1.5.
            const double offset = std::fabs(mid.x * dir.y - mid.y * dir.x);
            return sin_angle < std::sin(2.0 * CV_PI / 180.0) && offset < 4.0 &&
                len > 0.8 * std::hypot(d.b.x - d.a.x, d.b.y - d.a.y);
        };
        int ours = 0;
        for (const cv::Vec4i& s : lines)
            if (covered(cv::Point2f(s[0], s[1]), cv::Point2f(s[2], s[3])))
                ++ours;
        int theirs = 0;
        for (const cv::Vec4f& s : reference)
            if (covered(cv::Point2f(s[0], s[1]), cv::Point2f(s[2], s[3])))
                ++theirs;
        EXPECT_EQ(ours, theirs);
        EXPECT_EQ(ours, 2) << "one segment per side of the stroke";
    }
}

TEST(LineSegmentDetector, SegmentFilters)
{
    const auto detector = page_detector();
    // Angles are taken with y pointing down and folded into half a turn: (10, -10) points to 315
    // degrees, which becomes 135. The diagonals are about 14.1 and 28.3 long.
    const std::vector<cv::Vec4i> segments = {
        {0, 0, 10, 0},    // 0 degrees, length 10
        {0, 0, 10, -10},  // 135 degrees
        {0, 0, 0, 5},     // 90 degrees, length 5
        {5, 5, 25, 25},   // 45 degrees
    };
    struct LengthCase {
        float min_len, max_len;
        int dropped;
    };
    // A bound of -1 sets no limit. With 10 and 10 even the segment of length 10 is dropped, so the
    // bounds are not both inclusive. A minimum of 6 drops only the length 5, and a maximum of 11
    // drops the two diagonals.
    for (const LengthCase& c : std::vector<LengthCase>{{-1, -1, 0}, {10, 10, 4}, {6, -1, 1}, {-1, 11, 2}}) {
        SCOPED_TRACE(testing::Message() << c.min_len << "," << c.max_len);
        std::vector<cv::Vec4i> out;
        EXPECT_EQ(detector->filterSegmentsByLength(segments, out, c.min_len, c.max_len), c.dropped);
        EXPECT_EQ(static_cast<int>(out.size()), 4 - c.dropped);
    }

    std::vector<cv::Vec4i> out;
    // The segment at 0 degrees goes too, so an angle on the edge of this range counts as inside
    // it.
    EXPECT_EQ(detector->removeSegmentsInAngleRange(segments, out, 0, 180), 4);
    EXPECT_TRUE(out.empty());
    // The return value counts the segments dropped, not those kept: only the one at 135 degrees
    // survives out of four.
    EXPECT_EQ(detector->keepSegmentsInAngleRange(segments, out, 130, 140), 3);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], segments[1]);
    // The angle comes from the library's fast arc tangent (about 0.3 degrees).
    EXPECT_EQ(detector->removeSegmentsInAngleRange(segments, out, 40, 95), 2);
    // Those at 45 and 90 degrees are gone, and the survivors keep their input order.
    EXPECT_EQ(out, (std::vector<cv::Vec4i>{segments[0], segments[1]}));

    // A column of N x 4 integers reads the same as a list of segments.
    const cv::Mat column = cv::Mat(segments).reshape(1, 4).clone();
    EXPECT_EQ(detector->filterSegmentsByLength(column, out, 6, -1), 1);

    // An unlikely starting value shows that parallel lines return false and leave the point
    // untouched.
    cv::Point p(-7, -7);
    EXPECT_FALSE(
        detector->intersection(std::vector<cv::Vec4i>{{0, 0, 10, 0}}, std::vector<cv::Vec4i>{{0, 5, 10, 5}}, p));
    EXPECT_EQ(p, cv::Point(-7, -7));
    EXPECT_TRUE(
        detector->intersection(std::vector<cv::Vec4i>{{0, 0, 10, 0}}, std::vector<cv::Vec4i>{{5, -5, 5, 5}}, p));
    EXPECT_EQ(p, cv::Point(5, 0));
    // Infinite lines, not segments.
    EXPECT_TRUE(
        detector->intersection(std::vector<cv::Vec4i>{{0, 0, 1, 1}}, std::vector<cv::Vec4i>{{10, 0, 11, -1}}, p));
    // The lines y = x and y = 10 - x meet at (5, 5), well outside both given pieces.
    EXPECT_EQ(p, cv::Point(5, 5));
}

TEST(LineSegmentDetector, DrawAndCompare)
{
    const auto detector = page_detector();
    const std::vector<cv::Vec4i> one = {{2, 5, 30, 5}};
    const std::vector<cv::Vec4i> two = {{2, 5, 30, 5}, {10, 10, 10, 30}};

    cv::Mat canvas(40, 40, CV_8U, cv::Scalar(100));
    detector->drawSegments(canvas, one);
    // Drawing turns the grey canvas into a colour one in place. This must hold before the pixel
    // reads below, which assume three bytes per pixel.
    ASSERT_EQ(canvas.type(), CV_8UC3);
    EXPECT_EQ(canvas.at<cv::Vec3b>(5, 10), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(canvas.at<cv::Vec3b>(20, 20), cv::Vec3b(100, 100, 100));

    EXPECT_EQ(detector->compareSegments(cv::Size(40, 40), one, one), 0);
    // The result counts pixels covered by only one of the lists. The shared horizontal cancels
    // out, and the extra vertical covers rows 10 to 30 inclusive, which makes 21.
    EXPECT_EQ(detector->compareSegments(cv::Size(40, 40), one, two), 21);

    // The odd background of 7 shows that comparing paints over the given image without clearing it
    // first.
    cv::Mat painted(40, 40, CV_8UC3, cv::Scalar(7, 7, 7));
    EXPECT_EQ(detector->compareSegments(cv::Size(40, 40), one, two, painted), 21);
    EXPECT_EQ(painted.at<cv::Vec3b>(5, 10), cv::Vec3b(255, 0, 255));  // in both
    EXPECT_EQ(painted.at<cv::Vec3b>(20, 10), cv::Vec3b(0, 0, 255));   // second only
    EXPECT_EQ(painted.at<cv::Vec3b>(30, 30), cv::Vec3b(7, 7, 7));
}
