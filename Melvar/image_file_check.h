// Whether a scanned image file arrived whole. A JPEG cut off by an
// interrupted transfer or a full disk still decodes, with its missing part
// grey, and would be read as a page; such files are refused before decoding.
#pragma once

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
