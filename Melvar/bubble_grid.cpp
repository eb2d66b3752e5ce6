#include "bubble_grid.h"

#include "engine_helpers.h"
#include "melvar_api.h"
#include "opencv_util.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

int ink_count(const cv::Mat& mask, const cv::Rect& cell)
{
    const cv::Rect inside = cell & cv::Rect(0, 0, mask.cols, mask.rows);
    int n = 0;
    for (int r = inside.y; r < inside.y + inside.height; ++r) {
        const uchar* m = mask.ptr<uchar>(r) + inside.x;
        for (int c = 0; c < inside.width; ++c)
            n += m[c] == 255;
    }
    return n;
}

// out[i] becomes the larger (or smaller) of out[i] and in[i], i < n.
template <bool kMax>
void fold_into(uchar* out, const uchar* in, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), kMax ? _mm_max_epu8(a, b) : _mm_min_epu8(a, b));
    }
#endif
    for (; i < n; ++i)
        out[i] = kMax ? std::max(out[i], in[i]) : std::min(out[i], in[i]);
}

// A plane of rows x cols bytes; each row is framed by `pad` bytes on either
// side, so that a window along a row never reaches into the next.
struct plane {
    int rows, cols, pad;
    size_t stride;
    std::vector<uchar> data, scratch;
    plane(int r, int c, int p)
        : rows(r), cols(c), pad(p), stride(static_cast<size_t>(c + 2 * p)), data(static_cast<size_t>(r) * stride, 0),
          scratch(data.size())
    {}
    uchar* row(int r) { return data.data() + static_cast<size_t>(r) * stride + pad; }
};

// out[i] = the extreme of in[i + k * step] for k of -before .. after.
template <bool kMax>
void window_fold(uchar* out, const uchar* in, size_t n, size_t step, int before, int after)
{
    std::memcpy(out, in - before * step, n);
    for (int k = -before + 1; k <= after; ++k)
        fold_into<kMax>(out, in + static_cast<std::ptrdiff_t>(k) * static_cast<std::ptrdiff_t>(step), n);
}

// Rectangular erosion (or dilation) of the plane: the window reaches
// `before` back and `after` on, in both directions, clipped to the plane.
template <bool kMax>
void rect_extreme(plane& p, int before, int after)
{
    // Along the rows: the frames hold what never wins.
    const uchar neutral = kMax ? 0 : 255;
    for (int r = 0; r < p.rows; ++r) {
        std::memset(p.row(r) - p.pad, neutral, static_cast<size_t>(p.pad));
        std::memset(p.row(r) + p.cols, neutral, static_cast<size_t>(p.pad));
    }
    const size_t first = static_cast<size_t>(p.pad);
    window_fold<kMax>(p.scratch.data() + first, p.data.data() + first,
                      static_cast<size_t>(p.rows - 1) * p.stride + static_cast<size_t>(p.cols), 1, before, after);
    p.data.swap(p.scratch);

    // Along the columns: rows whose window lies in the plane at once, the
    // others one by one, their window clipped.
    const int inner_first = before, inner_last = p.rows - 1 - after;
    if (inner_first <= inner_last) {
        const size_t at = static_cast<size_t>(inner_first) * p.stride;
        window_fold<kMax>(p.scratch.data() + at, p.data.data() + at,
                          static_cast<size_t>(inner_last - inner_first + 1) * p.stride, p.stride, before, after);
    }
    for (int r = 0; r < p.rows; ++r) {
        if (r >= inner_first && r <= inner_last)
            continue;
        const int top = std::max(0, r - before), bottom = std::min(p.rows - 1, r + after);
        uchar* out = p.scratch.data() + static_cast<size_t>(r) * p.stride;
        std::memcpy(out, p.data.data() + static_cast<size_t>(top) * p.stride, p.stride);
        for (int k = top + 1; k <= bottom; ++k)
            fold_into<kMax>(out, p.data.data() + static_cast<size_t>(k) * p.stride, p.stride);
    }
    p.data.swap(p.scratch);
}

}  // namespace

// Median grey of the crop outside its cells; 255 (no limit) when too little
// of the crop lies outside them. Row by row, the stretches between the cells
// that cross the row are counted (no mask of the cells is drawn).
int paper_between_cells(const cv::Mat& grey, const std::vector<cv::Rect>& cells)
{
    if (cells.size() < 2)
        return 255;
    const cv::Rect whole(0, 0, grey.cols, grey.rows);
    std::vector<cv::Rect> inside;
    inside.reserve(cells.size());
    for (const cv::Rect& cell : cells) {
        const cv::Rect part = cell & whole;
        if (!part.empty())
            inside.push_back(part);
    }
    std::sort(inside.begin(), inside.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.x < b.x; });
    int hist[256] = {0};
    long long n = 0;
    for (int r = 0; r < grey.rows; ++r) {
        const uchar* g = grey.ptr<uchar>(r);
        int from = 0;  // first column not yet passed
        const auto count = [&](int to) {
            for (int c = from; c < to; ++c)
                ++hist[g[c]];
            n += to - from;
        };
        for (const cv::Rect& cell : inside) {
            if (r < cell.y || r >= cell.y + cell.height)
                continue;
            if (cell.x > from)
                count(cell.x);
            from = std::max(from, cell.x + cell.width);
        }
        if (from < grey.cols)
            count(grey.cols);
    }
    if (n < kPaperShareMin * grey.total())
        return 255;
    long long seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += hist[v];
        if (2 * seen >= n)
            return v;
    }
    return 255;
}

// Clears every ink pixel off the crop's border whose four neighbours are
// paper. A cleared pixel's four neighbours are paper and stay so, so the
// outcome does not depend on the order of the pixels: sixteen at a time.
void clear_isolated_pixels(cv::Mat& mask)
{
    const int W = mask.cols, H = mask.rows;
    for (int r = 1; r < H - 1; ++r) {
        uchar* row = mask.ptr<uchar>(r);
        const uchar* up = mask.ptr<uchar>(r - 1);
        const uchar* down = mask.ptr<uchar>(r + 1);
        int c = 1;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i ink = _mm_set1_epi8(static_cast<char>(255));
        const auto paper = [&](const uchar* p) {
            return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zero);
        };
        for (; c + 16 <= W - 1; c += 16) {
            const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
            __m128i lone = _mm_and_si128(_mm_cmpeq_epi8(centre, ink), paper(row + c - 1));
            lone = _mm_and_si128(lone, paper(row + c + 1));
            lone = _mm_and_si128(lone, paper(up + c));
            lone = _mm_and_si128(lone, paper(down + c));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + c), _mm_andnot_si128(lone, centre));
        }
#endif
        for (; c < W - 1; ++c) {
            if (row[c] == 255 && row[c - 1] == 0 && row[c + 1] == 0 && up[c] == 0 && down[c] == 0)
                row[c] = 0;
        }
    }
}

void close_and_open_mask(cv::Mat& mask, int side)
{
    const int W = mask.cols, H = mask.rows;
    // The crop framed by a ring of paper: the closing reaches one pixel
    // around the crop (where paper stands beyond the ring), the opening
    // sees the ring and nothing beyond it.
    static_assert(kCloseSide == 3 && kOpenBorder == 1, "the closing and the opening share the one-pixel ring");
    const int before = side / 2, after = side - 1 - side / 2;
    plane p(H + 2, W + 2, std::max(1, before));
    for (int r = 0; r < H; ++r)
        std::memcpy(p.row(r + 1) + 1, mask.ptr<uchar>(r), static_cast<size_t>(W));
    rect_extreme<true>(p, 1, 1);
    rect_extreme<false>(p, 1, 1);

    // The ring back to paper for the opening.
    std::memset(p.row(0), 0, static_cast<size_t>(W + 2));
    std::memset(p.row(H + 1), 0, static_cast<size_t>(W + 2));
    for (int r = 1; r <= H; ++r)
        p.row(r)[0] = p.row(r)[W + 1] = 0;
    rect_extreme<false>(p, before, after);
    rect_extreme<true>(p, before, after);
    for (int r = 0; r < H; ++r)
        std::memcpy(mask.ptr<uchar>(r), p.row(r + 1) + 1, static_cast<size_t>(W));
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

    clear_isolated_pixels(mask);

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
