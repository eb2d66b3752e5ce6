#pragma once
// Image analysis for the template editor: looks inside a rectangle that the
// teacher framed on a page image and measures what is printed there.
//   FindFilledRects           the solid filled rectangles (locating points)
//                             that overlap the frame;
//   FindCrossMarks            the cross-shaped locating marks inside it;
//   DetectMatrix,
//   DetectMatrixByProjection  the geometry of a bubble grid inside it.
// Images are 8-bit, one channel (grey) or three (BGR); coordinates are image
// pixels. The caller's image is only read. Result lists are appended to,
// never cleared. Everything runs inside the call; nothing is kept between
// calls and nothing is thrown.
#include "matrixinfo.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace IDF {

// A run of evenly spaced marks along one axis of a profile.
struct HEADER_INFO {
    int count = -1;  // -1 when none was found
    int start = 0;   // first pixel of the first mark
    int end = 0;     // last pixel of the last mark
    float size = 0;  // extent of one mark
    float gap = 0;   // distance between neighbouring marks
};

}  // namespace IDF

namespace ImageUtil {

// Sums over a binary image in 64 bits, so that regions of any size
// (255 x millions of pixels) add up without overflow.
class Integral {
public:
    explicit Integral(const cv::Mat& binary);
    // Sum of the pixels in columns x0..x1 and rows y0..y1, inclusive.
    int64_t sum(int x0, int y0, int x1, int y1) const;
    int64_t total() const { return sum(0, 0, width - 1, height - 1); }

private:
    int width;
    int height;
    std::vector<int64_t> table;  // (width + 1) x (height + 1)
};

// One cell laid by FitGridCells, inclusive bounds.
struct GridCell {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    int width = 0;
    int height = 0;
};

// 1 when the search ran (rects may gain nothing); 0 for a frame that does
// not lie inside the image or an image of another type.
int FindFilledRects(const cv::Mat& image, int x, int y, int width, int height, std::vector<cv::Rect>& rects);
// Appends the crosses whose centre lies inside the frame; the same bounds
// test as FindFilledRects. Always 0: the caller looks at the list.
int FindCrossMarks(const cv::Mat& image, int x, int y, int width, int height, std::vector<CvCross>& crosses);
// 1 and the grid written when one was found; 0 with the record untouched.
int DetectMatrix(const cv::Mat& image, int x, int y, int width, int height, IDF::MATRIX& matrix);
int DetectMatrixByProjection(const cv::Mat& image, int x, int y, int width, int height, IDF::MATRIX& matrix);

// Marks are 0 in a one-row profile of 8-bit unsigned or 32-bit signed
// elements; a mark at least b wide, between about span/9 and span/a marks.
// False (info count -1) when no run is found or the profile is of another shape.
bool GetHeaderInfo(const cv::Mat& profile, int a, int b, IDF::HEADER_INFO& info);

// The named stages, on a binary image whose ink is 255.
bool SearchGridByIntegral(const cv::Mat& binary, IDF::HEADER_INFO& rows, IDF::HEADER_INFO& cols);
bool SearchGridByProjection(const cv::Mat& binary, IDF::HEADER_INFO& rows, IDF::HEADER_INFO& cols);
std::vector<GridCell> FitGridCells(int nr, int nc, int top, int bottom, int left, int right, const Integral& sums,
                                   int colGap, int rowGap);
cv::Mat ProjectColumns(const cv::Mat& binary);
cv::Mat ProjectRows(const cv::Mat& binary);
// True when a and b share at least one pixel; touching is not overlapping.
bool RectsOverlap(const cv::Rect& a, const cv::Rect& b);

}  // namespace ImageUtil
