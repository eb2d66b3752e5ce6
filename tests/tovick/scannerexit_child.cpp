// A client that picks scanner mode and ends: it lists the scanners through
// the library's export (SANE's `test` backend, behind a scanner library with
// a C++ backend's static data), stops the scan server as the scanning window
// does on its way out, and returns from main.
//
//   scannerexit_child <work folder> <scanner library>
//
// Exit 0 after a clean end; 3 when the test device was not listed; 4 when
// the scanner library is not trusted (not owned by root); 2 on bad arguments.
#include "tovick.h"

#include "sanetestconfig.h"

#include "platform/system.h"
#include "platform/twain/twainsource.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string tmp = argv[1];
    platform::makeFolders(tmp + "/prog");
    platform::setProgramFolder(tmp + "/prog");
    std::string reason;
    if (!platform::twain::scannerLibraryTrusted(argv[2], reason)) {
        std::fprintf(stderr, "scannerexit_child: %s\n", reason.c_str());
        return 4;
    }
    platform::twain::setScannerLibraryPath(argv[2]);
    sanetest::useTestBackend();

    std::vector<SCANNER_INFO> scanners;
    GetScannerList(scanners);
    bool testDevice = false;
    for (const SCANNER_INFO& s : scanners)
        testDevice = testDevice || std::strstr(s.product_name, "frontend-tester") != nullptr;
    StopScanServer();
    return testDevice ? 0 : 3;
}
