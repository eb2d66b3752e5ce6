#include "uzipfile.h"

#include "platform/system.h"

#include <minizip/unzip.h>

#include <cstring>

namespace {
constexpr unsigned kUtf8NameFlag = 0x800;
constexpr int kNameBufferSize = 1024;
constexpr int kEndRecordSize = 22;
}  // namespace

UZipFile::~UZipFile()
{
    close();
}

// The engine takes a directory found at offset 0 for none found, so it
// refuses the archive without entries, which is nothing but that directory.
bool UZipFile::isEmptyArchive()
{
    ioOpen();
    ioSeek(-kEndRecordSize, 1);
    unsigned char record[kEndRecordSize];
    const bool whole = ioRead(reinterpret_cast<char*>(record), kEndRecordSize) == kEndRecordSize;
    const bool atStart = ioTell() == kEndRecordSize;
    ioClose();
    static const unsigned char emptyEnd[kEndRecordSize] = {'P', 'K', 5, 6};
    return whole && atStart && std::memcmp(record, emptyEnd, kEndRecordSize) == 0;
}

bool UZipFile::open()
{
    unzFile zip = unzOpen2(nullptr, fileFunctions());
    if (!zip) {
        if (!isEmptyArchive())
            return false;
        nextIndex_ = entryCount_ = 0;
        archiveOpen_ = true;
        return true;
    }
    handle_ = zip;
    unz_global_info info{};
    unzGetGlobalInfo(zip, &info);
    nextIndex_ = 0;
    entryCount_ = info.number_entry;
    archiveOpen_ = true;
    return true;
}

bool UZipFile::isSafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

bool UZipFile::nextFile(std::string& name)
{
    if (!archiveOpen_ || nextIndex_ >= entryCount_)
        return false;
    ++nextIndex_;
    unzFile zip = static_cast<unzFile>(handle_);
    if (nextIndex_ > 1) {
        if (entryOpen_) {
            unzCloseCurrentFile(zip);
            entryOpen_ = false;
        }
        if (unzGoToNextFile(zip) != UNZ_OK)
            return false;
    }
    unz_file_info info{};
    char buffer[kNameBufferSize];
    if (unzGetCurrentFileInfo(zip, &info, buffer, sizeof buffer, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    // A name that does not fit would come back cut (and unterminated): such
    // an entry is refused rather than unpacked under another name.
    if (info.size_filename >= sizeof buffer)
        return false;
    const std::string raw(buffer, info.size_filename);
    constexpr unsigned kMadeOnUnix = 3;
    entryUnixMode_ = (info.version >> 8) == kMadeOnUnix ? unsigned(info.external_fa >> 16) : 0;
    entryDosDate_ = info.dosDate;
    // The local code page is UTF-8 here, so a flagged name passes through the
    // conversion unchanged unless it carries invalid bytes.
    name = (info.flag & kUtf8NameFlag) ? platform::utf8ToLocal(raw) : raw;
    if (!isSafeEntryName(name))
        return false;
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    entryOpen_ = true;
    return true;
}

int UZipFile::read(char* buffer, int size)
{
    if (!entryOpen_)
        return -1;
    return unzReadCurrentFile(static_cast<unzFile>(handle_), buffer, static_cast<unsigned>(size));
}

void UZipFile::close()
{
    unzFile zip = static_cast<unzFile>(handle_);
    if (entryOpen_) {
        unzCloseCurrentFile(zip);
        entryOpen_ = false;
    }
    if (archiveOpen_) {
        if (zip)
            unzClose(zip);
        archiveOpen_ = false;
        handle_ = nullptr;
    }
}
