#pragma once
// Conversions between the library's wide strings and its 8-bit texts.
//
// Wide strings hold Unicode code points (wchar_t). The local 8-bit code page
// is UTF-8 here, so local and UTF-8 texts convert alike; invalid input bytes
// become U+FFFD, so what leaves is always valid.
#include <string>

std::wstring utf8ToWide(const std::string& text);
std::string wideToUtf8(const std::wstring& text);
std::wstring localToWide(const std::string& text);
std::string wideToLocal(const std::wstring& text);
