#pragma once
// The logic library's application object: what the library sets up when it
// is loaded and tears down when it is unloaded, and the configuration
// exports the client calls once its launch values are known: SetConfig,
// then InitQuillet, then SetScanType.
//
// At load it creates the named shared block "quillet_main_window_handle"
// (1024 bytes, zero-filled when new). Its first four bytes are read as the
// window that hears that the server session has expired; nothing in the
// suite writes them, so by default that message finds no window.
#include "platform/sharedmemory.h"
#include "platform/wintypes.h"
#include "storerecords.h"

#include <memory>
#include <mutex>
#include <string>

class CTovickApp {
public:
    CTovickApp();
    ~CTovickApp();
    CTovickApp(const CTovickApp&) = delete;
    CTovickApp& operator=(const CTovickApp&) = delete;

    // The window handle stored in the named block, or null when the block is
    // missing. Any thread.
    HWND mainWindowHandle() const;

    // Moves the block to another name (a fresh, zero-filled block unless a
    // live one of that name exists); false when it cannot be made. For tests,
    // so that they never write into the block that other processes share.
    bool useMainWindowMapping(const std::string& name);

private:
    mutable std::mutex lock_;
    std::unique_ptr<platform::NamedSharedMemory> mainWindowMapping_;
    bool mapped_ = false;
};

// The library's one application object, alive while the library is loaded.
CTovickApp& tovickApp();

constexpr const char* kMainWindowMappingName = "quillet_main_window_handle";
constexpr size_t kMainWindowMappingSize = 1024;

// The configuration exports SetConfig, InitQuillet and SetScanType are
// declared in tovick.h.

// The cloud profile InitQuillet reads from the program's config.ini:
// [USER] YunService "UCLOUD" exactly chooses UFile (company 0), any other
// value COS (1); "test" or "dev" in [GLOBAL] server_url chooses the test
// variant of the defaults.
struct CloudProfile {
    int company = 1;
    std::string publicKey, privateKey, fileHost, bucketHost, region, appid;
    std::string bucketName;       // UFile: [GLOBAL] bucket_name; COS: the bucket host
    std::string objectUrlPrefix;  // [GLOBAL] ucloud_domain
};
CloudProfile readCloudProfile(const std::string& configIni);

// True for a name that stays one folder level: not empty, not "." or "..",
// no "/" or "\\" and no control character.
bool isPlainName(const std::string& name);
