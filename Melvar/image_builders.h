// Small image builders, list helpers and plane geometry shared by the
// template features, the image hashes, page identification and the
// transform plausibility check.
#pragma once

#include "area_shrink.h"
#include "melvar_records.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// The four corner blocks of an image, each floor(width*f) x floor(height*f),
// put together into one image of twice that size. The right and lower blocks
// sit one pixel left of and above the quadrant boundaries, so the last row
// and column receive no block; they are 0, for template and scan alike.
// An image too small for a block of at least one pixel gives an empty image.
cv::Mat corner_mosaic(const cv::Mat& image, float fraction);
// The rows of corner_mosaic(image, fraction), read from the image as they
// are needed (no rows for an image too small).
image_rows corner_rows(const cv::Mat& image, float fraction);

// The content of rect beside the content of the rectangle placed
// point-symmetrically about the image centre: 2*w wide, h high. Both
// rectangles must lie inside the image (assertion error otherwise).
cv::Mat pair_image(const cv::Mat& image, const cv::Rect& rect);

// The rows of pair_image(image, rect), read from the image as they are
// needed: the pair never made (the same check of the rectangles). The rows
// read the image's pixels as they are when read.
image_rows pair_rows(const cv::Mat& image, const cv::Rect& rect);

// Lower median: sorted ascending, index n/2 for odd n, n/2 - 1 for even n.
// An empty list gives 0.
float median_value(std::vector<float> values);

// 1 for every value strictly greater than t, else 0, in list order.
std::vector<int> threshold_bits(const std::vector<float>& values, float t);

// "%f" of the value (six decimals), for log lines.
std::string float_text(float value);

// M (2x3, doubles) applied to p, computed in double, stored as float.
cv::Point2f map_point(const cv::Mat& M, const cv::Point2f& p);

// How far, in pixels, the perspective H (3x3) moves a corner of a w x h
// page away from where the affine M (2x3) puts it: the largest of the four.
double largest_corner_shift(const cv::Mat& H, const cv::Mat& M, int w, int h);

// Differences taken in float, squared and summed in double.
double point_distance(const cv::Point2f& a, const cv::Point2f& b);
