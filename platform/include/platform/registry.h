#pragma once
// The few registry calls the suite makes, kept in files of our own.
//
// Each root key is one INI file under the registry folder (by default
// $XDG_CONFIG_HOME/orvo/registry, or ~/.config/orvo/registry; tests set their
// own): a key is a section named by its path, a value is an entry, the
// default value is the entry "@". Names are case-insensitive as in Windows.
// Only string values (REG_SZ) are kept. A key cannot be created where the
// folder cannot be written, which stands in for missing administrator rights.
//
// A URL protocol registered under HKEY_CLASSES_ROOT (a key with a "URL
// Protocol" value and a shell\open\command) is also handed to the desktop: its
// open command becomes an XDG desktop entry for x-scheme-handler/<scheme> and
// the default handler of that scheme in mimeapps.list, so that a browser's
// link starts the program with the URL as its one argument.
#include "platform/wintypes.h"

#include <string>

typedef long LONG;
typedef unsigned char BYTE;
struct HKEY__;
typedef HKEY__* HKEY;

#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define REG_SZ 1u
#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0L
#endif
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_INVALID_PARAMETER 87L

// Creates or opens `subKey` (path parts separated by "\") below `parent`.
LONG RegCreateKeyExW(HKEY parent, const char16_t* subKey, HKEY* result);
// Sets a string value; a null or empty name sets the key's default value.
// `data` is UTF-16 text of cbData bytes (a terminating 0 may be included).
LONG RegSetValueExW(HKEY key, const char16_t* valueName, DWORD type, const BYTE* data, DWORD cbData);
LONG RegFlushKey(HKEY key);
LONG RegCloseKey(HKEY key);

namespace platform {

// Where the registry files lie; an empty folder restores the default.
void setRegistryFolder(const std::string& folder);
std::string registryFolder();
// Where the desktop's handler entries go (XDG data and config homes); empty
// restores the defaults of the XDG base directory rules.
void setDesktopFolders(const std::string& dataHome, const std::string& configHome);

// Reads a string value back (UTF-8); false when the key or value is missing.
bool registryValue(HKEY root, const std::string& subKey, const std::string& valueName, std::string& value);

}  // namespace platform
