// Encoding of grey 8-bit images to JPEG, straight from the image's rows.
// The image library hands each row to the JPEG library, which copies it
// into buffers of its own (fresh memory on every call) before the DCT, and
// gathers the output in a vector grown 4 KB at a time. Here the DCT reads
// the image's rows themselves and the output goes into a buffer each thread
// keeps from one image to the next.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bytes of one encoding, in a buffer of the thread that encoded them:
// valid until that thread's next call of encode_grey_jpeg.
struct encoded_jpeg {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Encodes `image` into the calling thread's buffer with the bytes
// cv::imencode(extension, image, bytes, params) gives, when the extension
// names a JPEG (".jpg" or ".jpeg", any case), the image is a 2-D CV_8UC1
// image with pixels and `params` holds nothing but IMWRITE_JPEG_QUALITY
// pairs: the same library with the same settings. False for anything else
// and on any error of the JPEG library (the image library then encodes it,
// or refuses it, as it does); `out` is then unchanged.
bool encode_grey_jpeg(const std::string& extension, const cv::Mat& image, const std::vector<int>& params,
                      encoded_jpeg& out);
