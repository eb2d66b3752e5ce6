#pragma once
// The scanning density of a sample sheet image, as the wizard checks it
// before taking the image: read from a JPEG's JFIF header only. Any other
// file (PNG, BMP, a JPEG without JFIF header, an Exif JPEG, a short or
// unreadable file) and a JFIF header without a density (units 0, or a
// density of 0 or 1) count as 96 dots per inch. A density in dots per
// centimetre is converted to dots per inch.
#include <string>

void readJfifDensity(const std::string& path, float* horizontal, float* vertical);
