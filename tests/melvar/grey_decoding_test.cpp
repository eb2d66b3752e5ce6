// Scans decoded straight into page memory give the image library's own
// pixels, and every file the direct decoder leaves alone decodes, or is
// refused, as the image library does it.
#include "area_shrink.h"
#include "grey_decoding.h"
#include "page_buffers.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Print, grey ramps and noise: every DCT coefficient busy.
cv::Mat busy_image(int rows, int cols, int type)
{
    cv::Mat image(rows, cols, type);
    cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::Mat ramp(rows, cols, type);
    for (int y = 0; y < rows; ++y)
        ramp.row(y).setTo(cv::Scalar(y * 255 / rows, 255 - y * 255 / rows, (y * 7) % 256));
    cv::addWeighted(image, 0.3, ramp, 0.7, 0.0, image);
    cv::putText(image, "42", cv::Point(cols / 4, rows / 2), cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar::all(0), 2);
    return image;
}

std::vector<uint8_t> jpeg_of(const cv::Mat& image, const std::vector<int>& params)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(cv::imencode(".jpg", image, bytes, params));
    return bytes;
}

// An EXIF segment (big-endian TIFF) whose orientation tag turns the image
// a quarter clockwise, placed right after the start marker.
std::vector<uint8_t> with_turning_exif(std::vector<uint8_t> bytes)
{
    const std::vector<uint8_t> app1 = {
        0xFF, 0xE1, 0x00, 0x22,                          // APP1, length 34
        'E',  'x',  'i',  'f',  0x00, 0x00,              // Exif header
        'M',  'M',  0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,  // TIFF header, first IFD at 8
        0x00, 0x01,                                      // one entry
        0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01,  // orientation, SHORT, count 1
        0x00, 0x06, 0x00, 0x00,                          // value 6: turned clockwise
        0x00, 0x00, 0x00, 0x00,                          // no next IFD
    };
    bytes.insert(bytes.begin() + 2, app1.begin(), app1.end());
    return bytes;
}

cv::Mat library_decoding(const std::vector<uint8_t>& bytes)
{
    return cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
}

void expect_same_pixels(const cv::Mat& ours, const cv::Mat& library)
{
    ASSERT_EQ(ours.empty(), library.empty());
    if (library.empty())
        return;
    ASSERT_EQ(ours.size(), library.size());
    ASSERT_EQ(ours.type(), CV_8UC1);
    EXPECT_EQ(cv::norm(ours, library, cv::NORM_INF), 0.0);
}

}  // namespace

TEST(GreyDecoding, PlainJpegsDecodeDirectlyToTheLibrarysPixels)
{
    struct plain_case {
        const char* name;
        int rows, cols, type;
        std::vector<int> params;
    };
    // Widths of whole blocks (a multiple of eight) are decoded from the
    // blocks straight into the rows, other widths through the library's grey
    // rows; colour files carry their first component sampled in full and
    // the others halved each way.
    const std::vector<plain_case> cases = {
        {"colour, odd sides", 37, 53, CV_8UC3, {cv::IMWRITE_JPEG_QUALITY, 75}},
        {"colour, one pixel", 1, 1, CV_8UC3, {}},
        {"colour, one row", 1, 333, CV_8UC3, {cv::IMWRITE_JPEG_QUALITY, 90}},
        {"grey, odd sides", 479, 641, CV_8UC1, {cv::IMWRITE_JPEG_QUALITY, 75}},
        {"grey, one column", 257, 1, CV_8UC1, {}},
        {"grey, progressive", 203, 149, CV_8UC1, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
        {"colour, progressive", 203, 149, CV_8UC3, {cv::IMWRITE_JPEG_PROGRESSIVE, 1, cv::IMWRITE_JPEG_QUALITY, 60}},
        {"colour, restart markers", 120, 161, CV_8UC3, {cv::IMWRITE_JPEG_RST_INTERVAL, 3}},
        {"grey, optimised tables", 64, 97, CV_8UC1, {cv::IMWRITE_JPEG_OPTIMIZE, 1}},
        {"grey, whole blocks, odd height", 351, 248, CV_8UC1, {cv::IMWRITE_JPEG_QUALITY, 75}},
        {"grey, whole blocks both ways", 64, 8, CV_8UC1, {}},
        {"grey, whole blocks, one row", 1, 16, CV_8UC1, {}},
        {"colour, whole blocks, odd height", 37, 64, CV_8UC3, {cv::IMWRITE_JPEG_QUALITY, 75}},
        {"colour, half a colour block wide", 45, 136, CV_8UC3, {}},
        {"grey, whole blocks, progressive", 203, 152, CV_8UC1, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
        {"colour, whole blocks, progressive", 99, 144, CV_8UC3, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
        {"colour, whole blocks, restart markers", 120, 160, CV_8UC3, {cv::IMWRITE_JPEG_RST_INTERVAL, 2}},
        {"grey, a page's width", 300, 2480, CV_8UC1, {cv::IMWRITE_JPEG_QUALITY, 75}},
    };
    for (const plain_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = jpeg_of(busy_image(c.rows, c.cols, c.type), c.params);
        cv::Mat ours;
        ASSERT_EQ(decode_plain_jpeg_grey(bytes, ours), jpeg_grey_result::decoded);
        expect_same_pixels(ours, library_decoding(bytes));
        cv::Mat through;
        decode_grey(bytes, through);
        expect_same_pixels(through, library_decoding(bytes));
    }
}

TEST(GreyDecoding, OtherFilesAreTheLibrarysToDecodeOrRefuse)
{
    const std::vector<uint8_t> jpeg = jpeg_of(busy_image(90, 131, CV_8UC3), {cv::IMWRITE_JPEG_QUALITY, 80});
    std::vector<uint8_t> png;
    ASSERT_TRUE(cv::imencode(".png", busy_image(31, 45, CV_8UC1), png));

    std::vector<uint8_t> truncated(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 2 / 3));
    std::vector<uint8_t> damaged_header = jpeg;
    damaged_header.resize(40);
    damaged_header.insert(damaged_header.end(), 200, 0x5A);
    std::vector<uint8_t> damaged_data = jpeg;
    // A marker that may not stand inside the coded data: the library warns
    // and decodes on.
    damaged_data[damaged_data.size() - 300] = 0xFF;
    damaged_data[damaged_data.size() - 299] = 0xC8;

    struct other_case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<other_case> cases = {
        {"turned by its EXIF orientation", with_turning_exif(jpeg)},
        {"cut short", truncated},
        {"damaged header", damaged_header},
        {"damaged coded data", damaged_data},
        {"PNG", png},
        {"no image", std::vector<uint8_t>(4096, 0x5A)},
    };
    for (const other_case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat direct;
        EXPECT_EQ(decode_plain_jpeg_grey(c.bytes, direct), jpeg_grey_result::not_handled);
        // Over an image that held an earlier page, as the page memory does.
        cv::Mat image = busy_image(90, 131, CV_8UC1);
        decode_grey(c.bytes, image);
        expect_same_pixels(image, library_decoding(c.bytes));
    }
    // The turned file is the library's, and turned by it.
    EXPECT_EQ(library_decoding(with_turning_exif(jpeg)).size(), cv::Size(90, 131));
}

TEST(GreyDecoding, DecodesIntoTheMemoryAnEarlierPageLetGo)
{
    page_buffer_pool::instance().release_kept();
    const std::vector<uint8_t> bytes = jpeg_of(busy_image(1100, 1000, CV_8UC1), {});
    cv::Mat first;
    use_page_buffer(first);
    decode_grey(bytes, first);
    ASSERT_FALSE(first.empty());
    const uchar* memory = first.data;
    first.release();
    ASSERT_EQ(page_buffer_pool::instance().kept(), 1u);

    cv::Mat second;
    use_page_buffer(second);
    decode_grey(bytes, second);
    EXPECT_EQ(second.data, memory);
    EXPECT_EQ(page_buffer_pool::instance().kept(), 0u);
    expect_same_pixels(second, library_decoding(bytes));
    second.release();
    page_buffer_pool::instance().release_kept();
}

TEST(GreyDecoding, ScaledCopyMadeWhileDecodingIsTheShrinkOfTheDecodedPage)
{
    // The page's scaled copy, 1024 pixels wide in the page's proportion, as
    // the page identification asks for it.
    const auto scaled_size = [](cv::Size page) {
        return cv::Size(1024, int(page.height * (1024.0 / page.width) + 0.55));
    };
    struct scaled_case {
        const char* name;
        int rows, cols, type;
        bool while_decoding;
    };
    const std::vector<scaled_case> cases = {
        {"grey page, whole blocks", 3508, 2480, CV_8UC1, true},
        {"grey page, odd sides", 1755, 1241, CV_8UC1, true},
        {"colour page, whole blocks (bands of 16 rows)", 1403, 1984, CV_8UC3, true},
        {"colour page, odd sides", 1003, 1243, CV_8UC3, true},
        {"narrower than the scaled copy: left to the caller", 700, 500, CV_8UC1, false},
        {"twice the scaled copy's size: left to the caller", 2000, 2048, CV_8UC1, false},
    };
    for (const scaled_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = jpeg_of(busy_image(c.rows, c.cols, c.type), {cv::IMWRITE_JPEG_QUALITY, 75});
        cv::Mat image, scaled;
        const bool made = decode_grey_scaled(bytes, image, scaled, scaled_size);
        expect_same_pixels(image, library_decoding(bytes));
        ASSERT_EQ(made, c.while_decoding);
        if (!made)
            continue;
        cv::Mat expected;
        shrink_by_area(library_decoding(bytes), expected, scaled_size(image.size()));
        ASSERT_EQ(scaled.size(), expected.size());
        EXPECT_EQ(cv::norm(scaled, expected, cv::NORM_INF), 0.0);
    }
}

TEST(GreyDecoding, ScaledCopyIsLeftToTheCallerWhenNotWantedOrNotDecodedHere)
{
    const std::vector<uint8_t> jpeg = jpeg_of(busy_image(1403, 1000, CV_8UC1), {cv::IMWRITE_JPEG_QUALITY, 80});
    std::vector<uint8_t> png;
    ASSERT_TRUE(cv::imencode(".png", busy_image(1403, 1000, CV_8UC1), png));
    // Decoded to the end with a warning: the image library's to decode.
    std::vector<uint8_t> damaged = jpeg;
    damaged[damaged.size() - 300] = 0xFF;
    damaged[damaged.size() - 299] = 0xC8;
    const auto wanted = [](cv::Size page) { return cv::Size(page.width / 3, page.height / 3 + 1); };
    // A page to be turned before it is scaled.
    const auto not_wanted = [](cv::Size) { return cv::Size(); };
    struct left_case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::function<cv::Size(cv::Size)> scaled_size;
    };
    const std::vector<left_case> cases = {
        {"not wanted", jpeg, not_wanted},
        {"turned by its EXIF orientation", with_turning_exif(jpeg), wanted},
        {"PNG", png, wanted},
        {"damaged coded data", damaged, wanted},
    };
    for (const left_case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat image, scaled;
        EXPECT_FALSE(decode_grey_scaled(c.bytes, image, scaled, c.scaled_size));
        expect_same_pixels(image, library_decoding(c.bytes));
    }
}
