// The dark-fraction rule shared by the location-mark check and the subject
// check.
#include "subject_check.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

template_rect mark_at(int left, int top, int right, int bottom, int W, int H)
{
    template_rect r;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    r.normalise(W, H);
    return r;
}

}  // namespace

TEST(MarkCheck, DarkFractionAgainstThreshold)
{
    const int W = 400, H = 300;
    // A 20 x 20 mark at (100, 100), 80 % of it inked (16 of 20 rows).
    cv::Mat page(H, W, CV_8UC1, cv::Scalar(255));
    cv::rectangle(page, cv::Rect(100, 100, 20, 16), cv::Scalar(0), cv::FILLED);
    template_page templ;
    templ.location_points.push_back(mark_at(100, 100, 119, 119, W, H));

    struct Case {
        const char* name;
        double threshold;
        int expected;
    };
    const std::vector<Case> cases = {
        {"identification 0.1", AFFINE_CHECK_IDENTIFICATION, 0},
        {"areas, first page 0.65", AFFINE_CHECK_AREAS_FIRST_PAGE, 0},
        {"points, first page 0.85", AFFINE_CHECK_POINTS_FIRST_PAGE, -1},
        {"exactly at the fraction passes", 0.8, 0},
        {"just above the fraction fails", 0.8000001, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(affine_check(templ, page, c.threshold), c.expected);
    }
}

TEST(MarkCheck, GreyLevel160IsDark161Light)
{
    const int W = 100, H = 100;
    const std::vector<template_rect> marks{mark_at(10, 10, 29, 29, W, H)};
    struct Case {
        int level;
        int expected;
    };
    for (const Case& c : std::vector<Case>{{160, 0}, {161, -1}}) {
        SCOPED_TRACE(c.level);
        cv::Mat page(H, W, CV_8UC1, cv::Scalar(255));
        page(cv::Rect(10, 10, 20, 20)).setTo(c.level);
        EXPECT_EQ(check_subject_lcpt(page, marks, SUBJECT_CHECK_THRESHOLD), c.expected);
    }
}

TEST(MarkCheck, ListOrderFirstFailureAndEdgeCases)
{
    const int W = 200, H = 200;
    cv::Mat page(H, W, CV_8UC1, cv::Scalar(255));
    page(cv::Rect(10, 10, 20, 20)).setTo(0);
    const template_rect inked = mark_at(10, 10, 29, 29, W, H);
    const template_rect blank = mark_at(100, 100, 119, 119, W, H);
    // Outside the image: examining it would raise the image library's error.
    const template_rect outside = mark_at(300, 300, 319, 319, W, H);
    template_rect zero = mark_at(50, 50, 49, 60, W, H);  // zero width: 0/0 passes

    EXPECT_EQ(check_subject_lcpt(page, {}, 0.9), 0);
    EXPECT_EQ(check_subject_lcpt(page, {inked, zero}, 0.9), 0);
    EXPECT_EQ(check_subject_lcpt(page, {inked, blank}, SUBJECT_CHECK_THRESHOLD), -1);
    EXPECT_EQ(check_subject_lcpt(page, {blank, outside}, SUBJECT_CHECK_THRESHOLD), -1);
    EXPECT_THROW(check_subject_lcpt(page, {inked, outside}, SUBJECT_CHECK_THRESHOLD), cv::Exception);

    // A page without location points is accepted on the warp alone.
    EXPECT_EQ(affine_check(template_page(), page, AFFINE_CHECK_POINTS_FIRST_PAGE), 0);

    // Colour images are checked in grey.
    cv::Mat colour;
    cv::cvtColor(page, colour, cv::COLOR_GRAY2BGR);
    EXPECT_EQ(check_subject_lcpt(colour, {inked}, 0.99), 0);
    EXPECT_EQ(check_subject_lcpt(colour, {blank}, 0.01), -1);
}

TEST(MarkCheck, RectangleFollowsTheImageSize)
{
    // The marks are relative: on an image twice the template's size the
    // mark is looked for at twice the coordinates.
    const template_rect mark = mark_at(10, 10, 29, 29, 100, 100);
    cv::Mat page(200, 200, CV_8UC1, cv::Scalar(255));
    page(cv::Rect(20, 20, 40, 40)).setTo(0);
    EXPECT_DOUBLE_EQ(mark_dark_fraction(page, mark), 1.0);
    page(cv::Rect(20, 20, 40, 40)).setTo(255);
    page(cv::Rect(10, 10, 20, 20)).setTo(0);
    EXPECT_LT(mark_dark_fraction(page, mark), 0.3);
}

TEST(MarkCheck, OneHiddenCornerMarkIsForgivenWhenEveryOtherMarkIsInPlace)
{
    // Four corner marks and two subject marks (appended to the location
    // points, as the batch's copy has them); the page draws those inked.
    const int W = 400, H = 560;
    const cv::Rect corners[4] = {{20, 20, 20, 20}, {360, 20, 20, 20}, {20, 520, 20, 20}, {360, 520, 20, 20}};
    const cv::Rect subjects[2] = {{120, 20, 40, 10}, {240, 20, 40, 10}};
    auto rect_of = [&](const cv::Rect& r) { return mark_at(r.x, r.y, r.x + r.width - 1, r.y + r.height - 1, W, H); };
    template_page page;
    for (const cv::Rect& r : corners)
        page.location_points.push_back(rect_of(r));
    for (const cv::Rect& r : subjects) {
        page.subject_points.push_back(rect_of(r));
        page.location_points.push_back(rect_of(r));
    }
    struct Case {
        const char* what;
        std::vector<int> blank;  // marks left blank: 0..3 corners, 4..5 subject marks
        int expected;
        int forgiven;
    };
    const std::vector<Case> cases = {
        {"every mark in place", {}, 0, -1},     {"a corner hidden", {2}, 0, 2},
        {"the first corner hidden", {0}, 0, 0}, {"two corners hidden", {0, 3}, -1, -1},
        {"a subject mark hidden", {5}, -1, -1}, {"a corner and a subject mark hidden", {1, 4}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat aligned(H, W, CV_8UC1, cv::Scalar(255));
        for (int k = 0; k < 6; ++k) {
            if (std::find(c.blank.begin(), c.blank.end(), k) == c.blank.end())
                aligned(k < 4 ? corners[k] : subjects[k - 4]).setTo(0);
        }
        int forgiven = -1;
        EXPECT_EQ(marks_in_place(page, aligned, AFFINE_CHECK_IDENTIFICATION, &forgiven), c.expected);
        EXPECT_EQ(forgiven, c.forgiven);
        // The strict check forgives nothing.
        EXPECT_EQ(affine_check(page, aligned, AFFINE_CHECK_IDENTIFICATION), c.blank.empty() ? 0 : -1);
    }

    // With only three marks of its own, a page has none to spare.
    template_page three;
    three.location_points = {rect_of(corners[0]), rect_of(corners[1]), rect_of(corners[2])};
    cv::Mat aligned(H, W, CV_8UC1, cv::Scalar(255));
    aligned(corners[0]).setTo(0);
    aligned(corners[1]).setTo(0);
    EXPECT_EQ(marks_in_place(three, aligned, AFFINE_CHECK_IDENTIFICATION), -1);
}
