#include "grey_encoding.h"

#include "jpeg_errors.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The image library's quality when the parameters name none.
constexpr int DEFAULT_QUALITY = 95;
// The first output buffer of a thread, as a share of the image's pixels;
// a page at low quality takes about a tenth.
constexpr size_t FIRST_BUFFER_SHARE = 8;
constexpr size_t FIRST_BUFFER_MIN = 4096;

// The output buffer a thread keeps from one image to the next; it only
// grows.
struct thread_buffer {
    std::unique_ptr<uint8_t[]> data;
    size_t capacity = 0;
};

thread_local thread_buffer output;

// The library's state; plain data only, since an error leaves the calls
// below by a long jump.
struct jpeg_session {
    jpeg_compress_struct cinfo;
    jpeg_jump_errors errors;
    jpeg_destination_mgr destination;
};

void destination_nothing(j_compress_ptr) {}

// Doubles the thread's buffer, keeping what is written; a buffer that
// cannot grow ends the encoding as a library error does.
boolean destination_full(j_compress_ptr cinfo)
{
    const size_t used = output.capacity;
    const size_t capacity = used * 2;
    uint8_t* grown = new (std::nothrow) uint8_t[capacity];
    if (grown == nullptr)
        jump_on_error(reinterpret_cast<j_common_ptr>(cinfo));
    std::memcpy(grown, output.data.get(), used);
    output.data.reset(grown);
    output.capacity = capacity;
    cinfo->dest->next_output_byte = grown + used;
    cinfo->dest->free_in_buffer = capacity - used;
    return TRUE;
}

bool is_jpeg_extension(const std::string& extension)
{
    std::string lower(extension);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == ".jpg" || lower == ".jpeg";
}

// The quality the image library's JPEG encoder takes from `params` (the
// last one named, clamped to 0..100); false when they hold anything else.
bool quality_of(const std::vector<int>& params, int& quality)
{
    if (params.size() % 2 != 0)
        return false;
    quality = DEFAULT_QUALITY;
    for (size_t i = 0; i < params.size(); i += 2) {
        if (params[i] != cv::IMWRITE_JPEG_QUALITY)
            return false;
        quality = std::min(std::max(params[i + 1], 0), 100);
    }
    return true;
}

bool create(jpeg_session& s)
{
    if (setjmp(s.errors.jump) != 0)
        return false;
    jpeg_create_compress(&s.cinfo);
    return true;
}

// Compresses the image's rows, one band of eight at a time, as the library's
// own input stage would hand them to the DCT: rows past the last repeat the
// last, and columns past the last up to a whole block repeat the last
// column. Rows of a width of whole blocks are read where they are; others
// are copied into `band`, rows of `padded` samples. Returns the bytes
// written; false on a library error.
bool compress(jpeg_session& s, const cv::Mat& image, int quality, JSAMPLE* band, size_t padded, size_t& written)
{
    if (setjmp(s.errors.jump) != 0)
        return false;
    jpeg_compress_struct& cinfo = s.cinfo;
    cinfo.image_width = JDIMENSION(image.cols);
    cinfo.image_height = JDIMENSION(image.rows);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    cinfo.restart_interval = 0;
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.raw_data_in = TRUE;
    jpeg_start_compress(&cinfo, TRUE);

    const int cols = image.cols;
    JSAMPROW rows[DCTSIZE];
    JSAMPARRAY planes[1] = {rows};
    while (cinfo.next_scanline < cinfo.image_height) {
        const int at = int(cinfo.next_scanline);
        const int last = image.rows - 1;
        for (int k = 0; k < DCTSIZE; ++k) {
            const int y = std::min(at + k, last);
            uchar* source = const_cast<uchar*>(image.ptr<uchar>(y));
            if (band == nullptr) {
                rows[k] = source;
            } else if (at + k <= last) {
                JSAMPLE* copy = band + size_t(k) * padded;
                std::memcpy(copy, source, size_t(cols));
                std::memset(copy + cols, source[cols - 1], padded - size_t(cols));
                rows[k] = copy;
            } else {
                rows[k] = rows[k - 1];
            }
        }
        if (jpeg_write_raw_data(&cinfo, planes, DCTSIZE) != DCTSIZE)
            return false;
    }
    jpeg_finish_compress(&cinfo);
    written = output.capacity - cinfo.dest->free_in_buffer;
    return true;
}

// The session's library state, destroyed on every way out.
struct session_guard {
    jpeg_session& s;
    ~session_guard() { jpeg_destroy_compress(&s.cinfo); }
};

}  // namespace

bool encode_grey_jpeg(const std::string& extension, const cv::Mat& image, const std::vector<int>& params,
                      encoded_jpeg& out)
{
    int quality = 0;
    if (!is_jpeg_extension(extension) || !quality_of(params, quality) || image.dims != 2 || image.type() != CV_8UC1 ||
        image.empty())
        return false;

    if (output.capacity == 0) {
        const size_t first = std::max(FIRST_BUFFER_MIN, image.total() / FIRST_BUFFER_SHARE);
        output.data.reset(new (std::nothrow) uint8_t[first]);
        if (!output.data)
            return false;
        output.capacity = first;
    }

    // Rows of whole blocks go to the DCT where they are; others are copied
    // into a band of padded rows.
    const size_t padded = (size_t(image.cols) + DCTSIZE - 1) / DCTSIZE * DCTSIZE;
    std::vector<JSAMPLE> band;
    if (padded != size_t(image.cols))
        band.resize(padded * DCTSIZE);

    jpeg_session s{};
    s.cinfo.err = jump_errors(s.errors);
    const session_guard guard{s};
    if (!create(s))
        return false;
    s.destination.init_destination = destination_nothing;
    s.destination.empty_output_buffer = destination_full;
    s.destination.term_destination = destination_nothing;
    s.destination.next_output_byte = output.data.get();
    s.destination.free_in_buffer = output.capacity;
    s.cinfo.dest = &s.destination;

    size_t written = 0;
    if (!compress(s, image, quality, band.empty() ? nullptr : band.data(), padded, written))
        return false;
    out.data = output.data.get();
    out.size = written;
    return true;
}
