// Grey images encoded straight from their rows give the image library's own
// JPEG bytes, and everything the direct encoder leaves alone is left to the
// image library.
#include "grey_encoding.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Print on noise and a ramp: every DCT coefficient busy.
cv::Mat noisy_image(int rows, int cols, int type = CV_8UC1)
{
    cv::Mat image(rows, cols, type);
    cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::Mat ramp(rows, cols, type);
    // Integer arithmetic keeps the ramp below 255: the last of 37 rows gets 36 * 255 / 37 = 248. A
    // single row gets 0, so one-row images are noise at reduced strength.
    for (int y = 0; y < rows; ++y)
        ramp.row(y).setTo(cv::Scalar::all(y * 255 / rows));
    // The weights add up to 1, so the blend stays within 0 to 255 and no pixel saturates. The
    // result replaces the noise in place.
    cv::addWeighted(image, 0.4, ramp, 0.6, 0.0, image);
    // The point is the left end of the text's baseline. On images smaller than the digits, drawing
    // is clipped at the border, so the same call serves a one-pixel image.
    cv::putText(image, "17", cv::Point(cols / 4, rows / 2), cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar::all(0), 2);
    return image;
}

// The reference the direct encoder is held to. A failed encoding is recorded against the running
// test but does not stop it.
std::vector<uint8_t> library_bytes(const std::string& extension, const cv::Mat& image, const std::vector<int>& params)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(cv::imencode(extension, image, bytes, params));
    return bytes;
}

// An empty vector means the direct encoder declined the image. Otherwise the bytes are copied out
// of the encoder's memory, so the result stays valid when the same thread encodes again.
std::vector<uint8_t> our_bytes(const std::string& extension, const cv::Mat& image, const std::vector<int>& params)
{
    encoded_jpeg out;
    if (!encode_grey_jpeg(extension, image, params, out))
        return {};
    return std::vector<uint8_t>(out.data, out.data + out.size);
}

struct encoding_case {
    const char* name;
    cv::Mat image;
    std::vector<int> params;
    const char* extension;
};

}  // namespace

TEST(GreyEncoding, GreyImagesGiveTheLibrarysBytes)
{
    // Both images also serve as parents of views, whose rows lie a full parent row apart (2480 or
    // 131 bytes), not their own width. The view 101 pixels wide ends 5 pixels into its thirteenth
    // block, with parent pixels right beside it that must not reach the output.
    const cv::Mat page = noisy_image(700, 2480);
    const cv::Mat wide = noisy_image(90, 131);
    const std::vector<encoding_case> cases = {
        {"one pixel", noisy_image(1, 1), {cv::IMWRITE_JPEG_QUALITY, 30}, ".jpg"},
        {"one row", noisy_image(1, 77), {cv::IMWRITE_JPEG_QUALITY, 30}, ".jpg"},
        {"one column", noisy_image(45, 1), {cv::IMWRITE_JPEG_QUALITY, 30}, ".jpg"},
        {"odd sides", noisy_image(37, 53), {cv::IMWRITE_JPEG_QUALITY, 30}, ".jpg"},
        {"whole blocks", noisy_image(64, 96), {cv::IMWRITE_JPEG_QUALITY, 30}, ".jpg"},
        {"page width, rows past a band", page.rowRange(0, 509), {cv::IMWRITE_JPEG_QUALITY, 30}, ".jpg"},
        {"page width, quality 1", page, {cv::IMWRITE_JPEG_QUALITY, 1}, ".jpg"},
        {"quality 0 as 1", noisy_image(40, 48), {cv::IMWRITE_JPEG_QUALITY, 0}, ".jpg"},
        {"quality 75", noisy_image(61, 83), {cv::IMWRITE_JPEG_QUALITY, 75}, ".jpg"},
        {"quality 95", noisy_image(61, 83), {cv::IMWRITE_JPEG_QUALITY, 95}, ".jpg"},
        {"quality 100", noisy_image(61, 83), {cv::IMWRITE_JPEG_QUALITY, 100}, ".jpg"},
        {"quality past 100", noisy_image(20, 24), {cv::IMWRITE_JPEG_QUALITY, 250}, ".jpg"},
        {"no parameters", noisy_image(33, 40), {}, ".jpg"},
        {"last quality named",
         noisy_image(33, 40),
         {cv::IMWRITE_JPEG_QUALITY, 90, cv::IMWRITE_JPEG_QUALITY, 20},
         ".jpg"},
        {"view of whole blocks", page(cv::Rect(8, 3, 160, 41)), {cv::IMWRITE_JPEG_QUALITY, 30}, ".jpg"},
        {"view of odd width", wide(cv::Rect(3, 5, 101, 70)), {cv::IMWRITE_JPEG_QUALITY, 30}, ".jpg"},
        {"flat", cv::Mat(123, 245, CV_8UC1, cv::Scalar(255)), {cv::IMWRITE_JPEG_QUALITY, 30}, ".jpg"},
        {"black", cv::Mat(16, 16, CV_8UC1, cv::Scalar(0)), {cv::IMWRITE_JPEG_QUALITY, 30}, ".jpg"},
        {"jpeg extension", noisy_image(20, 30), {cv::IMWRITE_JPEG_QUALITY, 60}, ".jpeg"},
        {"upper-case extension", noisy_image(20, 30), {cv::IMWRITE_JPEG_QUALITY, 60}, ".JPG"},
    };
    for (const encoding_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked first and fatally, so that a declined image is told apart from one encoded to
        // different bytes.
        const std::vector<uint8_t> ours = our_bytes(c.extension, c.image, c.params);
        ASSERT_FALSE(ours.empty());
        EXPECT_TRUE(ours == library_bytes(c.extension, c.image, c.params));
    }
}

TEST(GreyEncoding, OtherImagesAndParametersAreLeftToTheLibrary)
{
    // A plain grey image of three by three whole blocks. The parameter cases share it, so the
    // parameters alone decide that they are declined.
    const cv::Mat grey = noisy_image(24, 24);
    cv::Mat colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    cv::Mat deep;
    // Scaling by 256 takes 255 to 65280, which still fits 16 bits.
    grey.convertTo(deep, CV_16UC1, 256.0);
    const int sides[] = {2, 3, 4};
    // Single-channel, 8-bit and not empty, so only its number of dimensions sets it apart from an
    // image that can be encoded.
    const cv::Mat cube(3, sides, CV_8UC1, cv::Scalar(9));
    // The tallest case is one row past libjpeg's limit of 65500 on either side.
    const std::vector<encoding_case> cases = {
        {"colour", colour, {cv::IMWRITE_JPEG_QUALITY, 30}, ".jpg"},
        {"16-bit", deep, {cv::IMWRITE_JPEG_QUALITY, 30}, ".jpg"},
        {"three dimensions", cube, {cv::IMWRITE_JPEG_QUALITY, 30}, ".jpg"},
        {"empty", cv::Mat(), {cv::IMWRITE_JPEG_QUALITY, 30}, ".jpg"},
        {"png", grey, {}, ".png"},
        {"no extension", grey, {}, ""},
        {"progressive", grey, {cv::IMWRITE_JPEG_QUALITY, 30, cv::IMWRITE_JPEG_PROGRESSIVE, 1}, ".jpg"},
        {"optimized", grey, {cv::IMWRITE_JPEG_OPTIMIZE, 1}, ".jpg"},
        {"restarts", grey, {cv::IMWRITE_JPEG_RST_INTERVAL, 2}, ".jpg"},
        {"odd parameters", grey, {cv::IMWRITE_JPEG_QUALITY}, ".jpg"},
        // Refused by the JPEG library itself.
        {"taller than a JPEG", cv::Mat(65501, 1, CV_8UC1, cv::Scalar(7)), {cv::IMWRITE_JPEG_QUALITY, 30}, ".jpg"},
    };
    for (const encoding_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so a non-null pointer afterwards can only come from the call
        // that declined.
        encoded_jpeg out;
        EXPECT_FALSE(encode_grey_jpeg(c.extension, c.image, c.params, out));
        EXPECT_EQ(out.data, nullptr);
    }
}

// Each thread keeps a buffer of its own: a page encoded after a small image
// (the buffer grows mid-encoding) and a small one after a page come out
// whole, and another thread's encoding does not touch them.
TEST(GreyEncoding, ThreadBuffersGrowAndStayApart)
{
    const cv::Mat small = noisy_image(9, 9);
    const cv::Mat page = noisy_image(1200, 2480);
    const std::vector<int> params = {cv::IMWRITE_JPEG_QUALITY, 100};
    // The expected bytes are made before the threads start, which then only read them.
    const std::vector<uint8_t> small_bytes = library_bytes(".jpg", small, params);
    const std::vector<uint8_t> page_bytes = library_bytes(".jpg", page, params);
    // The first result is copied and compared before the second encoding begins on the same
    // thread. The second is compared straight from the encoder's memory, before that thread
    // encodes anything more. If the first differs, the second is not tried.
    auto check = [&](const cv::Mat& first, const std::vector<uint8_t>& first_bytes, const cv::Mat& second,
                     const std::vector<uint8_t>& second_bytes, bool& same) {
        same = our_bytes(".jpg", first, params) == first_bytes;
        encoded_jpeg out;
        same = same && encode_grey_jpeg(".jpg", second, params, out) &&
            std::vector<uint8_t>(out.data, out.data + out.size) == second_bytes;
    };
    // One flag per thread, so the two never write to the same variable.
    bool one = false;
    bool two = false;
    // std::thread copies its arguments unless they are wrapped; std::ref lets the outcome reach
    // the flag here.
    std::thread a(check, std::cref(small), std::cref(small_bytes), std::cref(page), std::cref(page_bytes),
                  std::ref(one));
    // The opposite order: bytes left over from the page must not lengthen or alter the small
    // image's result.
    std::thread b(check, std::cref(page), std::cref(page_bytes), std::cref(small), std::cref(small_bytes),
                  std::ref(two));
    // Both joins must come before the flags are read, and before the images and parameters the
    // threads refer to go out of scope.
    a.join();
    b.join();
    EXPECT_TRUE(one);
    EXPECT_TRUE(two);
}
