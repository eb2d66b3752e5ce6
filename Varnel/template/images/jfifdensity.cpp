/*
 * Reads the first 18 bytes of a file and takes the density from them if they form a JFIF header,
 * else falls back to the default.
 */
#include "jfifdensity.h"

#include <fstream>

namespace {

constexpr float kNoDensity = 96.0f;
constexpr float kCentimetresPerInch = 2.54f;

}  // namespace

void readJfifDensity(const std::string& path, float* horizontal, float* vertical)
{
    float x = kNoDensity, y = kNoDensity;
    // SOI, APP0 marker, segment length, "JFIF\0", version (2), units, X, Y.
    unsigned char head[18] = {};
    std::ifstream file(path, std::ios::binary);
    if (file && file.read(reinterpret_cast<char*>(head), sizeof head) && head[0] == 0xFF && head[1] == 0xD8 &&
        head[2] == 0xFF && head[3] == 0xE0 && head[6] == 'J' && head[7] == 'F' && head[8] == 'I' && head[9] == 'F' &&
        head[10] == 0) {
        const int units = head[13];
        // The two bytes are stored high byte first: 0x01 0x2C gives 300.
        const float dx = float((head[14] << 8) | head[15]);
        const float dy = float((head[16] << 8) | head[17]);
        if ((units == 1 || units == 2) && dx > 1.0f) {
            const float scale = units == 2 ? kCentimetresPerInch : 1.0f;
            x = dx * scale;
            // A missing vertical density borrows the horizontal one; 118 dots per centimetre
            // become about 299.7 per inch.
            y = (dy > 1.0f ? dy : dx) * scale;
        }
    }
    if (horizontal)
        *horizontal = x;
    if (vertical)
        *vertical = y;
}
