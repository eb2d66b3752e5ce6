#pragma once
// Zip reader over a CIOBase stream. Order of calls: open; while hasNextFile:
// nextFile, then read until it returns less than 1; close. Used on the GUI
// thread only.
#include "ciobase.h"

#include <cstdint>
#include <string>

class UZipFile : public CIOBase {
public:
    UZipFile() = default;
    ~UZipFile();

    // False when no zip directory can be read from the stream; true also for
    // an archive without entries.
    bool open();
    bool hasNextFile() const { return nextIndex_ < entryCount_; }
    // Moves to the next entry, returns its name (local code page) and opens it
    // for reading. False at the end, on an engine error, and for an entry
    // whose name would lead out of the folder it is unpacked into (absolute,
    // a drive, or a ".." step) or is 1024 bytes or longer; a refused entry is
    // skipped and the next call moves on to the one after it.
    bool nextFile(std::string& name);
    // Decompressed bytes of the current entry: 0 at its end, negative on error.
    int read(char* buffer, int size);
    void close();

    // True when name stays inside the folder it is unpacked into.
    static bool isSafeEntryName(const std::string& name);

    // Of the entry nextFile opened: its Unix file mode when the archive was
    // made on Unix (0 otherwise), and its DOS date and time.
    unsigned entryUnixMode() const { return entryUnixMode_; }
    unsigned long entryDosDate() const { return entryDosDate_; }
    // True when the entry is a symbolic link rather than a file or folder.
    bool entryIsLink() const { return (entryUnixMode_ & 0170000u) == 0120000u; }

private:
    bool isEmptyArchive();

    void* handle_ = nullptr;
    uint64_t nextIndex_ = 0;
    uint64_t entryCount_ = 0;
    bool entryOpen_ = false;
    bool archiveOpen_ = false;
    unsigned entryUnixMode_ = 0;
    unsigned long entryDosDate_ = 0;
};
