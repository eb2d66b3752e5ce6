// Levelling of one page image for the template wizard: turns an image file
// by a given angle or by the angle of its dominant near-horizontal lines and
// writes the result to a second file. No template, log, callback or thread
// is involved and nothing is kept between calls; calls may run at once on
// different files.
#pragma once

#include "melvar_records.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// Results of api_img_rotate.
enum img_rotate_result : unsigned char {
    IMG_ROTATE_WRITTEN = 0,       // the destination holds the turned image
    IMG_ROTATE_NO_LINES = 1,      // auto-detect found no qualifying line; destination untouched
    IMG_ROTATE_NOT_WRITTEN = 2,   // the destination could not be written (folder, format, disk)
    IMG_ROTATE_UNREADABLE = 255,  // the source is missing or does not decode; destination untouched
};

// Reads src_path as a colour image, turns it and writes it to dst_path (format
// from its extension). angle is in degrees, positive clockwise on screen;
// with auto_detect the angle of the page's lines replaces it. A whole number
// of quarter turns (90, 180, 270, -90, ...) turns exactly, dropping the
// fraction (90.7 turns by 90); other angles turn on an enlarged white canvas.
// Never throws.
extern "C" unsigned char api_img_rotate(const std::string& src_path, const std::string& dst_path, bool auto_detect,
                                        float angle);

// Turns src by angle degrees (positive clockwise) about its centre on a
// canvas padded with white to hold the turned bounds; the corners the warp
// uncovers get border_value. Always returns 0.
int rotate_image_by_angle(const cv::Mat& src, cv::Mat& dst, int border_value, float angle);

// The levelling angle of a colour page: the most frequent angle, rounded to
// 0.1 degree, of the long near-horizontal line segments away from the top
// and left edges. False when no segment qualifies.
bool detect_level_angle(const cv::Mat& colour, float& angle);

// Rounds to one decimal, halves away from zero.
float round_level_angle(float angle);

// Angle in degrees of a segment of the half-size page, positive when it
// rises to the right (image rows grow downwards).
float level_segment_angle(const cv::Vec4i& segment);

// A segment votes when it keeps 50 half-size pixels from the top and left
// edges and spans at least a twelfth of the half-size width.
bool qualifies_for_levelling(const cv::Vec4i& segment, int half_width);

// The most frequent of the rounded angles (in detection order); the earliest
// wins a tie. False for an empty list.
bool vote_level_angle(const std::vector<float>& angles, float& winner);
