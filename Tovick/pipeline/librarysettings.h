#pragma once
// The library-wide settings that the configuration exports write and the
// workers read. They live for the whole process and are empty until
// SetConfig and InitQuillet have run.
//
// Threads: written on the client's GUI thread (SetConfig, InitQuillet,
// SetScanType, StartScan), read by every worker. A later configuration call
// may replace values while workers run, so readers take a copy under the
// settings lock rather than reading shared strings.
#include "storerecords.h"

#include <functional>
#include <string>

struct LibrarySettings {
    std::wstring serverUrl;     // base URL of the marking server
    std::wstring uploadUrl;     // the result-upload address of the launch
    std::wstring clientFolder;  // folder of the client's config.ini
    std::wstring dataRoot;      // root of all scan data
    std::wstring examId;
    std::wstring examFolder;  // dataRoot + "/" + examId: databases and batches
    std::wstring schoolId;
    std::wstring sessionId;       // the token of server requests
    std::string bucketName;       // the cloud bucket of uploads
    std::string objectUrlPrefix;  // public URL prefix of uploaded objects
    DIRECTION_TYPE scanDirection = DIRECTION_STORED;
    int fillErrorLimit = 3;  // fill-exception threshold of the store
};

// A copy of the current settings.
LibrarySettings librarySettings();
// Changes the settings under the settings lock.
void updateLibrarySettings(const std::function<void(LibrarySettings&)>& change);

// The fill-exception threshold alone (read for every saved paper).
int fillErrorLimit();
// Re-reads [GLOBAL] limiterror from config.ini beside the running program
// (default 3; a value without leading digits gives 0) and stores it. Called
// at every scan start. Returns the new value.
int refreshFillErrorLimit();
