// Checks that printed marks of a template page appear, dark enough, where
// the template puts them on an aligned page image (the scan warped into the
// frame of its template page).
//
// affine_check tests the page's location points (which in the batch copy
// end with its subject points): alignment uses it as its last step, since a
// wrong transform puts white paper where a solid mark belongs.
// check_subject_lcpt tests a page's subject points, the marks that prove a
// sheet belongs to this template's subject.
//
// Pure functions called on the batch thread. They catch nothing: a mark
// rectangle outside the image raises the image library's error.
#pragma once

#include "melvar_records.h"

#include <opencv2/core.hpp>

#include <vector>

// Pixels at or below this grey level count as dark.
constexpr double MARK_DARK_LEVEL = 160.0;

// Thresholds of the callers: the final check of page identification, the
// location-point and location-area alignments (first page, other pages) and
// the subject check of the batch.
constexpr double AFFINE_CHECK_IDENTIFICATION = 0.1;
constexpr double AFFINE_CHECK_POINTS_FIRST_PAGE = 0.85;
constexpr double AFFINE_CHECK_POINTS_OTHER_PAGE = 0.65;
constexpr double AFFINE_CHECK_AREAS_FIRST_PAGE = 0.65;
constexpr double AFFINE_CHECK_AREAS_OTHER_PAGE = 0.45;
constexpr double SUBJECT_CHECK_THRESHOLD = 0.2;
// Own location points in place that let one hidden point be forgiven.
constexpr int MARKS_IN_PLACE_MIN_OWN = 3;

// Dark fraction of one mark on the image: the mark's relative rectangle at
// the image's size, binarised at MARK_DARK_LEVEL. A mark of zero width or
// height gives a value that is not a number (which passes every threshold).
double mark_dark_fraction(const cv::Mat& image, const template_rect& mark);

// 0 when every mark's dark fraction reaches the threshold (or there is no
// mark), -1 at the first mark that does not.
int check_subject_lcpt(const cv::Mat& aligned, const std::vector<template_rect>& marks, double threshold);

// check_subject_lcpt over the page's location_points.
int affine_check(const template_page& page, const cv::Mat& aligned, double threshold);

// affine_check that forgives one hidden corner: a page whose corner is
// folded over (a dog-ear) or torn off shows no mark there, while every
// other mark lies in place. 0 when affine_check passes, or when exactly one
// of the page's own location points (not a subject mark, which the batch
// copy appends to them) falls short of the threshold while at least three
// own points and every subject mark reach it; `forgiven` (when given) then
// receives that point's index. -1 otherwise.
int marks_in_place(const template_page& page, const cv::Mat& aligned, double threshold, int* forgiven = nullptr);
