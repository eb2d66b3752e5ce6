#pragma once
// Zip writer over a CIOBase stream. Order of calls: open; any number of
// newFile then write; close. Entries are deflated at level 9 and carry the
// zero date of the suite's packages unless newFile is given a time. Used on
// the GUI thread only.
#include "ciobase.h"

#include <ctime>
#include <string>

class CZipFile : public CIOBase {
public:
    CZipFile() = default;
    ~CZipFile();

    // Starts a new, empty archive on the stream and marks it open, also when
    // the engine failed (every later call then reports the failure). Returns
    // the engine's handle.
    void* open();
    // Closes the current entry and adds the next one. With flag true nothing
    // is added and the result is false. Names are stored as their bytes; a
    // name with bytes beyond ASCII is marked as UTF-8, the local code page.
    bool newFile(std::string name, bool flag);
    // The same with the entry dated `modified` (local time, as zip dates
    // are); 0 gives the zero date.
    bool newFile(std::string name, bool flag, std::time_t modified);
    // True when every byte reached the device.
    bool write(const char* data, int size);
    // Closes the current entry, writes the directory and closes the archive.
    // False when anything of the archive failed to reach the device.
    bool close();

private:
    bool closeEntry();

    void* handle_ = nullptr;
    bool archiveOpen_ = false;
    bool entryOpen_ = false;
    bool failed_ = false;
};
