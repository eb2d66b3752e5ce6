#include "grey_decoding.h"

#include "area_shrink.h"
#include "jpeg_errors.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>

namespace {

// The image library refuses images beyond these sides and pixels.
constexpr long MAX_SIDE = 1L << 20;
constexpr double MAX_PIXELS = double(1L << 30);

constexpr int APP1 = JPEG_APP0 + 1;
// Enough of an APP1 segment to see that there is one.
constexpr unsigned int APP1_KEPT_BYTES = 16;

// The library's state; plain data only, since an error leaves the calls
// below by a long jump.
struct jpeg_session {
    jpeg_decompress_struct cinfo;
    jpeg_jump_errors errors;
    jpeg_source_mgr source;
    bool warned;
};

jpeg_session& session_of(j_common_ptr cinfo)
{
    return *static_cast<jpeg_session*>(cinfo->client_data);
}

// A warning (corrupt data that the library decodes past, data cut short)
// sends the file to the image library, whose output then stands as it did;
// nothing is printed here.
void on_message(j_common_ptr cinfo, int level)
{
    if (level < 0)
        session_of(cinfo).warned = true;
}

void no_output(j_common_ptr) {}

void source_nothing(j_decompress_ptr) {}

// The whole file is in memory: asking for more means the data ran out, and
// the decoder suspends (which ends this decoding).
boolean source_ended(j_decompress_ptr)
{
    return FALSE;
}

void source_skip(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* source = cinfo->src;
    if (count <= 0)
        return;
    if (static_cast<size_t>(count) > source->bytes_in_buffer) {
        source->next_input_byte += source->bytes_in_buffer;
        source->bytes_in_buffer = 0;
        return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

// Reads the header; false on an error or when the data ends in it.
bool read_header(jpeg_session& s, const uint8_t* data, size_t size)
{
    if (setjmp(s.errors.jump) != 0)
        return false;
    s.source.next_input_byte = data;
    s.source.bytes_in_buffer = size;
    s.source.init_source = source_nothing;
    s.source.fill_input_buffer = source_ended;
    s.source.skip_input_data = source_skip;
    s.source.resync_to_restart = jpeg_resync_to_restart;
    s.source.term_source = source_nothing;
    s.cinfo.src = &s.source;
    jpeg_save_markers(&s.cinfo, APP1, APP1_KEPT_BYTES);
    return jpeg_read_header(&s.cinfo, TRUE) == JPEG_HEADER_OK;
}

// Whether the header describes a file this decoder gives the image library's
// pixels for: grey output straight from the library, nothing turned, no
// tables the image library would supply.
bool plain(const jpeg_decompress_struct& cinfo)
{
    if (cinfo.num_components < 1 || cinfo.num_components > 3)
        return false;
    if (cinfo.image_width == 0 || cinfo.image_height == 0 || long(cinfo.image_width) > MAX_SIDE ||
        long(cinfo.image_height) > MAX_SIDE || double(cinfo.image_width) * cinfo.image_height > MAX_PIXELS)
        return false;
    if (cinfo.ac_huff_tbl_ptrs[0] == nullptr && cinfo.ac_huff_tbl_ptrs[1] == nullptr &&
        cinfo.dc_huff_tbl_ptrs[0] == nullptr && cinfo.dc_huff_tbl_ptrs[1] == nullptr)
        return false;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next)
        if (m->marker == APP1)
            return false;
    return true;
}

// Whether the grey output is the first component as it comes out of the
// inverse DCT, blocks that end with the rows: a grey or YCbCr file whose
// first component is sampled in full, as wide as whole blocks.
bool first_component_is_output(const jpeg_decompress_struct& cinfo)
{
    const jpeg_component_info& y = cinfo.comp_info[0];
    return (cinfo.jpeg_color_space == JCS_GRAYSCALE || cinfo.jpeg_color_space == JCS_YCbCr) &&
        y.h_samp_factor == cinfo.max_h_samp_factor && y.v_samp_factor == cinfo.max_v_samp_factor &&
        cinfo.image_width % DCTSIZE == 0;
}

// Decodes the first component's blocks straight into rows[] (the rows past
// the image's last, up to its last block, into a scratch row); the library
// would otherwise copy each row from a buffer of its own. The other
// components are decoded but not transformed, as for its own grey output.
bool read_first_component(jpeg_session& s, JSAMPROW* rows, JSAMPROW scratch, JSAMPROW* pointers, const cv::Mat& image,
                          const decoded_rows& on_rows)
{
    if (setjmp(s.errors.jump) != 0)
        return false;
    s.cinfo.raw_data_out = TRUE;
    for (int c = 1; c < s.cinfo.num_components; ++c)
        s.cinfo.comp_info[c].component_needed = FALSE;
    if (!jpeg_start_decompress(&s.cinfo))
        return false;
    const jpeg_component_info& y = s.cinfo.comp_info[0];
    const JDIMENSION lines = JDIMENSION(s.cinfo.max_v_samp_factor * DCTSIZE);
    if (s.cinfo.output_width != s.cinfo.image_width || s.cinfo.output_height != s.cinfo.image_height ||
        y.DCT_scaled_size != DCTSIZE || y.width_in_blocks * DCTSIZE != s.cinfo.image_width)
        return false;
    // Per component, the rows of one band of blocks: the first component's
    // into the image, the others' (never written) into the scratch row.
    JSAMPARRAY planes[MAX_COMPONENTS];
    for (int c = 0; c < s.cinfo.num_components; ++c) {
        planes[c] = pointers + size_t(c) * lines;
        for (JDIMENSION k = 0; k < lines; ++k)
            planes[c][k] = scratch;
    }
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        const JDIMENSION at = s.cinfo.output_scanline;
        for (JDIMENSION k = 0; k < lines; ++k)
            planes[0][k] = at + k < s.cinfo.output_height ? rows[at + k] : scratch;
        if (jpeg_read_raw_data(&s.cinfo, planes, lines) != lines)
            return false;
        if (on_rows)
            on_rows(image, int(at), int(std::min(lines, s.cinfo.output_height - at)));
    }
    return jpeg_finish_decompress(&s.cinfo) == TRUE;
}

// Decodes every row into rows[] through the library's grey output; false on
// an error, a suspension or output of another shape.
bool read_rows(jpeg_session& s, JSAMPROW* rows, const cv::Mat& image, const decoded_rows& on_rows)
{
    if (setjmp(s.errors.jump) != 0)
        return false;
    s.cinfo.out_color_space = JCS_GRAYSCALE;
    s.cinfo.out_color_components = 1;
    if (!jpeg_start_decompress(&s.cinfo))
        return false;
    if (s.cinfo.output_components != 1 || s.cinfo.output_width != s.cinfo.image_width ||
        s.cinfo.output_height != s.cinfo.image_height)
        return false;
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        const JDIMENSION at = s.cinfo.output_scanline;
        const JDIMENSION read = jpeg_read_scanlines(&s.cinfo, rows + at, s.cinfo.output_height - at);
        if (read == 0)
            return false;
        if (on_rows)
            on_rows(image, int(at), int(read));
    }
    return jpeg_finish_decompress(&s.cinfo) == TRUE;
}

// The session's library state, destroyed on every way out.
struct session_guard {
    jpeg_session& s;
    ~session_guard() { jpeg_destroy_decompress(&s.cinfo); }
};

}  // namespace

jpeg_grey_result decode_plain_jpeg_grey(const std::vector<uint8_t>& bytes, cv::Mat& image, const decoded_rows& on_rows)
{
    // The image library's signature of a JPEG.
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
        return jpeg_grey_result::not_handled;

    jpeg_session s{};
    s.cinfo.err = jump_errors(s.errors);
    s.errors.manager.emit_message = on_message;
    s.errors.manager.output_message = no_output;
    s.warned = false;
    s.cinfo.client_data = &s;
    jpeg_create_decompress(&s.cinfo);
    const session_guard guard{s};

    if (!read_header(s, bytes.data(), bytes.size()) || s.warned || !plain(s.cinfo))
        return jpeg_grey_result::not_handled;

    image.create(int(s.cinfo.image_height), int(s.cinfo.image_width), CV_8UC1);
    std::vector<JSAMPROW> rows(static_cast<size_t>(image.rows));
    for (int y = 0; y < image.rows; ++y)
        rows[size_t(y)] = image.ptr<uchar>(y);
    bool read = false;
    if (first_component_is_output(s.cinfo)) {
        // Wide enough for any component's row of blocks.
        std::vector<JSAMPLE> scratch(size_t(s.cinfo.image_width) + 2 * DCTSIZE * MAX_SAMP_FACTOR);
        std::vector<JSAMPROW> pointers(size_t(s.cinfo.num_components) * size_t(s.cinfo.max_v_samp_factor) * DCTSIZE);
        read = read_first_component(s, rows.data(), scratch.data(), pointers.data(), image, on_rows);
    } else {
        read = read_rows(s, rows.data(), image, on_rows);
    }
    if (!read || s.warned)
        return jpeg_grey_result::not_handled;
    return jpeg_grey_result::decoded;
}

bool decode_grey(const std::vector<uint8_t>& bytes, cv::Mat& image, const decoded_rows& on_rows)
{
    if (decode_plain_jpeg_grey(bytes, image, on_rows) == jpeg_grey_result::decoded)
        return true;
    // As the image library's decoder finds it: empty, so that a file it
    // refuses leaves no rows of this attempt behind.
    image.release();
    cv::imdecode(bytes, cv::IMREAD_GRAYSCALE, &image);
    return false;
}

bool decode_grey_scaled(const std::vector<uint8_t>& bytes, cv::Mat& image, cv::Mat& scaled,
                        const std::function<cv::Size(cv::Size)>& scaled_size)
{
    // Readied on the first band, when the image's size is known.
    std::unique_ptr<area_shrink_by_rows> shrink;
    const bool decoded = decode_grey(bytes, image, [&](const cv::Mat& page, int first, int count) {
        if (first == 0) {
            shrink.reset();
            const cv::Size size = scaled_size(page.size());
            if (!size.empty())
                shrink = std::make_unique<area_shrink_by_rows>(page.size(), scaled, size);
        }
        if (shrink != nullptr && shrink->by_rows())
            shrink->add(page.rowRange(first, first + count));
    });
    return decoded && shrink != nullptr && shrink->complete();
}
