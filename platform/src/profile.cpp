/*
 * Reads and writes INI files as lists of lines. Reading goes from readLines through parse to a
 * flat list of entries, in which an empty key stands for a section header; the Win32-style calls
 * and the platform functions both draw on that list. Writing edits the raw lines instead, so
 * comments, blank lines and the order of other entries survive, and then replaces the whole file
 * by a rename. Nothing is cached: each lookup reads the file afresh. fileLock() covers the file
 * access of them all and is not recursive.
 */
#include "platform/profile.h"

#include "privatefiles.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace {

// One process-wide lock: a read never sees a half-written file of ours, and
// two writers in one process never lose each other's keys.
std::mutex& fileLock()
{
    static std::mutex m;
    return m;
}

std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

// Folds only the letters A to Z; the bytes of other UTF-8 characters must match exactly.
bool sameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Strips a UTF-8 byte order mark and the CR of CRLF line ends, so that neither becomes part of a
// name or value; a later write therefore leaves plain LF ends and no mark. exists tells a file
// that cannot be opened from an empty one. Callers hold fileLock().
std::vector<std::string> readLines(const std::string& file, bool& exists)
{
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    exists = bool(in);
    if (!in)
        return lines;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.size() >= 3 && (unsigned char)line[0] == 0xEF && (unsigned char)line[1] == 0xBB &&
            (unsigned char)line[2] == 0xBF)
            line.erase(0, 3);
        first = false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool isSectionLine(const std::string& line, std::string& name)
{
    std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    // "[ Server ] x" has its closing bracket at 9, so the 8 characters from 1 give "Server" after
    // trimming; text behind the bracket is ignored.
    name = trim(t.substr(1, close - 1));
    return true;
}

bool isComment(const std::string& t)
{
    return t.empty() || t[0] == ';' || t[0] == '#';
}

// Splits "key = value"; a line without '=' is a key with an empty value.
void splitEntry(const std::string& line, std::string& key, std::string& value)
{
    // Only the first '=' splits: a = "x=1, y" gives the key a and the value x=1, y.
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
        key = trim(line);
        value.clear();
        return;
    }
    key = trim(line.substr(0, eq));
    value = trim(line.substr(eq + 1));
    // The quotes go after trimming, so blanks inside them are kept; a lone quote character stays
    // as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
}

struct Entry {
    std::string section;
    std::string key;
    std::string value;
};

std::vector<Entry> parse(const std::vector<std::string>& lines)
{
    std::vector<Entry> entries;
    std::string section;
    bool inSection = false;
    for (const auto& line : lines) {
        std::string name;
        if (isSectionLine(line, name)) {
            section = name;
            inSection = true;
            entries.push_back({section, "", ""});  // marks the section itself
            continue;
        }
        std::string t = trim(line);
        if (!inSection || isComment(t))
            continue;
        Entry e{section, "", ""};
        splitEntry(t, e.key, e.value);
        // A line such as "=5" has no key and must not get in, since it would pass for a section
        // header.
        if (!e.key.empty())
            entries.push_back(e);
    }
    return entries;
}

bool lookup(const std::string& file, const std::string& section, const std::string& key, std::string& value)
{
    bool exists = false;
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(fileLock());
        lines = readLines(file, exists);
    }
    if (!exists)
        return false;
    // The first match in file order wins, and sections repeated under one name are searched as if
    // they were one.
    for (const auto& e : parse(lines)) {
        if (!e.key.empty() && sameName(e.section, section) && sameName(e.key, key)) {
            value = e.value;
            return true;
        }
    }
    return false;
}

// Copies a list of names as NUL-separated text ending with a second NUL,
// cut as the Win32 function cuts it.
DWORD copyList(const std::vector<std::string>& names, char* buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    DWORD pos = 0;
    for (const auto& n : names) {
        for (char c : n) {
            // Keeps two bytes free for the closing NULs. The names ab and c with size 5 give a, b,
            // NUL; at c, 3 + 2 >= 5 ends the list and the result is 3.
            if (pos + 2 >= size) {
                buffer[pos] = 0;
                buffer[pos + 1] = 0;
                return size - 2;
            }
            buffer[pos++] = c;
        }
        if (pos + 2 >= size) {
            buffer[pos] = 0;
            buffer[pos + 1] = 0;
            return size - 2;
        }
        buffer[pos++] = 0;
    }
    buffer[pos] = 0;
    return pos;
}

DWORD copyText(const std::string& text, char* buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    DWORD n = DWORD(text.size());
    if (n > size - 1)
        n = size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return n;
}

bool writeLinesAtomically(const std::string& file, const std::vector<std::string>& lines)
{
    // The temporary file lies beside the target, since rename replaces in one step only within one
    // file system. The process id keeps two processes from sharing it, and the lock held by the
    // caller does so for two threads.
    std::string tmp = file + ".tmp" + std::to_string(::getpid());
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    // The settings files hold the session id and the cloud keys: the user's
    // alone, whatever they were before.
    if (!privatefiles::writeFile(tmp.c_str(), text.data(), text.size())) {
        std::remove(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), file.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                              const char* fileName)
{
    std::string file = fileName ? fileName : "";
    if (!section)
        return copyList(platform::profileSections(file), buffer, size);
    if (!key)
        return copyList(platform::profileKeys(file, section), buffer, size);

    std::string value;
    // A key that is present but empty yields the empty text, not the default.
    if (!lookup(file, section, key, value)) {
        value = defaultValue ? defaultValue : "";
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
    }
    return copyText(value, buffer, size);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* fileName)
{
    std::string value;
    if (!section || !key || !fileName || !lookup(fileName, section, key, value) || value.empty())
        return UINT(defaultValue);
    const char* p = value.c_str();
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    long long n = 0;
    while (*p >= '0' && *p <= '9') {
        n = n * 10 + (*p - '0');
        // The clamp keeps n from overflowing on long runs of digits: 99999999999 ends as
        // 0xFFFFFFFF.
        if (n > 0xFFFFFFFFLL)
            n = 0xFFFFFFFFLL;
        ++p;
    }
    // -5 leaves as 4294967291, which profileInt() turns back into -5.
    return UINT(negative ? -n : n);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName)
{
    if (!section || !fileName)
        return FALSE;
    // Held from reading to renaming, or two threads could each write back lines without the
    // other's change. Do not call lookup() or the other reading functions from here: they take the
    // same lock.
    std::lock_guard<std::mutex> lock(fileLock());
    bool exists = false;
    std::vector<std::string> lines = readLines(fileName, exists);

    // Locate the section: its header line and the end of its body.
    long header = -1, end = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (isSectionLine(lines[i], name)) {
            // Tested before the name, so that the next header, whatever its name, ends the body:
            // for the lines [A], x=1, [B] and section A, header is 0 and end is 2.
            if (header >= 0) {
                end = long(i);
                break;
            }
            if (sameName(name, section))
                header = long(i);
        }
    }
    if (header >= 0 && end < 0)
        end = long(lines.size());

    if (!key) {
        // Nothing to delete counts as success and leaves the file untouched; header and end are
        // still -1 here and must not reach erase.
        if (header < 0)
            return TRUE;
        lines.erase(lines.begin() + header, lines.begin() + end);
        return writeLinesAtomically(fileName, lines) ? TRUE : FALSE;
    }

    long found = -1;
    if (header >= 0) {
        for (long i = header + 1; i < end; ++i) {
            std::string t = trim(lines[i]);
            if (isComment(t))
                continue;
            std::string k, v;
            splitEntry(t, k, v);
            if (sameName(k, key)) {
                found = i;
                break;
            }
        }
    }

    if (!value) {
        if (found < 0)
            return TRUE;
        lines.erase(lines.begin() + found);
    } else if (found >= 0) {
        lines[found] = std::string(key) + "=" + value;
    } else if (header >= 0) {
        // The entry goes in above the blank lines that part this section from the next: with [A],
        // x=1, an empty line and [B], end is 3 and the new entry lands at 2, right below x=1.
        long at = end;
        while (at > header + 1 && trim(lines[at - 1]).empty())
            --at;
        lines.insert(lines.begin() + at, std::string(key) + "=" + value);
    } else {
        if (!lines.empty() && !trim(lines.back()).empty())
            lines.push_back("");
        lines.push_back(std::string("[") + section + "]");
        lines.push_back(std::string(key) + "=" + value);
    }
    return writeLinesAtomically(fileName, lines) ? TRUE : FALSE;
}

namespace platform {

std::string profileString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& defaultValue)
{
    std::string value;
    if (lookup(file, section, key, value))
        return value;
    std::string d = defaultValue;
    while (!d.empty() && (d.back() == ' ' || d.back() == '\t'))
        d.pop_back();
    return d;
}

int profileInt(const std::string& file, const std::string& section, const std::string& key, int defaultValue)
{
    return int(GetPrivateProfileInt(section.c_str(), key.c_str(), defaultValue, file.c_str()));
}

bool writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value)
{
    // The value pointer is never null here, so an empty value writes "key=" and does not delete
    // the key.
    return WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != 0;
}

std::vector<std::string> profileSections(const std::string& file)
{
    bool exists = false;
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(fileLock());
        lines = readLines(file, exists);
    }
    std::vector<std::string> names;
    // Names keep the file's order and spelling, and a section that appears twice is listed twice.
    for (const auto& e : parse(lines))
        if (e.key.empty())
            names.push_back(e.section);
    return names;
}

std::vector<std::string> profileKeys(const std::string& file, const std::string& section)
{
    bool exists = false;
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(fileLock());
        lines = readLines(file, exists);
    }
    std::vector<std::string> names;
    for (const auto& e : parse(lines))
        if (!e.key.empty() && sameName(e.section, section))
            names.push_back(e.key);
    return names;
}

}  // namespace platform
