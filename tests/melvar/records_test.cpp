/*
 * Checks the record types that carry a paper and its template: how a paper's status follows from
 * its pages, how its page lists grow and are cleared, and how a template page turns pixel bounds
 * into relative values. The status cases run from a table, each on a fresh paper_result filled
 * through add_page before check_status is called. The other tests build one record by hand, make
 * one change and compare the fields. No image is read; the file names are plain strings.
 */
#include "melvar_records.h"

#include <gtest/gtest.h>

namespace {

// Default-built pages are enough here, since the status cases differ in the number of template
// pages and not in their content.
std::vector<template_page> pages(int n)
{
    return std::vector<template_page>(static_cast<size_t>(n));
}

TEST(PaperStatus, FollowsPageCountOrderAndSubjectChecks)
{
    struct status_case {
        const char* name;
        int template_pages;
        // Both lists need the same length, because the loop below reads them with one index.
        std::vector<int32_t> page_numbers;
        std::vector<int32_t> subject_checks;
        int32_t expected;
    };
    // The page numbers must run 1, 2 and so on, one for each template page; -1 is a page that
    // wasn't identified. A non-zero subject check matters once the pages are right, so {-1, 2}
    // with failed checks still gives PAPER_PAGES_WRONG. Page 1 alone of two has its own status,
    // while page 2 alone does not.
    const std::vector<status_case> cases = {
        {"one page, identified", 1, {1}, {0}, PAPER_COMPLETE},
        {"one page, subject failed", 1, {1}, {3}, PAPER_SUBJECT_WRONG},
        {"two pages in order", 2, {1, 2}, {0, 0}, PAPER_COMPLETE},
        {"two pages reversed: never reordered", 2, {2, 1}, {0, 0}, PAPER_PAGES_WRONG},
        {"lone page 2 of two", 2, {2}, {0}, PAPER_PAGES_WRONG},
        {"lone page 1 of two", 2, {1}, {0}, PAPER_FIRST_PAGE_ONLY},
        {"unidentified page among three", 3, {1, -1, 3}, {0, 0, 0}, PAPER_PAGES_WRONG},
        {"complete, second page of another subject", 2, {1, 2}, {0, 1}, PAPER_SUBJECT_WRONG},
        {"unidentified page beats subject failure", 2, {-1, 2}, {1, 1}, PAPER_PAGES_WRONG},
        {"three images for two pages", 2, {1, 2, 1}, {0, 0, 0}, PAPER_PAGES_WRONG},
        {"empty paper", 2, {}, {}, PAPER_PAGES_WRONG},
    };
    for (const status_case& c : cases) {
        SCOPED_TRACE(c.name);
        paper_result result;
        for (size_t i = 0; i < c.page_numbers.size(); ++i)
            result.add_page("scan" + std::to_string(i) + ".jpg", "", c.page_numbers[i], static_cast<int32_t>(i),
                            c.subject_checks[i]);
        EXPECT_EQ(c.expected, result.check_status(pages(c.template_pages)));
        // check_status must store the status in the record as well as return it.
        EXPECT_EQ(c.expected, result.status);
    }
}

// Entry i of each list belongs to the same page, so an empty page image or an unidentified page
// number (-1) must still take its place.
TEST(PaperResult, AddPageKeepsTheFiveListsInStep)
{
    paper_result result;
    result.add_page("a.jpg", "an/a_01.jpg", 1, 4, 0);
    result.add_page("b.jpg", "", -1, 5, 7);
    EXPECT_EQ(2, result.page_count);
    EXPECT_EQ((std::vector<std::string>{"a.jpg", "b.jpg"}), result.source_files);
    EXPECT_EQ((std::vector<std::string>{"an/a_01.jpg", ""}), result.page_images);
    EXPECT_EQ((std::vector<int32_t>{1, -1}), result.page_numbers);
    EXPECT_EQ((std::vector<int32_t>{4, 5}), result.image_indexes);
    EXPECT_EQ((std::vector<int32_t>{0, 7}), result.subject_checks);
}

TEST(PaperResult, ResetKeepsOnlyTheContext)
{
    // Any address will do for the context; the test compares the pointer and never uses what it
    // points to.
    int batch = 0;
    paper_result result;
    result.context = &batch;
    result.paper_folder = "out/00001/";
    result.paper_number = 3;
    // The fields get values other than their cleared ones first, or the checks after reset() would
    // prove nothing. A field added to the record needs a line both here and below.
    result.status = 1;
    result.absent = true;
    result.reserved_flag = true;
    result.bar_code = "123";
    result.exam_number = "0042";
    result.choice_answers.push_back({1, 0, "A"});
    result.optional_answers[7] = {65, "7"};
    result.fill_in_crops[8] = "8";
    result.other_crops[9] = "9";
    result.judge_answers[3] = 1;
    result.crop_part_counts[9] = 2;
    result.add_page("a.jpg", "b.jpg", 1, 0, 0);

    result.reset();

    EXPECT_EQ(&batch, result.context);
    EXPECT_TRUE(result.paper_folder.empty());
    EXPECT_EQ(0, result.paper_number);
    EXPECT_EQ(0, result.page_count);
    EXPECT_EQ(0, result.status);
    EXPECT_FALSE(result.absent);
    EXPECT_FALSE(result.reserved_flag);
    EXPECT_TRUE(result.bar_code.empty() && result.exam_number.empty());
    EXPECT_TRUE(result.choice_answers.empty() && result.optional_answers.empty());
    EXPECT_TRUE(result.fill_in_crops.empty() && result.other_crops.empty());
    EXPECT_TRUE(result.judge_answers.empty() && result.crop_part_counts.empty());
    EXPECT_TRUE(result.source_files.empty() && result.page_images.empty());
    EXPECT_TRUE(result.page_numbers.empty() && result.image_indexes.empty() && result.subject_checks.empty());
}

// The right and bottom pixels belong to the box, so the width is 299 - 100 + 1 = 200, or 0.2 of
// 1000. The right edge itself is divided as it stands, giving 0.299 and not 0.3; the bottom is
// likewise 149 / 500 = 0.298.
TEST(TemplatePage, NormaliseDerivesRelativeValuesFromInclusiveBounds)
{
    template_page page;
    template_box box;
    box.rect.left = 100;
    box.rect.top = 50;
    box.rect.right = 299;
    box.rect.bottom = 149;
    box.rect.rel_left = 9.0;  // whatever the caller sent is overwritten
    page.boxes.push_back(box);
    template_rect point;
    point.left = 0;
    point.top = 0;
    point.right = 9;
    point.bottom = 19;
    page.location_points.push_back(point);
    page.subject_points.push_back(point);
    page.location_areas.push_back(point);

    page.normalise(1000, 500);

    const template_rect& r = page.boxes[0].rect;
    EXPECT_DOUBLE_EQ(0.1, r.rel_left);
    EXPECT_DOUBLE_EQ(0.1, r.rel_top);
    EXPECT_DOUBLE_EQ(0.299, r.rel_right);
    EXPECT_DOUBLE_EQ(0.298, r.rel_bottom);
    EXPECT_DOUBLE_EQ(0.2, r.rel_width);
    EXPECT_DOUBLE_EQ(0.2, r.rel_height);
    // Columns 0 to 9 are 10 pixels, 10 / 1000 = 0.01; rows 0 to 19 are 20 pixels, 20 / 500 = 0.04.
    EXPECT_DOUBLE_EQ(0.01, page.location_points[0].rel_width);
    EXPECT_DOUBLE_EQ(0.04, page.subject_points[0].rel_height);
    // Location areas are used in pixels only.
    EXPECT_DOUBLE_EQ(0.0, page.location_areas[0].rel_width);
}

// Changing a copy must leave the original alone, in the ids nested inside a box as well as in the
// page's own map. The copy ends with three ids and two groups, the original keeps two and one.
TEST(TemplatePage, CopiesOwnTheirLists)
{
    template_page page;
    page.boxes.resize(1);
    page.boxes[0].ids = {1, 2};
    page.option_groups[{1, 2}] = 1;
    template_page copy = page;
    copy.boxes[0].ids.push_back(3);
    copy.option_groups[{4}] = 1;
    EXPECT_EQ(2u, page.boxes[0].ids.size());
    EXPECT_EQ(1u, page.option_groups.size());
}

}  // namespace
