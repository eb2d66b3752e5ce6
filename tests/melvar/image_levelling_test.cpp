/*
 * Checks how a tilted page is measured and turned level, and how whole files go through
 * api_img_rotate. Drawn and generated sheets are tilted by known angles, and the result is
 * measured by a separate line detector, so the code under test is not judged by its own
 * measurement. Two sign conventions meet here: a turn is positive clockwise, while a measured tilt
 * is positive when lines rise to the right, so a turn of 2.5 shows as a tilt of -2.5. The smaller
 * steps of the detection (segment angle, qualification, rounding and vote) are also tested alone.
 * Failures are told apart by return code and must not touch the destination file.
 */
#include "image_levelling.h"
#include "sheetgen.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives each test its own scratch folder, made before the test and deleted after it. Process id
// and test name are both part of the folder name, so tests running in parallel do not overwrite
// each other's images.
class ImageLevelling : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
            ("melvar_levelling_" + std::to_string(::getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so files of an interrupted earlier run could still lie in this
        // folder.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string write(const std::string& name, const cv::Mat& image) const
    {
        const std::string p = path(name);
        // An ASSERT macro returns without a value and does not compile in a function returning a
        // string; EXPECT records the failure and goes on.
        EXPECT_TRUE(cv::imwrite(p, image));
        return p;
    }

    fs::path dir_;
};

// An answer-sheet-like page: ruled frame, a bubble block, boxes and lines of
// text-like strokes, black on white.
cv::Mat sheet_image(int width = 1200, int height = 1600)
{
    cv::Mat page(height, width, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Scalar ink(20, 20, 20);
    cv::rectangle(page, cv::Rect(120, 140, width - 240, height - 280), ink, 3);
    cv::rectangle(page, cv::Rect(160, 180, 420, 240), ink, 2);
    // The fixed seed draws the same letters each time, so every angle is tried on the same page.
    cv::RNG rng(5);
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 10; ++col)
            cv::ellipse(page, cv::Point(640 + col * 44, 200 + row * 36), cv::Size(14, 9), 0, 0, 360, ink, 2);
    // These rules run 880 pixels at the default width, well over the third of the width that
    // measured_tilt asks of a segment.
    for (int y = 480; y < height - 220; y += 90) {
        cv::line(page, cv::Point(160, y), cv::Point(width - 160, y), ink, 2);
        for (int x = 170; x < width - 260; x += 26)
            cv::putText(page, std::string(1, static_cast<char>('A' + rng.uniform(0, 26))), cv::Point(x, y - 20),
                        cv::FONT_HERSHEY_SIMPLEX, 0.7, ink, 2);
    }
    return page;
}

// Angle of the long near-horizontal lines of a page by OpenCV's own
// detector, median of the segment angles (positive: rising to the right).
double measured_tilt(const cv::Mat& colour)
{
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    cv::resize(grey, grey, cv::Size(), 0.5, 0.5, cv::INTER_AREA);  // angles survive, time halves
    std::vector<cv::Vec4f> segments;
    cv::createLineSegmentDetector(cv::LSD_REFINE_NONE)->detect(grey, segments);
    std::vector<double> angles;
    for (const cv::Vec4f& s : segments) {
        const double dx = s[2] - s[0];
        const double dy = s[3] - s[1];
        // Keeps only segments at least a third of the page wide and nearer to horizontal than
        // vertical, which drops letters, bubbles and the sides of the frame.
        if (std::hypot(dx, dy) < grey.cols / 3.0 || std::fabs(dy) > std::fabs(dx))
            continue;
        // Image y grows downwards, hence the minus sign. A segment given from right to left comes
        // out near 180 degrees and is folded back: dx = -100, dy = 2 gives -178.9, then 1.1.
        double a = -std::atan2(dy, dx) * 180.0 / CV_PI;
        if (a > 90)
            a -= 180;
        if (a < -90)
            a += 180;
        angles.push_back(a);
    }
    if (angles.empty())
        return 1e9;
    std::nth_element(angles.begin(), angles.begin() + angles.size() / 2, angles.end());
    return angles[angles.size() / 2];
}

}  // namespace

TEST_F(ImageLevelling, TurnedSheetComesBackLevel)
{
    const cv::Mat sheet = sheet_image();
    for (float turn : {-5.0f, -3.2f, -1.0f, -0.4f, 0.7f, 2.5f, 5.0f}) {
        SCOPED_TRACE(testing::Message() << "turned by " << turn);
        cv::Mat turned;
        rotate_image_by_angle(sheet, turned, 255, turn);
        // Confirms the input before anything is detected: if the turn itself were wrong, the later
        // checks would mean nothing.
        ASSERT_NEAR(measured_tilt(turned), -turn, 0.2);

        float found = 0.0f;
        ASSERT_TRUE(detect_level_angle(turned, found));
        EXPECT_NEAR(found, -turn, 0.2);

        const std::string src = write("turned.bmp", turned);
        const std::string dst = path("level.bmp");
        // With the flag set, the angle is taken from the detection; the 0.0 passed along would
        // leave the page tilted.
        ASSERT_EQ(api_img_rotate(src, dst, true, 0.0f), 0);
        const cv::Mat level = cv::imread(dst, cv::IMREAD_COLOR);
        ASSERT_FALSE(level.empty());
        EXPECT_NEAR(measured_tilt(level), 0.0, 0.2);
    }
}

TEST_F(ImageLevelling, ManualAnglesAndQuarterTurns)
{
    // Asymmetric content so that each turn is recognisable.
    cv::Mat image(60, 100, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::rectangle(image, cv::Rect(0, 0, 20, 10), cv::Scalar(0, 0, 255), cv::FILLED);
    const std::string src = write("source.png", image);

    cv::Mat clockwise, half, counter;
    cv::rotate(image, clockwise, cv::ROTATE_90_CLOCKWISE);
    cv::rotate(image, half, cv::ROTATE_180);
    cv::rotate(image, counter, cv::ROTATE_90_COUNTERCLOCKWISE);

    struct Case {
        float angle;
        cv::Mat expected;
    };
    // The fraction of 90.7 does not prevent the exact quarter turn, and -270 equals 90. An angle
    // of 450 is not reduced to 90: the image comes back unturned.
    const std::vector<Case> cases = {
        {90.0f, clockwise}, {90.7f, clockwise}, {-270.0f, clockwise}, {180.0f, half},  {-180.0f, half},
        {270.0f, counter},  {-90.0f, counter},  {360.0f, image},      {450.0f, image}, {0.0f, image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle);
        const std::string dst = path("out.png");
        // Every case writes to the same path, so the last output is removed first; otherwise it
        // could be read as the result of a call that wrote nothing.
        fs::remove(dst);
        ASSERT_EQ(api_img_rotate(src, dst, false, c.angle), 0);
        const cv::Mat out = cv::imread(dst, cv::IMREAD_COLOR);
        ASSERT_EQ(out.size(), c.expected.size());
        // PNG is lossless and quarter turns only move pixels, so the match must be exact.
        EXPECT_EQ(cv::norm(out, c.expected, cv::NORM_INF), 0.0);
    }
}

TEST_F(ImageLevelling, SmallAnglesTurnOnAnEnlargedWhiteCanvas)
{
    cv::Mat image(600, 1000, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::Mat out;
    // The canvas holds the turned bounds: 1000 * cos 30 + 600 * sin 30 = 1166 wide and 600 * cos
    // 30 + 1000 * sin 30 = 1019.6, rounded to 1020, high.
    rotate_image_by_angle(image, out, 255, 30.0f);
    EXPECT_EQ(out.cols, 1166);
    EXPECT_EQ(out.rows, 1020);
    // Padding and uncovered corners are white; the middle is the black page.
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(out.at<cv::Vec3b>(510, 583), cv::Vec3b(0, 0, 0));

    // Positive angles turn clockwise: a mark right of the centre moves down.
    cv::Mat mark(200, 200, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::circle(mark, cv::Point(180, 100), 6, cv::Scalar(0, 0, 0), cv::FILLED);
    cv::Mat turned;
    rotate_image_by_angle(mark, turned, 255, 20.0f);
    cv::Mat grey;
    cv::cvtColor(turned, grey, cv::COLOR_BGR2GRAY);
    // Inverting gives white the weight 0, so m01 / m00 is the mean row of the mark alone. The mark
    // starts 80 pixels right of the centre and sinks by 80 * sin 20 = 27 pixels, clear of the 20
    // demanded.
    const cv::Moments m = cv::moments(255 - grey);
    EXPECT_GT(m.m01 / m.m00, turned.rows / 2.0 + 20.0);

    const std::string src = write("black.png", cv::Mat(60, 100, CV_8UC3, cv::Scalar(0, 0, 0)));
    ASSERT_EQ(api_img_rotate(src, path("small.png"), false, 0.9f), 0);
    // Turned bounds 101.4 x 62.1 round to 101 x 62; an odd surplus loses its
    // last pixel, so only the rows grow.
    const cv::Mat small = cv::imread(path("small.png"));
    EXPECT_EQ(small.cols, 100);
    EXPECT_EQ(small.rows, 62);
}

TEST_F(ImageLevelling, RoundsToOneDecimalHalvesAwayFromZero)
{
    struct Case {
        float in, out;
    };
    for (const Case& c : std::vector<Case>{
             {0.573f, 0.6f}, {0.549f, 0.5f}, {-0.573f, -0.6f}, {0.04f, 0.0f}, {-0.05f, -0.1f}, {4.96f, 5.0f}}) {
        SCOPED_TRACE(c.in);
        EXPECT_FLOAT_EQ(round_level_angle(c.in), c.out);
    }
}

TEST_F(ImageLevelling, SegmentAnglesQualifyingAndVote)
{
    // Rising to the right is positive; the endpoint order does not matter.
    EXPECT_NEAR(level_segment_angle({100, 200, 300, 198}), 0.573, 0.001);
    EXPECT_NEAR(level_segment_angle({300, 198, 100, 200}), 0.573, 0.001);
    EXPECT_FLOAT_EQ(round_level_angle(level_segment_angle({100, 200, 300, 198})), 0.6f);
    EXPECT_NEAR(level_segment_angle({100, 100, 200, 110}), -5.71, 0.01);
    // Equal x: the first endpoint is the right one.
    EXPECT_NEAR(level_segment_angle({80, 60, 80, 90}), 90.0, 0.001);
    EXPECT_NEAR(level_segment_angle({80, 90, 80, 60}), -90.0, 0.001);

    struct Qualify {
        cv::Vec4i segment;
        bool votes;
    };
    // Half-size page 600 wide: at least 50 pixels long.
    for (const Qualify& q : std::vector<Qualify>{{{60, 60, 300, 62}, true},
                                                 {{49, 60, 300, 62}, false},    // near the left edge
                                                 {{60, 300, 200, 40}, false},   // reaches the top band
                                                 {{60, 300, 109, 300}, false},  // too short
                                                 {{60, 300, 110, 300}, true},
                                                 {{400, 790, 599, 795}, true}}) {  // right and bottom edges vote
        SCOPED_TRACE(testing::Message() << q.segment);
        // The length limit is inclusive: x from 60 to 109 is 49 pixels and fails, to 110 is 50 and
        // passes. Only the left and top margins exclude a segment.
        EXPECT_EQ(qualifies_for_levelling(q.segment, 600), q.votes);
    }

    float winner = 99.0f;
    EXPECT_FALSE(vote_level_angle({}, winner));
    // Without votes the output argument keeps its old value, so the returned flag has to be
    // checked first.
    EXPECT_EQ(winner, 99.0f);
    EXPECT_TRUE(vote_level_angle({1.2f, -0.4f, -0.4f, 1.2f, -0.4f, 1.2f}, winner));
    EXPECT_FLOAT_EQ(winner, 1.2f);  // a tie goes to the angle detected first
    // Here 1.2 is the first to collect three votes, yet -0.4 wins the 3:3 tie because it appears
    // first in the list.
    EXPECT_TRUE(vote_level_angle({-0.4f, 1.2f, 1.2f, 1.2f, -0.4f, -0.4f}, winner));
    EXPECT_FLOAT_EQ(winner, -0.4f);
    // The order matters only in a tie: 1.2 has two votes and beats the earlier 0.3.
    EXPECT_TRUE(vote_level_angle({0.3f, 1.2f, 0.7f, 1.2f}, winner));
    EXPECT_FLOAT_EQ(winner, 1.2f);
}

TEST_F(ImageLevelling, FailuresLeaveTheDestinationAlone)
{
    // The file starts with known content, and the failing calls that follow are all pointed at it;
    // the last lines of the test check that none of them replaced it.
    const std::string dst = path("dest.png");
    {
        std::ofstream keep(dst);
        keep << "old";
    }
    EXPECT_EQ(api_img_rotate(path("missing.png"), dst, false, 10.0f), 255);
    {
        std::ofstream junk(path("junk.jpg"));
        junk << "not an image";
    }
    // A file that exists but holds no image gives the same code, 255, as a missing one.
    EXPECT_EQ(api_img_rotate(path("junk.jpg"), dst, true, 0.0f), 255);

    // A blank page, and a page with lines only near the top and left edges.
    const std::string blank = write("blank.png", cv::Mat(800, 600, CV_8UC3, cv::Scalar(255, 255, 255)));
    // Code 1 means the image was read but no line qualified to give an angle.
    EXPECT_EQ(api_img_rotate(blank, dst, true, 0.0f), 1);
    cv::Mat edges(800, 600, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::line(edges, cv::Point(20, 40), cv::Point(580, 40), cv::Scalar(0, 0, 0), 3);     // near the top
    cv::line(edges, cv::Point(150, 400), cv::Point(170, 400), cv::Scalar(0, 0, 0), 3);  // too short
    EXPECT_EQ(api_img_rotate(write("edges.png", edges), dst, true, 0.0f), 1);

    std::ifstream kept(dst);
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "old");

    // A destination that cannot be written is reported, not taken for success.
    const std::string src = write("src.png", cv::Mat(40, 40, CV_8UC3, cv::Scalar(1, 2, 3)));
    // Code 2 covers both a missing folder and a file extension that no image format uses.
    EXPECT_EQ(api_img_rotate(src, path("no/such/folder/out.png"), false, 0.0f), 2);
    EXPECT_EQ(api_img_rotate(src, path("out.unknownformat"), false, 0.0f), 2);
}

TEST_F(ImageLevelling, GeneratedAnswerSheetScansComeBackLevel)
{
    sheetgen::sheet_options options;
    options.dpi = 150;
    const sheetgen::template_sheet sheet = sheetgen::make_template(options);
    const sheetgen::sheet_answers answers = sheetgen::random_answers(sheet, 4);
    for (double skew : {-2.8, -1.3, 0.6, 2.2}) {
        SCOPED_TRACE(testing::Message() << "skew " << skew);
        sheetgen::scan_options scan;
        scan.dpi = 150;
        // This skew has the same sign as the measured tilt, so the detected angle is compared with
        // it directly, without the negation needed after rotate_image_by_angle.
        scan.rotation_degrees = skew;  // counter-clockwise: lines rise to the right
        scan.noise_sigma = 4.0;
        scan.jpeg_quality = 70;
        const sheetgen::scan_copy copy = sheetgen::make_scan(sheet, answers, scan, 9);
        const std::string src = path("scan.jpg");
        ASSERT_TRUE(sheetgen::write_scan(copy, src));

        float found = 0.0f;
        cv::Mat colour;
        // The generated scan is grey, and the detector is given a three-channel image here as in
        // the other tests.
        cv::cvtColor(copy.image, colour, cv::COLOR_GRAY2BGR);
        ASSERT_TRUE(detect_level_angle(colour, found));
        EXPECT_NEAR(found, skew, 0.2);

        const std::string dst = path("level.png");
        ASSERT_EQ(api_img_rotate(src, dst, true, 0.0f), 0);
        EXPECT_NEAR(measured_tilt(cv::imread(dst, cv::IMREAD_COLOR)), 0.0, 0.2);
    }
}
