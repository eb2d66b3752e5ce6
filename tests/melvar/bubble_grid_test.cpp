// Bubble rows judged one crop at a time, and exam-number digits read from
// stripes of such rows.
#include "bubble_grid.h"
#include "digit_reading.h"
#include "random_masks.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>

#include <string>
#include <vector>

namespace {

constexpr int kCell = 20;
constexpr int kPitch = 30;  // cell plus a 10-pixel gap

// A white row of n printed cells; `ink` gives, per cell, the inked square's
// side (0 for none), drawn black from the cell's corner.
cv::Mat bubble_row(const std::vector<int>& ink, bool horizontal)
{
    const int n = static_cast<int>(ink.size());
    const int along = n * kCell + (n - 1) * (kPitch - kCell);
    cv::Mat img =
        horizontal ? cv::Mat(kCell, along, CV_8UC1, cv::Scalar(255)) : cv::Mat(along, kCell, CV_8UC1, cv::Scalar(255));
    for (int i = 0; i < n; ++i) {
        const cv::Point origin = horizontal ? cv::Point(i * kPitch, 0) : cv::Point(0, i * kPitch);
        cv::rectangle(img, cv::Rect(origin.x, origin.y, kCell, kCell), cv::Scalar(170), 1);
        if (ink[i] > 0)
            img(cv::Rect(origin.x, origin.y, ink[i], ink[i])).setTo(0);
    }
    return img;
}

std::string flags(const std::vector<uint8_t>& fills)
{
    std::string s;
    for (uint8_t f : fills)
        s += f ? '1' : '0';
    return s;
}

}  // namespace

TEST(BubbleGrid, CellsOfOneRow)
{
    struct grid_case {
        const char* name;
        std::vector<int> ink;
        bool horizontal;
        bool multiple;
        std::string expected;
    };
    const std::vector<grid_case> cases = {
        {"one filled", {0, 20, 0, 0}, true, false, "0100"},
        {"none filled", {0, 0, 0, 0}, true, false, "0000"},
        {"column of cells", {0, 0, 20, 0}, false, false, "0010"},
        {"multiple keeps both", {20, 0, 20, 0}, true, true, "1010"},
        {"single keeps the larger share", {14, 0, 20, 0}, true, false, "0010"},
        {"single keeps the first on a tie", {20, 0, 20, 0}, true, false, "1000"},
        // 10 x 10 of a 20 x 20 cell is exactly a quarter: not filled.
        {"a quarter is not filled", {10, 0, 0, 0}, true, true, "0000"},
        {"just over a quarter is filled", {11, 0, 0, 0}, true, true, "1000"},
        {"stray ink below the opening size", {5, 0, 0, 0}, true, true, "0000"},
    };
    for (const grid_case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat crop = bubble_row(c.ink, c.horizontal);
        const cv::Mat before = crop.clone();
        std::vector<uint8_t> fills;
        EXPECT_EQ(grid_marks(crop, kCell, kCell, static_cast<int>(c.ink.size()), c.horizontal, c.multiple, fills), 0);
        EXPECT_EQ(flags(fills), c.expected);
        // Without the debug switch the crop is left as it was.
        EXPECT_EQ(cv::norm(crop, before, cv::NORM_INF), 0.0);
    }
}

TEST(BubbleGrid, DegenerateInputs)
{
    std::vector<uint8_t> fills;
    cv::Mat empty;
    EXPECT_EQ(grid_marks(empty, kCell, kCell, 4, true, false, fills), 1);
    EXPECT_TRUE(fills.empty());

    cv::Mat crop = bubble_row({20, 0, 0}, true);
    EXPECT_EQ(grid_marks(crop, kCell, kCell, 0, true, false, fills), 0);
    EXPECT_TRUE(fills.empty());

    // One cell: the whole crop.
    cv::Mat dark(20, 20, CV_8UC1, cv::Scalar(255));
    dark(cv::Rect(2, 2, 16, 16)).setTo(0);
    EXPECT_EQ(grid_marks(dark, 5, 5, 1, true, false, fills), 0);
    EXPECT_EQ(flags(fills), "1");

    // A box without a bubble size reads as nothing filled, not a division by zero.
    fills.clear();
    crop = bubble_row({20, 20, 0}, true);
    EXPECT_EQ(grid_marks(crop, 0, 0, 3, true, true, fills), 0);
    EXPECT_EQ(flags(fills), "000");

    // A mostly dark crop still separates ink (limit capped at 225).
    cv::Mat grey(20, 80, CV_8UC1, cv::Scalar(240));
    grey(cv::Rect(30, 0, 20, 20)).setTo(10);
    fills.clear();
    EXPECT_EQ(grid_marks(grey, kCell, kCell, 3, true, false, fills), 0);
    EXPECT_EQ(flags(fills), "010");

    EXPECT_EQ(marked_indexes(std::vector<uint8_t>{0, 1, 0, 1}), (std::vector<int>{1, 3}));
    EXPECT_TRUE(marked_indexes(std::vector<bool>{false, false}).empty());
}

namespace {
// An exam-number box: `digits` stripes of 10 bubbles; a digit of -1 leaves
// its stripe blank, a second digit (>= 0) marks a second bubble half-filled.
cv::Mat number_box(const std::vector<std::pair<int, int>>& digits, bool horizontal)
{
    const int s = static_cast<int>(digits.size());
    const int across = s * kCell + (s - 1) * (kPitch - kCell);
    const int along = 10 * kCell + 9 * (kPitch - kCell);
    cv::Mat img = horizontal ? cv::Mat(across, along, CV_8UC1, cv::Scalar(250))
                             : cv::Mat(along, across, CV_8UC1, cv::Scalar(250));
    for (int i = 0; i < s; ++i) {
        for (int d = 0; d < 10; ++d) {
            const cv::Point o = horizontal ? cv::Point(d * kPitch, i * kPitch) : cv::Point(i * kPitch, d * kPitch);
            cv::rectangle(img, cv::Rect(o.x, o.y, kCell, kCell), cv::Scalar(160), 1);
            if (d == digits[i].first)
                img(cv::Rect(o.x + 1, o.y + 1, kCell - 2, kCell - 2)).setTo(30);
            if (d == digits[i].second)
                img(cv::Rect(o.x + 1, o.y + 1, kCell - 2, kCell / 2)).setTo(30);
        }
    }
    return img;
}
}  // namespace

TEST(DigitReading, Stripes)
{
    struct digit_case {
        const char* name;
        std::vector<std::pair<int, int>> digits;
        bool horizontal;
        std::string expected;
    };
    const std::vector<digit_case> cases = {
        {"eight vertical stripes",
         {{3, -1}, {1, -1}, {4, -1}, {1, -1}, {5, -1}, {9, -1}, {2, -1}, {6, -1}},
         false,
         "31415926"},
        {"unread columns are blanks", {{2, -1}, {-1, -1}, {0, -1}, {-1, -1}}, false, "2 0 "},
        {"horizontal stripes", {{7, -1}, {-1, -1}, {9, -1}}, true, "7 9"},
        {"two marks in a stripe give the fuller", {{4, 1}, {8, -1}}, false, "48"},
        {"single stripe", {{5, -1}}, false, "5"},
    };
    for (const digit_case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat box = number_box(c.digits, c.horizontal);
        std::string text = "x";
        EXPECT_EQ(read_digits(box, kCell, kCell, 10, static_cast<int>(c.digits.size()), c.horizontal, text), 0);
        EXPECT_EQ(text, "x" + c.expected);
    }

    cv::Mat empty;
    std::string text;
    EXPECT_EQ(read_digits(empty, kCell, kCell, 10, 4, false, text), -1);
    EXPECT_TRUE(text.empty());

    // Indexes of 10 and more take two characters.
    cv::Mat tall = bubble_row({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20}, false);
    EXPECT_EQ(read_digits(tall, kCell, kCell, 12, 1, false, text), 0);
    EXPECT_EQ(text, "11");
}

namespace {
// One exam-number column of 10 bubbles (kCell square, kPitch apart) on paper
// of grey `paper`, each bubble carrying its printed digit glyph; `mark` fills
// one bubble (-1: none). `band` shades the column as some sheets print it
// (255: none); `mottle` adds blotches of +- that many grey levels.
cv::Mat digit_column(int paper, int band, int mottle, int mark)
{
    const int along = 10 * kCell + 9 * (kPitch - kCell);
    cv::Mat img(along, kCell + 8, CV_8UC1, cv::Scalar(paper));
    if (band < 255)
        img(cv::Rect(2, 0, kCell + 4, along)).setTo(band * paper / 255);
    for (int d = 0; d < 10; ++d) {
        const cv::Rect cell(4, d * kPitch, kCell, kCell);
        cv::rectangle(img, cell, cv::Scalar(110 * paper / 255), 1);
        cv::putText(img, std::to_string(d), cv::Point(cell.x + 5, cell.y + 15), cv::FONT_HERSHEY_PLAIN, 1.0,
                    cv::Scalar(110 * paper / 255), 1, cv::LINE_AA);
        if (d == mark)
            img(cv::Rect(cell.x + 1, cell.y + 1, kCell - 2, kCell - 2)).setTo(40);
    }
    if (mottle > 0) {
        cv::Mat coarse(along / 12 + 2, 4, CV_32FC1), field;
        cv::randu(coarse, -mottle, mottle);
        cv::resize(coarse, field, cv::Size(img.cols, img.rows), 0, 0, cv::INTER_CUBIC);
        cv::Mat v;
        img.convertTo(v, CV_32FC1);
        v += field;
        v.convertTo(img, CV_8UC1);
    }
    return img;
}
}  // namespace

TEST(DigitReading, ColumnsWithoutAMarkStayBlank)
{
    // Glyphs in a shaded band, grey mottled paper: some ink in every bubble,
    // none that stands out. A mark stands out of all of them.
    struct column_case {
        const char* name;
        int paper, band, mottle;
    };
    const std::vector<column_case> cases = {
        {"white paper", 250, 255, 0},
        {"shaded band", 250, 200, 0},
        {"grey mottled copy", 200, 255, 14},
        {"shaded band on a grey copy", 205, 200, 10},
    };
    cv::theRNG().state = 11;
    for (const column_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int mark : {-1, 6}) {
            cv::Mat column = digit_column(c.paper, c.band, c.mottle, mark);
            std::string text;
            ASSERT_EQ(read_digits(column, kCell, kCell, 10, 1, false, text), 0);
            EXPECT_EQ(text, mark < 0 ? " " : "6");
        }
    }
    // Two bubbles of a column inked alike: no digit stands out.
    cv::Mat twice = digit_column(250, 255, 0, 2);
    twice(cv::Rect(5, 7 * kPitch + 1, kCell - 2, kCell - 2)).setTo(40);
    std::string text;
    ASSERT_EQ(read_digits(twice, kCell, kCell, 10, 1, false, text), 0);
    EXPECT_EQ(text, " ");
}

TEST(BubbleGrid, MarkInASmallBubbleSurvivesTheCleanUp)
{
    // A 150-dpi bubble 9 pixels high, filled 5 pixels high: an opening sized
    // for a 200-dpi bubble would take the whole mark away.
    cv::Mat row(9, 16 * 2 + 10, CV_8UC1, cv::Scalar(250));
    for (int i = 0; i < 2; ++i)
        cv::rectangle(row, cv::Rect(i * 26, 0, 16, 9), cv::Scalar(150), 1);
    row(cv::Rect(27, 2, 14, 5)).setTo(40);
    std::vector<uint8_t> fills;
    ASSERT_EQ(grid_marks(row, 16, 9, 2, true, false, fills), 0);
    EXPECT_EQ(flags(fills), "01");
}

TEST(BubbleGrid, MaskCleanUpGivesTheImageFiltersResult)
{
    // The image library's closing on the mask framed by ten pixels of paper,
    // then its opening on the mask framed by one.
    const auto by_filters = [](const cv::Mat& mask, int side) {
        cv::Mat padded;
        cv::copyMakeBorder(mask, padded, 10, 10, 10, 10, cv::BORDER_CONSTANT, cv::Scalar(0));
        cv::morphologyEx(padded, padded, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
        cv::Mat closed = padded(cv::Rect(10, 10, mask.cols, mask.rows)).clone();
        cv::copyMakeBorder(closed, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        cv::morphologyEx(padded, padded, cv::MORPH_OPEN,
                         cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side)));
        return cv::Mat(padded(cv::Rect(1, 1, mask.cols, mask.rows)).clone());
    };
    // Single pixels, rows and columns narrower than the opening, odd sizes,
    // sparse to dense ink.
    const std::vector<mask_case> cases = {{1, 1, 1.0},   {1, 9, 0.7},    {11, 1, 0.8},  {2, 3, 0.9},
                                          {5, 4, 0.6},   {7, 13, 0.5},   {17, 9, 0.75}, {33, 21, 0.3},
                                          {40, 57, 0.6}, {64, 23, 0.85}, {9, 70, 0.95}};
    cv::RNG rng(7);
    for (const mask_case& c : cases) {
        for (int side = 2; side <= 6; ++side) {
            for (int round = 0; round < 6; ++round) {
                const cv::Mat mask = random_mask(c, rng);
                // Solid blocks too, so that something outlives the opening.
                if (round % 2 == 1 && c.rows > 2 && c.cols > 2)
                    mask(cv::Rect(1, 1, c.cols / 2 + 1, c.rows / 2 + 1)).setTo(255);
                // The crop as a view on a page, ink all around it.
                cv::Mat page(c.rows + 4, c.cols + 6, CV_8UC1, cv::Scalar(255));
                cv::Mat view = page(cv::Rect(3, 2, c.cols, c.rows));
                mask.copyTo(view);
                const cv::Mat expected = by_filters(mask, side);
                close_and_open_mask(view, side);
                SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " side " << side << " round " << round);
                EXPECT_EQ(0, cv::countNonZero(view != expected));
                EXPECT_EQ(page.total() - view.total(), size_t(cv::countNonZero(page) - cv::countNonZero(view)));
            }
        }
    }
}

TEST(BubbleGrid, PaperBetweenCellsIsTheMedianOutsideTheDrawnCells)
{
    // The cells drawn into a mask of the crop, the median taken of what
    // they leave.
    const auto by_drawing = [](const cv::Mat& grey, const std::vector<cv::Rect>& cells) {
        if (cells.size() < 2)
            return 255;
        cv::Mat outside(grey.size(), CV_8UC1, cv::Scalar(255));
        for (const cv::Rect& cell : cells)
            outside(cell & cv::Rect(0, 0, grey.cols, grey.rows)).setTo(0);
        const int n = cv::countNonZero(outside);
        if (n < 0.1 * grey.total())
            return 255;
        int hist[256] = {0};
        for (int r = 0; r < grey.rows; ++r)
            for (int c = 0; c < grey.cols; ++c)
                if (outside.at<uchar>(r, c))
                    ++hist[grey.at<uchar>(r, c)];
        int seen = 0;
        for (int v = 0; v < 256; ++v) {
            seen += hist[v];
            if (2 * seen >= n)
                return v;
        }
        return 255;
    };
    cv::RNG rng(31);
    for (int round = 0; round < 300; ++round) {
        const int rows = rng.uniform(1, 60), cols = rng.uniform(1, 60);
        cv::Mat grey(rows, cols, CV_8UC1);
        rng.fill(grey, cv::RNG::UNIFORM, 0, 256);
        std::vector<cv::Rect> cells;
        if (round % 2 == 0) {
            // A grid of the crop: cells spaced apart, touching or, larger
            // than their pitch, overlapping.
            const int n = rng.uniform(0, 8);
            cells = grid_cells(cols, rows, rng.uniform(1, 30), rng.uniform(1, 30), n, round % 4 == 0);
        } else {
            // Cells anywhere, in any order, partly or wholly off the crop.
            for (int i = rng.uniform(0, 6); i > 0; --i)
                cells.emplace_back(rng.uniform(-20, cols + 5), rng.uniform(-20, rows + 5), rng.uniform(0, 40),
                                   rng.uniform(0, 40));
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << rows << "x" << cols << ", " << cells.size()
                                        << " cells");
        EXPECT_EQ(by_drawing(grey, cells), paper_between_cells(grey, cells));
    }
}

TEST(BubbleGrid, LonePixelsClearedAsPixelByPixel)
{
    const auto one_by_one = [](cv::Mat mask) {
        for (int r = 1; r < mask.rows - 1; ++r)
            for (int c = 1; c < mask.cols - 1; ++c)
                if (mask.at<uchar>(r, c) == 255 && mask.at<uchar>(r, c - 1) == 0 && mask.at<uchar>(r, c + 1) == 0 &&
                    mask.at<uchar>(r - 1, c) == 0 && mask.at<uchar>(r + 1, c) == 0)
                    mask.at<uchar>(r, c) = 0;
        return mask;
    };
    // Widths on either side of sixteen pixels at once, sparse to dense ink.
    const std::vector<mask_case> cases = {{1, 1, 1.0},   {3, 3, 0.2},   {5, 17, 0.2},  {6, 18, 0.3},
                                          {9, 19, 0.1},  {4, 33, 0.25}, {7, 34, 0.15}, {20, 50, 0.4},
                                          {33, 65, 0.1}, {2, 40, 0.5},  {40, 2, 0.5}};
    cv::RNG rng(11);
    for (const mask_case& c : cases) {
        for (int round = 0; round < 10; ++round) {
            const cv::Mat mask = random_mask(c, rng);
            // A view on a page, ink all around it.
            cv::Mat page(c.rows + 2, c.cols + 5, CV_8UC1, cv::Scalar(255));
            cv::Mat view = page(cv::Rect(3, 1, c.cols, c.rows));
            mask.copyTo(view);
            const cv::Mat expected = one_by_one(mask.clone());
            clear_isolated_pixels(view);
            SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " round " << round);
            EXPECT_EQ(0, cv::countNonZero(view != expected));
            EXPECT_EQ(page.total() - view.total(), size_t(cv::countNonZero(page) - cv::countNonZero(view)));
        }
    }
}

TEST(BubbleGrid, SampleFolderCheck)
{
    EXPECT_EQ(api_test_fun("/nonexistent-folder-of-samples"), -1);
    const std::string dir = ::testing::TempDir() + "grid_samples";
    std::filesystem::create_directories(dir);
    cv::imwrite(dir + "/a.png", bubble_row({20, 0}, true));
    EXPECT_EQ(api_test_fun(dir.c_str()), 0);
    std::filesystem::remove_all(dir);
}
