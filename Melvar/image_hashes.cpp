/*
 * Reduces a grey image to three lists of 0/1 bits and scores two such sets against each other. An
 * image is first shrunk to a tiny size; the DCT and wavelet bits then mark values above their
 * list's lower median, while the difference bits mark brightness rising from left to right.
 * compute_image_hashes must have run for both template and scan before compare_image_hashes turns
 * the bit distances into similarities on the scan's record.
 */
#include "image_hashes.h"

#include "area_shrink.h"
#include "engine_helpers.h"
#include "image_builders.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// The DCT bits of an image already shrunk to a square of n * factor.
std::vector<int> dct_bits_of(const cv::Mat& small, int n)
{
    cv::Mat values;
    small.convertTo(values, CV_32F);
    cv::Mat coefficients;
    cv::dct(values, coefficients, 0);

    // The top-left n x n coefficients hold the lowest frequencies, including the constant term at
    // (0, 0). For n = 8 the lower median is the 32nd of 64 sorted values, so at most 32 bits are
    // set.
    std::vector<float> low;
    low.reserve(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            low.push_back(coefficients.at<float>(i, j));
    return threshold_bits(low, median_value(low));
}

// The difference bits of an image already shrunk to n + 1 by n: each pixel
// against its left neighbour.
std::vector<int> difference_bits_of(const cv::Mat& small, int n)
{
    std::vector<int> bits;
    bits.reserve(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i) {
        const uchar* row = small.ptr<uchar>(i);
        // The n + 1 pixels of a row give n bits; 10, 12, 12, 9 gives 1, 0, 0. Equal neighbours
        // count as 0.
        for (int j = 1; j <= n; ++j)
            bits.push_back(row[j] > row[j - 1] ? 1 : 0);
    }
    return bits;
}

// The hashes of one image: the DCT and the wavelet hash both start from the
// image shrunk to the same square, which is the costly step, so it is taken
// once for both.
constexpr int DCT_FACTOR = 4;
constexpr int DCT_SIDE = 8;
constexpr int DIFFERENCE_SIDE = 8;
constexpr int WAVELET_SIDE = 32;
static_assert(DCT_FACTOR * DCT_SIDE == WAVELET_SIDE, "the DCT and wavelet hashes share their shrunk image");

}  // namespace

std::vector<int> dct_hash(const cv::Mat& image, int factor, int n)
{
    if (n <= 1 || !has_pixels(image))
        return {};
    // factor must be at least 1, or the shrunk square would not contain the n x n block that is
    // read from it.
    const int side = n * factor;
    cv::Mat small;
    shrink_by_area(image, small, cv::Size(side, side));
    return dct_bits_of(small, n);
}

std::vector<int> difference_hash(const cv::Mat& image, int n)
{
    if (n < 2 || !has_pixels(image))
        return {};
    cv::Mat small;
    shrink_by_area(image, small, cv::Size(n + 1, n));
    return difference_bits_of(small, n);
}

std::vector<int> wavelet_hash(const cv::Mat& image, int n)
{
    if (n < 2 || !has_pixels(image))
        return {};
    cv::Mat small;
    shrink_by_area(image, small, cv::Size(n, n));
    return haar_wavelet_bits(small);
}

std::vector<int> haar_wavelet_bits(const cv::Mat& image)
{
    const int R = image.rows;
    const int C = image.cols;
    cv::Mat A;
    image.convertTo(A, CV_32F);
    cv::Mat L(R, C, CV_32F, cv::Scalar(1));
    // With an odd size, the unpaired last column of L and last row of B keep this 1 on the first
    // level.
    cv::Mat B(R, C, CV_32F, cv::Scalar(1));

    // Two levels of the Haar transform; each level works on the low band
    // of the previous one.
    for (int d = 1; d <= 2; ++d) {
        const int rows = R / d;
        const int cols = C / d;
        const int h = cols / 2;
        const int v = rows / 2;
        for (int i = 0; i < rows; ++i) {
            const float* a = A.ptr<float>(i);
            float* l = L.ptr<float>(i);
            for (int j = 0; j < h; ++j) {
                // Averages go to the left half and half-differences to the right; the next loop
                // does the same vertically. Pixels 10, 20 over 30, 40 become averages 15 and 35,
                // then 25.
                l[j] = (a[2 * j] + a[2 * j + 1]) * 0.5f;
                l[h + j] = (a[2 * j] - a[2 * j + 1]) * 0.5f;
            }
        }
        for (int i = 0; i < v; ++i) {
            const float* l0 = L.ptr<float>(2 * i);
            const float* l1 = L.ptr<float>(2 * i + 1);
            float* low = B.ptr<float>(i);
            float* high = B.ptr<float>(v + i);
            for (int j = 0; j < cols; ++j) {
                low[j] = (l0[j] + l1[j]) * 0.5f;
                high[j] = (l0[j] - l1[j]) * 0.5f;
            }
        }
        // The next level reads its input from A, where the averages now fill the top-left quarter.
        B.copyTo(A);
    }

    // After two levels each value in this corner is the mean of a 4 x 4 pixel block, so a 32 x 32
    // image gives k = 8 and 64 bits. The test against R below covers images wider than they are
    // high.
    const int k = static_cast<int>(static_cast<double>(C) / 4.0);
    std::vector<float> band;
    band.reserve(static_cast<size_t>(k) * k);
    for (int i = 0; i < k && i < R; ++i)
        for (int j = 0; j < k; ++j)
            band.push_back(B.at<float>(i, j));
    return threshold_bits(band, median_value(band));
}

int hamming_distance(const std::vector<int>& a, const std::vector<int>& b)
{
    // A missing hash thus counts as wholly different: 64 bits against none gives 64, and a
    // similarity of 0.
    if (a.size() != b.size())
        return static_cast<int>(std::max(a.size(), b.size()));
    int distance = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            ++distance;
    return distance;
}

image_hashes compute_image_hashes(cv::Mat image)
{
    if (!has_pixels(image))
        return image_hashes();
    return compute_image_hashes(rows_of(image));
}

image_hashes compute_image_hashes(const image_rows& image)
{
    image_hashes hashes;
    if (image.cols <= 0 || image.rows <= 0)
        return hashes;
    // Both shrinks from one reading of the image.
    cv::Mat small, thumb;
    const cv::Size sizes[] = {cv::Size(WAVELET_SIDE, WAVELET_SIDE), cv::Size(DIFFERENCE_SIDE + 1, DIFFERENCE_SIDE)};
    // Entries pair with sizes by index: small becomes the 32 x 32 square and thumb the image 9
    // wide and 8 high.
    cv::Mat* shrunk[] = {&small, &thumb};
    shrink_by_area_each(image, sizes, shrunk, 2);
    hashes.dct_bits = dct_bits_of(small, DCT_SIDE);
    hashes.difference_bits = difference_bits_of(thumb, DIFFERENCE_SIDE);
    hashes.wavelet_bits = haar_wavelet_bits(small);
    return hashes;
}

namespace {

float similarity(const std::vector<int>& templ, const std::vector<int>& scanned)
{
    const double distance = hamming_distance(templ, scanned);
    // With 64 template bits, 16 differences give 1 - 16 / 64 = 0.75.
    return static_cast<float>(1.0 - distance / static_cast<double>(templ.size()));
}

}  // namespace

// The order of arguments matters: the template's list length is the divisor, and only the second
// record is written.
void compare_image_hashes(const image_hashes& templ, image_hashes& scanned)
{
    scanned.difference_similarity = similarity(templ.difference_bits, scanned.difference_bits);
    scanned.dct_similarity = similarity(templ.dct_bits, scanned.dct_bits);
    scanned.wavelet_similarity = similarity(templ.wavelet_bits, scanned.wavelet_bits);
}
