#include "option_stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A sampled paper pixel must be brighter than this to count as paper.
constexpr int kPaperSampleFloor = 160;
// Rectangle levels at or below this are taken as printed matter, not paper.
constexpr int kPaperLevelFloor = 100;
constexpr int kEmptyPaperLevel = 254;

// The dark limit sits this far below the paper level. It follows grey paper
// (a copy of a copy) down: a fixed floor at the paper's own grey would count
// every blank bubble as ink. kDarkLimitNoPaper serves when no paper was found.
constexpr int kDarkLimitOffset = 30;
constexpr int kDarkLimitNoPaper = 200;
// Grey levels just below the limit that form the light tail: 39 levels, not below 129.
constexpr int kLightTailLevels = 39;
constexpr int kLightTailFloor = 129;
constexpr int kDarkHeadLevels = 40;
// A rim pixel is a grey pixel beside a neighbour this much darker, within 2 pixels.
constexpr int kEdgeGreyFloor = 128;
constexpr int kEdgeStep = 70;
constexpr int kEdgeReach = 2;
constexpr double kContrastMax = 5.0;

// The table holds marked bubbles when the darkest bubble is this much darker
// than the lightest and the lightest is not itself mostly dark.
constexpr double kBlankRatioCeiling = 0.6;
constexpr double kSpreadFactor = 1.5;
constexpr double kEmptyShareDefault = 0.35;
// A table of at least this many bubbles is expected to hold blank ones; when
// even its lightest is mostly dark the sheet cannot be read (a scan far too
// dark, grey paper taken for ink). Fewer bubbles may all be marked.
constexpr int kBlankExpectedCount = 8;

int clampi(int v, int lo, int hi)
{
    return std::max(lo, std::min(v, hi));
}

}  // namespace

int paper_level(const cv::Mat& grey, bool horizontal, const std::vector<cv::Rect>& rects)
{
    if (grey.empty() || rects.empty())
        return kEmptyPaperLevel;
    const int W = grey.cols, H = grey.rows;
    long long levelSum = 0;
    int levelCount = 0;
    for (const cv::Rect& r : rects) {
        long long sum = 0;
        int n = 0;
        auto sample = [&](int col, int row) {
            const int p = grey.at<uchar>(row, col);
            if (p > kPaperSampleFloor) {
                sum += p;
                ++n;
            }
        };
        if (horizontal) {
            const int q = (r.height + 2) / 4;
            const int rowA = clampi(std::max(r.y - q, 0), 0, H - 1);
            const int rowB = clampi(std::min(r.y + r.height + q, H - 1), 0, H - 1);
            const int c0 = std::max(r.x, 0), c1 = std::min(r.x + r.width, W - 1);
            for (int c = c0; c <= c1; ++c) {
                sample(c, rowA);
                sample(c, rowB);
            }
        } else {
            const int q = (r.width + 2) / 4;
            const int colA = clampi(std::max(r.x - q, 0), 0, W - 1);
            const int colB = clampi(std::min(r.x + r.width + q, W - 1), 0, W - 1);
            const int r0 = std::max(r.y, 0), r1 = std::min(r.y + r.height, H - 1);
            for (int row = r0; row <= r1; ++row) {
                sample(colA, row);
                sample(colB, row);
            }
        }
        const int g = n > 0 ? static_cast<int>(sum / n) : 0;
        if (g > kPaperLevelFloor) {
            levelSum += g;
            ++levelCount;
        }
    }
    return levelCount > 0 ? static_cast<int>(levelSum / levelCount) : 0;
}

void measure_option(const cv::Mat& grey, const cv::Rect& rect, int level, option_stats& stats)
{
    const int limit = level > kPaperSampleFloor ? level - kDarkLimitOffset : kDarkLimitNoPaper;
    const int W = grey.cols, H = grey.rows;
    const int x = rect.x, y = rect.y, w = rect.width, h = rect.height;

    // A grey pixel is a rim pixel when the darkest of its (clamped) 5 x 5
    // neighbourhood lies more than kEdgeStep below it: per row, the darkest
    // of each column's rows first, then of the columns around each pixel.
    int edges = 0;
    {
        const int c0 = std::max(x, 0), c1 = std::min(x + w - 1, W - 1);
        const int r0 = std::max(y, 0), r1 = std::min(y + h - 1, H - 1);
        const int lc = std::max(c0 - kEdgeReach, 0), hc = std::min(c1 + kEdgeReach, W - 1);
        // Bubbles are far narrower than this; a wider box takes the heap.
        constexpr int kSpanMax = 1024;
        uchar on_stack[kSpanMax];
        std::vector<uchar> wide;
        const int span = hc - lc + 1;
        uchar* darkest = on_stack;
        if (span > kSpanMax) {
            wide.resize(static_cast<size_t>(span));
            darkest = wide.data();
        }
        for (int r = r0; c1 >= c0 && r <= r1; ++r) {
            const uchar* row = grey.ptr<uchar>(r);
            const int nr0 = std::max(r - kEdgeReach, 0), nr1 = std::min(r + kEdgeReach, H - 1);
            std::memcpy(darkest, grey.ptr<uchar>(nr0) + lc, static_cast<size_t>(span));
            for (int rr = nr0 + 1; rr <= nr1; ++rr) {
                const uchar* nrow = grey.ptr<uchar>(rr) + lc;
                for (int j = 0; j < span; ++j)
                    darkest[j] = std::min(darkest[j], nrow[j]);
            }
            for (int c = c0; c <= c1; ++c) {
                const int p = row[c];
                if (!(p > kEdgeGreyFloor && p < limit))
                    continue;
                const int nc0 = std::max(c - kEdgeReach, 0), nc1 = std::min(c + kEdgeReach, W - 1);
                int low = 255;
                for (int cc = nc0; cc <= nc1; ++cc)
                    low = std::min(low, static_cast<int>(darkest[cc - lc]));
                if (low < p - kEdgeStep)
                    ++edges;
            }
        }
    }

    // The measured area reaches one column and one row past the rectangle; at
    // the image's right and bottom edge it stops at the last column and row.
    int hist[256] = {0};
    int area = 0;
    {
        const int c0 = std::max(x, 0), c1 = std::min(x + w, W - 1);
        const int r0 = std::max(y, 0), r1 = std::min(y + h, H - 1);
        // Four histograms taken turn about: paper pixels of one grey level
        // follow each other, and a single table would make every count wait
        // for the one before.
        int part[4][256] = {};
        for (int r = r0; r <= r1; ++r) {
            const uchar* row = grey.ptr<uchar>(r);
            int c = c0;
            for (; c + 3 <= c1; c += 4) {
                ++part[0][row[c]];
                ++part[1][row[c + 1]];
                ++part[2][row[c + 2]];
                ++part[3][row[c + 3]];
            }
            for (; c <= c1; ++c)
                ++part[0][row[c]];
        }
        for (int i = 0; i < 256; ++i)
            hist[i] = part[0][i] + part[1][i] + part[2][i] + part[3][i];
        if (c1 >= c0 && r1 >= r0)
            area = (c1 - c0 + 1) * (r1 - r0 + 1);
    }

    int lo = 0;
    for (int i = 0; i < 256; ++i) {
        if (hist[i] != 0) {
            lo = i;
            break;
        }
    }

    int dark = 0;
    long long weighted = 0;
    for (int i = lo; i < limit && i < 256; ++i) {
        dark += hist[i];
        weighted += static_cast<long long>(i) * hist[i];
    }
    const int darkMean = dark > 0 ? static_cast<int>(static_cast<float>(weighted) / static_cast<float>(dark)) : 255;

    int tail = 0;
    for (int i = std::min(limit - 1, 255); i >= std::max(limit - kLightTailLevels, kLightTailFloor); --i)
        tail += hist[i];
    int head = 0;
    for (int i = lo; i < std::min(limit, lo + kDarkHeadLevels) && i < 256; ++i)
        head += hist[i];

    const int middle = std::max(dark - head - tail, 0);
    // Plain IEEE arithmetic: x/0 is infinite (capped to the maximum), 0/0 is
    // undefined (taken as no contrast).
    double contrast = 0.5 *
        (static_cast<double>(tail) / static_cast<double>(middle + head) +
         static_cast<double>(middle + tail) / static_cast<double>(head));
    if (!(contrast > 0.0))
        contrast = 0.0;
    else if (contrast > kContrastMax)
        contrast = kContrastMax;

    stats.dark_count = dark;
    stats.light_tail = tail;
    stats.dark_head = head;
    stats.contrast = contrast;
    stats.dark_ratio = area > 0 ? static_cast<double>(dark) / static_cast<double>(area) : 0.0;
    stats.dark_mean = darkMean;
    stats.area = area;
    stats.edge_count = edges;
    stats.rect = rect;
}

void estimate_empty_level(option_table& table)
{
    const int n = std::min(table.count, static_cast<int>(table.entries.size()));
    if (n <= 0)
        return;
    std::vector<double> ratios;
    ratios.reserve(n);
    for (int i = 0; i < n; ++i)
        ratios.push_back(table.entries[i].dark_ratio);
    std::sort(ratios.begin(), ratios.end());
    const double r0 = ratios.front(), rN = ratios.back();
    table.lightest_ratio = r0;
    table.unreliable = n >= kBlankExpectedCount && !(r0 < kBlankRatioCeiling);
    if (n >= 2 && r0 < kBlankRatioCeiling && rN > kSpreadFactor * r0) {
        const double cut = r0 + (rN - r0) / 3.0;
        double sum = 0.0;
        int used = 0;
        for (double r : ratios) {
            if (!(r < cut))
                break;
            sum += r;
            ++used;
        }
        const double base = used > 0 ? sum / used : r0;
        for (int i = 0; i < n; ++i)
            table.entries[i].empty_level = static_cast<float>(table.entries[i].area * base);
    } else {
        for (int i = 0; i < n; ++i)
            table.entries[i].empty_level = static_cast<float>(kEmptyShareDefault * table.entries[i].area);
    }
}
