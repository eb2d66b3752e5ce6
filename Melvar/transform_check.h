// Plausibility of an affine transform fitted between a scanned sheet and
// its template: a sheet differs from its template by a small shift, a small
// rotation and a scale close to 1, so a transform fitted to wrong point
// pairs shows up as a strong scale, shear or fold.
#pragma once

#include "melvar_records.h"

#include <opencv2/core.hpp>

#include <array>
#include <vector>

// True when M (2x3, doubles) keeps the inner rectangle 200 pixels inside a
// w x h frame nearly undistorted. distance_test compares the mapped corners
// with the frame's own when the two frames stand side by side; corner_test
// keeps the mapped corners from leaving the frame by more than 100 pixels.
// Never throws: any failure inside gives false.
bool analysis_jz_scale(const cv::Mat& M, int w, int h, bool distance_test, bool corner_test);

// Mean, variance (divided by 6) and standard deviation of the six ratios.
std::vector<double> ratio_statistics(const std::array<double, 6>& ratios);
