// Decoding of a scanned page to 8-bit grey, straight into the memory of the
// image it is given. The JPEG library's grey output copies every row out of
// a buffer of its own, a page-long copy into memory no cache holds; the
// blocks of the first component are written into the page's rows instead.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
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
jpeg_grey_result decode_plain_jpeg_grey(const std::vector<uint8_t>& bytes, cv::Mat& image);

// cv::imdecode(bytes, cv::IMREAD_GRAYSCALE, &image) in effect: a plain JPEG
// decoded straight into the image's rows, every other file by the image
// library. The image is empty when the bytes do not decode.
void decode_grey(const std::vector<uint8_t>& bytes, cv::Mat& image);
