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

}  // namespace
