// The TWAIN-shaped source manager over SANE's `test` backend.
#include "platform/twain/twainapp.h"
#include "platform/twain/twainsource.h"
#include "sanetestconfig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform::twain;

namespace {

std::string tempFolder()
{
    char tmpl[] = "/tmp/twaintest.XXXXXX";
    return mkdtemp(tmpl);
}

struct Page {
    BITMAPINFOHEADER header;
    std::vector<uint8_t> bytes;
};

// Collects the pages of the native transfer loop.
class CollectingApp : public TwainApp {
public:
    std::vector<Page> pages;
    int stopAfter = -1;

protected:
    void onNativePage(const BITMAPINFOHEADER* dib, size_t bytes) override
    {
        Page p;
        p.header = *dib;
        const uint8_t* b = reinterpret_cast<const uint8_t*>(dib);
        p.bytes.assign(b, b + bytes);
        pages.push_back(p);
    }
    bool shouldStopTransfer() override { return int(pages.size()) == stopAfter; }
};

// Opens the first listed source and enables it; the test's assertions run on
// what the transfer delivered.
void scanAll(CollectingApp& app)
{
    ASSERT_TRUE(app.connectDSM());
    ASSERT_FALSE(app.dataSources().empty());
    ASSERT_TRUE(app.loadDS(app.dataSources()[0].Id));
    ASSERT_TRUE(app.enableDS(false));
    ASSERT_TRUE(app.runMessageLoop());
    EXPECT_EQ(app.dsmState(), 6);
    TW_UINT32 mechanism = 99;
    ASSERT_TRUE(app.getCurrentCap(ICAP_XFERMECH, mechanism));
    EXPECT_EQ(mechanism, TWSX_NATIVE);
    app.initiateTransferNative();
    EXPECT_EQ(app.dsmState(), 5);
}

}  // namespace

TEST(TwainScannerLibrary, LoadedOnlyFromARootOwnedFileOthersCannotWrite)
{
    const std::string dir = tempFolder();
    const std::string file = dir + "/libsane.so.1";
    std::ofstream(file) << "x";
    std::string reason;
    EXPECT_TRUE(scannerLibraryTrusted(scannerLibraryPath(), reason)) << reason;

    struct Case {
        const char* name;
        mode_t mode;
        bool trustedWhenRoot;
    } cases[] = {
        {"owner-only write", 0644, true},
        {"group may write", 0664, false},
        {"others may write", 0646, false},
    };
    const bool root = geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        EXPECT_EQ(scannerLibraryTrusted(file, reason), root && c.trustedWhenRoot) << reason;
    }
    if (root) {
        ASSERT_EQ(chmod(file.c_str(), 0644), 0);
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(scannerLibraryTrusted(file, reason));
        EXPECT_NE(reason.find("root"), std::string::npos);
    }
    // A link is judged by the file it leads to.
    const std::string link = dir + "/link.so";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    EXPECT_FALSE(scannerLibraryTrusted(link, reason));
    EXPECT_FALSE(scannerLibraryTrusted(dir, reason));
    EXPECT_FALSE(scannerLibraryTrusted(dir + "/missing.so", reason));
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(TwainSane, ListsEachTestDeviceAsASourceWithItsIdentity)
{
    sanetest::TestDevice d;
    d.devices = 2;
    sanetest::useTestBackend(d);
    TwainApp app;
    ASSERT_TRUE(app.connectDSM());
    ASSERT_EQ(app.dataSources().size(), 2u);
    const TW_IDENTITY& a = app.dataSources()[0];
    const TW_IDENTITY& b = app.dataSources()[1];
    EXPECT_NE(a.Id, 0u);
    EXPECT_NE(a.Id, b.Id);
    EXPECT_STREQ(a.Manufacturer, "Noname");
    EXPECT_STREQ(a.ProductName, "frontend-tester (test:0)");
    EXPECT_STREQ(b.ProductName, "frontend-tester (test:1)");
    EXPECT_NE(app.m_MyInfo.Id, 0u);  // the manager gave the application its id

    // The same device keeps its id when the list is read again.
    app.disconnectDSM();
    ASSERT_TRUE(app.connectDSM());
    EXPECT_EQ(app.dataSources()[1].Id, b.Id);
    // An unknown id cannot be opened.
    EXPECT_FALSE(app.loadDS(b.Id + 100));
    EXPECT_EQ(app.dsmState(), 3);
}

// Every sheet of the feeder arrives as a bitmap of the device's kind.
TEST(TwainSane, FeederPagesArriveAsBitmapsOfEachKind)
{
    struct Case {
        const char* mode;
        int depth;
        uint16_t bits;
    } cases[] = {{"Gray", 1, 1}, {"Gray", 8, 8}, {"Color", 8, 24}, {"Color", 16, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.depth));
        sanetest::TestDevice d;
        d.mode = c.mode;
        d.depth = c.depth;
        d.picture = "Solid black";
        sanetest::useTestBackend(d);
        CollectingApp app;
        scanAll(app);
        // The test device's feeder holds ten sheets.
        ASSERT_EQ(app.pages.size(), 10u);
        const Page& p = app.pages[0];
        EXPECT_EQ(p.header.biBitCount, c.bits);
        // 80 x 100 mm at 25 dpi.
        EXPECT_NEAR(p.header.biWidth, 79, 1);
        EXPECT_NEAR(p.header.biHeight, 98, 1);
        const size_t palette = c.bits == 24 ? 0 : (size_t(1) << c.bits);
        const size_t pixelsAt = sizeof(BITMAPINFOHEADER) + palette * 4;
        ASSERT_EQ(p.bytes.size(), pixelsAt + dibStride(p.header.biWidth, c.bits) * p.header.biHeight);
        // Solid black: whatever the kind, the first pixel reads black.
        const uint8_t* px = p.bytes.data() + pixelsAt;
        if (c.bits == 24) {
            EXPECT_EQ(px[0] + px[1] + px[2], 0);
        } else {
            const size_t index = c.bits == 8 ? px[0] : (px[0] >> 7);
            const uint8_t* q = p.bytes.data() + sizeof(BITMAPINFOHEADER) + 4 * index;
            EXPECT_EQ(q[0] + q[1] + q[2], 0);
        }
        app.disconnectDSM();
    }
}

TEST(TwainSane, StopAfterAPageGivesUpTheRest)
{
    sanetest::useTestBackend();
    CollectingApp app;
    app.stopAfter = 3;
    scanAll(app);
    EXPECT_EQ(app.pages.size(), 3u);
    // Out of order: no page is ready any more.
    TW_HANDLE page = nullptr;
    TW_IDENTITY source = *app.dataSource();
    EXPECT_EQ(DSM_Entry(&app.m_MyInfo, &source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &page), TWRC_FAILURE);
    TW_STATUS status;
    ASSERT_EQ(DSM_Entry(&app.m_MyInfo, &source, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    EXPECT_EQ(status.ConditionCode, TWCC_SEQERROR);
    // The source has no settings window of its own.
    app.disableDS();
    EXPECT_FALSE(app.enableDSUIOnly());
}

// A scanner library that fails the check is not loaded: no SANE source, but
// the sources of registered providers are still there.
TEST(TwainSane, UntrustedLibraryGivesNoSaneSources)
{
    const std::string dir = tempFolder();
    sanetest::useTestBackend();
    const std::string copy = dir + "/libsane.so.1";
    std::system(("cp '" + scannerLibraryPath() + "' '" + copy + "'").c_str());
    chmod(copy.c_str(), 0666);

    class OneSource : public SourceProvider {
    public:
        std::vector<SourceDescription> list() override { return {{"own:1", "Maker", "Family", "Own source"}}; }
        std::unique_ptr<ScanDevice> open(const std::string&, std::string& error) override
        {
            error = "not for scanning";
            return nullptr;
        }
    };
    auto own = std::make_shared<OneSource>();
    RegisterSourceProvider(own);
    const std::string saved = scannerLibraryPath();
    setScannerLibraryPath(copy);
    {
        TwainApp app;
        ASSERT_TRUE(app.connectDSM());
        ASSERT_EQ(app.dataSources().size(), 1u);
        EXPECT_STREQ(app.dataSources()[0].ProductName, "Own source");
    }
    setScannerLibraryPath(saved);
    UnregisterSourceProvider(own);
    std::system(("rm -rf '" + dir + "'").c_str());
}
