// Fill judgement of a row or column of equal bubbles cut out of an aligned
// sheet, one crop at a time (judge and absent boxes, exam-number digits).
#pragma once

#include "melvar_records.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

// Splits the crop into n cells of cell_width x cell_height (evenly spaced
// along the direction), cleans a mask of the crop's dark ink and appends one
// 0/1 fill flag per cell to `fills`. Without `multiple` at most the cell with
// the largest ink share stays set. When "debug.txt" stands beside the program
// the cells are drawn onto the crop itself (which may be a view on a page).
// Returns 0, or 1 for an empty crop (nothing appended). With `ratios`, the
// ink share of every cell is appended there too. The clean-up's opening
// shrinks with bubbles smaller than a 200-dpi bubble, so that a mark in a
// small bubble is not opened away.
// With `paper`, the grey of the paper measured around the grid, a cell's
// ink is judged against that level instead of the crop's own mean.
int grid_marks(cv::Mat& crop, int cell_width, int cell_height, int n, bool horizontal, bool multiple,
               std::vector<uint8_t>& fills, std::vector<float>* ratios = nullptr, int paper = 0);

// The clean-up of grid_marks' ink mask (0 / 255), in place: its closing by a
// 3 x 3 square, with paper all around the crop, then its opening by a
// side x side square (anchored at side / 2, side / 2) on the crop framed by
// a one-pixel ring of paper, beyond which nothing counts.
void close_and_open_mask(cv::Mat& mask, int side);

// Median grey of the crop outside the cells (cut to the crop); 255 when
// fewer than two cells are given or less than a tenth of the crop lies
// outside them.
int paper_between_cells(const cv::Mat& grey, const std::vector<cv::Rect>& cells);

// Sets to 0 every 255 pixel off the mask's border whose left, right, upper
// and lower neighbours are all 0, in place.
void clear_isolated_pixels(cv::Mat& mask);

// Indexes of the set entries, ascending.
std::vector<int> marked_indexes(const std::vector<uint8_t>& fills);
std::vector<int> marked_indexes(const std::vector<bool>& fills);

// Cells of a bubble row or column, in crop coordinates, by the shared spacing
// rule: one item takes the whole area; otherwise the single-precision gap
// (extent - size * n) / (n - 1) and item i at trunc((size + gap) * i).
std::vector<cv::Rect> grid_cells(int crop_width, int crop_height, int cell_width, int cell_height, int n,
                                 bool horizontal);

// Developer check of the preprocessing: runs grid_marks without cells on every
// image of a sample folder. The folder is `folder` when given and not empty,
// else the environment variable MELVAR_SAMPLE_DIR. Returns -1 when the folder
// yields no image file (or none is named), -2 when an error was caught, 0
// otherwise. Nothing is thrown.
extern "C" int api_test_fun(const char* folder = nullptr);
