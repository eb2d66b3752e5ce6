/*
 * Provides Windows-style time and thread calls on Linux, along with helpers for program paths,
 * disk space, text encoding and folders. The conversions share one strict UTF-8 decoder and one
 * encoder, and malformed input becomes U+FFFD instead of an error. The program folder comes from
 * the running executable unless an override is set, and a mutex guards that override.
 */
#include "platform/system.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

void GetLocalTime(SYSTEMTIME* t)
{
    if (!t)
        return;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tmv;
    // Seconds and milliseconds come from the same reading, so they cannot disagree. The tm fields
    // count years from 1900 and months from 0, hence the offsets below.
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &tmv);
    t->wYear = WORD(tmv.tm_year + 1900);
    t->wMonth = WORD(tmv.tm_mon + 1);
    t->wDayOfWeek = WORD(tmv.tm_wday);
    t->wDay = WORD(tmv.tm_mday);
    t->wHour = WORD(tmv.tm_hour);
    t->wMinute = WORD(tmv.tm_min);
    t->wSecond = WORD(tmv.tm_sec);
    t->wMilliseconds = WORD(tv.tv_usec / 1000);
}

// Uses the monotonic clock, so setting the system time does not make it jump.
uint64_t GetTickCount64()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Keeps only the low bits. With a 32-bit DWORD the count starts over after about 49.7 days, so
// compare times by unsigned subtraction.
DWORD GetTickCount()
{
    return DWORD(GetTickCount64());
}

void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetCurrentThreadId()
{
    return DWORD(::syscall(SYS_gettid));
}

namespace platform {

namespace {
std::mutex folderMutex;
std::string folderOverride;
}  // namespace

void tuneAllocatorForScans()
{
#if defined(__GLIBC__)
    // A fixed threshold also stops glibc from raising it after the first
    // large block is freed, which would put the next pages back in the heap.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Caps the number of malloc arenas, which otherwise grows with the threads and keeps more
    // freed memory in the process.
    mallopt(M_ARENA_MAX, 4);
#endif
}

std::string programPath()
{
    char buf[4096];
    // readlink does not terminate its result, so one byte is kept back for the zero.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return std::string();
    buf[n] = 0;
    return std::string(buf);
}

std::string programFolder()
{
    {
        std::lock_guard<std::mutex> lock(folderMutex);
        if (!folderOverride.empty())
            return folderOverride;
    }
    std::string path = programPath();
    size_t slash = path.rfind('/');
    // Also taken when programPath failed and returned an empty string; the current folder then
    // stands in.
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void setProgramFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(folderMutex);
    folderOverride = folder;
    // Trailing slashes go, so "/opt/x//" becomes "/opt/x", but a lone "/" stays. An empty folder
    // removes the override.
    while (folderOverride.size() > 1 && folderOverride.back() == '/')
        folderOverride.pop_back();
}

std::string configIniPath()
{
    return programFolder() + "/config.ini";
}

bool diskFreeSpace(const std::string& path, uint64_t& freeToCaller, uint64_t& totalBytes, uint64_t& totalFree)
{
    struct statvfs st;
    if (::statvfs(path.c_str(), &st) != 0)
        return false;
    // f_bavail leaves out blocks reserved for privileged users, which f_bfree includes. Widening
    // before the multiplication avoids overflow on large disks.
    freeToCaller = uint64_t(st.f_bavail) * st.f_frsize;
    totalBytes = uint64_t(st.f_blocks) * st.f_frsize;
    totalFree = uint64_t(st.f_bfree) * st.f_frsize;
    return true;
}

namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point or 0xFFFD and
// advances i past what was consumed.
char32_t decodeOne(const std::string& s, size_t& i)
{
    unsigned char c = (unsigned char)s[i];
    int extra = 0;
    char32_t cp;
    if (c < 0x80) {
        ++i;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC. A
    // missing or wrong byte consumes only the lead byte, so decoding resumes at the next one.
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= s.size() || (((unsigned char)s[i + k]) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (((unsigned char)s[i + k]) & 0x3F);
    }
    // Smallest code point for each count of extra bytes. It rejects overlong forms such as C0 80,
    // which would decode to 0; surrogates and values above 0x10FFFF are refused too.
    static const char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Well-formed text comes back unchanged. A rejected byte grows to the three bytes of U+FFFD, so
// the result can be longer than the input.
std::string sanitizeUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
        appendUtf8(out, decodeOne(text, i));
    return out;
}

}  // namespace

// The local encoding is taken to be UTF-8, so both directions only replace malformed sequences.
std::string localToUtf8(const std::string& text)
{
    return sanitizeUtf8(text);
}

std::string utf8ToLocal(const std::string& text)
{
    return sanitizeUtf8(text);
}

std::u16string utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = decodeOne(text, i);
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
            // give 0xD83D and lower ten bits 0x200 give 0xDE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Only a high surrogate followed directly by a low one forms a pair. Any other surrogate
        // becomes U+FFFD, as UTF-8 cannot carry it.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

// stat follows symbolic links, so a link to a regular file counts and a dangling one does not.
bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool folderExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeFolders(const std::string& path, unsigned mode)
{
    if (path.empty())
        return false;
    if (folderExists(path))
        return true;
    size_t pos = 0;
    // Creates the parents in turn: for "/a/b/c" these are "/a" and "/a/b". Searching from pos + 1
    // skips the leading slash.
    while ((pos = path.find('/', pos + 1)) != std::string::npos) {
        std::string part = path.substr(0, pos);
        if (!part.empty() && !folderExists(part) && ::mkdir(part.c_str(), mode_t(mode)) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is accepted because another process may create the folder first. It can also mean a
    // plain file has that name, so the final check decides.
    if (::mkdir(path.c_str(), mode_t(mode)) != 0 && errno != EEXIST)
        return false;
    return folderExists(path);
}

}  // namespace platform
