#include "pipeline/tovickapp.h"

#include <cstdint>
#include <cstring>

CTovickApp::CTovickApp() : mainWindowMapping_(kMainWindowMappingName)
{
    mapped_ = mainWindowMapping_.create(kMainWindowMappingSize);
}

CTovickApp::~CTovickApp()
{
    mainWindowMapping_.detach();
}

HWND CTovickApp::mainWindowHandle() const
{
    const void* view = mapped_ ? mainWindowMapping_.data() : nullptr;
    if (!view)
        return nullptr;
    // Four bytes, as a 32-bit window handle is stored; our handles fit.
    uint32_t value = 0;
    std::memcpy(&value, view, sizeof(value));
    return reinterpret_cast<HWND>(uintptr_t(value));
}

CTovickApp& tovickApp()
{
    // Made on first use so that no other static of the library can see it
    // before its construction; lives until the library unloads.
    static CTovickApp app;
    return app;
}

namespace {
// Created at library load, as the application object is.
struct LoadTime {
    LoadTime() { tovickApp(); }
} loadTime;
}  // namespace
