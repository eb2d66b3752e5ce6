// The framed-region analysis on synthetic images drawn here, and its
// agreement with the recognition engine on a generated template.
#include "bubble_grid.h"
#include "ccrossdetector.h"
#include "imageutil.h"
#include "location_marks.h"
#include "regionpainters.h"
#include "sheetgen.h"
#include "viewstestenv.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

// Returns a fresh 8-bit grey sheet of white (255). The cv::Mat constructor takes rows before
// columns, hence height first. Each call allocates its own pixels, so marks drawn for one case
// cannot show up in the next.
cv::Mat paper(int width = 400, int height = 400)
{
    return cv::Mat(height, width, CV_8UC1, cv::Scalar(255));
}

void square(cv::Mat& image, int x, int y, int side)
{
    // Covers side pixels each way starting at x, y: a 20-px square at 100 fills 100 to 119. The
    // touching and overlapping frames in the cases depend on this exact extent.
    cv::rectangle(image, cv::Rect(x, y, side, side), cv::Scalar(0), cv::FILLED);
}

// A cross of 3-pixel strokes; arms: 1 up, 2 down, 4 left, 8 right.
void cross(cv::Mat& image, int cx, int cy, int arm, int arms)
{
    // Each arm is arm + 2 pixels long, so that it runs through the 3 x 3 centre and any choice of
    // arms meets there. With cy 200 and arm 30, the up stroke covers rows 170 to 201 and the down
    // stroke rows 199 to 230.
    if (arms & 1)
        cv::rectangle(image, cv::Rect(cx - 1, cy - arm, 3, arm + 2), cv::Scalar(0), cv::FILLED);
    if (arms & 2)
        cv::rectangle(image, cv::Rect(cx - 1, cy - 1, 3, arm + 2), cv::Scalar(0), cv::FILLED);
    if (arms & 4)
        cv::rectangle(image, cv::Rect(cx - arm, cy - 1, arm + 2, 3), cv::Scalar(0), cv::FILLED);
    if (arms & 8)
        cv::rectangle(image, cv::Rect(cx - 1, cy - 1, arm + 2, 3), cv::Scalar(0), cv::FILLED);
}

}  // namespace

TEST(FindFilledRects, SizeAndOverlapRules)
{
    // The 20-px square covers 100 to 119, so a frame starting at x 120 or y 120 merely touches it,
    // while one starting at x 119 shares a single column. The corner frame covers 0 to 100 and
    // shares just the pixel at 100, 100.
    struct Case {
        const char* name;
        int side;
        cv::Rect frame;
        bool found;
    } cases[] = {
        {"7-px square is opened away", 7, {80, 80, 40, 40}, false},
        {"8-px square is kept", 8, {80, 80, 40, 40}, true},
        {"frame touching from the right", 20, {120, 100, 30, 30}, false},
        {"frame overlapping by one pixel", 20, {119, 100, 30, 30}, true},
        {"frame below, touching", 20, {90, 120, 40, 30}, false},
        {"frame at the image corner", 20, {0, 0, 101, 101}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat image = paper();
        square(image, 100, 100, c.side);
        std::vector<cv::Rect> rects;
        // The result 1 means that the frame was accepted, not that a mark was found; the cases
        // without a mark return 1 as well. Whether there was a hit shows in the vector alone.
        EXPECT_EQ(ImageUtil::FindFilledRects(image, c.frame.x, c.frame.y, c.frame.width, c.frame.height, rects), 1);
        if (c.found) {
            ASSERT_EQ(rects.size(), 1u);
            EXPECT_EQ(rects[0], cv::Rect(100, 100, c.side, c.side));  // the whole mark, not the overlap
        } else {
            EXPECT_TRUE(rects.empty());
        }
    }
}

TEST(FindFilledRects, RefusesFramesOutsideTheImageAndAppends)
{
    cv::Mat image = paper();
    square(image, 100, 100, 20);
    // A dummy entry, so that a refused call which cleared or extended the caller's vector would be
    // noticed.
    std::vector<cv::Rect> rects{cv::Rect(1, 2, 3, 4)};
    EXPECT_EQ(ImageUtil::FindFilledRects(image, -1, 100, 50, 50, rects), 0);
    // 380 + 21 = 401, one pixel past the 400-px width. The frame is refused as a whole rather than
    // clipped.
    EXPECT_EQ(ImageUtil::FindFilledRects(image, 380, 100, 21, 50, rects), 0);
    EXPECT_EQ(ImageUtil::FindFilledRects(cv::Mat(), 0, 0, 10, 10, rects), 0);
    // Four channels are refused, while the three-channel copy further down is accepted and gives
    // the same rectangle as the grey image.
    EXPECT_EQ(ImageUtil::FindFilledRects(cv::Mat(50, 50, CV_8UC4), 0, 0, 10, 10, rects), 0);
    ASSERT_EQ(rects.size(), 1u);
    cv::Mat colour;
    cv::cvtColor(image, colour, cv::COLOR_GRAY2BGR);
    EXPECT_EQ(ImageUtil::FindFilledRects(colour, 90, 90, 40, 40, rects), 1);
    ASSERT_EQ(rects.size(), 2u);  // appended, the caller's entry kept
    EXPECT_EQ(rects[1], cv::Rect(100, 100, 20, 20));
}

TEST(FindCrossMarks, ShapesAndFrame)
{
    // expectedSign is the sum of the arm bits: the T has 2 + 4 + 8 = 14 and the L has 2 + 8 = 10.
    // In the last case the frame starts 10 pixels right of the centre, so it holds part of the
    // right arm (up to x 230) but not the crossing.
    struct Case {
        const char* name;
        int arms;
        cv::Rect frame;
        int expectedSign;  // 0: none
    } cases[] = {
        {"full cross", 15, {150, 150, 100, 100}, 15},
        {"T mark", 2 | 4 | 8, {150, 150, 100, 100}, 14},
        {"L mark", 2 | 8, {150, 150, 100, 100}, 10},
        {"a single stroke is no cross", 4 | 8, {150, 150, 100, 100}, 0},
        {"centre in the margin outside the frame", 15, {210, 150, 60, 100}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat image = paper();
        cross(image, 200, 200, 30, c.arms);
        std::vector<CvCross> found;
        // Unlike FindFilledRects, the result is 0 in each of these cases, with or without a cross,
        // so the vector has to tell them apart.
        EXPECT_EQ(ImageUtil::FindCrossMarks(image, c.frame.x, c.frame.y, c.frame.width, c.frame.height, found), 0);
        if (c.expectedSign == 0) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_NEAR(found[0].x, 200, 1);
        EXPECT_NEAR(found[0].y, 200, 1);
        EXPECT_EQ(found[0].sign, c.expectedSign);
        EXPECT_EQ(found[0].angle, 0.0);
    }
    cv::Mat image = paper();
    cross(image, 200, 200, 30, 15);
    std::vector<CvCross> found;
    // 350 + 60 = 410 lies past the 400-px edge. The return value is again 0, so the empty vector
    // is what shows that nothing was reported.
    EXPECT_EQ(ImageUtil::FindCrossMarks(image, 350, 350, 60, 60, found), 0);  // past the edge
    EXPECT_TRUE(found.empty());
}

// The arm walk on a working image (ink 0) drawn pixel by pixel, so that gaps
// are exactly as long as the case says.
TEST(CrossDetector, ArmGapsAndImageEdge)
{
    const CCrossDetector detector(15, 0.0, 0.5, 4, 15, 180, 20, 80);
    // The position in the angle list matters as well as its length: entry 3 must be 1 and the last
    // of the 31 entries -7.
    EXPECT_EQ(detector.angles().size(), 31u);
    EXPECT_EQ(detector.angles()[3], 1);
    EXPECT_EQ(detector.angles()[30], -7);
    // G is 4 in these cases. A gap of 4 steps is bridged and the up arm still counts; a fifth step
    // loses it, which leaves 15 - 1 = 14. A cross may lose one arm to the image edge, but with
    // both vertical arms cut short it is rejected.
    struct Case {
        const char* name;
        int height;
        int cy;
        int gapStart;  // steps of the up arm left as paper, 0 for none
        int gapLength;
        bool found;
        int arms;
    } cases[] = {
        {"plain", 100, 50, 0, 0, true, 15},
        {"gap of G", 100, 50, 8, 4, true, 15},
        {"gap of G + 1", 100, 50, 8, 5, true, 14},
        {"up arm off the image", 100, 10, 0, 0, true, 14},
        {"both vertical arms off the image", 30, 15, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Strokes 5 pixels wide, as print comes out of the binarisation.
        cv::Mat work(c.height, 100, CV_8UC1, cv::Scalar(255));
        // The strokes reach 25 pixels either side of the centre. cv::rectangle clips to the image,
        // so the cases near the edge can use the same drawing code.
        cv::rectangle(work, cv::Rect(48, c.cy - 25, 5, 51), cv::Scalar(0), cv::FILLED);
        cv::rectangle(work, cv::Rect(25, c.cy - 2, 51, 5), cv::Scalar(0), cv::FILLED);
        // Wipes the full stroke width. With cy 50, gapStart 8 and gapLength 4 the patch covers
        // rows 39 to 42, which are steps 8 to 11 above the centre.
        if (c.gapLength)
            cv::rectangle(work, cv::Rect(48, c.cy - c.gapStart - c.gapLength + 1, 5, c.gapLength), cv::Scalar(255),
                          cv::FILLED);
        CCrossDetector::SIGN sign;
        EXPECT_EQ(detector.isSign(work, 50, c.cy, sign), c.found);
        // The test leaves sign unset, so its fields are read only after isSign has accepted the
        // point.
        if (c.found) {
            EXPECT_EQ(sign.arms, c.arms);
            EXPECT_EQ(sign.x, 50);
        }
    }
}

TEST(ImageUtilGrid, HeaderInfo)
{
    IDF::HEADER_INFO info;
    cv::Mat none(1, 200, CV_8UC1, cv::Scalar(255));
    EXPECT_FALSE(ImageUtil::GetHeaderInfo(none, 40, 9, info));
    EXPECT_EQ(info.count, -1);
    // A single ink pixel is still no header, so the row must be refused just like the blank one.
    none.at<uchar>(0, 10) = 0;
    EXPECT_FALSE(ImageUtil::GetHeaderInfo(none, 40, 9, info));
    cv::Mat marks(1, 200, CV_8UC1, cv::Scalar(255));
    // Five bars of 12 pixels, one every 22, leave gaps of 10. The last bar covers 108 to 119, and
    // info.end is that last ink pixel itself, not the one after it.
    for (int k = 0; k < 5; ++k)
        marks(cv::Rect(20 + k * 22, 0, 12, 1)) = 0;
    ASSERT_TRUE(ImageUtil::GetHeaderInfo(marks, 40, 9, info));
    EXPECT_EQ(info.count, 5);
    EXPECT_EQ(info.start, 20);
    EXPECT_EQ(info.end, 20 + 4 * 22 + 11);
    EXPECT_NEAR(info.size, 12.0, 0.5);
    EXPECT_NEAR(info.gap, 10.0, 0.5);
    // The input must be exactly one row high; two rows are refused even though they are full of
    // ink.
    cv::Mat twoRows(2, 200, CV_8UC1, cv::Scalar(0));
    EXPECT_FALSE(ImageUtil::GetHeaderInfo(twoRows, 40, 9, info));
}

// Sums of a region of millions of ink pixels pass 2^31 (255 per pixel).
TEST(ImageUtilGrid, LargeRegionsSumInSixtyFourBits)
{
    cv::Mat ink(3000, 3000, CV_8UC1, cv::Scalar(255));
    const ImageUtil::Integral sums(ink);
    // 3000 * 3000 * 255 is 2295000000, above the 32-bit limit of 2147483647. The cast on the first
    // factor makes the expected product 64-bit too; in plain int it would overflow.
    EXPECT_EQ(sums.total(), int64_t(3000) * 3000 * 255);
    // Both corners are inclusive: 10 to 19 is ten pixels each way, so 100 in all.
    EXPECT_EQ(sums.sum(10, 10, 19, 19), 100 * 255);
}

TEST(ImageUtilGrid, DetectsABubbleGridInALargeRegion)
{
    // The same 8 by 5 grid is drawn in a small and in a very large region; the result must not
    // depend on how much blank paper surrounds it.
    for (int size : {400, 3000}) {
        SCOPED_TRACE(size);
        cv::Mat image = paper(size, size);
        const int x0 = size / 2 - 100, y0 = size / 2 - 60;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 8; ++c)
                cv::ellipse(image, cv::Point(x0 + 10 + c * 30, y0 + 7 + r * 24), cv::Size(10, 7), 0, 0, 360,
                            cv::Scalar(0), 2);
        IDF::MATRIX grid;
        ASSERT_EQ(ImageUtil::DetectMatrix(image, 0, 0, size, size, grid), 1);
        EXPECT_EQ(grid.cols, 8);
        EXPECT_EQ(grid.rows, 5);
        EXPECT_NEAR(grid.x, x0, 3);
        EXPECT_NEAR(grid.y, y0, 3);
        // The pitch is checked rather than bubble and gap apart: the 2-px outline may shift a
        // pixel from one to the other, but their sum stays at the drawn spacing of 30 by 24.
        EXPECT_NEAR(grid.optionWidth + grid.colGap, 30.0, 1.0);
        EXPECT_NEAR(grid.optionHeight + grid.rowGap, 24.0, 1.0);
        IDF::MATRIX untouched;
        // A marker value: when no grid is found, the call returns 0 and must leave the caller's
        // matrix as it was.
        untouched.cols = 77;
        EXPECT_EQ(ImageUtil::DetectMatrix(paper(size, size), 0, 0, size, size, untouched), 0);
        EXPECT_EQ(untouched.cols, 77);
    }
}

// What the client frames as a locating point must be what the engine finds
// again when it reads a sheet of that template.
TEST(ImageUtilEngine, FilledMarksAreFoundAgainByTheEngine)
{
    sheetgen::sheet_options options;
    options.dpi = 150;
    const sheetgen::template_sheet sheet = sheetgen::make_template(options);
    std::vector<template_rect> marks = sheet.page.location_points;
    marks.insert(marks.end(), sheet.page.subject_points.begin(), sheet.page.subject_points.end());
    // Guards against an empty or nearly empty list, with which the loop below would pass without
    // testing anything.
    ASSERT_GE(marks.size(), 4u);
    std::vector<cv::Rect> framed;
    for (const template_rect& m : marks) {
        // Six pixels of slack on each side, as in a frame drawn loosely by hand. The result must
        // still be the printed mark and not the frame.
        const cv::Rect frame(m.left - 6, m.top - 6, m.width() + 12, m.height() + 12);
        std::vector<cv::Rect> rects;
        ASSERT_EQ(ImageUtil::FindFilledRects(sheet.image, frame.x, frame.y, frame.width, frame.height, rects), 1);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_NEAR(rects[0].x, m.left, 1);
        EXPECT_NEAR(rects[0].y, m.top, 1);
        framed.push_back(rects[0]);
    }
    const std::vector<location_mark> learnt = learn_location_marks(sheet.image, framed);
    // The loop below pairs learnt[i] with framed[i], so there must be one learnt mark for each
    // framed one.
    ASSERT_EQ(learnt.size(), framed.size());
    for (size_t i = 0; i < framed.size(); ++i) {
        SCOPED_TRACE(i);
        // The intersection with the sheet clips the search window for marks near the border;
        // taking a sub-image that reaches outside the matrix would throw.
        const cv::Rect window =
            cv::Rect(framed[i].x - LOCATION_SEARCH_MARGIN, framed[i].y - LOCATION_SEARCH_MARGIN,
                     framed[i].width + 2 * LOCATION_SEARCH_MARGIN, framed[i].height + 2 * LOCATION_SEARCH_MARGIN) &
            cv::Rect(0, 0, sheet.image.cols, sheet.image.rows);
        const std::vector<cv::Rect> found = find_location_marks(sheet.image(window), learnt[i]);
        // The engine may return several candidates, in window coordinates. Adding window.x and
        // window.y brings them back to the sheet, and one of them within a pixel of the framed
        // mark is enough.
        bool again = false;
        for (const cv::Rect& f : found)
            again =
                again || (std::abs(f.x + window.x - framed[i].x) <= 1 && std::abs(f.y + window.y - framed[i].y) <= 1);
        EXPECT_TRUE(again);
    }
}

TEST(ImageUtilEngine, PaintedCellsAreTheEnginesCells)
{
    struct Case {
        int nCols, nRows, direction;
        float width, height, optionWidth, optionHeight;
    } cases[] = {{8, 10, 1, 300, 260, 20, 14}, {10, 6, 0, 317, 150, 21, 13}, {1, 10, 1, 20, 200, 20, 12}};
    for (const Case& c : cases) {
        SCHEMA_MATRIX m;
        // The centre is chosen so that the block's left edge lies at x 100 and its top at y 50,
        // the offsets subtracted in the comparisons below.
        m.centerx = 100 + c.width / 2;
        m.centery = 50 + c.height / 2;
        m.width = c.width;
        m.height = c.height;
        m.nCols = c.nCols;
        m.nRows = c.nRows;
        m.optionWidth = c.optionWidth;
        m.optionHeight = c.optionHeight;
        m.direction = c.direction;
        const QVector<QRectF> cells = matrixCells(m, 1.0);
        ASSERT_EQ(cells.size(), c.nCols * c.nRows);
        // The engine lays out one axis at a time: for the columns the strip is one bubble high,
        // and for the rows it is one bubble wide.
        const std::vector<cv::Rect> xs =
            grid_cells(int(c.width), int(c.optionHeight), int(c.optionWidth), int(c.optionHeight), c.nCols, true);
        const std::vector<cv::Rect> ys =
            grid_cells(int(c.optionWidth), int(c.height), int(c.optionWidth), int(c.optionHeight), c.nRows, false);
        // Cells come row by row, so the first nCols entries are the top row and cells[j * nCols]
        // starts row j. An axis with a single cell is not compared. The added 1e-3 keeps a float
        // just below a whole pixel from being cut to the pixel before.
        for (int k = 0; k < c.nCols && c.nCols > 1; ++k)
            EXPECT_EQ(int(cells[k].x() - 100 + 1e-3), xs[size_t(k)].x) << k;
        for (int j = 0; j < c.nRows && c.nRows > 1; ++j)
            EXPECT_EQ(int(cells[j * c.nCols].y() - 50 + 1e-3), ys[size_t(j)].y) << j;
    }
}
