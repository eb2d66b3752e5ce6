// A client that ends right after stopping a scanner batch (the teacher closes
// the scanning window mid-batch) must end cleanly: the library's threads must
// not go on running on objects that the end of the process destroys.
#include "platform/process.h"
#include "storetestsupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ScanExitTest, ProcessEndingMidScannerBatchEndsCleanly)
{
    struct Case {
        const char* name;
        std::vector<std::string> stops;  // the child's last argument
    };
    const Case cases[] = {
        {"after StopScan", {}},
        {"after StopScan and StopScanServer", {"server"}},
    };
    for (const Case& c : cases) {
        const std::string tmp = storetest::makeTempFolder();
        ASSERT_FALSE(tmp.empty());
        std::vector<std::string> args = {tmp, "2"};
        args.insert(args.end(), c.stops.begin(), c.stops.end());
        const int64_t pid = platform::startProcess(SCANEXIT_CHILD, args);
        ASSERT_GT(pid, 0);
        // 0: stopped mid-batch and ended; 128 + signal: the heap was corrupted
        // (an abort from the allocator, or a segmentation fault).
        EXPECT_EQ(platform::waitProcess(pid, 60000), 0) << c.name;
        storetest::removeTree(tmp);
    }
}

// Picking scanner mode loads the scanner library and its backends; closing
// the window then ends the process. The backends' static data is destroyed
// by the end of the process, so the scanner layer must have been closed by
// the library's stop before: never from a static destructor.
TEST(ScanExitTest, ProcessEndingAfterScannerModeClosesScannerLayerFirst)
{
    const std::string tmp = storetest::makeTempFolder();
    ASSERT_FALSE(tmp.empty());
    const int64_t pid = platform::startProcess(SCANNEREXIT_CHILD, {tmp, BACKENDLIKE_SANE});
    ASSERT_GT(pid, 0);
    const int code = platform::waitProcess(pid, 60000);
    storetest::removeTree(tmp);
    if (code == 4)
        GTEST_SKIP() << "the scanner library of the test is not owned by root";
    // 3: SANE's test device was not listed; 134: sane_exit ran after the
    // backend's static data was gone.
    EXPECT_EQ(code, 0);
}

}  // namespace
