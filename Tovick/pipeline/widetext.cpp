/*
 * Converts between wide strings of code points and 8-bit text by way of UTF-16, leaving the byte
 * coding to the platform functions. The local variants add a code page step to the UTF-8 pair.
 */
#include "pipeline/widetext.h"

#include "platform/system.h"

std::wstring utf8ToWide(const std::string& text)
{
    // Through UTF-16, whose decoder already replaces invalid bytes; surrogate
    // pairs are joined into one code point.
    std::u16string units = platform::utf8ToUtf16(text);
    std::wstring out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            ++i;
        }
        out.push_back(wchar_t(c));
    }
    return out;
}

std::string wideToUtf8(const std::wstring& text)
{
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t w : text) {
        char32_t c = char32_t(w);
        // Lone surrogates and values above 0x10FFFF have no valid encoding, so U+FFFD takes their
        // place.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(char16_t(0xD800 + (c >> 10)));
            units.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(char16_t(c));
        }
    }
    return platform::utf16ToUtf8(units);
}

std::wstring localToWide(const std::string& text)
{
    return utf8ToWide(platform::localToUtf8(text));
}

std::string wideToLocal(const std::wstring& text)
{
    return platform::utf8ToLocal(wideToUtf8(text));
}
