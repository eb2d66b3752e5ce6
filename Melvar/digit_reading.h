// Reading of a filled-in number from a box of digit stripes.
#pragma once

#include <opencv2/core.hpp>

#include <string>

// Appends one entry per stripe: the decimal index of the stripe's marked
// bubble, or " " when none is marked. a x b is the bubble size, k the bubbles
// per stripe, s the stripe count. Returns 0, or -1 for an empty crop (nothing
// appended). The crop receives the debug drawing of grid_marks.
int read_digits(cv::Mat& crop, int a, int b, int k, int s, bool horizontal, std::string& text);
