/*
 * Produces derived images as row sources and supplies small list and geometry helpers. corner_rows
 * and pair_rows only describe an image: they set its size and type and store a fill function that
 * copies source pixels when a row is asked for. corner_mosaic and pair_image pass those
 * descriptions to make_image to get a real image. The remaining helpers turn float lists into bits
 * around a threshold and measure how far two placements of a page differ.
 */
#include "image_builders.h"

#include "page_buffers.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

image_rows corner_rows(const cv::Mat& image, float fraction)
{
    const int bw = static_cast<int>(static_cast<float>(image.cols) * fraction);
    const int bh = static_cast<int>(static_cast<float>(image.rows) * fraction);
    image_rows rows;
    rows.type = image.type();
    if (image.empty() || bw <= 0 || bh <= 0)
        return rows;
    rows.cols = 2 * bw;
    rows.rows = 2 * bh;
    // The right and lower blocks lie over the last column and row of the
    // left and upper ones; the last row and column stay 0, the same for
    // every image that is compared by its hash.
    const int right = image.cols - bw - 1;
    // With 100 rows and a fraction of 0.25, bh is 25 and bottom is 74: output rows 0 to 23 come
    // from the same source rows, rows 24 to 48 from 74 to 98, and row 49 is zeroed. The offsets
    // stay at 0 or above while a block is smaller than the image.
    const int bottom = image.rows - bh - 1;
    const size_t pixel = image.elemSize();
    // Capturing the Mat by value shares its pixels and, when it owns them, keeps them alive as
    // long as the fill function exists.
    rows.fill = [image, bw, bh, right, bottom, pixel](int r, uchar* out) {
        const size_t left_part = static_cast<size_t>(bw - 1) * pixel;
        const size_t right_part = static_cast<size_t>(bw) * pixel;
        if (r == 2 * bh - 1) {
            std::memset(out, 0, left_part + right_part + pixel);
            return;
        }
        const uchar* from = image.ptr(r < bh - 1 ? r : bottom + r - (bh - 1));
        std::memcpy(out, from, left_part);
        std::memcpy(out + left_part, from + static_cast<size_t>(right) * pixel, right_part);
        std::memset(out + left_part + right_part, 0, pixel);
    };
    return rows;
}

cv::Mat corner_mosaic(const cv::Mat& image, float fraction)
{
    cv::Mat result;
    make_image(corner_rows(image, fraction), result);
    return result;
}

// The second block is copied upright, not turned. In a 100 x 80 image, a 20 x 30 rect at (10, 5)
// is paired with the one at (70, 45). The size test is needed because an all-zero rect would equal
// its own intersection.
image_rows pair_rows(const cv::Mat& image, const cv::Rect& rect)
{
    const cv::Rect whole(0, 0, image.cols, image.rows);
    const cv::Rect mirrored(image.cols - rect.x - rect.width, image.rows - rect.y - rect.height, rect.width,
                            rect.height);
    // Reported like every check of the engine's image code: the image
    // library's assertion error, naming the engine's image source.
    if (!(rect.width > 0 && rect.height > 0 && (rect & whole) == rect && (mirrored & whole) == mirrored))
        cv::error(cv::Error::StsAssert,
                  "rect.width > 0 && rect.height > 0 && (rect & whole) == rect && (mirrored & whole) == mirrored",
                  "pair_image", "opencv_util", __LINE__);

    image_rows rows;
    rows.cols = 2 * rect.width;
    rows.rows = rect.height;
    rows.type = image.type();
    const size_t half = static_cast<size_t>(rect.width) * image.elemSize();
    rows.fill = [image, rect, mirrored, half](int r, uchar* out) {
        std::memcpy(out, image.ptr(rect.y + r, rect.x), half);
        std::memcpy(out + half, image.ptr(mirrored.y + r, mirrored.x), half);
    };
    return rows;
}

cv::Mat pair_image(const cv::Mat& image, const cv::Rect& rect)
{
    // Building the rows first means a bad rect throws before a page buffer is taken up.
    const image_rows rows = pair_rows(image, rect);
    // A view of most of a scaled page: made in the memory an earlier page's
    // pair let go, not fresh memory the system must clear.
    cv::Mat result;
    use_page_buffer(result);
    make_image(rows, result);
    return result;
}

float median_value(std::vector<float> values)
{
    // For a size of 0 the index n / 2 - 1 would wrap round.
    if (values.empty())
        return 0.0f;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return (n % 2 == 1) ? values[n / 2] : values[n / 2 - 1];
}

// A value equal to t gives 0, so a flat list held against its own median becomes all zeros.
std::vector<int> threshold_bits(const std::vector<float>& values, float t)
{
    std::vector<int> bits;
    bits.reserve(values.size());
    for (float v : values)
        bits.push_back(v > t ? 1 : 0);
    return bits;
}

std::string float_text(float value)
{
    // The first call only measures: 1.5 gives length 8 for "1.500000", and the buffer needs a
    // ninth byte for the terminator, which the final resize drops.
    const int length = std::snprintf(nullptr, 0, "%f", static_cast<double>(value));
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    std::snprintf(&text[0], text.size(), "%f", static_cast<double>(value));
    text.resize(static_cast<size_t>(std::max(length, 0)));
    return text;
}

// M must hold doubles, since at<double> reads the elements without converting them.
cv::Point2f map_point(const cv::Mat& M, const cv::Point2f& p)
{
    const double x = p.x;
    const double y = p.y;
    return cv::Point2f(static_cast<float>(M.at<double>(0, 0) * x + M.at<double>(0, 1) * y + M.at<double>(0, 2)),
                       static_cast<float>(M.at<double>(1, 0) * x + M.at<double>(1, 1) * y + M.at<double>(1, 2)));
}

double largest_corner_shift(const cv::Mat& H, const cv::Mat& M, int w, int h)
{
    const std::vector<cv::Point2f> corners = {cv::Point2f(0.0f, 0.0f), cv::Point2f(float(w), 0.0f),
                                              cv::Point2f(0.0f, float(h)), cv::Point2f(float(w), float(h))};
    std::vector<cv::Point2f> mapped;
    cv::perspectiveTransform(corners, mapped, H);
    double largest = 0.0;
    for (size_t k = 0; k < corners.size(); ++k)
        largest = std::max(largest, double(cv::norm(mapped[k] - map_point(M, corners[k]))));
    return largest;
}

double point_distance(const cv::Point2f& a, const cv::Point2f& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    // Squaring in double avoids overflow: 1e20 squared is beyond the float range.
    return std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
}
