// The size a scanned image file declares in its header, read before the
// file is decoded, so that an image far larger than any sheet is refused
// without the memory its decoding would take.
#include "image_file_check.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ImageFileCheck, HeaderSizeOfEncodedImages)
{
    const cv::Mat image(37, 53, CV_8UC1, cv::Scalar(200));
    for (const char* ext : {".jpg", ".png", ".bmp"}) {
        SCOPED_TRACE(ext);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(cv::imencode(ext, image, bytes));
        EXPECT_EQ(image_header_size(bytes), cv::Size(53, 37));
        // Cut before the header ends: no size.
        bytes.resize(10);
        EXPECT_EQ(image_header_size(bytes), cv::Size());
    }
    EXPECT_EQ(image_header_size({}), cv::Size());
    EXPECT_EQ(image_header_size({'G', 'I', 'F', '8', '9', 'a'}), cv::Size());
}

TEST(ImageFileCheck, HugeDeclaredSizeIsSeenWithoutDecoding)
{
    // A JPEG header declaring 12000 x 17000 pixels, its data never given.
    std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00,   // SOI, APP0 of 2 bytes
                                  0xFF, 0xC0, 0x00, 0x0B, 0x08,                     // SOF0, 8 bits
                                  0x42, 0x68, 0x2E, 0xE0, 0x01, 0x01, 0x11, 0x00};  // 17000 rows, 12000 columns
    const cv::Size size = image_header_size(bytes);
    EXPECT_EQ(size, cv::Size(12000, 17000));
    EXPECT_GT(double(size.width) * size.height, MAX_SCAN_PIXELS);
}
