/*
 * Checks how the boxes of a template page become bubble positions, crop regions and question
 * lists. The pre-analysis reads the page images and yields the option groups and the answer area.
 * Box parsing then looks optional questions up in those groups, fills a layout shared by the pages
 * and paints over bar codes in the image. Most tests skip the pre-analysis and set the groups by
 * hand before calling the parse helper, and one test runs both steps on a generated sheet. Status
 * 0 means success, -2 an image that cannot be read and -3 a box that cannot be placed.
 */
#include "template_layout.h"

#include "engine_helpers.h"
#include "engine_log.h"
#include "sheetgen.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

// Makes a box from pixel corners that are both inclusive, so {100, 50, 139, 69} covers 40 x 20
// pixels. The relative coordinates are not filled in here; the parse helper does that by
// normalising the page.
template_box bubble_box(const std::string& type, template_rect rect, int count, int ow, int oh, bool horizontal,
                        std::vector<int32_t> ids)
{
    template_box box;
    box.type = type;
    box.rect = rect;
    box.option_count = count;
    box.option_width = ow;
    box.option_height = oh;
    box.horizontal = horizontal;
    box.ids = std::move(ids);
    return box;
}

// Runs box parsing of one page over an image of the given size.
struct parsed_page {
    int32_t result = 0;
    // Kept because parsing changes the image, and the bar code checks look at the pixels
    // afterwards.
    cv::Mat image;
    std::vector<cv::Rect> regions;
    // Runs parallel to regions: entry i is the code of region i.
    std::vector<int32_t> codes;
    std::vector<cv::Rect> points;
    std::vector<cv::Rect> areas;
};

// The page is taken by value since normalising changes it. The layout belongs to the caller, who
// may put option groups into it first and reads the collected lists from it afterwards.
parsed_page parse(template_page page, cv::Size size, template_layout& layout, int page_index = 0, void* log = nullptr)
{
    parsed_page out;
    // Mid-grey paper makes painted white pixels countable.
    out.image = cv::Mat(size, CV_8UC1, cv::Scalar(128));
    // Hand-made boxes hold pixel corners only, so they must be made relative to the image size
    // before parsing.
    page.normalise(size.width, size.height);
    out.result =
        analysis_mb_box(page_index, page, out.image, out.regions, out.codes, out.points, out.areas, layout, log);
    return out;
}

// The room left beside the bubbles is shared out as equal gaps, so the first and last bubble touch
// the ends of the box.
TEST(OptionLayout, SpacesBubblesEvenlyOverTheBox)
{
    struct layout_case {
        const char* name;
        template_box box;
        std::vector<cv::Rect> bubbles;  // in pixels of a 1000 x 1000 image
    };
    // Four bubbles of 16 in 100 columns leave 36, or three gaps of 12, hence steps of 28. In 101
    // columns the gap is 12.33 and the third bubble falls at 156.67, which is cut to 156, while
    // the last lands on 185. A single bubble takes the whole box and ignores the option size, as
    // there is no gap to divide.
    const std::vector<layout_case> cases = {
        {"one bubble is the whole box",
         bubble_box("absent", {100, 50, 139, 69}, 1, 10, 10, true, {}),
         {{100, 50, 40, 20}}},
        {"no bubble", bubble_box("xuanZheTi", {100, 50, 199, 69}, 0, 16, 20, true, {1}), {}},
        {"horizontal, whole gaps",
         bubble_box("xuanZheTi", {100, 50, 199, 69}, 4, 16, 20, true, {1}),
         {{100, 50, 16, 20}, {128, 50, 16, 20}, {156, 50, 16, 20}, {184, 50, 16, 20}}},
        {"horizontal, fractional gaps truncate",
         bubble_box("xuanZheTi", {100, 50, 200, 69}, 4, 16, 20, true, {1}),
         {{100, 50, 16, 20}, {128, 50, 16, 20}, {156, 50, 16, 20}, {185, 50, 16, 20}}},
        {"vertical",
         bubble_box("xueHao", {10, 100, 21, 199}, 3, 12, 20, false, {}),
         {{10, 100, 12, 20}, {10, 140, 12, 20}, {10, 180, 12, 20}}},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cv::Rect> bubbles;
        // The layout is relative to the image. Rounding on the way back to pixels removes floating
        // point error; truncating could lose a pixel that the layout had right.
        for (const relative_rect& r : option_layout(c.box, 1000, 1000))
            bubbles.emplace_back(cvRound(r.x * 1000), cvRound(r.y * 1000), cvRound(r.width * 1000),
                                 cvRound(r.height * 1000));
        EXPECT_EQ(c.bubbles, bubbles);
    }
}

// The fixed regions move with the boxes on the page, while their number, order and codes stay the
// same. A cropped box puts one more region, with code 0, in front of them.
TEST(FixedRegions, FollowTheExtentsOfThePage)
{
    struct region_case {
        const char* name;
        cv::Size size;
        std::vector<template_box> boxes;
        std::vector<cv::Rect> regions;
        std::vector<int32_t> codes;
    };
    // No region reaches the last column or row: on this 900 x 1200 page right edges stop at 899
    // and lower edges at 1199.
    const std::vector<region_case> cases = {
        {"portrait page without boxes",
         {900, 1200},
         {},
         {{0, 0, 550, 500},
          {350, 0, 549, 500},
          {500, 500, 399, 199},
          {500, 500, 399, 699},
          {350, 700, 150, 499},
          {0, 700, 550, 499},
          {0, 500, 400, 200},
          {0, 500, 400, 200},
          {400, 500, 499, 400},
          {799, 800, 100, 399},
          {400, 800, 499, 399}},
         {0, 1, 1, 3, 3, 2, 2, 1, 0, 3, 2}},
        {"a cropped box adds its own region first",
         {900, 1200},
         {bubble_box("zhuGuanti", {50, 300, 249, 399}, 0, 0, 0, true, {30})},
         {{0, 100, 339, 390},
          {0, 0, 550, 400},
          {350, 0, 549, 400},
          {500, 400, 399, 299},
          {500, 500, 399, 699},
          {350, 700, 150, 499},
          {0, 700, 550, 499},
          {0, 500, 150, 200},
          {0, 400, 150, 300},
          {150, 400, 333, 400},
          {466, 800, 34, 399},
          {150, 800, 416, 399}},
         {0, 0, 1, 1, 3, 3, 2, 2, 1, 0, 3, 2}},
    };
    for (const region_case& c : cases) {
        SCOPED_TRACE(c.name);
        template_page page;
        page.boxes = c.boxes;
        template_layout layout;
        const parsed_page parsed = parse(page, c.size, layout);
        // The result is checked first, since a failed parse leaves out the fixed regions and the
        // comparison would only confuse.
        ASSERT_EQ(0, parsed.result);
        EXPECT_EQ(c.regions, parsed.regions);
        EXPECT_EQ(c.codes, parsed.codes);
    }
}

// The eleventh fixed region needs a page taller than wide, so a square page counts as landscape
// here.
TEST(FixedRegions, LandscapeHasNoElevenAndAnEssayAddsEightQuarters)
{
    struct count_case {
        const char* name;
        cv::Size size;
        bool essay;
        size_t regions;
    };
    // The essay page has 20 regions: one for the essay box itself, eleven fixed ones and eight
    // more for the essay.
    const std::vector<count_case> cases = {
        {"landscape", {1200, 900}, false, 10},
        {"square", {1000, 1000}, false, 10},
        {"portrait with essay", {900, 1200}, true, 1 + 11 + 8},
    };
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.name);
        template_page page;
        if (c.essay)
            page.boxes.push_back(bubble_box("zuoWen", {100, 900, 799, 1099}, 0, 0, 0, true, {31}));
        template_layout layout;
        const parsed_page parsed = parse(page, c.size, layout);
        ASSERT_EQ(0, parsed.result);
        ASSERT_EQ(c.regions, parsed.regions.size());
        for (const cv::Rect& r : parsed.regions) {
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            // The limit is one less than the size, the same bound that the fixed regions keep.
            EXPECT_LE(r.x + r.width, c.size.width - 1);
            EXPECT_LE(r.y + r.height, c.size.height - 1);
        }
        if (c.essay) {
            // The essay's regions come last, so the final eight codes are theirs. At least eight
            // codes must exist for this range, which the count check above makes sure of.
            const std::vector<int32_t> tail(parsed.codes.end() - 8, parsed.codes.end());
            EXPECT_EQ((std::vector<int32_t>{2, 2, 2, 2, 1, 1, 1, 1}), tail);
        }
    }
}

// One page mixes the kinds of box that fill the layout, to show which list each kind goes to and
// which kinds leave no trace there.
TEST(BoxParsing, RecordsChoicesOptionalBubblesAndPaintsBarCodes)
{
    template_layout layout;
    // The groups have to be in place before parsing, because each ungrouped optional bubble is
    // looked up in them by its question number.
    layout.option_groups = {{5, 6}, {7, 8, 9}};
    template_page page;
    template_box choice = bubble_box("xuanZheTi", {100, 100, 199, 119}, 4, 16, 20, true, {1});
    // This flag decides whether a question counts as multiple choice, not the type name: the next
    // box has the other type but no flag, and is recorded as false.
    choice.mutiple = 1;
    page.boxes.push_back(choice);
    page.boxes.push_back(bubble_box("mutipleXuanZheTi", {100, 200, 119, 299}, 4, 20, 16, false, {2}));
    // Questions 7 and 8 share a group and 5 belongs to the other one. The used groups are
    // therefore listed once each, in the order of first use: {7, 8, 9} before {5, 6}.
    page.boxes.push_back(bubble_box("xuanZuoTiTiantu", {300, 100, 319, 119}, 1, 20, 20, true, {7}));
    page.boxes.push_back(bubble_box("xuanZuoTiTiantu", {330, 100, 349, 119}, 1, 20, 20, true, {8}));
    page.boxes.push_back(bubble_box("xuanZuoTiTiantu", {360, 100, 379, 119}, 1, 20, 20, true, {5}));
    template_box grouped = bubble_box("xuanZuoTiTiantu", {300, 200, 359, 219}, 2, 20, 20, true, {5, 6});
    // A grouped box holds the bubbles of several questions and is filed under its question numbers
    // together with its tag, instead of one entry for each question.
    grouped.grouped = true;
    grouped.group_tag = 1;
    page.boxes.push_back(grouped);
    grouped.rect = {300, 300, 359, 319};  // the same group again: first layout kept, counted twice
    page.boxes.push_back(grouped);
    page.boxes.push_back(bubble_box("barCode", {500, 100, 599, 149}, 0, 0, 0, true, {}));
    page.boxes.push_back(bubble_box("xueHao", {600, 300, 699, 399}, 10, 10, 8, false, {}));

    // Page index 2 lets the page lists show that the given index is stored, not a counter starting
    // at 0.
    const parsed_page parsed = parse(page, {800, 600}, layout, 2);
    ASSERT_EQ(0, parsed.result);

    EXPECT_EQ((std::vector<bool>{true, false}), layout.choice_multi);
    EXPECT_EQ((std::vector<int32_t>{2, 2}), layout.choice_pages);
    ASSERT_EQ(2u, layout.choice_options.size());
    EXPECT_EQ(1, layout.choice_options[0].first);
    EXPECT_EQ(4u, layout.choice_options[0].second.size());
    // The second bubble starts one step of 28 after the box, at column 128 of 800.
    EXPECT_DOUBLE_EQ(128.0 / 800, layout.choice_options[0].second[1].x);
    EXPECT_DOUBLE_EQ(100.0 / 800, layout.choice_boxes[0].x);
    // The inclusive corners 100 and 119 make 20 columns, so the stored width has the extra one
    // added.
    EXPECT_DOUBLE_EQ(20.0 / 800, layout.choice_boxes[1].width);
    EXPECT_DOUBLE_EQ(100.0 / 600, layout.choice_boxes[1].height);
    EXPECT_FALSE(layout.horizontal);  // taken from the last choice box

    EXPECT_EQ((std::vector<int32_t>{2, 2, 2}), layout.optional_pages);
    EXPECT_EQ(3u, layout.optional_boxes.size());
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{7, 8, 9}, {5, 6}}), layout.used_groups);

    const group_key key{{{5, 6}, 1}};
    ASSERT_EQ(1u, layout.grouped_options.size());
    // Row 200 comes from the first of the two equal groups; the second, at row 300, did not
    // replace it.
    EXPECT_DOUBLE_EQ(200.0 / 600, layout.grouped_options.at(key)[0].y);
    EXPECT_EQ(GROUPED_SEQUENCE_START, layout.grouped_sequence.at(key));
    // The counter advances for each grouped box, also for a repeated group, although the sequence
    // number stays that of the first. The page list has two entries for the same reason.
    EXPECT_EQ(GROUPED_SEQUENCE_START + 2, layout.grouped_count);
    EXPECT_EQ((std::vector<int32_t>{2, 2}), layout.grouped_pages);

    // Only cropped kinds make crops and regions: here none, so the fixed ones.
    ASSERT_EQ(1u, layout.crop_lists.size());
    EXPECT_TRUE(layout.crop_lists[0].items.empty());
    EXPECT_EQ(10u, parsed.regions.size());
    // Exactly the bar code's 100 x 50 pixels turn white, and the ten rows below it keep their
    // grey.
    EXPECT_EQ(50 * 100, cv::countNonZero(parsed.image(cv::Rect(500, 100, 100, 50)) == 255));
    EXPECT_EQ(0, cv::countNonZero(parsed.image(cv::Rect(500, 150, 100, 10)) == 255));
}

// A box that names no question, or an optional question that is in no group, stops the page with
// -3 and a log line.
TEST(BoxParsing, OptionalBubblesOutsideEveryGroupEndTheParse)
{
    struct failure_case {
        const char* name;
        template_box box;
        const char* log;
    };
    const std::vector<failure_case> cases = {
        {"no ids", bubble_box("xuanZuoTiTiantu", {10, 10, 29, 29}, 1, 20, 20, true, {}),
         "template info: fltt vec_box_ids is empty!"},
        {"no group", bubble_box("xuanZuoTiTiantu", {10, 10, 29, 29}, 1, 20, 20, true, {44}),
         "template info: fltt 44 can not found total boxes"},
        {"choice without a question", bubble_box("xuanZheTi", {10, 10, 89, 29}, 4, 16, 20, true, {}),
         "template info: xuanZheTi vec_box_ids is empty!"},
    };
    // This handle points at no object and must not be dereferenced. It serves to find the log
    // file, so the parse has to get the same value as todays_batch_log.
    void* context = reinterpret_cast<void*>(uintptr_t(0x5eed02));
    const std::string log = todays_batch_log(context);
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed before each case, otherwise a message from the case before could
        // satisfy the search.
        std::filesystem::remove(log);
        template_layout layout;
        // The group lacks question 44, which makes the second case fail at the lookup.
        layout.option_groups = {{1, 2}};
        template_page page;
        // A good box comes first, so that the test can show what is left behind when a later box
        // fails.
        page.boxes = {bubble_box("zhuGuanti", {10, 100, 99, 199}, 0, 0, 0, true, {3}), c.box};
        const parsed_page parsed = parse(page, {400, 400}, layout, 0, context);
        EXPECT_EQ(-3, parsed.result);
        EXPECT_NE(std::string::npos, read_text(log).find(c.log));
        // The page's crop list is added to the layout only when the whole page has been parsed, so
        // a failed page leaves none.
        EXPECT_TRUE(layout.crop_lists.empty());
        EXPECT_EQ(1u, parsed.regions.size());  // the earlier box's region stays
    }
    std::filesystem::remove(log);
}

TEST(BoxParsing, BoxesBeyondThePageDoNotWriteOutsideTheColumnMask)
{
    template_page page;
    // One box starts 50 columns left of the page and the other ends 500 columns right of it. The
    // columns they mark must be held to the 400 of the image.
    page.boxes.push_back(bubble_box("zhuGuanti", {-50, 10, 20, 40}, 0, 0, 0, true, {1}));
    page.boxes.push_back(bubble_box("tianKongTi", {380, 10, 900, 40}, 0, 0, 0, true, {2}));
    template_layout layout;
    const parsed_page parsed = parse(page, {400, 300}, layout);
    ASSERT_EQ(0, parsed.result);
    for (const cv::Rect& r : parsed.regions) {
        // A region may shrink to nothing when it is cut to the page, but its width must not become
        // negative.
        EXPECT_GE(r.width, 0);
        EXPECT_LE(r.x + r.width, 399);
        EXPECT_LE(r.y + r.height, 299);
    }
}

// The whole template side on a generated sheet: pre-analysis, then box parsing.
TEST(TemplateLayout, OfAGeneratedSheet)
{
    struct sheet_case {
        const char* name;
        bool grouped;
    };
    test_folder dir;
    for (const sheet_case& c :
         std::vector<sheet_case>{{"ungrouped optional bubbles", false}, {"grouped optional bubbles", true}}) {
        SCOPED_TRACE(c.name);
        sheetgen::sheet_options options;
        options.dpi = 100;
        options.grouped_optional = c.grouped;
        options.multiple_answer = {3};
        // Each case writes its own file, which is read back further down as the image to parse.
        options.image_path = dir / (std::string(c.grouped ? "grouped" : "plain") + ".png");
        const sheetgen::template_sheet sheet = sheetgen::make_template(options);

        template_layout layout;
        // Starts outside the range of 0 to 1, so an answer area that was not written would be
        // noticed.
        relative_rect answer_area{9, 9, 9, 9};
        ASSERT_EQ(0, analysis_if_have_zxt(nullptr, {sheet.page}, answer_area, layout.option_groups));
        // The optional questions form one group whether or not their bubbles share a box.
        EXPECT_EQ((std::vector<std::vector<int32_t>>{sheet.questions.optional}), layout.option_groups);

        // The answer area spans the exam-number grid and the choice boxes.
        int left = 1 << 30, top = 1 << 30, right = 0, bottom = 0;
        // Repeats the rule by hand: the smallest rectangle around the exam-number and
        // single-choice boxes, with the other types left out.
        for (const template_box& box : sheet.page.boxes) {
            if (box.type == "xueHao" || box.type == "xuanZheTi") {
                left = std::min(left, box.rect.left);
                top = std::min(top, box.rect.top);
                right = std::max(right, box.rect.right);
                bottom = std::max(bottom, box.rect.bottom);
            }
        }
        const double W = sheet.image.cols, H = sheet.image.rows;
        EXPECT_DOUBLE_EQ(left / W, answer_area.x);
        EXPECT_DOUBLE_EQ(top / H, answer_area.y);
        // The size is the plain difference of the corners, without the extra one that box widths
        // get.
        EXPECT_DOUBLE_EQ((right - left) / W, answer_area.width);
        EXPECT_DOUBLE_EQ((bottom - top) / H, answer_area.height);

        // The batch works on a copy whose location points end with the subject points.
        template_page copy = sheet.page;
        copy.location_points.insert(copy.location_points.end(), copy.subject_points.begin(), copy.subject_points.end());
        // The image is loaded afresh because parsing paints into it, while sheet.image stays
        // unpainted for the comparison at the end.
        cv::Mat image = cv::imread(options.image_path, cv::IMREAD_GRAYSCALE);
        std::vector<cv::Rect> regions, points, areas;
        std::vector<int32_t> codes;
        ASSERT_EQ(0, analysis_mb_box(0, copy, image, regions, codes, points, areas, layout, nullptr));

        // The six points include the subject points appended to the copy above.
        EXPECT_EQ(6u, points.size());
        EXPECT_EQ(1u, areas.size());
        EXPECT_EQ(sheet.questions.choices.size(), layout.choice_options.size());
        // Question 3 was made a multiple-answer question, so just the third flag is set among the
        // first three.
        EXPECT_EQ((std::vector<bool>{false, false, true}),
                  std::vector<bool>(layout.choice_multi.begin(), layout.choice_multi.begin() + 3));
        for (size_t i = 0; i < layout.choice_options.size(); ++i) {
            EXPECT_EQ(sheet.questions.choices[i], layout.choice_options[i].first);
            EXPECT_EQ(4u, layout.choice_options[i].second.size());
        }
        EXPECT_TRUE(layout.horizontal);
        // Grouped bubbles fill the grouped maps and leave the used groups empty. Ungrouped ones do
        // the opposite and add one box for each optional question.
        if (c.grouped) {
            EXPECT_TRUE(layout.used_groups.empty());
            EXPECT_EQ(1u, layout.grouped_options.size());
            EXPECT_EQ(GROUPED_SEQUENCE_START + 1, layout.grouped_count);
        } else {
            EXPECT_EQ((std::vector<std::vector<int32_t>>{sheet.questions.optional}), layout.used_groups);
            EXPECT_EQ(2u, layout.optional_boxes.size());
        }

        // Crops: the optional answer area, two fill-in lines, the subjective area and the essay.
        ASSERT_EQ(1u, layout.crop_lists.size());
        std::vector<std::string> names;
        for (const crop_item& item : layout.crop_lists[0].items)
            names.push_back(item.name);
        // The crop of a grouped answer area is named after all its questions joined together plus
        // the tag 1. Without grouping it carries the number of the first optional question.
        const std::string optional_name =
            c.grouped ? join_ids(sheet.questions.optional) + "_1" : std::to_string(sheet.questions.optional[0]);
        const std::vector<std::string> expected_names = {
            optional_name, std::to_string(sheet.questions.fill_in[0]), std::to_string(sheet.questions.fill_in[1]),
            std::to_string(sheet.questions.subjective[0]), std::to_string(sheet.questions.essay[0])};
        EXPECT_EQ(expected_names, names);
        // One region per crop, the eleven fixed ones of a portrait page, the essay quarters.
        EXPECT_EQ(5u + 11u + 8u, regions.size());
        EXPECT_EQ(regions.size(), codes.size());

        const auto bar = std::find_if(sheet.page.boxes.begin(), sheet.page.boxes.end(),
                                      [](const template_box& b) { return b.type == "barCode"; });
        const cv::Rect bar_rect(bar->rect.left, bar->rect.top, bar->rect.width(), bar->rect.height());
        // The sheet as generated has non-white bar code pixels. Without this check the next one
        // could pass even if nothing had been painted.
        EXPECT_LT(cv::countNonZero(sheet.image(bar_rect) == 255), bar_rect.area());
        EXPECT_EQ(bar_rect.area(), cv::countNonZero(image(bar_rect) == 255));
    }
}

// Pages are taken in order: the groups of a page are collected first, then its image is measured.
// A failure therefore leaves groups behind but no answer area.
TEST(PreAnalysis, CombinesPagesAndStopsAtAnUnreadableImage)
{
    test_folder dir;
    cv::imwrite(dir / "p1.png", cv::Mat(400, 300, CV_8UC1, cv::Scalar(255)));
    cv::imwrite(dir / "p2.png", cv::Mat(800, 600, CV_8UC1, cv::Scalar(255)));

    template_page first;
    first.image_path = dir / "p1.png";
    // The groups are given out of order. They come back sorted within a page, and a group found on
    // two pages is listed twice.
    first.option_groups = {{{3, 4}, 1}, {{1, 2}, 1}};
    first.boxes.push_back(bubble_box("xueHao", {10, 20, 59, 99}, 10, 5, 8, false, {}));
    // This box covers the whole page but does not widen the answer area, which still starts at
    // column 10.
    first.boxes.push_back(bubble_box("mutipleXuanZheTi", {0, 0, 299, 399}, 4, 5, 5, true, {9}));
    template_page second;
    second.image_path = dir / "p2.png";
    second.option_groups = {{{1, 2}, 1}};
    // Together with the exam-number box of the first page this spans columns 10 to 209 and rows 20
    // to 319, giving 199 x 299.
    second.boxes.push_back(bubble_box("xuanZheTi", {150, 300, 209, 319}, 4, 15, 20, true, {1}));
    template_page missing;
    missing.image_path = dir / "nope.png";
    missing.option_groups = {{{7}, 1}};
    // Sizes come from a whole PNG's header; a PNG cut short is as unreadable
    // as a missing file, and a JPEG page is measured by decoding it.
    std::vector<uchar> png;
    cv::imencode(".png", cv::Mat(800, 600, CV_8UC1, cv::Scalar(255)), png);
    {
        // The inner block closes the stream, so the bytes are written out before the file is read.
        std::ofstream cut(std::string(dir / "cut.png"), std::ios::binary);
        cut.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size() / 2));
    }
    // The copy keeps group {7}, so both unreadable pages expect the same groups.
    template_page truncated = missing;
    truncated.image_path = dir / "cut.png";
    cv::imwrite(dir / "p2.jpg", cv::Mat(800, 600, CV_8UC1, cv::Scalar(255)));
    template_page jpeg = second;
    jpeg.image_path = dir / "p2.jpg";

    struct pre_case {
        const char* name;
        std::vector<template_page> pages;
        int32_t result;
        relative_rect area;
        std::vector<std::vector<int32_t>> groups;
    };
    const relative_rect untouched{9, 9, 9, 9};
    template_page narrow = second;
    narrow.boxes[0].rect = {150, 300, 250, 319};  // spans exactly 100 columns
    // Sizes are divided by those of the last image, 600 x 800, even for the box from the 300 x 400
    // page. In the failing cases the third page's {1, 2} is absent, which shows that the loop
    // stopped.
    const std::vector<pre_case> cases = {
        {"pages combined against the last image",
         {first, second},
         0,
         {10 / 600.0, 20 / 800.0, 199 / 600.0, 299 / 800.0},
         {{1, 2}, {3, 4}, {1, 2}}},
        {"a span of 100 or less gives the upper-left quarter", {narrow}, 0, {0, 0, 0.5, 0.5}, {{1, 2}}},
        {"no template", {}, 0, {0, 0, 0.5, 0.5}, {}},
        {"an unreadable image stops after its groups", {first, missing, second}, -2, untouched, {{1, 2}, {3, 4}, {7}}},
        {"a PNG cut short is unreadable", {first, truncated, second}, -2, untouched, {{1, 2}, {3, 4}, {7}}},
        {"a JPEG page", {first, jpeg}, 0, {10 / 600.0, 20 / 800.0, 199 / 600.0, 299 / 800.0}, {{1, 2}, {3, 4}, {1, 2}}},
    };
    for (const pre_case& c : cases) {
        SCOPED_TRACE(c.name);
        relative_rect area = untouched;
        std::vector<std::vector<int32_t>> groups;
        EXPECT_EQ(c.result, analysis_if_have_zxt(nullptr, c.pages, area, groups));
        // After a failure the area must still hold the 9s it started with, so a caller cannot
        // mistake a partial span for a result.
        EXPECT_DOUBLE_EQ(c.area.x, area.x);
        EXPECT_DOUBLE_EQ(c.area.y, area.y);
        EXPECT_DOUBLE_EQ(c.area.width, area.width);
        EXPECT_DOUBLE_EQ(c.area.height, area.height);
        EXPECT_EQ(c.groups, groups);
    }
}

}  // namespace
