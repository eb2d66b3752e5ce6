// Shrinking a grey image by pixel area, the costly first step of page
// identification (the scaled copy of every scan, the thumbnails its hashes
// are taken from).
#pragma once

#include <opencv2/core.hpp>

// Shrinks an 8-bit single-channel image to `size` by pixel area: the very
// values cv::resize with INTER_AREA gives, weight for weight, summed in the
// same order in single precision, so that nothing the engine decides from
// them changes. It differs in how the work is laid out: each target pixel's
// sum is kept in a register and several are formed side by side, and each
// source row is weighed once where cv::resize weighs a row shared by two
// target rows twice. Sizes that cv::resize handles otherwise (no shrinking
// along an axis, whole-number ratios on both, another pixel type) go to
// cv::resize itself. `dst` may not share memory with `src`.
void shrink_by_area(const cv::Mat& src, cv::Mat& dst, cv::Size size);
