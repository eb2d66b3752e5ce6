// Decoding of a scanned page to 8-bit grey, straight into the memory of the
// image it is given. The JPEG library's grey output copies every row out of
// a buffer of its own, a page-long copy into memory no cache holds; the
// blocks of the first component are written into the page's rows instead.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <vector>

// What decode_plain_jpeg_grey did.
enum class jpeg_grey_result {
    decoded,      // the image holds the pixels
    not_handled,  // left to the image library (the image's contents are undefined)
};

// Decodes a plain JPEG (one to three components, Huffman tables of its own,
// no APP1 segment that might turn it, decoding without a single warning) into
// `image`, made with the image's own allocator, with the pixels
// cv::imdecode(bytes, cv::IMREAD_GRAYSCALE) gives: the same library with
// the same settings. Any other file, and any error or warning on the way, is
// not_handled.
//
// `on_rows`, when given, is told of each band of rows as soon as they are
// decoded into the image (rows first .. first + count - 1, top first, each
// once), while they are still in the cache. Rows told of are void when the
// result is not_handled.
using decoded_rows = std::function<void(const cv::Mat& image, int first, int count)>;
jpeg_grey_result decode_plain_jpeg_grey(const std::vector<uint8_t>& bytes, cv::Mat& image,
                                        const decoded_rows& on_rows = {});

// cv::imdecode(bytes, cv::IMREAD_GRAYSCALE, &image) in effect: a plain JPEG
// decoded straight into the image's rows, every other file by the image
// library. The image is empty when the bytes do not decode. True when the
// rows were decoded here, and so `on_rows` told of every row of the image;
// false when the image library decoded them (or nothing decoded), whatever
// `on_rows` was told.
bool decode_grey(const std::vector<uint8_t>& bytes, cv::Mat& image, const decoded_rows& on_rows = {});

// decode_grey, and `scaled` = shrink_by_area(image, scaled, size) made
// while the rows are decoded, with `size` = scaled_size(image's size),
// when the rows are decoded here and scaled_size gives a size (not empty)
// the shrink can be made row by row. True when `scaled` was made; false
// when it is left for the caller to make (its contents undefined).
bool decode_grey_scaled(const std::vector<uint8_t>& bytes, cv::Mat& image, cv::Mat& scaled,
                        const std::function<cv::Size(cv::Size)>& scaled_size);
