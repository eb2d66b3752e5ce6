#include "imageutil.h"

#include "ccrossdetector.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

namespace ImageUtil {

namespace {

// FindFilledRects: a locating point is searched this far around the frame,
// so that the local threshold sees the paper around a large mark.
constexpr int kFilledMargin = 100;
constexpr int kFilledBlock = 99;
constexpr double kFilledOffset = 25.0;
constexpr int kFilledMinSide = 5;
// A solid mark fills most of its bounding box.
constexpr double kFilledShare = 0.75;

// FindCrossMarks: margin around the frame and the detector's settings.
constexpr int kCrossMargin = 20;

// DetectMatrix and DetectMatrixByProjection: threshold and the lengths from
// which a stroke counts as a ruled line rather than a bubble.
constexpr int kMatrixBlock = 45;
constexpr int kProjectionBlock = 77;
constexpr double kMatrixOffset = 15.0;

// A profile line with more than three ink pixels is a mark.
constexpr double kProfileInk = 765.0;
// A cell edge holds ink from this many ink pixels on.
constexpr int kEdgeInk = 3;

bool frameInside(const cv::Mat& image, int x, int y, int width, int height)
{
    return !image.empty() && image.depth() == CV_8U && (image.channels() == 1 || image.channels() == 3) && x >= 0 &&
        y >= 0 && width > 0 && height > 0 && int64_t(x) + width <= image.cols && int64_t(y) + height <= image.rows;
}

cv::Mat greyCopy(const cv::Mat& region)
{
    cv::Mat grey;
    if (region.channels() == 3)
        cv::cvtColor(region, grey, cv::COLOR_BGR2GRAY);
    else
        grey = region.clone();
    return grey;
}

// Opens the binary image with a long horizontal and a long vertical element
// and subtracts both, so that ruled lines and frames vanish and bubbles stay.
void removeLongRules(cv::Mat& binary, int horizontal, int vertical)
{
    cv::Mat rows, cols;
    cv::morphologyEx(binary, rows, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(horizontal, 1)));
    cv::morphologyEx(binary, cols, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, vertical)));
    cv::subtract(binary, rows, binary);
    cv::subtract(binary, cols, binary);
}

cv::Mat profileMarks(const cv::Mat& sums)
{
    cv::Mat marks;
    cv::threshold(sums, marks, kProfileInk, 255, cv::THRESH_BINARY_INV);
    marks.convertTo(marks, CV_8U);
    return marks;
}

int inkAt(const cv::Mat& binary, int x, int y)
{
    return x >= 0 && y >= 0 && x < binary.cols && y < binary.rows && binary.at<uchar>(y, x) != 0;
}

// Tightens each nominal cell of the two headers to its ink and writes the
// mean cell and gap sizes.
void refineCells(const cv::Mat& binary, int x, int y, const IDF::HEADER_INFO& R, const IDF::HEADER_INFO& C,
                 IDF::MATRIX& matrix)
{
    int64_t widthSum = 0, heightSum = 0;
    for (int i = 0; i < R.count; ++i) {
        const float rowStart = float(R.start) + float(i) * (R.gap + R.size);
        const int t = int(double(rowStart) + 0.5);
        const int b = int(double(rowStart + R.size) + 0.5 - 1);
        for (int j = 0; j < C.count; ++j) {
            const float colStart = float(C.start) + float(j) * (C.gap + C.size);
            const int l = int(double(colStart) + 0.5);
            const int r = int(double(colStart + C.size) + 0.5 - 1);
            auto rowInk = [&](int row) {
                int n = 0;
                for (int c = l; c <= r; ++c)
                    n += inkAt(binary, c, row);
                return n;
            };
            auto colInk = [&](int col) {
                int n = 0;
                for (int row = t; row <= b; ++row)
                    n += inkAt(binary, col, row);
                return n;
            };
            int top = b + 1, bottom = t - 1, left = r + 1, right = l - 1;
            int count = 0;
            for (int row = t; row <= b; ++row)
                if ((count += rowInk(row)) >= kEdgeInk) {
                    top = row;
                    break;
                }
            count = 0;
            for (int row = b; row >= t; --row)
                if ((count += rowInk(row)) >= kEdgeInk) {
                    bottom = row;
                    break;
                }
            count = 0;
            for (int col = l; col <= r; ++col)
                if ((count += colInk(col)) >= kEdgeInk) {
                    left = col;
                    break;
                }
            count = 0;
            for (int col = r; col >= l; --col)
                if ((count += colInk(col)) >= kEdgeInk) {
                    right = col;
                    break;
                }
            widthSum += right - left + 1;
            heightSum += bottom - top + 1;
        }
    }
    const float N = float(R.count) * float(C.count);
    const float cellWidth = float(widthSum) / N;
    const float cellHeight = float(heightSum) / N;
    matrix.x = x + C.start;
    matrix.y = y + R.start;
    matrix.cols = C.count;
    matrix.optionWidth = cellWidth;
    matrix.colGap =
        C.count > 1 ? (float(C.end - C.start + 1) - float(C.count) * cellWidth) / float(C.count - 1) : C.gap;
    matrix.rows = R.count;
    matrix.optionHeight = cellHeight;
    matrix.rowGap =
        R.count > 1 ? (float(R.end - R.start + 1) - float(R.count) * cellHeight) / float(R.count - 1) : R.gap;
}

int median(std::vector<int>& values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end(), std::greater<int>());
    return values[values.size() / 2];
}

int candidateCount(int span, int pitch)
{
    return std::max(1, int(float(span) / float(pitch) + 0.5f));
}

bool profileHeaders(const cv::Mat& binary, int rowA, IDF::HEADER_INFO& rows, IDF::HEADER_INFO& cols)
{
    const cv::Mat colMarks = profileMarks(ProjectColumns(binary));
    const cv::Mat rowMarks = profileMarks(ProjectRows(binary));
    const bool c = GetHeaderInfo(colMarks, 40, 9, cols);
    const bool r = GetHeaderInfo(rowMarks, rowA, 9, rows);
    return c && r;
}

int detectWith(const cv::Mat& image, int x, int y, int width, int height, IDF::MATRIX& matrix, int block, cv::Size rule,
               bool integralFirst)
{
    if (!frameInside(image, x, y, width, height))
        return 0;
    cv::Mat binary = greyCopy(image(cv::Rect(x, y, width, height)));
    cv::adaptiveThreshold(binary, binary, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, block, kMatrixOffset);
    removeLongRules(binary, rule.width, rule.height);
    IDF::HEADER_INFO rows, cols;
    bool found = false;
    if (integralFirst)
        found = SearchGridByIntegral(binary, rows, cols) || SearchGridByProjection(binary, rows, cols);
    else
        found = profileHeaders(binary, 35, rows, cols);
    if (!found || rows.count < 1 || cols.count < 1)
        return 0;
    refineCells(binary, x, y, rows, cols, matrix);
    return 1;
}

}  // namespace

Integral::Integral(const cv::Mat& binary)
    : width(binary.cols), height(binary.rows), table(size_t(binary.cols + 1) * size_t(binary.rows + 1), 0)
{
    const size_t stride = size_t(width) + 1;
    for (int r = 0; r < height; ++r) {
        const uchar* row = binary.ptr<uchar>(r);
        int64_t running = 0;
        for (int c = 0; c < width; ++c) {
            running += row[c];
            table[size_t(r + 1) * stride + size_t(c + 1)] = table[size_t(r) * stride + size_t(c + 1)] + running;
        }
    }
}

int64_t Integral::sum(int x0, int y0, int x1, int y1) const
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width - 1);
    y1 = std::min(y1, height - 1);
    if (x1 < x0 || y1 < y0)
        return 0;
    const size_t stride = size_t(width) + 1;
    auto at = [&](int r, int c) { return table[size_t(r) * stride + size_t(c)]; };
    return at(y1 + 1, x1 + 1) - at(y0, x1 + 1) - at(y1 + 1, x0) + at(y0, x0);
}

bool RectsOverlap(const cv::Rect& a, const cv::Rect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

int FindFilledRects(const cv::Mat& image, int x, int y, int width, int height, std::vector<cv::Rect>& rects)
{
    if (!frameInside(image, x, y, width, height))
        return 0;
    const int left = x - kFilledMargin > 0 ? x - kFilledMargin : 0;
    const int right = x + width + kFilledMargin - 1 < image.cols ? x + width + kFilledMargin - 1 : image.cols - 1;
    const int top = y - kFilledMargin > 0 ? y - kFilledMargin : 0;
    const int bottom = y + height + kFilledMargin - 1 < image.rows ? y + height + kFilledMargin - 1 : image.rows - 1;
    const cv::Rect region(left, top, right - left + 1, bottom - top + 1);
    cv::Mat work = greyCopy(image(region));
    cv::adaptiveThreshold(work, work, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, kFilledBlock,
                          kFilledOffset);
    cv::morphologyEx(work, work, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    cv::morphologyEx(work, work, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(work, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE, region.tl());
    const cv::Rect frame(x, y, width, height);
    for (const auto& contour : contours) {
        const cv::Rect b = cv::boundingRect(contour);
        const double area = cv::contourArea(contour);
        if (b.width >= kFilledMinSide && b.height >= kFilledMinSide &&
            area >= double(b.width) * kFilledShare * double(b.height) && RectsOverlap(b, frame))
            rects.push_back(b);
    }
    return 1;
}

int FindCrossMarks(const cv::Mat& image, int x, int y, int width, int height, std::vector<CvCross>& crosses)
{
    if (!frameInside(image, x, y, width, height))
        return 0;
    const int left = std::max(x - kCrossMargin, 0);
    const int top = std::max(y - kCrossMargin, 0);
    const int right = std::min(x + width - 1 + kCrossMargin, image.cols - 1);
    const int bottom = std::min(y + height - 1 + kCrossMargin, image.rows - 1);
    const CCrossDetector detector(15, 0.0, 0.5, 4, 15, 180, 20, 80);
    std::vector<CCrossDetector::Cross> found;
    detector.Detect(image, cv::Rect(left, top, right - left + 1, bottom - top + 1), found);
    for (const CCrossDetector::Cross& c : found) {
        if (c.x < x || c.x > x + width - 1 || c.y < y || c.y > y + height - 1)
            continue;
        CvCross cross;
        cross.x = c.x;
        cross.y = c.y;
        cross.sign = c.arms;
        cross.angle = double(c.angle);
        crosses.push_back(cross);
    }
    return 0;
}

int DetectMatrix(const cv::Mat& image, int x, int y, int width, int height, IDF::MATRIX& matrix)
{
    return detectWith(image, x, y, width, height, matrix, kMatrixBlock, cv::Size(51, 41), true);
}

int DetectMatrixByProjection(const cv::Mat& image, int x, int y, int width, int height, IDF::MATRIX& matrix)
{
    return detectWith(image, x, y, width, height, matrix, kProjectionBlock, cv::Size(41, 31), false);
}

cv::Mat ProjectColumns(const cv::Mat& binary)
{
    cv::Mat sums = cv::Mat::zeros(1, binary.cols, CV_32F);
    cv::reduce(binary, sums, 0, cv::REDUCE_SUM, CV_32F);
    return sums;
}

cv::Mat ProjectRows(const cv::Mat& binary)
{
    cv::Mat sums;
    cv::reduce(binary, sums, 1, cv::REDUCE_SUM, CV_32F);
    return sums.reshape(1, 1);
}

std::vector<GridCell> FitGridCells(int nr, int nc, int top, int bottom, int left, int right, const Integral& sums,
                                   int colGap, int rowGap)
{
    std::vector<GridCell> cells(size_t(nr) * size_t(nc));
    const float ch = float(bottom - top + rowGap + 1) / float(nr) - float(rowGap);
    const float cw = float(right - left + colGap + 1) / float(nc) - float(colGap);
    for (int i = 0; i < nr; ++i) {
        const int t0 = top + std::max(0, int(float(i) * (float(rowGap) + ch) - 0.5f));
        const int b0 = top + std::max(0, int(float(i) * (float(rowGap) + ch) + ch - 0.5f));
        for (int j = 0; j < nc; ++j) {
            GridCell& c = cells[size_t(i) * size_t(nc) + size_t(j)];
            c.top = t0;
            c.bottom = b0;
            c.left = left + std::max(0, int(float(j) * (float(colGap) + cw) - 0.5f));
            c.right = left + std::max(0, int(float(j) * (float(colGap) + cw) + cw - 0.5f));
            while (c.top < c.bottom && sums.sum(c.left, c.top, c.right, c.top) <= 255)
                ++c.top;
            while (c.bottom > c.top && sums.sum(c.left, c.bottom, c.right, c.bottom) <= 255)
                --c.bottom;
            while (c.left < c.right && sums.sum(c.left, c.top, c.left, c.bottom) <= 255)
                ++c.left;
            while (c.right > c.left && sums.sum(c.right, c.top, c.right, c.bottom) <= 255)
                --c.right;
            c.width = c.right - c.left + 1;
            c.height = c.bottom - c.top + 1;
        }
    }
    return cells;
}

bool SearchGridByIntegral(const cv::Mat& binary, IDF::HEADER_INFO& rowsOut, IDF::HEADER_INFO& colsOut)
{
    const int W = binary.cols, H = binary.rows;
    if (W < 1 || H < 1)
        return false;
    const Integral sums(binary);
    const int64_t rowLimit = int64_t(W) * 255 * 2 / 50;
    const int64_t colLimit = int64_t(H) * 255 * 2 / 50;
    auto rowContent = [&](int r) { return sums.sum(0, r, W - 1, r) > rowLimit; };
    auto colContent = [&](int c) { return sums.sum(c, 0, c, H - 1) > colLimit; };
    int top = 0;
    while (top < H - 1 && !rowContent(top))
        ++top;
    int bottom = H - 1;
    while (bottom > top && !rowContent(bottom))
        --bottom;
    int left = 0;
    while (left < W - 1 && !colContent(left))
        ++left;
    int right = W - 1;
    while (right > left && !colContent(right))
        --right;
    if (bottom - top + 1 < 9 || right - left + 1 < 9)
        return false;

    const int rMin = candidateCount(bottom - top + 3, 32), rMax = candidateCount(bottom - top + 3, 11);
    const int cMin = candidateCount(right - left + 3, 42), cMax = candidateCount(right - left + 3, 11);
    const int64_t ink = sums.total();
    int64_t best = INT64_MAX;
    int bestRows = 0, bestCols = 0, bestH = 0, bestV = 0;
    for (int nr = rMin; nr <= rMax; ++nr) {
        for (int nc = cMin; nc <= cMax; ++nc) {
            const int64_t N = int64_t(nr) * nc;
            std::vector<GridCell> cells = FitGridCells(nr, nc, top, bottom, left, right, sums, 2, 2);
            std::vector<int> hGaps, vGaps;
            for (int i = 0; i < nr; ++i)
                for (int j = 0; j + 1 < nc; ++j)
                    hGaps.push_back(cells[size_t(i * nc + j + 1)].left - cells[size_t(i * nc + j)].right - 1);
            for (int j = 0; j < nc; ++j)
                for (int i = 0; i + 1 < nr; ++i)
                    vGaps.push_back(cells[size_t((i + 1) * nc + j)].top - cells[size_t(i * nc + j)].bottom - 1);
            const int hMedian = median(hGaps);
            const int vMedian = median(vGaps);
            if (hMedian == 1 || vMedian == 1)
                continue;
            cells = FitGridCells(nr, nc, top, bottom, left, right, sums, hMedian, vMedian);
            int64_t widthSum = 0, heightSum = 0;
            double areaSum = 0;
            for (const GridCell& c : cells) {
                widthSum += c.width;
                heightSum += c.height;
                areaSum += double(c.width) * double(c.height);
            }
            const int64_t meanWidth = widthSum / N, meanHeight = heightSum / N;
            if (meanWidth < 9 || meanWidth > 40 || meanHeight < 9 || meanHeight > 30)
                continue;
            const double m = areaSum / double(N);
            double variance = 0;
            for (const GridCell& c : cells) {
                const double d = m - double(c.width) * double(c.height);
                variance += d * d;
            }
            if (!(std::sqrt(variance / double(N)) < 0.15 * m))
                continue;
            int64_t inside = 0;
            for (const GridCell& c : cells)
                inside += sums.sum(c.left, c.top, c.right, c.bottom);
            const int64_t score = ink - inside;
            if (score < best) {
                best = score;
                bestRows = nr;
                bestCols = nc;
                bestH = hMedian;
                bestV = vMedian;
            }
        }
    }
    if (bestRows == 0)
        return false;
    rowsOut = {bestRows, top, bottom, float((bottom - top + 1) - (bestRows - 1) * bestV) / float(bestRows),
               float(bestV)};
    colsOut = {bestCols, left, right, float((right - left + 1) - (bestCols - 1) * bestH) / float(bestCols),
               float(bestH)};
    return true;
}

bool SearchGridByProjection(const cv::Mat& binary, IDF::HEADER_INFO& rows, IDF::HEADER_INFO& cols)
{
    return profileHeaders(binary, 30, rows, cols);
}

bool GetHeaderInfo(const cv::Mat& profile, int a, int b, IDF::HEADER_INFO& info)
{
    info = IDF::HEADER_INFO();
    if (profile.rows != 1 || profile.channels() != 1 || (profile.depth() != CV_8U && profile.depth() != CV_32S) ||
        a < 1 || b < 1)
        return false;
    const int n = profile.cols;
    auto value = [&](int i) { return profile.depth() == CV_8U ? int(profile.at<uchar>(0, i)) : profile.at<int>(0, i); };
    auto mark = [&](int i) { return value(i) == 0; };
    int first = n - 1, last = 0;
    for (int i = 0; i < n; ++i)
        if (mark(i)) {
            first = i;
            break;
        }
    for (int i = n - 1; i >= 0; --i)
        if (mark(i)) {
            last = i;
            break;
        }
    if (!(first < last))
        return false;
    const int span = last - first + 1;
    const int nMax = (3 * span + b) / (4 * b);
    const int nMin = std::max(1, (3 * span + a) / (4 * a));
    const float G = 6.0f;
    int found = -1;
    float size = -1.0f, gap = -1.0f;
    for (int count = nMax; count >= nMin; --count) {
        const float w = (float(span) - float(count - 1) * G) / float(count);
        auto gapCentre = [&](int i) { return first + int((w + G) * float(i) - G * 0.5f + 0.5f); };
        bool fits = true;
        for (int i = 0; i < count && fits; ++i) {
            if (i >= 1) {
                const int c = gapCentre(i);
                if (c < 0 || c >= n || mark(c))
                    fits = false;
            }
            const int from = first + int((w + G) * float(i) + 0.5f);
            const int to = first + int((w + G) * float(i) + w + 0.5f);
            bool hasMark = false;
            for (int p = std::max(from, 0); p < to && p <= last; ++p)
                if (mark(p)) {
                    hasMark = true;
                    break;
                }
            if (!hasMark)
                fits = false;
        }
        if (!fits)
            continue;
        found = count;
        int run = 0;
        for (int k = 1; k < count; ++k) {
            const int c = gapCentre(k);
            for (int p = c; p <= last && !mark(p); ++p)
                ++run;
            for (int p = c - 1; p >= 0 && !mark(p); --p)
                ++run;
        }
        gap = count >= 2 ? float(run) / float(count - 1) : 0.0f;
        size = (float(span) - float(run)) / float(count);
        if ((count < 2 || gap > 5) && size >= float(b))
            break;
    }
    if (found < 1)
        return false;
    info = {found, first, last, size, gap};
    return true;
}

}  // namespace ImageUtil
