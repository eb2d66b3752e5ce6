/*
 * Loads an image file into memory and judges it from its bytes alone, without decoding pixels.
 * read_image_file fills the buffer that the other two public functions inspect.
 * image_data_complete picks a format by its leading bytes and walks the file's own length fields
 * to see whether its end is present. image_header_size recognises the same three formats but stops
 * as soon as it has the dimensions. Multi-byte fields are big-endian in JPEG and PNG and
 * little-endian in BMP.
 */
#include "image_file_check.h"

#include "engine_helpers.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>

namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kTemporary = 0x01;

// Restart markers carry no length field and may occur inside scan data, so both JPEG walks step
// over them without reading a length.
bool is_restart(uint8_t m)
{
    return m >= 0xD0 && m <= 0xD7;
}

// Walks the segments from the start marker; each scan's entropy-coded data
// runs to the next marker that is neither a stuffed byte nor a restart.
bool jpeg_complete(const uint8_t* d, size_t n)
{
    // Starts behind the two-byte start marker, which the caller has already matched.
    size_t i = 2;
    while (i + 1 < n) {
        if (d[i] != kMarker)
            return false;
        const uint8_t m = d[i + 1];
        if (m == kMarker) {  // fill byte before a marker
            ++i;
            continue;
        }
        i += 2;
        if (m == kEndOfImage)
            return true;
        if (m == kTemporary || is_restart(m))
            continue;
        if (i + 1 >= n)
            return false;
        // The length counts its own two bytes, so a value below 2 is malformed and adding it to i
        // lands on the next marker.
        const size_t length = (size_t(d[i]) << 8) | d[i + 1];
        if (length < 2 || i + length > n)
            return false;
        i += length;
        if (m != kStartOfScan)
            continue;
        // A pair of 0xFF bytes is passed one byte at a time, so that the last one is tested
        // together with the marker code behind it. If the data ends first, the outer loop ends too
        // and the file counts as incomplete.
        while (i + 1 < n && !(d[i] == kMarker && d[i + 1] != 0x00 && d[i + 1] != kMarker && !is_restart(d[i + 1])))
            ++i;
    }
    return false;
}

uint32_t big_endian32(const uint8_t* p)
{
    // The casts come before the shifts because a byte of 0x80 or more, promoted to int, would
    // reach the sign bit when shifted by 24.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool png_complete(const uint8_t* d, size_t n)
{
    size_t i = 8;
    while (i + 12 <= n) {
        const size_t length = big_endian32(d + i);
        const bool end = d[i + 4] == 'I' && d[i + 5] == 'E' && d[i + 6] == 'N' && d[i + 7] == 'D';
        // A chunk takes 12 bytes plus its data: length, type and checksum of 4 each. The loop
        // condition keeps n - i - 12 from wrapping, and comparing this way round avoids an
        // overflowing sum.
        if (length > n - i - 12)
            return false;
        if (end)
            return true;
        i += 12 + length;
    }
    return false;
}

bool bmp_complete(const uint8_t* d, size_t n)
{
    if (n < 6)
        return false;
    const uint32_t declared = uint32_t(d[2]) | (uint32_t(d[3]) << 8) | (uint32_t(d[4]) << 16) | (uint32_t(d[5]) << 24);
    return n >= declared;
}

}  // namespace

bool read_image_file(const std::string& path, std::vector<uint8_t>& bytes)
{
    // One read of the whole file into the bytes' own storage, which a
    // caller may keep from one image to the next.
    std::ifstream file(to_wide_path(path), std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    // The file was opened at its end, so this position is its size; -1 signals failure.
    const std::streamoff size = file.tellg();
    if (size < 0)
        return false;
    bytes.resize(static_cast<size_t>(size));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // If fewer bytes arrive than measured, the buffer shrinks to what was read, and the call still
    // succeeds unless the stream went bad.
    bytes.resize(static_cast<size_t>(file.gcount()));
    return !file.bad();
}

bool image_data_complete(const std::vector<uint8_t>& bytes)
{
    const uint8_t* d = bytes.data();
    const size_t n = bytes.size();
    static const uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 2 && d[0] == kMarker && d[1] == kStartOfImage)
        return jpeg_complete(d, n);
    if (n >= 8 && std::equal(png_signature, png_signature + 8, d))
        return png_complete(d, n);
    if (n >= 2 && d[0] == 'B' && d[1] == 'M')
        return bmp_complete(d, n);
    return n > 0;
}

cv::Size image_header_size(const std::vector<uint8_t>& bytes)
{
    const uint8_t* d = bytes.data();
    const size_t n = bytes.size();
    static const uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Width and height are the first two fields of the IHDR data, at offsets 16 and 20. Capping
    // them keeps the conversion to int from turning negative.
    if (n >= 24 && std::equal(png_signature, png_signature + 8, d) && d[12] == 'I' && d[13] == 'H' && d[14] == 'D' &&
        d[15] == 'R')
        return cv::Size(int(std::min<uint32_t>(big_endian32(d + 16), INT32_MAX)),
                        int(std::min<uint32_t>(big_endian32(d + 20), INT32_MAX)));
    if (n >= 26 && d[0] == 'B' && d[1] == 'M') {
        const auto little32 = [&](size_t at) {
            return int32_t(uint32_t(d[at]) | (uint32_t(d[at + 1]) << 8) | (uint32_t(d[at + 2]) << 16) |
                           (uint32_t(d[at + 3]) << 24));
        };
        const int32_t w = little32(18), h = little32(22);
        // A negative height marks rows stored top-down and is negated below; INT32_MIN has no
        // positive counterpart in 32 bits.
        if (w <= 0 || h == INT32_MIN)
            return cv::Size();
        return cv::Size(w, h < 0 ? -h : h);
    }
    if (n >= 4 && d[0] == kMarker && d[1] == kStartOfImage) {
        size_t i = 2;
        while (i + 3 < n) {
            if (d[i] != kMarker)
                return cv::Size();
            const uint8_t m = d[i + 1];
            if (m == kMarker) {
                ++i;
                continue;
            }
            i += 2;
            if (m == kTemporary || is_restart(m))
                continue;
            if (m == kEndOfImage || m == kStartOfScan)
                return cv::Size();
            const size_t length = (size_t(d[i]) << 8) | d[i + 1];
            // Start of frame: every SOFn but the DHT (C4), JPG (C8) and DAC (CC) markers.
            const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
            // Height comes before width here: the bytes 0x0D 0xB4 at i + 3 give 13 * 256 + 180 =
            // 3508.
            if (frame && length >= 7 && i + 7 <= n)
                return cv::Size((int(d[i + 5]) << 8) | d[i + 6], (int(d[i + 3]) << 8) | d[i + 4]);
            if (length < 2)
                return cv::Size();
            i += length;
        }
    }
    return cv::Size();
}
