// Whether a scanned image file arrived whole. A JPEG cut off by an
// interrupted transfer or a full disk still decodes, with its missing part
// grey, and would be read as a page; such files are refused before decoding.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file into bytes. False when it cannot be read.
bool read_image_file(const std::string& path, std::vector<uint8_t>& bytes);

// True when the bytes hold a complete image file: a JPEG whose segments run
// in order up to its end marker, a PNG whose chunks run up to its end chunk, a
// BMP as long as its header says. Other formats are left to their decoder.
// Bytes after a JPEG's or PNG's end are allowed.
bool image_data_complete(const std::vector<uint8_t>& bytes);

// Scans with more pixels than this are no sheet the engine reads (an A3 page
// at 600 dpi has about 70 million); they are refused from their header,
// before decoding would take gigabytes.
constexpr double MAX_SCAN_PIXELS = 100e6;

// Width and height from the header of a JPEG (its frame header), PNG (its
// IHDR chunk) or BMP; an empty size when the format is another or the header
// cannot be found.
cv::Size image_header_size(const std::vector<uint8_t>& bytes);
