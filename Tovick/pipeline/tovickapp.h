#pragma once
// The logic library's application object: what the library sets up when it
// is loaded and tears down when it is unloaded.
//
// At load it creates the named shared block "quillet_main_window_handle"
// (1024 bytes, zero-filled when new). Its first four bytes are read as the
// window that hears that the server session has expired; nothing in the
// suite writes them, so by default that message finds no window.
#include "platform/sharedmemory.h"
#include "platform/wintypes.h"

class CTovickApp {
public:
    CTovickApp();
    ~CTovickApp();
    CTovickApp(const CTovickApp&) = delete;
    CTovickApp& operator=(const CTovickApp&) = delete;

    // The window handle stored in the named block, or null when the block is
    // missing. Any thread.
    HWND mainWindowHandle() const;

private:
    platform::NamedSharedMemory mainWindowMapping_;
    bool mapped_ = false;
};

// The library's one application object, alive while the library is loaded.
CTovickApp& tovickApp();

constexpr const char* kMainWindowMappingName = "quillet_main_window_handle";
constexpr size_t kMainWindowMappingSize = 1024;
