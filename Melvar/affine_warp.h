// Warping a grey page onto the template's frame, the costliest single step
// of aligning a scan (every pixel of the aligned page is interpolated).
#pragma once

#include <opencv2/core.hpp>

// Warps `src` by the affine map `M` (2 x 3, source -> destination, or the
// inverse with cv::WARP_INVERSE_MAP in `flags`) into `dst` of `size`,
// bilinear, pixels from outside the source taking `border`: the very values
// cv::warpAffine gives with INTER_LINEAR (or INTER_AREA, which it treats as
// linear) and BORDER_CONSTANT, bit for bit, so that nothing read from the
// aligned page changes. It differs in how the work is laid out: one pass per
// row, with no map of coordinates and weights stored between passes.
// Anything else (another pixel type or interpolation, a source too large for
// OpenCV's 16-bit coordinates, `dst` sharing the source's pixels) goes to
// cv::warpAffine itself.
void warp_affine_linear(const cv::Mat& src, cv::Mat& dst, const cv::Mat& M, cv::Size size, int flags, uchar border);

// The same for the perspective map `M` (3 x 3): the very values
// cv::warpPerspective gives with INTER_LINEAR and BORDER_CONSTANT, bit for
// bit, each pixel's source coordinates computed as OpenCV computes them.
// Anything else (another pixel type or interpolation, a map that is not
// finite, a source too large for 16-bit coordinates, `dst` sharing the
// source's pixels) goes to cv::warpPerspective itself.
void warp_perspective_linear(const cv::Mat& src, cv::Mat& dst, const cv::Mat& M, cv::Size size, int flags,
                             uchar border);
