#include "ccrossdetector.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Binarisation of the working image: a local mean threshold, then a light
// blur and a fixed threshold that let every stroke grow by about a pixel,
// so that thin or broken print still gives continuous arms.
constexpr int kThresholdBlock = 9;
constexpr double kThresholdOffset = 10.0;
constexpr double kPaperLevel = 212.0;
// Accepted pixels within this distance are merged into one cross.
constexpr int kMergeRadius = 5;
constexpr double kDegreesToRadians = 3.1415926535 / 180.0;

inline bool inside(const cv::Mat& m, int x, int y)
{
    return x >= 0 && y >= 0 && x < m.cols && y < m.rows;
}
inline bool ink(const cv::Mat& m, int x, int y)
{
    return m.at<uchar>(y, x) == 0;
}

}  // namespace

CCrossDetector::CCrossDetector(int halfAngles, double centreAngle, double angleStep, int maxGapRun, int block,
                               int reservedValue, int arm, int corner)
    : n(std::max(0, halfAngles)), centre(centreAngle), step(angleStep), maxGap(maxGapRun), blockLength(block),
      reserved(reservedValue), armLength(arm), cornerPaper(corner)
{
    const int count = 2 * n + 1;
    angleTable.resize(size_t(count));
    angleTable[0] = int(centre);
    for (int i = 1; i <= n; ++i) {
        angleTable[size_t(2 * i - 1)] = int(centre + i * step);
        angleTable[size_t(2 * i)] = int(centre - i * step);
    }
    directions.resize(size_t(8 * count));
    for (int k = 0; k < count; ++k) {
        const double t = angleTable[size_t(k)] * kDegreesToRadians;
        const double s = std::sin(t);
        const double c = std::cos(t);
        const double xs[4] = {-s, s, -c, c};
        const double ys[4] = {-c, c, s, -s};
        for (int d = 0; d < 4; ++d) {
            directions[size_t(d * count + k)] = xs[d];
            directions[size_t((4 + d) * count + k)] = ys[d];
        }
    }
    // Entry 0 and the pairs (+i, -i) in order; a pair equal to the one before
    // it, or a first pair equal to entry 0 twice, changes nothing.
    walkAngles.push_back(0);
    for (int i = 1; i <= n; ++i) {
        const int plus = 2 * i - 1, minus = 2 * i;
        const bool sameAsBefore = i == 1
            ? (angleTable[size_t(plus)] == angleTable[0] && angleTable[size_t(minus)] == angleTable[0])
            : (angleTable[size_t(plus)] == angleTable[size_t(plus - 2)] &&
               angleTable[size_t(minus)] == angleTable[size_t(minus - 2)]);
        if (!sameAsBefore) {
            walkAngles.push_back(plus);
            walkAngles.push_back(minus);
        }
    }
    const int steps = std::max(0, armLength);
    offsets.resize(walkAngles.size() * 4 * size_t(steps) * 2);
    for (size_t a = 0; a < walkAngles.size(); ++a)
        for (int d = 0; d < 4; ++d) {
            const double xs = directions[size_t(d * count + walkAngles[a])];
            const double ys = directions[size_t((4 + d) * count + walkAngles[a])];
            for (int i = 1; i <= steps; ++i) {
                const size_t at = ((a * 4 + size_t(d)) * size_t(steps) + size_t(i - 1)) * 2;
                offsets[at] = int(i * xs + 0.5);
                offsets[at + 1] = int(i * ys + 0.5);
            }
        }
}

cv::Mat CCrossDetector::workingImage(const cv::Mat& region)
{
    cv::Mat work;
    if (region.channels() == 3)
        cv::cvtColor(region, work, cv::COLOR_BGR2GRAY);
    else
        work = region.clone();
    cv::adaptiveThreshold(work, work, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, kThresholdBlock,
                          kThresholdOffset);
    cv::blur(work, work, cv::Size(3, 3));
    cv::threshold(work, work, kPaperLevel, 255, cv::THRESH_BINARY);
    return work;
}

int CCrossDetector::Detect(const cv::Mat& image, const cv::Rect& roi, std::vector<Cross>& crosses) const
{
    if (image.empty() || image.depth() != CV_8U || (image.channels() != 1 && image.channels() != 3))
        return 0;
    const cv::Rect whole(0, 0, image.cols, image.rows);
    const cv::Rect region = roi.area() > 0 ? (roi & whole) : whole;
    if (region.area() <= 0)
        return 0;
    const cv::Mat work = workingImage(image(region));
    cv::Mat visited = cv::Mat::zeros(work.size(), CV_8UC1);
    for (int y = 0; y < work.rows; ++y) {
        for (int x = 0; x < work.cols; ++x) {
            if (!ink(work, x, y) || visited.at<uchar>(y, x))
                continue;
            SIGN s;
            if (!isSignPossable(work, x, y) || !isSign(work, x, y, s))
                continue;
            double sumX = s.x;
            double sumY = s.y;
            int count = 1;
            int arms = s.arms;
            const int v0 = std::max(0, y - kMergeRadius), v1 = std::min(work.rows - 1, y + kMergeRadius);
            const int u0 = std::max(0, x - kMergeRadius), u1 = std::min(work.cols - 1, x + kMergeRadius);
            for (int v = v0; v <= v1; ++v)
                for (int u = u0; u <= u1; ++u) {
                    if ((u == x && v == y) || visited.at<uchar>(v, u))
                        continue;
                    SIGN t;
                    if (isSign(work, u, v, t)) {
                        sumX += t.x;
                        sumY += t.y;
                        ++count;
                        arms |= t.arms;
                        visited.at<uchar>(v, u) = 1;
                    }
                }
            visited.at<uchar>(y, x) = 1;
            Cross c;
            c.arms = arms;
            c.x = int(sumX / count + 0.5) + region.x;
            c.y = int(sumY / count + 0.5) + region.y;
            c.angle = 0;
            crosses.push_back(c);
        }
    }
    return 0;
}

bool CCrossDetector::isSignPossable(const cv::Mat& m, int x, int y) const
{
    if (!inside(m, x, y) || !ink(m, x, y))
        return false;
    const int L = armLength;
    const int w = m.cols, h = m.rows;
    auto rowHasInk = [&](int row, int c0, int c1) {
        for (int c = c0; c <= c1; ++c)
            if (ink(m, c, row))
                return true;
        return false;
    };
    auto colHasInk = [&](int col, int r0, int r1) {
        for (int r = r0; r <= r1; ++r)
            if (ink(m, col, r))
                return true;
        return false;
    };
    const int c0 = std::max(0, x - 2), c1 = std::min(w - 1, x + 2);
    const int r0 = std::max(0, y - 2), r1 = std::min(h - 1, y + 2);
    int up = 0, down = 0, left = 0, right = 0;
    for (int r = std::max(0, y - L); r <= std::max(0, y - 1); ++r)
        up += rowHasInk(r, c0, c1);
    for (int r = std::min(h - 1, y + 1); r <= std::min(h - 1, y + L); ++r)
        down += rowHasInk(r, c0, c1);
    for (int c = std::max(0, x - L); c <= std::max(0, x - 1); ++c)
        left += colHasInk(c, r0, r1);
    for (int c = std::min(w - 1, x + 1); c <= std::min(w - 1, x + L); ++c)
        right += colHasInk(c, r0, r1);
    const int t = std::max(5, L - 4);
    return (left > t || right > t) && (up > t || down > t);
}

bool CCrossDetector::cornerPasses(const cv::Mat& m, int x, int y, int sx, int sy, double c) const
{
    const int M = armLength / 2;
    auto at = [&](int i, int j, int& px, int& py) {
        px = int(x + i * c + 0.5);
        py = int(y + j * c + 0.5);
        return inside(m, px, py);
    };
    int ex = 0, ey = 0;
    bool found = false;
    for (int i = 1; i <= M && !found; ++i) {
        int paper = 0;
        for (int j = 1; j <= M; ++j) {
            int px, py;
            if (!at(sx * i, sy * j, px, py))
                break;
            paper += !ink(m, px, py);
        }
        if (paper > M * 0.5) {
            ex = sx * i;
            found = true;
        }
    }
    if (!found)
        return false;
    found = false;
    for (int j = 1; j <= M && !found; ++j) {
        int paper = 0;
        for (int i = 1; i <= M; ++i) {
            int px, py;
            if (!at(sx * i, sy * j, px, py))
                break;
            paper += !ink(m, px, py);
        }
        if (paper > M * 0.5) {
            ey = sy * j;
            found = true;
        }
    }
    if (!found)
        return false;
    int points = 0, paper = 0;
    for (int v = 0; v < M; ++v)
        for (int u = 0; u < M - v; ++u) {
            int px, py;
            if (!at(ex + sx * u, ey + sy * v, px, py))
                break;
            ++points;
            paper += !ink(m, px, py);
        }
    return paper >= points * cornerPaper / 100.0;
}

bool CCrossDetector::isSign(const cv::Mat& m, int x, int y, SIGN& s) const
{
    if (!inside(m, x, y) || !ink(m, x, y))
        return false;
    bool result = false;
    const size_t steps = size_t(std::max(0, armLength));
    for (size_t a = 0; a < walkAngles.size(); ++a) {
        const int k = walkAngles[a];
        int arms = 0;
        bool blocked = false;
        for (int d = 0; d < 4; ++d) {
            const int* step = &offsets[(a * 4 + size_t(d)) * steps * 2];
            int run = 0;
            int length = 0;
            bool complete = true;
            for (int i = 1; i <= armLength; ++i, step += 2) {
                const int px = x + step[0];
                const int py = y + step[1];
                if (!inside(m, px, py)) {
                    complete = false;
                    length = i;
                    break;
                }
                if (ink(m, px, py)) {
                    run = 0;
                } else if (++run > maxGap) {
                    complete = false;
                    length = i - run;
                    break;
                }
            }
            if (complete)
                arms |= 1 << d;
            else if (length > blockLength)
                blocked = true;
            // Without a vertical arm the angle is passed over whatever the
            // other arms give.
            if (d == 1 && !(arms & 3))
                break;
        }
        if (!((arms & 3) && (arms & 12)))
            continue;
        if (cornerPaper != 0) {
            const double c = std::cos(angleTable[size_t(k)] * kDegreesToRadians);
            if (!cornerPasses(m, x, y, 1, -1, c) || !cornerPasses(m, x, y, -1, -1, c) ||
                !cornerPasses(m, x, y, 1, 1, c) || !cornerPasses(m, x, y, -1, 1, c))
                continue;
        }
        if (blocked)
            return result;
        s.x = x;
        s.y = y;
        s.arms = arms;
        result = true;
    }
    return result;
}
