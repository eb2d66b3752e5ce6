#include "bubble_grid.h"

#include "engine_helpers.h"
#include "melvar_api.h"
#include "opencv_util.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>

namespace {

// The mask threshold follows the crop's mean grey, but never above this, so a
// mostly dark crop still separates ink from paper.
constexpr int kMaskLimitCap = 225;
constexpr int kCloseSide = 3;
constexpr int kOpenBorder = 1;
// The opening's side for bubbles at least kOpenFullBubble pixels across (a
// 3 mm bubble at 200 dpi); smaller bubbles get a proportionally smaller one,
// never below kOpenMinSide.
constexpr int kOpenSide = 6;
constexpr int kOpenFullBubble = 24;
constexpr int kOpenMinSide = 2;

int open_side(int cell_width, int cell_height)
{
    const int across = std::min(cell_width, cell_height);
    if (across <= 0 || across >= kOpenFullBubble)
        return kOpenSide;
    return std::max(kOpenMinSide, (kOpenSide * across + kOpenFullBubble / 2) / kOpenFullBubble);
}
// A cell is filled when more than this share of it is ink after clean-up.
constexpr float kFillShare = 0.25f;

const cv::Scalar kFilledColour(255, 0, 0);
const cv::Scalar kEmptyColour(255, 0, 128);
constexpr int kFilledThickness = 3;
constexpr int kEmptyThickness = 2;

// Ink lies this far below the paper between the cells at least: on grey or
// mottled paper (a copy of a copy) or a shaded band, the crop's mean grey
// is the paper's own, and half the paper would count as ink.
constexpr int kInkBelowPaper = 30;
// The paper between the cells is measured when it makes up this share of
// the crop; a crop that is all bubble has none to measure.
constexpr double kPaperShareMin = 0.1;
// With the paper measured around the grid, ink lies this far below it: a
// pencil fill does, the smudge of an erasure (about 30 below) does not.
constexpr int kInkBelowMeasuredPaper = 50;
// A measured paper level at or below this is print, not paper.
constexpr int kPaperLevelMin = 120;

// Median grey of the crop outside its cells; 255 (no limit) when too little
// of the crop lies outside them.
int paper_between_cells(const cv::Mat& grey, const std::vector<cv::Rect>& cells)
{
    if (cells.size() < 2)
        return 255;
    cv::Mat outside(grey.size(), CV_8UC1, cv::Scalar(255));
    for (const cv::Rect& cell : cells)
        outside(cell & cv::Rect(0, 0, grey.cols, grey.rows)).setTo(0);
    const int n = cv::countNonZero(outside);
    if (n < kPaperShareMin * grey.total())
        return 255;
    int hist[256] = {0};
    for (int r = 0; r < grey.rows; ++r) {
        const uchar* g = grey.ptr<uchar>(r);
        const uchar* o = outside.ptr<uchar>(r);
        for (int c = 0; c < grey.cols; ++c)
            if (o[c])
                ++hist[g[c]];
    }
    int seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += hist[v];
        if (2 * seen >= n)
            return v;
    }
    return 255;
}

int ink_count(const cv::Mat& mask, const cv::Rect& cell)
{
    const cv::Rect inside = cell & cv::Rect(0, 0, mask.cols, mask.rows);
    if (inside.empty())
        return 0;
    return cv::countNonZero(mask(inside) == 255);
}

// Minimum (or maximum) over the window [i - before, i + after] of `in`,
// clipped to 0 .. n - 1, for every i of 0 .. n - 1; `ext` is scratch.
template <bool kMax>
void window_extreme(const uchar* in, uchar* out, int n, int before, int after, std::vector<uchar>& ext)
{
    // What lies beyond the ends never wins.
    const uchar neutral = kMax ? 0 : 255;
    ext.assign(static_cast<size_t>(n + before + after), neutral);
    std::copy(in, in + n, ext.begin() + before);
    std::copy(ext.begin(), ext.begin() + n, out);
    for (int k = 1; k <= before + after; ++k) {
        const uchar* e = ext.data() + k;
        for (int i = 0; i < n; ++i)
            out[i] = kMax ? std::max(out[i], e[i]) : std::min(out[i], e[i]);
    }
}

// A plane of rows x cols bytes.
struct plane {
    int rows = 0, cols = 0;
    std::vector<uchar> data;
    plane(int r, int c, uchar v) : rows(r), cols(c), data(static_cast<size_t>(r) * static_cast<size_t>(c), v) {}
    uchar* row(int r) { return data.data() + static_cast<size_t>(r) * static_cast<size_t>(cols); }
};

// Rows `before` above to `after` below, clipped to the plane, folded into one.
template <bool kMax>
void column_extreme(plane& in, plane& out, int before, int after)
{
    for (int r = 0; r < in.rows; ++r) {
        uchar* o = out.row(r);
        const int first = std::max(0, r - before), last = std::min(in.rows - 1, r + after);
        std::copy(in.row(first), in.row(first) + in.cols, o);
        for (int k = first + 1; k <= last; ++k) {
            const uchar* x = in.row(k);
            for (int c = 0; c < in.cols; ++c)
                o[c] = kMax ? std::max(o[c], x[c]) : std::min(o[c], x[c]);
        }
    }
}

// Rectangular erosion (or dilation) of the plane, the window reaching
// `before` back and `after` on in both directions and clipped to the plane.
template <bool kMax>
void rect_extreme(plane& p, int before, int after)
{
    std::vector<uchar> ext;
    plane rows(p.rows, p.cols, 0);
    for (int r = 0; r < p.rows; ++r)
        window_extreme<kMax>(p.row(r), rows.row(r), p.cols, before, after, ext);
    column_extreme<kMax>(rows, p, before, after);
}

}  // namespace

void close_and_open_mask(cv::Mat& mask, int side)
{
    const int W = mask.cols, H = mask.rows;
    // The closing reaches one pixel around the crop: a plane with the crop
    // at (m, m), paper far enough around it that the plane's own edge is
    // never reached from the crop.
    const int m = kCloseSide / 2;
    plane closing(H + 4 * m, W + 4 * m, 0);
    for (int r = 0; r < H; ++r)
        std::copy(mask.ptr<uchar>(r), mask.ptr<uchar>(r) + W, closing.row(r + 2 * m) + 2 * m);
    rect_extreme<true>(closing, m, m);
    rect_extreme<false>(closing, m, m);

    plane opening(H + 2 * kOpenBorder, W + 2 * kOpenBorder, 0);
    for (int r = 0; r < H; ++r)
        std::copy(closing.row(r + 2 * m) + 2 * m, closing.row(r + 2 * m) + 2 * m + W,
                  opening.row(r + kOpenBorder) + kOpenBorder);
    rect_extreme<false>(opening, side / 2, side - 1 - side / 2);
    rect_extreme<true>(opening, side / 2, side - 1 - side / 2);
    for (int r = 0; r < H; ++r)
        std::copy(opening.row(r + kOpenBorder) + kOpenBorder, opening.row(r + kOpenBorder) + kOpenBorder + W,
                  mask.ptr<uchar>(r));
}

std::vector<cv::Rect> grid_cells(int crop_width, int crop_height, int cell_width, int cell_height, int n,
                                 bool horizontal)
{
    std::vector<cv::Rect> cells;
    if (n <= 0)
        return cells;
    if (n == 1) {
        cells.emplace_back(0, 0, crop_width, crop_height);
        return cells;
    }
    if (horizontal) {
        const int ch = std::min(crop_height, cell_height);
        const float gap = static_cast<float>(static_cast<double>(crop_width - cell_width * n) / (n - 1));
        for (int i = 0; i < n; ++i)
            cells.emplace_back(static_cast<int>((static_cast<float>(cell_width) + gap) * static_cast<float>(i)), 0,
                               cell_width, ch);
    } else {
        const int cw = std::min(crop_width, cell_width);
        const float gap = static_cast<float>(static_cast<double>(crop_height - cell_height * n) / (n - 1));
        for (int i = 0; i < n; ++i)
            cells.emplace_back(0, static_cast<int>((static_cast<float>(cell_height) + gap) * static_cast<float>(i)), cw,
                               cell_height);
    }
    return cells;
}

int grid_marks(cv::Mat& crop, int cell_width, int cell_height, int n, bool horizontal, bool multiple,
               std::vector<uint8_t>& fills, std::vector<float>* ratios_out, int paper)
{
    if (crop.empty())
        return 1;
    const int W = crop.cols, H = crop.rows;
    const std::vector<cv::Rect> cells = grid_cells(W, H, cell_width, cell_height, n, horizontal);

    cv::Mat grey;
    if (crop.channels() == 3)
        cv::cvtColor(crop, grey, cv::COLOR_BGR2GRAY);
    else if (crop.channels() == 4)
        cv::cvtColor(crop, grey, cv::COLOR_BGRA2GRAY);
    else
        grey = crop;  // only read

    const double total = cv::sum(grey)[0];
    const int mean = static_cast<int>(static_cast<long long>(total) / (static_cast<long long>(W) * H));
    // Against the paper measured around the grid, a cell's ink counts by its
    // own grey: a grid of one cell (the absent mark), or a row whose cells are
    // all filled or all blank, holds no reference of its own. Without that
    // level, the crop's mean grey separates ink from paper.
    const int limit = paper > kPaperLevelMin
        ? std::min(kMaskLimitCap, paper - kInkBelowMeasuredPaper)
        : std::min({mean, kMaskLimitCap, paper_between_cells(grey, cells) - kInkBelowPaper});

    cv::Mat mask;
    cv::threshold(grey, mask, limit, 255, cv::THRESH_BINARY_INV);
    removeSpecks(mask);

    for (int r = 1; r < H - 1; ++r) {
        uchar* row = mask.ptr<uchar>(r);
        const uchar* up = mask.ptr<uchar>(r - 1);
        const uchar* down = mask.ptr<uchar>(r + 1);
        for (int c = 1; c < W - 1; ++c) {
            if (row[c] == 255 && row[c - 1] == 0 && row[c + 1] == 0 && up[c] == 0 && down[c] == 0)
                row[c] = 0;
        }
    }

    close_and_open_mask(mask, open_side(cell_width, cell_height));

    const size_t first = fills.size();
    std::vector<float> ratios;
    ratios.reserve(cells.size());
    for (const cv::Rect& cell : cells) {
        // A cell without area (a box with no bubble size) holds no ink.
        const long long cellArea = static_cast<long long>(cell.width) * cell.height;
        const float ratio =
            cellArea > 0 ? static_cast<float>(ink_count(mask, cell)) / static_cast<float>(cellArea) : 0.0f;
        ratios.push_back(ratio);
        fills.push_back(ratio > kFillShare ? 1 : 0);
    }

    if (ratios_out)
        ratios_out->insert(ratios_out->end(), ratios.begin(), ratios.end());
    if (!multiple) {
        int best = -1;
        float bestRatio = 0.0f;
        for (size_t i = 0; i < ratios.size(); ++i) {
            if (ratios[i] > bestRatio) {
                bestRatio = ratios[i];
                best = static_cast<int>(i);
            }
        }
        for (size_t i = first; i < fills.size(); ++i)
            if (static_cast<int>(i - first) != best)
                fills[i] = 0;
    }

    if (!cells.empty() && file_can_open(get_exe_dir() + "debug.txt")) {
        for (size_t i = 0; i < cells.size(); ++i) {
            const bool filled = fills[first + i] != 0;
            cv::rectangle(crop, cells[i], filled ? kFilledColour : kEmptyColour,
                          filled ? kFilledThickness : kEmptyThickness, cv::LINE_8);
        }
    }
    return 0;
}

std::vector<int> marked_indexes(const std::vector<uint8_t>& fills)
{
    std::vector<int> out;
    for (size_t i = 0; i < fills.size(); ++i)
        if (fills[i])
            out.push_back(static_cast<int>(i));
    return out;
}

std::vector<int> marked_indexes(const std::vector<bool>& fills)
{
    std::vector<int> out;
    for (size_t i = 0; i < fills.size(); ++i)
        if (fills[i])
            out.push_back(static_cast<int>(i));
    return out;
}

namespace {
constexpr int kSampleCellSide = 20;
}

extern "C" MELVAR_API int api_test_fun(const char* folder)
{
    try {
        std::string dir = folder ? folder : "";
        if (dir.empty()) {
            const char* env = std::getenv("MELVAR_SAMPLE_DIR");
            dir = env ? env : "";
        }
        if (dir.empty())
            return -1;
        std::vector<std::string> files;
        list_image_files(dir, files);
        if (files.empty())
            return -1;
        for (const std::string& file : files) {
            cv::Mat image = cv::imread(file, cv::IMREAD_COLOR);
            std::vector<uint8_t> fills;
            grid_marks(image, kSampleCellSide, kSampleCellSide, 0, true, false, fills);
        }
        return 0;
    } catch (...) {
        return -2;
    }
}
