#include "image_builders.h"

#include "page_buffers.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

cv::Mat corner_mosaic(const cv::Mat& image, float fraction)
{
    const int bw = static_cast<int>(static_cast<float>(image.cols) * fraction);
    const int bh = static_cast<int>(static_cast<float>(image.rows) * fraction);
    if (image.empty() || bw <= 0 || bh <= 0)
        return cv::Mat();

    // Zero-filled so that the row and column no block reaches are the same
    // for every image that is compared by its hash.
    cv::Mat result = cv::Mat::zeros(2 * bh, 2 * bw, image.type());
    const int right = image.cols - bw - 1;
    const int bottom = image.rows - bh - 1;
    image(cv::Rect(0, 0, bw, bh)).copyTo(result(cv::Rect(0, 0, bw, bh)));
    image(cv::Rect(right, 0, bw, bh)).copyTo(result(cv::Rect(bw - 1, 0, bw, bh)));
    image(cv::Rect(0, bottom, bw, bh)).copyTo(result(cv::Rect(0, bh - 1, bw, bh)));
    image(cv::Rect(right, bottom, bw, bh)).copyTo(result(cv::Rect(bw - 1, bh - 1, bw, bh)));
    return result;
}

cv::Mat pair_image(const cv::Mat& image, const cv::Rect& rect)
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

    // A view of most of a scaled page: made in the memory an earlier page's
    // pair let go, not fresh memory the system must clear.
    cv::Mat result;
    use_page_buffer(result);
    result.create(rect.height, 2 * rect.width, image.type());
    image(rect).copyTo(result(cv::Rect(0, 0, rect.width, rect.height)));
    image(mirrored).copyTo(result(cv::Rect(rect.width, 0, rect.width, rect.height)));
    return result;
}

float median_value(std::vector<float> values)
{
    if (values.empty())
        return 0.0f;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return (n % 2 == 1) ? values[n / 2] : values[n / 2 - 1];
}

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
    const int length = std::snprintf(nullptr, 0, "%f", static_cast<double>(value));
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    std::snprintf(&text[0], text.size(), "%f", static_cast<double>(value));
    text.resize(static_cast<size_t>(std::max(length, 0)));
    return text;
}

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
    return std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
}
