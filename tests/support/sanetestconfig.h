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

namespace sanetest {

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
}

}  // namespace sanetest
