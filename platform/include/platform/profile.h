#pragma once
// INI files with the semantics of the Win32 profile functions, over the same
// files that Qt code reads and writes with QSettings in INI format.
//
// - Section and key names compare without regard to ASCII case.
// - A value is trimmed of blanks, and one pair of matching surrounding quotes
//   (as QSettings writes around values with commas) is removed.
// - A missing file, section or key yields the default, whose trailing blanks
//   are dropped.
// - Text longer than the buffer is cut to size - 1 characters.
// - Integers take the leading digits (with a sign); an empty value gives the
//   default, a value without digits gives 0.
#include "platform/wintypes.h"

#include <string>
#include <vector>

// section == nullptr lists the section names, key == nullptr the keys of a
// section; each name ends with a NUL and the list with a second NUL.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                              const char* fileName);
UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* fileName);
// value == nullptr deletes the key, key == nullptr the whole section. The file
// is created when missing and replaced atomically.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName);

#define GetPrivateProfileStringA GetPrivateProfileString
#define GetPrivateProfileIntA GetPrivateProfileInt
#define WritePrivateProfileStringA WritePrivateProfileString

namespace platform {

// The same lookups without a caller's buffer.
std::string profileString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& defaultValue = "");
int profileInt(const std::string& file, const std::string& section, const std::string& key, int defaultValue);
bool writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);
std::vector<std::string> profileSections(const std::string& file);
std::vector<std::string> profileKeys(const std::string& file, const std::string& section);

}  // namespace platform
