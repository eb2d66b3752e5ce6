#include "brief_descriptor.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

struct test_pair {
    float x1, y1, x2, y2;
};

constexpr int kMaxTests = 64 * 8;
// Keypoint rows described from one band of integral rows.
constexpr int kDescriptorBandRows = 64;
constexpr std::uint32_t kPatternSeed = 0x42524946u;  // fixed: descriptors must not change between runs
// Points stay inside this radius so that a turned pattern and its smoothing
// box still fit in the patch.
constexpr float kPatternRadius = brief_descriptor_extractor::kPatchSize / 2 - 1;
// Isotropic Gaussian of variance S^2/25, the sampling the BRIEF authors found best.
constexpr double kPatternSigma = brief_descriptor_extractor::kPatchSize / 5.0;

// Standard normal values from mt19937's raw output by Box-Muller, so that the
// pattern does not depend on the standard library's distribution classes.
class gaussian_source {
public:
    explicit gaussian_source(std::uint32_t seed) : engine_(seed) {}

    double next()
    {
        if (has_spare_) {
            has_spare_ = false;
            return spare_;
        }
        const double u1 = (static_cast<double>(engine_()) + 1.0) / 4294967297.0;
        const double u2 = static_cast<double>(engine_()) / 4294967296.0;
        const double r = std::sqrt(-2.0 * std::log(u1));
        const double a = 2.0 * 3.14159265358979323846 * u2;
        spare_ = r * std::sin(a);
        has_spare_ = true;
        return r * std::cos(a);
    }

private:
    std::mt19937 engine_;
    double spare_ = 0.0;
    bool has_spare_ = false;
};

cv::Point2f draw_point(gaussian_source& source)
{
    for (;;) {
        const float x = static_cast<float>(std::round(source.next() * kPatternSigma));
        const float y = static_cast<float>(std::round(source.next() * kPatternSigma));
        if (x * x + y * y <= kPatternRadius * kPatternRadius)
            return cv::Point2f(x, y);
    }
}

const std::vector<test_pair>& sampling_pattern()
{
    // Never destroyed: a batch's threads may still describe keypoints while
    // the process ends.
    static const std::vector<test_pair>& pattern = *new std::vector<test_pair>([] {
        gaussian_source source(kPatternSeed);
        std::vector<test_pair> pairs;
        pairs.reserve(kMaxTests);
        while (static_cast<int>(pairs.size()) < kMaxTests) {
            const cv::Point2f a = draw_point(source);
            const cv::Point2f b = draw_point(source);
            if (a == b)
                continue;  // a test of a point against itself carries no information
            pairs.push_back({a.x, a.y, b.x, b.y});
        }
        return pairs;
    }());
    return pattern;
}

// Sum of the kernel box centred on (x, y) from an integral image.
inline int box_sum(const cv::Mat& sum, int x, int y)
{
    constexpr int half = brief_descriptor_extractor::kKernelSize / 2;
    const int* top = sum.ptr<int>(y - half);
    const int* bottom = sum.ptr<int>(y + half + 1);
    return bottom[x + half + 1] - bottom[x - half] - top[x + half + 1] + top[x - half];
}

void drop_border_keypoints(std::vector<cv::KeyPoint>& keypoints, const cv::Size& size)
{
    const int b = brief_descriptor_extractor::kBorder;
    std::vector<cv::KeyPoint> kept;
    kept.reserve(keypoints.size());
    for (const cv::KeyPoint& kp : keypoints) {
        const int x = cvRound(kp.pt.x);
        const int y = cvRound(kp.pt.y);
        if (x >= b && y >= b && x < size.width - b && y < size.height - b)
            kept.push_back(kp);
    }
    keypoints.swap(kept);
}

}  // namespace

cv::Ptr<brief_descriptor_extractor> brief_descriptor_extractor::create(int bytes, bool use_orientation)
{
    return cv::makePtr<brief_descriptor_extractor>(bytes, use_orientation);
}

brief_descriptor_extractor::brief_descriptor_extractor(int bytes, bool use_orientation)
    : bytes_(bytes), use_orientation_(use_orientation)
{
    CV_Assert(bytes == 16 || bytes == 32 || bytes == 64);
}

int brief_descriptor_extractor::descriptorSize() const
{
    return bytes_;
}
int brief_descriptor_extractor::descriptorType() const
{
    return CV_8U;
}
int brief_descriptor_extractor::defaultNorm() const
{
    return cv::NORM_HAMMING;
}
bool brief_descriptor_extractor::empty() const
{
    return false;
}
cv::String brief_descriptor_extractor::getDefaultName() const
{
    return "Feature2D.BRIEF";
}

void brief_descriptor_extractor::detectAndCompute(cv::InputArray image, cv::InputArray /*mask*/,
                                                  std::vector<cv::KeyPoint>& keypoints, cv::OutputArray descriptors,
                                                  bool useProvidedKeypoints)
{
    if (!useProvidedKeypoints)
        CV_Error(cv::Error::StsNotImplemented, "the BRIEF extractor describes given keypoints only");

    cv::Mat grey = image.getMat();
    if (grey.empty()) {
        keypoints.clear();
        descriptors.release();
        return;
    }
    if (grey.channels() != 1)
        cv::cvtColor(grey, grey, cv::COLOR_BGR2GRAY);
    CV_Assert(grey.depth() == CV_8U);

    drop_border_keypoints(keypoints, grey.size());

    const std::vector<test_pair>& pattern = sampling_pattern();
    descriptors.create(static_cast<int>(keypoints.size()), bytes_, CV_8U);
    cv::Mat out = descriptors.getMat();
    out.setTo(cv::Scalar::all(0));
    const float limit = static_cast<float>(kPatchSize / 2);

    const int bits = bytes_ * 8;
    const auto offsets = [&](const test_pair& t, float cosa, float sina) {
        float x1 = t.x1, y1 = t.y1, x2 = t.x2, y2 = t.y2;
        if (use_orientation_) {
            x1 = cosa * t.x1 - sina * t.y1;
            y1 = sina * t.x1 + cosa * t.y1;
            x2 = cosa * t.x2 - sina * t.y2;
            y2 = sina * t.x2 + cosa * t.y2;
        }
        return cv::Vec4i(cvRound(std::max(-limit, std::min(limit, x1))), cvRound(std::max(-limit, std::min(limit, y1))),
                         cvRound(std::max(-limit, std::min(limit, x2))),
                         cvRound(std::max(-limit, std::min(limit, y2))));
    };
    // The tests of a keypoint reach this many integral rows above and below
    // its own.
    constexpr int half = kKernelSize / 2;
    const int reach = static_cast<int>(limit) + half + 1;
    // The integral image of a band of rows at a time, not of the whole
    // image: the tests compare box sums, which are the same whichever row
    // the sums start from, and a whole page's sums would take megabytes of
    // fresh memory (costlier to clear than the descriptors are to compute).
    // The band's memory is the thread's own, kept for its next image.
    const int band_rows = kDescriptorBandRows;
    const int sum_cols = grey.cols + 1;
    thread_local std::vector<int> band_memory;
    const size_t band_size = static_cast<size_t>(band_rows + 2 * reach + 1) * static_cast<size_t>(sum_cols);
    if (band_memory.size() < band_size)
        band_memory.assign(band_size, 0);

    // An unturned pattern is the same for every keypoint: each test's four
    // corners of its two boxes are fixed steps in the integral image from
    // the keypoint's own entry.
    const ptrdiff_t stride = static_cast<ptrdiff_t>(sum_cols);
    std::vector<cv::Vec<ptrdiff_t, 8>> steps(static_cast<size_t>(bits));
    for (int bit = 0; bit < bits; ++bit) {
        const cv::Vec4i o = offsets(pattern[static_cast<size_t>(bit)], 1.0f, 0.0f);
        for (int box = 0; box < 2; ++box) {
            const ptrdiff_t x = o[2 * box], y = o[2 * box + 1];
            steps[static_cast<size_t>(bit)][4 * box] = (y + half + 1) * stride + x + half + 1;
            steps[static_cast<size_t>(bit)][4 * box + 1] = (y + half + 1) * stride + x - half;
            steps[static_cast<size_t>(bit)][4 * box + 2] = (y - half) * stride + x + half + 1;
            steps[static_cast<size_t>(bit)][4 * box + 3] = (y - half) * stride + x - half;
        }
    }

    // Keypoints in the order of their rows, so that each band is summed once.
    std::vector<size_t> order(keypoints.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return cvRound(keypoints[a].pt.y) < cvRound(keypoints[b].pt.y); });

    for (size_t first = 0; first < order.size();) {
        const int y0 = cvRound(keypoints[order[first]].pt.y);
        size_t last = first;
        while (last < order.size() && cvRound(keypoints[order[last]].pt.y) < y0 + band_rows)
            ++last;
        const int y1 = cvRound(keypoints[order[last - 1]].pt.y);
        // Integral rows top .. bottom, from the image rows between them.
        const int top = std::max(0, y0 - reach);
        const int bottom = std::min(grey.rows, y1 + reach);
        cv::Mat band(bottom - top + 1, sum_cols, CV_32S, band_memory.data());
        cv::integral(grey.rowRange(top, bottom), band, CV_32S);

        for (size_t i = first; i < last; ++i) {
            const size_t k = order[i];
            const cv::KeyPoint& kp = keypoints[k];
            const int cx = cvRound(kp.pt.x);
            const int cy = cvRound(kp.pt.y);
            uchar* row = out.ptr<uchar>(static_cast<int>(k));
            if (!use_orientation_ || kp.angle < 0.0f) {
                const int* at = band.ptr<int>(cy - top) + cx;
                for (int bit = 0; bit < bits; ++bit) {
                    const cv::Vec<ptrdiff_t, 8>& d = steps[static_cast<size_t>(bit)];
                    if (at[d[0]] - at[d[1]] - at[d[2]] + at[d[3]] < at[d[4]] - at[d[5]] - at[d[6]] + at[d[7]])
                        row[bit / 8] |= static_cast<uchar>(1u << (7 - bit % 8));
                }
                continue;
            }
            const float a = kp.angle * static_cast<float>(CV_PI / 180.0);
            const float cosa = std::cos(a);
            const float sina = std::sin(a);
            for (int bit = 0; bit < bits; ++bit) {
                const cv::Vec4i o = offsets(pattern[static_cast<size_t>(bit)], cosa, sina);
                if (box_sum(band, cx + o[0], cy + o[1] - top) < box_sum(band, cx + o[2], cy + o[3] - top))
                    row[bit / 8] |= static_cast<uchar>(1u << (7 - bit % 8));
            }
        }
        first = last;
    }
}
