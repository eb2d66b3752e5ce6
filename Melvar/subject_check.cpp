/*
 * Measures how dark each printed mark is on an aligned page and turns the measurements into 0 or
 * -1 against the caller's threshold. The checks share one measurement, so they agree on what
 * counts as dark. One check stops at the first mark that falls short, while the other walks the
 * same list and may excuse a single one.
 */
#include "subject_check.h"

#include <opencv2/imgproc.hpp>

#include <limits>

double mark_dark_fraction(const cv::Mat& image, const template_rect& mark)
{
    const int W = image.cols;
    const int H = image.rows;
    const int x = static_cast<int>(mark.rel_left * W);
    const int y = static_cast<int>(mark.rel_top * H);
    const int w = static_cast<int>(mark.rel_width * W);
    const int h = static_cast<int>(mark.rel_height * H);
    // The casts cut fractions off, so a tiny mark can shrink to nothing: a relative width of
    // 0.0004 on 1000 pixels is 0.4 and becomes 0.
    if (w <= 0 || h <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    cv::Mat cut = image(cv::Rect(x, y, w, h));
    cv::Mat grey;
    if (cut.channels() == 3)
        cv::cvtColor(cut, grey, cv::COLOR_BGR2GRAY);
    else
        grey = cut;
    cv::Mat binary;
    cv::threshold(grey, binary, MARK_DARK_LEVEL, 255, cv::THRESH_BINARY);
    // Pixels above the level are non-zero in the binary image, so the rest are the dark ones: a 20
    // x 10 mark with 50 light pixels has 150 dark ones, a fraction of 0.75.
    const int dark = w * h - cv::countNonZero(binary);
    return double(dark) / (double(w) * h);
}

int check_subject_lcpt(const cv::Mat& aligned, const std::vector<template_rect>& marks, double threshold)
{
    for (const template_rect& mark : marks) {
        // A fraction that is not a number compares false and passes.
        if (threshold > mark_dark_fraction(aligned, mark))
            return -1;
    }
    return 0;
}

int affine_check(const template_page& page, const cv::Mat& aligned, double threshold)
{
    return check_subject_lcpt(aligned, page.location_points, threshold);
}

int marks_in_place(const template_page& page, const cv::Mat& aligned, double threshold, int* forgiven)
{
    const std::vector<template_rect>& marks = page.location_points;
    const size_t subjects = page.subject_points.size();
    // Without the subject marks appended (or with no mark of its own) the
    // page has nothing to spare.
    const size_t own = marks.size() > subjects ? marks.size() - subjects : 0;
    // Index of the one own mark that fell short, or -1 while there is none.
    int short_of = -1;
    int passed_own = 0;
    for (size_t k = 0; k < marks.size(); ++k) {
        // A fraction that is not a number compares false and passes.
        if (!(threshold > mark_dark_fraction(aligned, marks[k]))) {
            passed_own += k < own ? 1 : 0;
            continue;
        }
        if (k >= own || short_of >= 0)
            return -1;
        short_of = int(k);
    }
    if (short_of < 0)
        return 0;
    // With three own marks and one of them short only two have passed, so forgiving takes at least
    // four own marks.
    if (passed_own < MARKS_IN_PLACE_MIN_OWN)
        return -1;
    if (forgiven)
        *forgiven = short_of;
    return 0;
}
