// The identification service: the free-space check before scanning, and the
// start and stop of its three children.
#include "pipeline/identifyservice.h"
#include "scanmessagelog.h"
#include "store/resulthandler.h"
#include "store/studentmatcher.h"

#include <gtest/gtest.h>

TEST(IdentifyService, StartsOnlyWithTwoGibibytesFree)
{
    // The limit itself is enough: 1 << 31 is 2147483648 bytes, and 2147483647 is refused. An
    // unknown size is refused too, with a notice of its own.
    struct Case {
        const char* name;
        bool known;
        uint64_t freeBytes;
        bool starts;
        const char* notice;
    } cases[] = {
        {"exactly 2 GiB", true, uint64_t(1) << 31, true, nullptr},
        {"one byte less", true, (uint64_t(1) << 31) - 1, false, "当前空余空间不足2G,请清理磁盘再进行扫描"},
        {"space unknown", false, 0, false, "检查磁盘剩余空间失败!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The query is static and refers to this round's case. Each round replaces it, and it is
        // taken out after the loop, when the cases are about to go out of scope.
        CIdentifyService::setFreeSpaceQuery([&](const std::string&, uint64_t& bytes) {
            bytes = c.freeBytes;
            return c.known;
        });
        scantest::ScanMessageLog log;
        CIdentifyService service;
        // Set before Start, because a refusal is reported to this window during that call.
        service.setScanHwnd(log.hwnd);
        EXPECT_EQ(service.Start(), c.starts);
        if (c.starts) {
            // Start can return before the children are running, so their states are waited for.
            ASSERT_TRUE(log.waitFor([&] {
                return service.identifor()->state() == SERVICE_RUNNING &&
                    service.resultHandler()->state() == SERVICE_RUNNING &&
                    service.studentMatcher()->state() == SERVICE_RUNNING;
            }));
            // Stopping the service ends all three children.
            ASSERT_TRUE(service.Stop());
            // Once the service itself is idle, its children must already be.
            ASSERT_TRUE(log.waitFor([&] { return service.state() == SERVICE_IDLE; }));
            EXPECT_EQ(service.identifor()->state(), SERVICE_IDLE);
            EXPECT_EQ(service.resultHandler()->state(), SERVICE_IDLE);
            EXPECT_EQ(service.studentMatcher()->state(), SERVICE_IDLE);
            EXPECT_EQ(log.count(WM_SCAN_ERROR_NOTICE), 0);
        } else {
            // Delivers the waiting notice to the log before it is counted.
            log.pump();
            ASSERT_EQ(log.count(WM_SCAN_ERROR_NOTICE), 1);
            EXPECT_EQ(log.seen[0].text, c.notice);
            EXPECT_EQ(log.seen[0].lParam, 0);
            EXPECT_EQ(service.state(), SERVICE_IDLE);
            EXPECT_EQ(service.identifor()->state(), SERVICE_IDLE);
        }
    }
    CIdentifyService::setFreeSpaceQuery(nullptr);
}
