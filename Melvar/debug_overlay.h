// Diagnostic drawing of what paper reading read, onto a colour copy of each
// page, when "debug.txt" stands beside the program. It changes no answer.
#pragma once

#include "melvar_records.h"

#include <opencv2/core.hpp>

#include <string>

// True when "debug.txt" beside the program can be opened for reading.
bool overlay_switch_on();

// Outline colour of a box kind (blue, green, red).
cv::Scalar overlay_box_colour(const std::string& type);

// Outlines the box and, except for choice, optional-bubble and absent boxes,
// labels it with its kind (and the bar code for a bar-code box).
void draw_box_overlay(cv::Mat& overlay, const cv::Rect& box, const std::string& type, const paper_result& result);

// Answer label beside a choice or optional-bubble box: the scale grows from
// 0.3 until the text is as high (horizontal box) or as wide as the box.
// Returns the label box.
cv::Rect draw_answer_label(cv::Mat& overlay, const cv::Rect& box, bool horizontal, const std::string& text);

// Exam-number label above the box: the scale grows from 0.7 until the text is
// two thirds of the box width. Returns the label box.
cv::Rect draw_exam_number_label(cv::Mat& overlay, const cv::Rect& box, const std::string& text);
