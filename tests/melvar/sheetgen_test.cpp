// The sheet generator is the ground truth of the engine's tests: these tests
// check that what it draws is what its records and expected readings say.
#include "sheetgen.h"

#include "test_folder.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>

namespace {

// Finds the first box of the given type in page order. The page must hold one, since the search
// result is dereferenced without a test against end(). The reference points into page.boxes and
// lives no longer than the page.
const template_box& first_box(const template_page& page, const std::string& type)
{
    return *std::find_if(page.boxes.begin(), page.boxes.end(), [&](const template_box& b) { return b.type == type; });
}

// Rectangle of one option inside a choice box, with positions counted from 0 at the left. The
// width the bubbles leave over is shared among the gaps between them: a box 100 px wide with 4
// options of 16 px has gaps of (100 - 64) / 3 = 12 px, so position 2 starts 56 px from the box's
// left edge. A single option has no gap, and the test for it also avoids a division by zero.
cv::Rect bubble(const template_box& box, int position)
{
    const float gap = box.option_count > 1
        ? float(double(box.rect.width() - box.option_width * box.option_count) / (box.option_count - 1))
        : 0.0f;
    return cv::Rect(box.rect.left + int((box.option_width + gap) * float(position)), box.rect.top, box.option_width,
                    box.option_height);
}

// Mean of the first channel over the rectangle: 0 is black, 255 white, so a darker fill gives a
// lower value. The rectangle must lie inside the image, or OpenCV throws.
double mean_in(const cv::Mat& image, const cv::Rect& r)
{
    return cv::mean(image(r))[0];
}

TEST(SheetGenerator, TemplateRecordsDescribeThePrintedPage)
{
    sheetgen::sheet_options options;
    options.dpi = 100;
    const sheetgen::template_sheet sheet = sheetgen::make_template(options);
    const template_page& page = sheet.page;
    EXPECT_EQ(cv::Size(sheetgen::mm_to_px(210, 100), sheetgen::mm_to_px(297, 100)), sheet.image.size());
    ASSERT_EQ(4u, page.location_points.size());
    ASSERT_EQ(2u, page.subject_points.size());
    for (const template_rect& r : page.location_points)
        EXPECT_LT(mean_in(sheet.image, {r.left, r.top, r.width(), r.height()}), 5) << "marks are solid black";
    for (const template_rect& r : page.subject_points)
        EXPECT_LT(mean_in(sheet.image, {r.left, r.top, r.width(), r.height()}), 5);

    // Boxes are tallied by type and the whole map is compared below, so a missing type, an
    // additional one or a wrong count all fail.
    std::map<std::string, int> kinds;
    for (const template_box& box : page.boxes) {
        ++kinds[box.type];
        EXPECT_GT(box.rect.rel_width, 0.0) << "normalised";
        EXPECT_GE(box.rect.left, 0);
        EXPECT_LT(box.rect.right, sheet.image.cols);
        EXPECT_LT(box.rect.bottom, sheet.image.rows);
    }
    const std::map<std::string, int> expected = {
        {"xueHao", 1},          {"barCode", 1},   {"absent", 1},     {"xuanZheTi", 20}, {"panDuanTi", 5},
        {"xuanZuoTiTiantu", 2}, {"xuanZuoTi", 1}, {"tianKongTi", 2}, {"zhuGuanti", 1},  {"zuoWen", 1}};
    EXPECT_EQ(expected, kinds);
    EXPECT_EQ(8, first_box(page, "xueHao").group_tag);
    EXPECT_EQ((std::map<std::vector<int32_t>, int32_t>{{{26, 27}, 1}}), page.option_groups);
    // The number at which a following page goes on; FurtherPagesContinueTheNumbering finds the
    // same 32 as the first fill-in question of page two.
    EXPECT_EQ(32, sheet.questions.next_question);

    // A template of another subject moves its subject marks.
    options.subject = "Physics";
    // The resolution is still 100 dpi for both templates, so a different left edge can only come
    // from the subject, not from scaling.
    EXPECT_NE(sheet.page.subject_points[0].left, sheetgen::make_template(options).page.subject_points[0].left);
}

TEST(SheetGenerator, FurtherPagesContinueTheNumbering)
{
    test_folder dir;
    sheetgen::sheet_options options;
    options.dpi = 80;
    const std::vector<sheetgen::template_sheet> sheets = sheetgen::make_templates(options, 2, dir.path());
    ASSERT_EQ(2u, sheets.size());
    EXPECT_EQ(dir / "template_2.png", sheets[1].page.image_path);
    EXPECT_TRUE(std::filesystem::exists(dir / "template_2.png"));
    EXPECT_EQ(32, sheets[1].questions.fill_in.front());
    // The choice questions stay on the first page; the second one starts directly with fill-in
    // questions.
    EXPECT_TRUE(sheets[1].questions.choices.empty());
    EXPECT_EQ(2u, sheetgen::pages_of(sheets).size());
}

TEST(SheetGenerator, InksAndExpectedReadings)
{
    sheetgen::sheet_options options;
    options.dpi = 150;
    options.multiple_answer = {2};
    const sheetgen::template_sheet sheet = sheetgen::make_template(options);
    sheetgen::sheet_answers answers;
    // The fifth column is left blank. The reading must keep a space there, so that the digits
    // after it stay in their own columns.
    answers.exam_number = "0123 567";
    // Positions count from 0, so 0 is A and 3 is D. Question 3 gets two marks although only
    // question 2 allows several answers; the inks below decide which of the two counts.
    answers.choices = {{1, {0}}, {2, {1, 3}}, {3, {0, 2}}, {4, {1}}, {5, {2}}, {6, {3}}};
    answers.inks = {{{3, 0}, sheetgen::ink::light},
                    {{3, 2}, sheetgen::ink::heavy},
                    {{5, 2}, sheetgen::ink::partial},
                    {{6, 3}, sheetgen::ink::light}};
    // Question 4 is filled at B and then erased, while question 7 has an erasure with no answer at
    // all. Both must look nearly white and read as unanswered.
    answers.erasures = {{4, 1}, {7, 0}};
    answers.judges = {{21, 1}, {22, 0}};
    answers.optional_chosen = {27};
    answers.absent = true;
    answers.bar_code = "12345";
    // Scanned at the template's own 150 dpi, so the template's box coordinates can be used on the
    // copy unchanged. The size check that follows guards this.
    const sheetgen::scan_copy copy = sheetgen::make_scan(sheet, answers, sheetgen::scan_options{150}, 1);
    ASSERT_EQ(sheet.image.size(), copy.image.size());

    // Darkness by ink, measured in the undistorted copy.
    struct ink_case {
        const char* name;
        int question, position;
        // Accepted range of the mean grey, low included and high excluded; 256 therefore still
        // admits pure white at 255.
        double low, high;
    };
    const std::vector<ink_case> inks = {
        {"normal", 1, 0, 0, 80},    {"heavy", 3, 2, 0, 50},    {"light", 6, 3, 100, 160},
        {"erased", 4, 1, 200, 245}, {"empty", 1, 1, 200, 256}, {"erased, never answered", 7, 0, 200, 245},
    };
    // Choice boxes by question number. The pointers refer into sheet.page.boxes, which stays
    // unchanged for the rest of the test.
    std::map<int, const template_box*> boxes;
    for (const template_box& box : sheet.page.boxes)
        if (box.type == "xuanZheTi")
            boxes[box.ids[0]] = &box;
    for (const ink_case& c : inks) {
        SCOPED_TRACE(c.name);
        const double m = mean_in(copy.image, bubble(*boxes.at(c.question), c.position));
        EXPECT_GE(m, c.low);
        EXPECT_LT(m, c.high);
    }
    // A partial fill covers the bubble from the left: the left half must be dark and the last
    // quarter light. The third quarter is not measured, which leaves room for the edge of the
    // fill, and a 1 px margin keeps the bubble's border out of both means.
    const cv::Rect partial = bubble(*boxes.at(5), 2);
    EXPECT_LT(mean_in(copy.image, {partial.x + 1, partial.y + 1, partial.width / 2, partial.height - 2}), 80);
    EXPECT_GT(mean_in(copy.image,
                      {partial.x + partial.width * 3 / 4, partial.y + 1, partial.width / 4 - 1, partial.height - 2}),
              150);

    const sheetgen::expected_reading& e = copy.expected;
    EXPECT_EQ("0123 567", e.exam_number);
    EXPECT_TRUE(e.absent);
    EXPECT_EQ("12345", e.bar_code);
    EXPECT_EQ("A", e.choices.at(1));
    EXPECT_EQ("B,D", e.choices.at(2));  // several answers allowed
    EXPECT_EQ("C", e.choices.at(3));    // a double mark: the darker one
    EXPECT_EQ("-1", e.choices.at(4));   // erased
    EXPECT_EQ("C", e.choices.at(5));    // partial counts
    EXPECT_EQ("-1", e.choices.at(7));
    EXPECT_EQ(1, e.multiple.at(2));
    EXPECT_EQ(1, e.judges.at(21));
    EXPECT_EQ(0, e.judges.at(22));
    // Question 23 was not answered. It reads -1, because 0 is itself an answer, as question 22
    // shows.
    EXPECT_EQ(-1, e.judges.at(23));
    EXPECT_FALSE(e.optional.at(26));
    EXPECT_TRUE(e.optional.at(27));
}

TEST(SheetGenerator, ScannerDistortionsMoveThePage)
{
    sheetgen::sheet_options options;
    options.dpi = 100;
    const sheetgen::template_sheet sheet = sheetgen::make_template(options);
    const sheetgen::sheet_answers answers = sheetgen::random_answers(sheet, 11);
    const template_rect& mark = sheet.page.location_points[0];  // upper left
    const cv::Point2d centre(mark.left + mark.width() / 2.0, mark.top + mark.height() / 2.0);

    struct distortion_case {
        const char* name;
        sheetgen::scan_options scan;
        cv::Size size;
        cv::Point2d mark_at;  // expected centre of the upper-left mark in the scan
    };
    // Starts from default settings at the template's 100 dpi and applies one change, so that each
    // case shows a single distortion.
    auto with = [](auto change) {
        sheetgen::scan_options s;
        s.dpi = 100;
        change(s);
        return s;
    };
    const cv::Size page = sheet.image.size();
    // Expected positions follow from the geometry. Upside down mirrors the mark through the page
    // centre, 200 dpi doubles every coordinate, and scaling stretches about the centre while the
    // image size stays: a mark 400 px left of the centre lands 412 px left of it at 1.03.
    const std::vector<distortion_case> cases = {
        {"clean", with([](auto&) {}), page, centre},
        {"shifted 5 mm right, 2 mm down", with([](auto& s) {
             s.shift_x_mm = 5;
             s.shift_y_mm = 2;
         }),
         page, centre + cv::Point2d(sheetgen::mm_to_px(5, 100), sheetgen::mm_to_px(2, 100))},
        {"upside down", with([](auto& s) { s.upside_down = true; }), page,
         cv::Point2d(page.width - centre.x, page.height - centre.y)},
        {"200 dpi", with([](auto& s) { s.dpi = 200; }), {page.width * 2, page.height * 2}, centre * 2},
        {"3 % long", with([](auto& s) { s.scale = 1.03; }), page,
         cv::Point2d(page.width / 2.0, page.height / 2.0) +
             (centre - cv::Point2d(page.width / 2.0, page.height / 2.0)) * 1.03},
    };
    for (const distortion_case& c : cases) {
        SCOPED_TRACE(c.name);
        const sheetgen::scan_copy copy = sheetgen::make_scan(sheet, answers, c.scan, 11);
        ASSERT_EQ(c.size, copy.image.size());
        // Centre of the dark blob around where the mark should be.
        const int r = 30 * c.scan.dpi / 100;
        // The window grows with the resolution, 30 px each way at 100 dpi and 60 at 200, to cover
        // the same piece of paper. It is clipped to the image because taking a region beyond the
        // edge would throw.
        const cv::Rect window = cv::Rect(cvRound(c.mark_at.x) - r, cvRound(c.mark_at.y) - r, 2 * r, 2 * r) &
            cv::Rect(0, 0, copy.image.cols, copy.image.rows);
        cv::Mat dark = copy.image(window) < 100;
        // With the binary flag each dark pixel counts as 1, so m00 is their number and m10 / m00
        // their mean x within the window. An empty window would divide by zero, hence the
        // assertion; adding window.x and window.y returns to scan coordinates.
        const cv::Moments m = cv::moments(dark, true);
        ASSERT_GT(m.m00, 0);
        EXPECT_NEAR(c.mark_at.x, window.x + m.m10 / m.m00, 2.0);
        EXPECT_NEAR(c.mark_at.y, window.y + m.m01 / m.m00, 2.0);
    }

    // Skew turns the page about its centre: the upper-left mark moves down (counter-clockwise).
    sheetgen::scan_options skew;
    skew.dpi = 100;
    skew.rotation_degrees = 3;
    skew.noise_sigma = 5;
    skew.blur_sigma = 0.8;
    skew.jpeg_quality = 30;
    skew.colour = true;
    const sheetgen::scan_copy turned = sheetgen::make_scan(sheet, answers, skew, 11);
    // This copy is checked for its form: three channels when colour is asked for, and encoded JPEG
    // bytes beside the pixels.
    EXPECT_EQ(CV_8UC3, turned.image.type());
    EXPECT_FALSE(turned.jpeg.empty());
}

TEST(SheetGenerator, WritesTheCopyAndItsExpectedReading)
{
    test_folder dir;
    sheetgen::sheet_options options;
    options.dpi = 80;
    const sheetgen::template_sheet sheet = sheetgen::make_template(options);
    sheetgen::sheet_answers answers = sheetgen::random_answers(sheet, 5);
    // The quotation mark must be escaped in the JSON record; otherwise parsing fails or the bar
    // code comes back changed.
    answers.bar_code = "99\"x";
    sheetgen::scan_options scan;
    scan.dpi = 80;
    scan.upside_down = true;
    const sheetgen::scan_copy copy = sheetgen::make_scan(sheet, answers, scan, 5);
    ASSERT_TRUE(sheetgen::write_scan(copy, dir / "scan_0001.jpg"));
    EXPECT_TRUE(std::filesystem::exists(dir / "scan_0001.jpg"));

    rapidjson::Document json;
    json.Parse(read_text(dir / "scan_0001.json").c_str());
    ASSERT_FALSE(json.HasParseError());
    EXPECT_EQ(1, json["page_number"].GetInt());
    EXPECT_TRUE(json["upside_down"].GetBool());
    EXPECT_EQ(answers.exam_number, json["exam_number"].GetString());
    EXPECT_STREQ("99\"x", json["bar_code"].GetString());
    // Choices are an array in question order, so element 0 is question 1, whereas judges are an
    // object and are counted by members.
    ASSERT_EQ(20u, json["choices"].Size());
    EXPECT_EQ(copy.expected.choices.at(1), json["choices"][0]["letters"].GetString());
    EXPECT_EQ(5u, json["judges"].MemberCount());
    EXPECT_EQ(80, json["scan"]["dpi"].GetInt());
}

TEST(SheetGenerator, WritesABatchInScanningOrder)
{
    test_folder dir;
    sheetgen::sheet_options options;
    options.dpi = 60;
    const std::vector<sheetgen::template_sheet> sheets = sheetgen::make_templates(options, 2, dir.path());
    std::vector<sheetgen::expected_reading> expected;
    // Two papers of two pages give four files, numbered from 1 with seven digits, each image with
    // its JSON record beside it.
    const std::vector<std::string> paths = sheetgen::write_batch(sheets, 2, 9, dir.path(), &expected);
    ASSERT_EQ(4u, paths.size());
    EXPECT_EQ(dir / "scaner_0000001.jpg", paths[0]);
    EXPECT_EQ(dir / "scaner_0000004.jpg", paths[3]);
    EXPECT_TRUE(std::filesystem::exists(dir / "scaner_0000004.json"));
    ASSERT_EQ(4u, expected.size());
    // Pages come paper by paper, not all first pages together. Entries 0 and 2 are thus the first
    // pages of two different papers, and their exam numbers must differ.
    EXPECT_EQ((std::vector<int>{1, 2, 1, 2}),
              (std::vector<int>{expected[0].page_number, expected[1].page_number, expected[2].page_number,
                                expected[3].page_number}));
    EXPECT_NE(expected[0].exam_number, expected[2].exam_number);

    // Samples fifty seeds to check that the random settings keep to their limits, and that passing
    // false keeps each of these sheets upright.
    for (unsigned seed = 0; seed < 50; ++seed) {
        const sheetgen::scan_options scan = sheetgen::random_scan(seed, false);
        EXPECT_FALSE(scan.upside_down);
        EXPECT_LE(std::abs(scan.rotation_degrees), 3.0);
        EXPECT_NEAR(1.0, scan.scale, 0.03);
        EXPECT_GE(scan.jpeg_quality, 30);
        EXPECT_LE(scan.jpeg_quality, 95);
        EXPECT_TRUE(scan.dpi == 150 || scan.dpi == 200 || scan.dpi == 300);
    }
}

}  // namespace
