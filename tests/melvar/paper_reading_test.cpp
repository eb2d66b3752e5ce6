// Whole papers read against parsed template pages: answers, judge and absent
// grids, exam numbers, optional-question groups, crop names and stacking.
#include "box_readers.h"
#include "debug_overlay.h"
#include "engine_helpers.h"
#include "paper_reading.h"
#include "template_layout.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kW = 800, kH = 1000;
constexpr int kBubbleW = 30, kBubbleH = 16, kBubbleGap = 15;
constexpr int kPaperGrey = 240, kPrintGrey = 150, kInkGrey = 40;

template_box make_box(const std::string& type, int x, int y, int w, int h, std::vector<int32_t> ids)
{
    template_box b;
    b.type = type;
    b.rect.left = x;
    b.rect.top = y;
    b.rect.right = x + w - 1;
    b.rect.bottom = y + h - 1;
    b.ids = std::move(ids);
    return b;
}

// A horizontal row of n bubbles starting at (x, y).
template_box bubble_box(const std::string& type, int x, int y, int n, std::vector<int32_t> ids)
{
    template_box b = make_box(type, x, y, n * kBubbleW + (n - 1) * kBubbleGap, kBubbleH, std::move(ids));
    b.option_width = kBubbleW;
    b.option_height = kBubbleH;
    b.option_count = n;
    b.horizontal = true;
    return b;
}

// Exam-number grid: `columns` vertical stripes of 10 bubbles.
template_box number_box(int x, int y, int columns)
{
    constexpr int a = 20, b = 14, gapX = 10, gapY = 6;
    template_box box = make_box("xueHao", x, y, columns * a + (columns - 1) * gapX, 10 * b + 9 * gapY, {0});
    box.option_width = a;
    box.option_height = b;
    box.option_count = 10;
    box.group_tag = columns;
    return box;
}

// Pixel rectangles of a bubble box's bubbles on a page of the template size.
std::vector<cv::Rect> bubbles_of(const template_box& box)
{
    std::vector<cv::Rect> out;
    if (box.type == "xueHao") {
        const int s = box.group_tag, a = box.option_width, b = box.option_height;
        const float gx = static_cast<float>(box.rect.width() - a * s) / (s - 1);
        const float gy = static_cast<float>(box.rect.height() - b * 10) / 9;
        for (int i = 0; i < s; ++i)
            for (int d = 0; d < 10; ++d)
                out.emplace_back(box.rect.left + static_cast<int>((a + gx) * i),
                                 box.rect.top + static_cast<int>((b + gy) * d), a, b);
        return out;
    }
    for (const relative_rect& r : option_layout(box, kW, kH))
        out.emplace_back(static_cast<int>(r.x * kW + 0.5), static_cast<int>(r.y * kH + 0.5),
                         static_cast<int>(r.width * kW + 0.5), static_cast<int>(r.height * kH + 0.5));
    return out;
}

bool is_bubble_kind(const std::string& t)
{
    return t == "xuanZheTi" || t == "mutipleXuanZheTi" || t == "panDuanTi" || t == "absent" || t == "xuanZuoTiTiantu" ||
        t == "xueHao";
}

// One paper on disk: template pages parsed as a batch parses them, then the
// scanned pages drawn from the template with the given bubbles filled.
class paper_fixture {
public:
    explicit paper_fixture(const std::string& name)
        : dir_(::testing::TempDir() + "paper_reading_" + std::to_string(::getpid()) + "_" + name)
    {
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "/compress");
        fs::create_directories(dir_ + "/00001");
    }
    ~paper_fixture() { fs::remove_all(dir_); }

    std::vector<template_page> pages;
    template_layout layout;
    paper_result result;

    std::string folder() const { return dir_ + "/00001/"; }
    bool has_file(const std::string& name) const { return fs::exists(folder() + name); }

    // Parses the template pages; returns 0 like the batch's parsing.
    int parse()
    {
        std::vector<cv::Mat> images;
        for (size_t i = 0; i < pages.size(); ++i) {
            pages[i].image_path = dir_ + "/template_" + std::to_string(i) + ".png";
            cv::imwrite(pages[i].image_path, blank_page(pages[i]));
            pages[i].normalise(kW, kH);
        }
        relative_rect area;
        int rc = analysis_if_have_zxt(this, pages, area, layout.option_groups);
        for (size_t i = 0; rc == 0 && i < pages.size(); ++i) {
            cv::Mat image = cv::imread(pages[i].image_path, cv::IMREAD_GRAYSCALE);
            std::vector<cv::Rect> regions, points, areas;
            std::vector<int32_t> codes;
            rc = analysis_mb_box(static_cast<int32_t>(i), pages[i], image, regions, codes, points, areas, layout, this);
        }
        return rc;
    }

    // The scanned page p with the bubbles named by (box index, bubble index) filled.
    cv::Mat scan(size_t p, const std::set<std::pair<int, int>>& filled) const
    {
        cv::Mat img = blank_page(pages[p]);
        for (size_t b = 0; b < pages[p].boxes.size(); ++b) {
            const template_box& box = pages[p].boxes[b];
            if (!is_bubble_kind(box.type))
                continue;
            const std::vector<cv::Rect> bubbles = bubbles_of(box);
            for (size_t o = 0; o < bubbles.size(); ++o) {
                if (!filled.count({static_cast<int>(b), static_cast<int>(o)}))
                    continue;
                if (bubbles[o].width > 2 && bubbles[o].height > 2)
                    img(cv::Rect(bubbles[o].x + 1, bubbles[o].y + 1, bubbles[o].width - 2, bubbles[o].height - 2))
                        .setTo(kInkGrey);
                else  // a box without a bubble size: ink over the whole box
                    img(cv::Rect(box.rect.left, box.rect.top, box.rect.width(), box.rect.height())).setTo(kInkGrey);
            }
        }
        // Question areas carry some writing, so their crops are not blank.
        for (const template_box& box : pages[p].boxes)
            if (!is_bubble_kind(box.type) && box.type != "barCode")
                cv::line(img, cv::Point(box.rect.left + 5, box.rect.top + 5),
                         cv::Point(box.rect.right - 5, box.rect.bottom - 5), cv::Scalar(30), 3);
        return img;
    }

    // Reads the paper made of `images` (one per page, in page order).
    void read(const std::vector<cv::Mat>& images, int32_t status = PAPER_COMPLETE)
    {
        result.context = this;
        result.paper_folder = folder();
        result.paper_number = 1;
        result.status = status;
        std::vector<int32_t> order;
        for (size_t i = 0; i < images.size(); ++i) {
            result.add_page(dir_ + "/scan_" + std::to_string(i) + ".jpg", "", static_cast<int32_t>(i) + 1,
                            static_cast<int32_t>(i), 0);
            order.push_back(static_cast<int32_t>(i));
        }
        ASSERT_EQ(single_papers_ocr(images, order, result, pages, layout, dir_ + "/compress"), 0);
    }

private:
    static cv::Mat blank_page(const template_page& page)
    {
        cv::Mat img(kH, kW, CV_8UC1, cv::Scalar(kPaperGrey));
        for (const template_box& box : page.boxes)
            if (is_bubble_kind(box.type))
                for (const cv::Rect& r : bubbles_of(box))
                    cv::rectangle(img, r, cv::Scalar(kPrintGrey), 1);
        return img;
    }

    std::string dir_;
};

}  // namespace

TEST(PaperReading, AnswersOfOnePage)
{
    paper_fixture f("answers");
    template_page page;
    // Choice questions: single, single, multiple, and a multiple-choice box
    // kind that is measured but answers nothing.
    page.boxes.push_back(bubble_box("xuanZheTi", 60, 60, 4, {1}));
    page.boxes.push_back(bubble_box("xuanZheTi", 60, 100, 4, {2}));
    template_box multi = bubble_box("xuanZheTi", 60, 140, 5, {3});
    multi.mutiple = 1;
    page.boxes.push_back(multi);
    page.boxes.push_back(bubble_box("mutipleXuanZheTi", 60, 180, 4, {4}));
    for (int q = 5; q <= 14; ++q)  // the rest of a sheet, left blank
        page.boxes.push_back(bubble_box("xuanZheTi", 400, 60 + (q - 5) * 40, 4, {q}));
    // Judge boxes: true, false, nothing, and a box without a bubble size.
    page.boxes.push_back(bubble_box("panDuanTi", 60, 260, 2, {20}));
    page.boxes.push_back(bubble_box("panDuanTi", 60, 300, 2, {21}));
    page.boxes.push_back(bubble_box("panDuanTi", 60, 340, 2, {22}));
    template_box sizeless = bubble_box("panDuanTi", 60, 380, 2, {23});
    sizeless.option_width = sizeless.option_height = 0;
    page.boxes.push_back(sizeless);
    page.boxes.push_back(bubble_box("panDuanTi", 60, 420, 2, {20}));  // same id again: the first stays
    page.boxes.push_back(bubble_box("absent", 60, 480, 1, {0}));
    page.boxes.push_back(number_box(60, 540, 4));
    // A box at the page's top-left corner (left and top 0) still gets its bubble size.
    page.boxes.push_back(bubble_box("panDuanTi", 0, 0, 2, {24}));
    f.pages.push_back(page);
    ASSERT_EQ(f.parse(), 0);

    // Box indexes: 0..2 choice, 14..18 judge, 19 absent, 20 exam number.
    const std::set<std::pair<int, int>> marks = {
        {0, 1},  {2, 0},   {2, 2},   {3, 3},   // 1: B; 2: none; 3: A,C; 4 ignored
        {14, 0}, {15, 1},  {17, 0},  {18, 1},  // judge 20 true, 21 false, 22 none, 23 sizeless
        {19, 0},                               // absent
        {20, 3}, {20, 27}, {20, 30},           // exam number 3, blank, 7, 0
        {21, 0},                               // judge 24 true
    };
    f.read({f.scan(0, marks)});

    const paper_result& r = f.result;
    ASSERT_EQ(r.choice_answers.size(), 13u);
    struct expected_choice {
        int question;
        int mutiple;
        const char* letters;
    };
    const std::vector<expected_choice> choices = {{1, 0, "B"}, {2, 0, "-1"}, {3, 1, "A,C"}, {5, 0, "-1"}};
    for (size_t i = 0; i < choices.size(); ++i) {
        SCOPED_TRACE(choices[i].question);
        EXPECT_EQ(r.choice_answers[i].question, choices[i].question);
        EXPECT_EQ(r.choice_answers[i].mutiple, choices[i].mutiple);
        EXPECT_EQ(r.choice_answers[i].letters, choices[i].letters);
    }
    EXPECT_EQ(r.judge_answers, (std::map<int32_t, int32_t>{{20, 1}, {21, 0}, {22, -1}, {23, -1}, {24, 1}}));
    EXPECT_TRUE(r.absent);
    EXPECT_EQ(r.exam_number, "3 70");
    ASSERT_EQ(r.page_images.size(), 1u);
    EXPECT_EQ(r.page_images[0], f.folder() + "img_1.jpg");
    EXPECT_TRUE(f.has_file("img_1.jpg"));
}

TEST(PaperReading, OptionalQuestionGroupOfThreeWithOneToAnswer)
{
    struct group_case {
        const char* name;
        std::set<int> marked;  // question ids whose bubble is filled
        std::map<int32_t, std::pair<int32_t, std::string>> answers;
        std::set<int> crops_left;
    };
    const std::vector<group_case> cases = {
        {"one marked", {22}, {{21, {0, ""}}, {22, {65, "22"}}, {23, {0, ""}}}, {22}},
        {"none marked", {}, {{21, {-1, "21"}}, {22, {0, ""}}, {23, {0, ""}}}, {21}},
        {"two marked", {21, 23}, {{21, {65, "21"}}, {22, {0, ""}}, {23, {0, "23"}}}, {21}},
    };
    for (const group_case& c : cases) {
        SCOPED_TRACE(c.name);
        paper_fixture f("optional");
        template_page page;
        for (int i = 0; i < 3; ++i) {
            const int32_t id = 21 + i;
            page.boxes.push_back(bubble_box("xuanZuoTiTiantu", 100 + i * 80, 80, 1, {id}));
            template_box area = make_box("xuanZuoTi", 60, 200 + i * 150, 500, 120, {id});
            area.group_tag = 1;
            page.boxes.push_back(area);
        }
        page.option_groups[{21, 22, 23}] = 1;
        f.pages.push_back(page);
        ASSERT_EQ(f.parse(), 0);
        std::set<std::pair<int, int>> filled;
        for (int id : c.marked)
            filled.insert({(id - 21) * 2, 0});
        f.read({f.scan(0, filled)});

        std::map<int32_t, std::pair<int32_t, std::string>> got;
        for (const auto& a : f.result.optional_answers)
            got[a.first] = {a.second.mark, a.second.text};
        EXPECT_EQ(got, c.answers);
        for (int id = 21; id <= 23; ++id)
            EXPECT_EQ(f.has_file(std::to_string(id) + ".jpg"), c.crops_left.count(id) == 1) << id;
        EXPECT_TRUE(f.result.other_crops.empty());
    }
}

TEST(PaperReading, GroupedOptionalBubblesNameTheCrop)
{
    paper_fixture f("grouped");
    template_page page;
    template_box bubbles = bubble_box("xuanZuoTiTiantu", 100, 80, 2, {31, 32});
    bubbles.grouped = true;
    bubbles.group_tag = 1;
    page.boxes.push_back(bubbles);
    template_box area = make_box("xuanZuoTi", 60, 200, 500, 150, {31, 32});
    area.grouped = true;
    area.group_tag = 1;
    page.boxes.push_back(area);
    page.option_groups[{31, 32}] = 1;
    f.pages.push_back(page);
    ASSERT_EQ(f.parse(), 0);
    f.read({f.scan(0, {{0, 1}})});

    EXPECT_TRUE(f.has_file("32.jpg"));
    EXPECT_FALSE(f.has_file("3132_1.jpg"));
    ASSERT_EQ(f.result.optional_answers.count(32), 1u);
    EXPECT_EQ(f.result.optional_answers[32].mark, 66);  // the second bubble of the box
    EXPECT_EQ(f.result.optional_answers[32].text, "32");
    EXPECT_EQ(f.result.optional_answers[31].mark, 0);
}

// As the client hands an optional pair over: a bubble box per question and one
// shared answer area named after the group. Its crop takes the name of the
// question answered, whichever of the two it is.
TEST(PaperReading, SharedOptionalAreaTakesTheNameOfTheQuestionAnswered)
{
    const struct {
        const char* name;
        std::set<int> marked;
        int crop;
        int32_t mark;
    } cases[] = {{"first", {31}, 31, 65}, {"second", {32}, 32, 65}, {"none", {}, 31, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        paper_fixture f("shared");
        template_page page;
        for (int i = 0; i < 2; ++i) {
            template_box bubbles = bubble_box("xuanZuoTiTiantu", 100 + i * 80, 80, 1, {31 + i});
            bubbles.group_tag = 1;
            page.boxes.push_back(bubbles);
        }
        template_box area = make_box("xuanZuoTi", 60, 200, 500, 150, {31, 32});
        area.grouped = true;
        area.group_tag = 1;
        page.boxes.push_back(area);
        page.option_groups[{31, 32}] = 1;
        f.pages.push_back(page);
        ASSERT_EQ(f.parse(), 0);
        std::set<std::pair<int, int>> filled;
        for (int id : c.marked)
            filled.insert({id - 31, 0});
        f.read({f.scan(0, filled)});

        EXPECT_TRUE(f.has_file(std::to_string(c.crop) + ".jpg"));
        EXPECT_FALSE(f.has_file(std::to_string(31 + 32 - c.crop) + ".jpg"));
        EXPECT_FALSE(f.has_file("3132_1.jpg"));
        ASSERT_EQ(f.result.optional_answers.count(c.crop), 1u);
        EXPECT_EQ(f.result.optional_answers[c.crop].mark, c.mark);
        EXPECT_EQ(f.result.optional_answers[c.crop].text, std::to_string(c.crop));
    }
}

TEST(PaperReading, CropNamesAndStackedParts)
{
    paper_fixture f("crops");
    template_page page;
    template_box solve1 = make_box("solve", 60, 60, 300, 100, {7});
    solve1.merge_crops = true;
    solve1.part_index = 1;
    template_box solve2 = make_box("solve", 60, 200, 400, 120, {7});
    solve2.merge_crops = true;
    solve2.part_index = 2;
    template_box same1 = make_box("solve", 500, 60, 200, 80, {8});
    same1.merge_crops = true;
    template_box same2 = same1;
    same2.rect.top += 100;
    same2.rect.bottom += 100;
    page.boxes = {solve1, solve2, same1, same2};
    page.boxes.push_back(make_box("tianKongTi", 60, 400, 300, 60, {5}));
    page.boxes.push_back(make_box("tianKongTi", 60, 480, 300, 60, {5}));
    template_box essay1 = make_box("zuoWen", 60, 560, 600, 150, {9});
    essay1.part_index = 1;
    template_box essay2 = make_box("zuoWen", 60, 740, 500, 150, {9});
    essay2.part_index = 2;
    page.boxes.push_back(essay1);
    page.boxes.push_back(essay2);
    f.pages.push_back(page);
    ASSERT_EQ(f.parse(), 0);
    f.layout.merge_groups["9"] = {"9_1.jpg", "9_2.jpg", "9_3.jpg"};  // the third part was never cut
    f.read({f.scan(0, {})});

    const paper_result& r = f.result;
    EXPECT_EQ(r.crop_part_counts, (std::map<int32_t, int32_t>{{7, 2}, {8, 1}}));
    EXPECT_EQ(r.fill_in_crops, (std::map<int32_t, std::string>{{5, "5"}}));
    EXPECT_EQ(r.other_crops, (std::map<int32_t, std::string>{{7, "7"}, {8, "8"}, {9, "9"}}));

    // The two parts of question 7 are stacked into one file.
    const cv::Mat seven = cv::imread(f.folder() + "7.jpg", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(seven.empty());
    EXPECT_NEAR(seven.cols, 400, 1);
    EXPECT_NEAR(seven.rows, 220, 2);
    EXPECT_TRUE(f.has_file("5.jpg"));
    // The essay parts are combined into 9.jpg, and the part files are gone.
    const cv::Mat nine = cv::imread(f.folder() + "9.jpg", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(nine.empty());
    EXPECT_NEAR(nine.cols, 600, 1);
    EXPECT_NEAR(nine.rows, 300, 2);
    // Right of the narrower second part the stacked image is white.
    EXPECT_GT(nine.at<uchar>(nine.rows - 5, nine.cols - 10), 240);
    EXPECT_FALSE(f.has_file("9_1.jpg"));
    EXPECT_FALSE(f.has_file("9_2.jpg"));
}

TEST(PaperReading, EveryPageOfALongPaperGetsItsCrops)
{
    paper_fixture f("pages");
    constexpr int kPages = 7;
    std::vector<cv::Mat> images;
    for (int p = 0; p < kPages; ++p) {
        template_page page;
        page.boxes.push_back(make_box("tianKongTi", 100, 100, 300, 80, {p + 1}));
        if (p < 2)  // an absent mark on each of the first two pages
            page.boxes.push_back(bubble_box("absent", 500, 100, 1, {0}));
        f.pages.push_back(page);
    }
    ASSERT_EQ(f.parse(), 0);
    for (int p = 0; p < kPages; ++p)
        images.push_back(f.scan(p, p == 0 ? std::set<std::pair<int, int>>{{1, 0}} : std::set<std::pair<int, int>>{}));
    f.read(images);
    // The first page's mark is filled, the second page's is not: the later box's reading stays.
    EXPECT_FALSE(f.result.absent);
    ASSERT_EQ(f.result.page_images.size(), static_cast<size_t>(kPages));
    for (int p = 0; p < kPages; ++p) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(f.has_file(std::to_string(p + 1) + ".jpg"));
        EXPECT_EQ(f.result.page_images[p], f.folder() + "img_" + std::to_string(p + 1) + ".jpg");
        EXPECT_TRUE(f.has_file("img_" + std::to_string(p + 1) + ".jpg"));
    }
    EXPECT_EQ(f.result.fill_in_crops.size(), static_cast<size_t>(kPages));
}

TEST(PaperReading, FirstPageOnlyReadsPageOne)
{
    paper_fixture f("firstpage");
    for (int p = 0; p < 2; ++p) {
        template_page page;
        page.boxes.push_back(bubble_box("xuanZheTi", 60, 60, 4, {p + 1}));
        page.boxes.push_back(make_box("tianKongTi", 100, 300, 300, 80, {p + 10}));
        f.pages.push_back(page);
    }
    ASSERT_EQ(f.parse(), 0);
    const cv::Mat first = f.scan(0, {{0, 2}});
    // The batch hands both images, but the paper only has its first page.
    f.read({first, f.scan(1, {{0, 1}})}, PAPER_FIRST_PAGE_ONLY);
    ASSERT_EQ(f.result.choice_answers.size(), 1u);
    EXPECT_EQ(f.result.choice_answers[0].letters, "C");
    EXPECT_TRUE(f.has_file("10.jpg"));
    EXPECT_FALSE(f.has_file("11.jpg"));
    EXPECT_FALSE(f.has_file("img_2.jpg"));
}

TEST(PaperReading, MoreBubblesThanATableHolds)
{
    // 530 questions of 4 bubbles, more than the 2048 bubbles a table starts
    // with: the table grows and every question is judged.
    paper_fixture f("fulltable");
    template_page page;
    std::set<std::pair<int, int>> marks;
    for (int q = 0; q < 530; ++q) {
        page.boxes.push_back(bubble_box("xuanZheTi", 60 + (q % 3) * 240, 60 + (q / 3) % 20 * 40, 4, {q + 1}));
        marks.insert({q, 1});
    }
    f.pages.push_back(page);
    ASSERT_EQ(f.parse(), 0);
    f.read({f.scan(0, marks)});
    ASSERT_EQ(f.result.choice_answers.size(), 530u);
    EXPECT_EQ(f.result.choice_answers[0].letters, "B");
    EXPECT_EQ(f.result.choice_answers[511].letters, "B");
    EXPECT_EQ(f.result.choice_answers[512].letters, "B");
    EXPECT_EQ(f.result.choice_answers[529].letters, "B");
}

TEST(PaperReading, SheetWithNoBlankBubbleLeavesItsChoicesUnread)
{
    // A scan so dark that no paper is left beside the bubbles: every bubble
    // measures mostly dark, no unmarked level can be told, and guessing would
    // put a letter on every question. They are left unread instead.
    paper_fixture f("dark");
    template_page page;
    for (int q = 0; q < 10; ++q)
        page.boxes.push_back(bubble_box("xuanZheTi", 60, 60 + q * 40, 4, {q + 1}));
    f.pages.push_back(page);
    ASSERT_EQ(f.parse(), 0);
    cv::Mat dark = f.scan(0, {{0, 1}, {3, 2}, {7, 0}});
    dark.convertTo(dark, CV_8UC1, 0.55);
    f.read({dark});
    ASSERT_EQ(f.result.choice_answers.size(), 10u);
    for (const choice_answer& a : f.result.choice_answers)
        EXPECT_EQ(a.letters, "-1") << "question " << a.question;
    // The same sheet at its own brightness is read.
    paper_fixture g("bright");
    g.pages = f.pages;
    ASSERT_EQ(g.parse(), 0);
    g.read({g.scan(0, {{0, 1}, {3, 2}, {7, 0}})});
    EXPECT_EQ(g.result.choice_answers[0].letters, "B");
    EXPECT_EQ(g.result.choice_answers[3].letters, "C");
}

TEST(PaperReading, NothingIsWrittenWithoutAPaperFolder)
{
    paper_fixture f("nofolder");
    template_page page;
    page.boxes.push_back(bubble_box("xuanZheTi", 60, 60, 4, {1}));
    f.pages.push_back(page);
    ASSERT_EQ(f.parse(), 0);
    f.result.context = &f;
    f.result.add_page("scan.jpg", "", 1, 0, 0);
    const fs::path working = fs::path(f.folder()) / "working";
    fs::create_directories(working);
    const fs::path before = fs::current_path();
    fs::current_path(working);
    EXPECT_EQ(single_papers_ocr({f.scan(0, {{0, 1}})}, {0}, f.result, f.pages, f.layout, "compress"), 0);
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(working));
}

TEST(PaperReading, NoUsablePageReadsNothing)
{
    paper_fixture f("empty");
    template_page page;
    page.boxes.push_back(bubble_box("xuanZheTi", 60, 60, 4, {1}));
    f.pages.push_back(page);
    ASSERT_EQ(f.parse(), 0);
    f.read({cv::Mat()});
    EXPECT_TRUE(f.result.choice_answers.empty());
    EXPECT_EQ(f.result.page_images, std::vector<std::string>{""});
}

TEST(PaperReading, ResultSummary)
{
    paper_result r;
    r.bar_code = "123";
    for (int q = 1; q <= 7; ++q)
        r.choice_answers.push_back({q, q == 2 ? 1 : 0, "A"});
    r.judge_answers = {{3, 1}, {4, -1}};
    r.optional_answers = {{21, {0, ""}}, {22, {65, "22"}}};
    const std::string crlf = "\r\n", in(18, ' '), in26(26, ' ');
    const std::string expected = "{ " + crlf + in + "absent: false" + crlf + in + "barCode:123" + crlf + in +
        "examNumber:" + crlf + in + "judegQ: 3:1 4:-1 " + crlf + in + "choiceQ: " + crlf + in26 +
        "1: A  2: A (*) 3: A  4: A  5: A  " + crlf + in26 + "6: A  7: A  " + crlf + in + "xuanZuoTi: 22, " + crlf +
        std::string(16, ' ') + "}";
    EXPECT_EQ(paper_result_summary(r), expected);
}

TEST(DebugOverlay, ColoursAndLabels)
{
    EXPECT_EQ(overlay_box_colour("solve"), cv::Scalar(255, 0, 255));
    EXPECT_EQ(overlay_box_colour("type_score"), cv::Scalar(0, 255, 0));
    EXPECT_EQ(overlay_box_colour("cloze"), cv::Scalar(200, 80, 125));
    EXPECT_EQ(overlay_box_colour("xuanZheTi"), cv::Scalar(0, 0, 255));

    cv::Mat overlay(300, 400, CV_8UC3, cv::Scalar(255, 255, 255));
    paper_result r;
    draw_box_overlay(overlay, cv::Rect(50, 50, 200, 100), "solve", r);
    EXPECT_EQ(overlay.at<cv::Vec3b>(50, 150), cv::Vec3b(255, 0, 255));

    // The label of a horizontal choice box grows until it is as high as the box.
    const cv::Rect label = draw_answer_label(overlay, cv::Rect(20, 200, 100, 20), true, "A,C");
    EXPECT_GE(label.height, 20);
    EXPECT_LT(label.height, 24);
    EXPECT_EQ(label.x, 20 + 100 + 10);
    EXPECT_EQ(label.y, 200);
    // The exam-number label sits above the box by a fifth of its height.
    const cv::Rect exam = draw_exam_number_label(overlay, cv::Rect(100, 150, 120, 100), "1234");
    EXPECT_GE(exam.width, 80);
    EXPECT_EQ(exam.y, 150 - 100 / 5 - exam.height);
    // An empty text cannot grow a label without end.
    draw_answer_label(overlay, cv::Rect(0, 0, 50, 50), false, "");
}

TEST(BarcodeBox, OnlyDigitTextsAreTaken)
{
    struct text_case {
        const char* text;
        bool accepted;
    };
    const std::vector<text_case> cases = {
        {"20260117", true}, {"0", true}, {"", false}, {"12a4", false}, {" 123", false}, {"１２", false},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(barcode_text_accepted(c.text), c.accepted);
    }
}
