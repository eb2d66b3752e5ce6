// Image utilities and bar-code reading of the engine.
//
// None of these keeps state. Images are shared matrix headers: a routine that
// writes into an image writes into the caller's pixels. Errors of the image
// library are not caught here (except in stripeBarcodeMargins) and reach the
// caller; checks raise the image library's assertion error (code -215).
#pragma once

#include "melvar_records.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// ---- image utilities ----

// Iterative intermeans grey level 1..255 of an 8-bit image with one or three
// channels; 125 when the computation gives 0 or less; 0 for an empty image.
int isodataThreshold(const cv::Mat& image);

// Blackens every 8-connected white speck of 1 to SPECK_MAX_AREA pixels.
constexpr int SPECK_MAX_AREA = 3;
void removeSpecks(cv::Mat& image);

// Bounding boxes of the 8-connected white components, in label order, whose
// width is at most COMPONENT_MAX_SIDE and whose height is between minHeight
// and COMPONENT_MAX_SIDE.
constexpr int COMPONENT_MAX_SIDE = 10000;
std::vector<cv::Rect> componentBoxes(const cv::Mat& image, int minHeight);

// A black image extraWidth x extraHeight larger than the source, with the
// source copied at (extraWidth / 2, extraHeight / 2).
cv::Mat padCentered(const cv::Mat& image, int extraWidth, int extraHeight);

// Moves and cuts the rectangle into the image so that it never covers the
// last column or row. Unlike clamp_to_image, a start beyond the image is
// pulled back to the last column or row, and widths or heights of 0 or less
// are left as they are.
void clampRectToImage(const cv::Mat& image, cv::Rect& rect);

// Tiles of a grid x grid partition of an image, row by row (tile index =
// row x grid + column): tile (trunc(column x step_x), trunc(row x step_y),
// width, height), clipped with clampRectToImage. Empty for a grid of 0.
std::vector<cv::Rect> grid_tiles(const cv::Mat& image, int grid, double step_x, double step_y, int width, int height);
// The common grid: steps and sizes of (image side / grid), whole pixels.
std::vector<cv::Rect> grid_tiles(const cv::Mat& image, int grid);

// The images one under the other, left-aligned on a white canvas as wide as
// the widest and of the last image's type; a single image is returned itself
// (shared). Images of another channel count are converted to the canvas
// type; an empty list gives an empty image.
cv::Mat stackVertically(const std::vector<cv::Mat>& images);

// ---- bar-code reading ----

// Decoder number of Code 128.
constexpr int BARCODE_SYMBOLOGY_CODE128 = 128;
// Threshold step and attempt limit of the binarisation sweep.
constexpr int BARCODE_THRESHOLD_STEP = 10;
constexpr int BARCODE_ATTEMPT_LIMIT = 20;
// The sweep runs only on thresholds strictly between these.
constexpr int BARCODE_SWEEP_LOW = 30;
constexpr int BARCODE_SWEEP_HIGH = 230;
// Longest text kept of one decoded symbol, in bytes.
constexpr size_t BARCODE_TEXT_MAX = 2047;

// Texts of the bar codes in an image (8-bit, one or three channels; not
// changed), in the decoder's order: first as it is, then contrast-stretched,
// then binarised at the thresholds of barcodeThresholdSweep around the
// isodata level, each image also after openings of 1, 2 and 3 pixels.
// Stops at the first pass that yields a text; empty when none does.
std::vector<std::string> readBarcodes(const cv::Mat& image, int symbology = BARCODE_SYMBOLOGY_CODE128,
                                      int step = BARCODE_THRESHOLD_STEP, int attemptLimit = BARCODE_ATTEMPT_LIMIT);

// The thresholds the sweep of readBarcodes tries from the level t0, in order,
// when no threshold yields a text: alternately one step up and one step down
// from t0, going on one way only once the other bound is passed.
std::vector<int> barcodeThresholdSweep(int t0, int step = BARCODE_THRESHOLD_STEP,
                                       int attemptLimit = BARCODE_ATTEMPT_LIMIT);

// scanBarcodes of the image, then of its openings with 1x1, 2x2 and 3x3
// rectangles while nothing was found.
std::vector<std::string> scanBarcodesWithOpening(const cv::Mat& grey, int symbology);

// One decoder pass over a grey image with the symbology enabled; every
// decoded symbol counts, whatever its type.
std::vector<std::string> scanBarcodes(const cv::Mat& grey, int symbology);

// Contrast stretch of an 8-bit single-channel image to 0..255. A uniform
// image comes back as a copy.
cv::Mat adaptiveScale(const cv::Mat& src);

// Paints white stripes over the outer bars' margins of a bar-code crop
// (8-bit single channel, painted in place) so that a second read can
// succeed; `width` and `left` give the bar-code box inside the crop.
// 0 when it painted, -1 when it did nothing; never raises.
int stripeBarcodeMargins(cv::Mat& crop, int width, int left);
