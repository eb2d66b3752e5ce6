#pragma once
// Program folder, disk space, time, ticks and text conversions.
#include "platform/wintypes.h"

#include <cstdint>
#include <string>

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME;

void GetLocalTime(SYSTEMTIME* time);
// Milliseconds since an arbitrary fixed point (monotonic); wraps after 49 days.
DWORD GetTickCount();
uint64_t GetTickCount64();
void Sleep(DWORD milliseconds);
DWORD GetCurrentThreadId();

namespace platform {

// Tunes the C library's allocator for a program that reads scanned pages:
// blocks of 1 MB and more (whole page images, their scale pyramids) are
// mapped on their own and given back to the system as soon as they are
// freed, and the many worker threads share a few heaps, so that the small
// blocks one thread frees serve the others instead of staying in a heap of
// its own. The resident memory then follows what the pages in hand need.
// Call first thing in main, before any thread starts; nothing where the
// allocator has no such settings.
void tuneAllocatorForScans();

// Full path of the running executable.
std::string programPath();
// Folder of the running executable, without a trailing "/". Tests may point it
// elsewhere with setProgramFolder; an empty text restores the real one.
std::string programFolder();
void setProgramFolder(const std::string& folder);
// programFolder() + "/config.ini".
std::string configIniPath();

// Free and total bytes of the file system holding path; false when it cannot be read.
bool diskFreeSpace(const std::string& path, uint64_t& freeToCaller, uint64_t& totalBytes, uint64_t& totalFree);

// Code-page conversions. The local 8-bit code page is UTF-8 here, so the
// local <-> UTF-8 pair passes valid text through unchanged; invalid bytes
// become U+FFFD so that what leaves is always valid UTF-8.
std::string localToUtf8(const std::string& text);
std::string utf8ToLocal(const std::string& text);
std::u16string utf8ToUtf16(const std::string& text);
std::string utf16ToUtf8(const std::u16string& text);

bool fileExists(const std::string& path);
bool folderExists(const std::string& path);
// Makes a folder and its missing parents, each new one with the given
// permissions; true when it exists afterwards.
bool makeFolders(const std::string& path, unsigned mode = 0755);

}  // namespace platform
