#pragma once
// A SANE configuration folder for tests: dll.conf names only the `test`
// backend, and test.conf sets its virtual device, so that devices list in
// milliseconds and no hardware is asked. SANE reads both files each time it
// starts, but keeps the folder it first found for the whole process: so the
// folder is one per process, and each call rewrites its files.
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define SANETEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANETEST_SANITIZED 1
#endif
#endif

#ifdef SANETEST_SANITIZED
#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <link.h>
#endif

namespace sanetest {

// The test backend ends every page, cancelled or read to its end, by killing
// its reader thread at once, and the thread may not yet have freed its
// picture buffer: a few pages in a hundred lose it inside the backend, with
// any caller. The leak checker of a sanitized build suppresses what SANE's
// libraries keep, matching them by name, but SANE unloads its backends when
// it stops, and the frames of an unloaded library carry no name: the loss
// would be reported as the test's. So a sanitized test keeps the backend
// loaded to the end of the process (the backend is found next to the SANE
// library, as SANE finds it). Leaks of the suite's own stay reported.
inline void keepTestBackendLoaded()
{
#ifdef SANETEST_SANITIZED
    static const bool kept = [] {
        void* sane = ::dlopen("libsane.so.1", RTLD_LAZY | RTLD_LOCAL);
        char folder[PATH_MAX] = {};
        if (!sane || ::dlinfo(sane, RTLD_DI_ORIGIN, folder) != 0) {
            std::fprintf(stderr, "sanetest: SANE library not found: %s\n", ::dlerror());
            return false;
        }
        const std::string backend = std::string(folder) + "/sane/libsane-test.so.1";
        const bool loaded = ::dlopen(backend.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE) != nullptr;
        if (!loaded)
            std::fprintf(stderr, "sanetest: %s\n", ::dlerror());
        ::dlclose(sane);
        return loaded;
    }();
    (void)kept;
#endif
}

struct TestDevice {
    int devices = 1;
    std::string mode = "Gray";  // Gray or Color
    int depth = 8;              // 1, 8 or 16
    std::string picture = "Grid";
    int resolution = 25;  // dpi; the page is 80 x 100 mm
};

inline const std::string& configFolder()
{
    static const std::string folder = [] {
        std::string f = "/tmp/sanetest." + std::to_string(::getpid());
        ::mkdir(f.c_str(), 0755);
        std::atexit([] { std::system(("rm -rf /tmp/sanetest." + std::to_string(::getpid())).c_str()); });
        return f;
    }();
    return folder;
}

// Writes the configuration and points SANE_CONFIG_DIR at it; takes effect at
// the next start of the source manager.
inline void useTestBackend(const TestDevice& d = TestDevice())
{
    const std::string& folder = configFolder();
    std::ofstream(folder + "/dll.conf") << "test\n";
    std::ofstream(folder + "/test.conf") << "number_of_devices " << d.devices << "\nmode " << d.mode << "\ndepth "
                                         << d.depth << "\ntest-picture \"" << d.picture << "\"\nresolution "
                                         << d.resolution << "\n";
    ::setenv("SANE_CONFIG_DIR", folder.c_str(), 1);
    keepTestBackendLoaded();
}

}  // namespace sanetest
