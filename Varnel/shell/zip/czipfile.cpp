/*
 * Writes an archive entry by entry through the engine, with this object's own callbacks as the
 * output. Starting an entry or closing the archive first finishes the entry before it. Engine
 * failures while adding, writing or finishing an entry are kept in failed_ and short device writes
 * in the base class, so close still reports a failure that happened many entries earlier.
 */
#include "czipfile.h"

#include <minizip/zip.h>

#include <algorithm>
#include <utility>

namespace {
constexpr int kMethodDeflate = Z_DEFLATED;
constexpr int kLevel = 9;
constexpr int kMemLevel = 8;
constexpr unsigned long kUtf8NameFlag = 0x800;
// "Version made by" as the engine writes it for its plain calls.
constexpr unsigned long kVersionMadeBy = 0;

bool beyondAscii(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; });
}
}  // namespace

CZipFile::~CZipFile()
{
    if (archiveOpen_)
        close();
}

void* CZipFile::open()
{
    clearWriteFailed();
    failed_ = false;
    // The path is null because the callbacks ignore it; the device is opened from within this
    // call.
    handle_ = zipOpen2(nullptr, APPEND_STATUS_CREATE, nullptr, fileFunctions());
    archiveOpen_ = true;
    entryOpen_ = false;
    return handle_;
}

bool CZipFile::closeEntry()
{
    if (!entryOpen_)
        return true;
    // Cleared before the engine call, so that an entry whose closing failed is not closed a second
    // time.
    entryOpen_ = false;
    if (zipCloseFileInZip(static_cast<zipFile>(handle_)) != ZIP_OK || writeFailed()) {
        failed_ = true;
        return false;
    }
    return true;
}

bool CZipFile::newFile(std::string name, bool flag)
{
    return newFile(std::move(name), flag, 0);
}

bool CZipFile::newFile(std::string name, bool flag, std::time_t modified)
{
    // closeEntry stands first, so the current entry ends even when flag is true and nothing new is
    // added.
    if (!closeEntry() || flag || !handle_ || writeFailed())
        return false;
    // All zero: no attributes and the date record the engine stores as the
    // date field 0x0020 and the time 0, as the suite's packages have it.
    zip_fileinfo info{};
    std::tm local{};
    // Zip dates run from 1980 to 2107; a time outside keeps the zero date.
    if (modified > 0 && localtime_r(&modified, &local) && local.tm_year >= 80 && local.tm_year <= 207) {
        info.tmz_date.tm_sec = unsigned(local.tm_sec);
        info.tmz_date.tm_min = unsigned(local.tm_min);
        info.tmz_date.tm_hour = unsigned(local.tm_hour);
        info.tmz_date.tm_mday = unsigned(local.tm_mday);
        info.tmz_date.tm_mon = unsigned(local.tm_mon);
        // The engine is given the full year: tm_year 124 becomes 2024. Months count from 0 on both
        // sides.
        info.tmz_date.tm_year = unsigned(local.tm_year + 1900);
    }
    const unsigned long flags = beyondAscii(name) ? kUtf8NameFlag : 0;
    // Negative window bits make raw deflate data without a zlib header, which is the form zip
    // entries hold.
    int rc = zipOpenNewFileInZip4(static_cast<zipFile>(handle_), name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  kMethodDeflate, kLevel, 0, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY, nullptr, 0,
                                  kVersionMadeBy, flags);
    if (rc != ZIP_OK || writeFailed()) {
        failed_ = true;
        return false;
    }
    entryOpen_ = true;
    return true;
}

bool CZipFile::write(const char* data, int size)
{
    // A refused call leaves failed_ alone, so it does not spoil the result of close.
    if (!entryOpen_ || size < 0)
        return false;
    if (zipWriteInFileInZip(static_cast<zipFile>(handle_), data, static_cast<unsigned>(size)) != ZIP_OK ||
        writeFailed()) {
        failed_ = true;
        return false;
    }
    return true;
}

bool CZipFile::close()
{
    bool ok = closeEntry();
    if (archiveOpen_) {
        archiveOpen_ = false;
        if (!handle_ || zipClose(static_cast<zipFile>(handle_), nullptr) != ZIP_OK)
            ok = false;
        // With the handle gone, newFile refuses further entries until the next open.
        handle_ = nullptr;
    }
    return ok && !failed_ && !writeFailed();
}
