// The dark-fraction rule shared by the location-mark check and the subject
// check.
#include "subject_check.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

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
