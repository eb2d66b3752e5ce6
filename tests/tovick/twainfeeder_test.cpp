// The scanner thread over SANE's test device: pages saved, recorded, queued
// and reported; pause, stop, continuation and failures.
#include "pipeline/scantaskmanager.h"
#include "pipeline/separatethreadtwainfeeder.h"
#include "sanetestconfig.h"
#include "scanmessagelog.h"
#include "storetestsupport.h"

#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <thread>

using scantest::ScanMessageLog;

namespace {

constexpr int kSubject = 7;

class FeederTest : public storetest::StoreFixture {
protected:
    void SetUp() override
    {
        storetest::StoreFixture::SetUp();
        sanetest::useTestBackend();
        // The feeder records its pages in the process's store.
        store = CDataBaseHolderManager::GetInstance();
        store->setRootFolder(root);
        ASSERT_EQ(store->init(), 0);
        batch = root + "/7/exam/scaner_img/1700000000";
        platform::makeFolders(batch);
        std::string created;
        folderId = store->insertFolder(kSubject, batch, created);
        ASSERT_GT(folderId, 0);
        CScanTaskManager::GetInstance()->setBatchHold(false);
    }

    // Prepares a session as the image scan worker does.
    void prepare(CSeparateThreadTwainFeeder& f)
    {
        std::vector<SCANNER_INFO> list;
        ASSERT_EQ(f.GetScannerList(list), 2);
        f.setBatchFolder(batch);
        f.setSourceId(int(list[0].id));
        f.setScanHwnd(log.hwnd);
        f.setSubject(kSubject);
        f.setFolderId(folderId);
        f.setPageCounter(0);
        f.setPhase(FEEDER_OPENING);
        f.setStartedByWorker(1);
    }
    // Starts the session and, as the worker does once the source is enabled,
    // begins the recognition batch.
    void startAndRecognise(CSeparateThreadTwainFeeder& f)
    {
        ASSERT_TRUE(f.Start());
        ASSERT_TRUE(log.waitFor([&] { return f.phase() != FEEDER_OPENING; }));
        f.setPhase(FEEDER_RECOGNISING);
    }

    int storedFiles()
    {
        return store->getDB()->execScalar(
            ("select count(*) from file where folder_id=" + std::to_string(folderId)).c_str());
    }
    int folderTotal()
    {
        return store->getDB()->execScalar(
            ("select total from folder where folder_id=" + std::to_string(folderId)).c_str());
    }
    std::vector<std::string> drainPages(CSeparateThreadTwainFeeder& f)
    {
        std::vector<std::string> out;
        std::string p;
        while (f.takePage(p))
            out.push_back(p);
        return out;
    }
    bool ended(CSeparateThreadTwainFeeder& f)
    {
        return log.waitFor([&] { return f.state() == SERVICE_IDLE; });
    }

    std::shared_ptr<CDataBaseHolderManager> store;
    std::string batch;
    int folderId = 0;
    ScanMessageLog log;
};

std::string pageName(int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "/scaner_%07d.jpg", n);
    return name;
}

}  // namespace

// A session that ends by itself: each sheet of the feeder becomes a numbered
// JPEG, a file row, a queued path and a 1102; then 1101. A continued session
// numbers on in the same batch.
TEST_F(FeederTest, SavesRecordsQueuesAndReportsEveryPage)
{
    CSeparateThreadTwainFeeder f;
    prepare(f);
    startAndRecognise(f);
    ASSERT_TRUE(ended(f));
    log.pump();

    std::vector<std::string> pages = drainPages(f);
    ASSERT_EQ(pages.size(), 11u);  // ten sheets and the end marker
    EXPECT_EQ(pages.back(), "");
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(pages[n - 1], batch + pageName(n));
        cv::Mat image = cv::imread(pages[n - 1], cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(image.channels(), 3);
    }
    EXPECT_EQ(storedFiles(), 10);
    EXPECT_EQ(folderTotal(), 10);
    EXPECT_EQ(f.phase(), FEEDER_CLOSED);

    EXPECT_EQ(log.order(), (std::vector<UINT>{WM_SCANER_OPEN_RESULT, WM_SCANER_PAGE_SAVED, WM_SCANER_STOPED}));
    EXPECT_EQ(log.only(WM_SCANER_OPEN_RESULT)[0].wParam, WPARAM(kSubject));
    EXPECT_EQ(log.only(WM_SCANER_OPEN_RESULT)[0].lParam, 1);
    std::vector<scantest::Received> saved = log.only(WM_SCANER_PAGE_SAVED);
    ASSERT_EQ(saved.size(), 10u);
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(saved[n - 1].count, n);
        EXPECT_EQ(saved[n - 1].folderId, folderId);
        EXPECT_EQ(saved[n - 1].subject, kSubject);
    }
    EXPECT_EQ(log.only(WM_SCANER_STOPED)[0].wParam, WPARAM(kSubject));

    // The teacher lays in the next sheets and continues the batch.
    log.seen.clear();
    f.continueScanning();
    ASSERT_TRUE(ended(f));
    log.pump();
    pages = drainPages(f);
    ASSERT_EQ(pages.size(), 11u);
    EXPECT_EQ(pages.front(), batch + pageName(11));
    EXPECT_EQ(pages[9], batch + pageName(20));
    EXPECT_EQ(storedFiles(), 20);
    EXPECT_EQ(folderTotal(), 20);
    EXPECT_EQ(log.count(WM_SCANER_STOPED), 1);
}

// A scanned sheet is a student's page: the user's alone, whatever the umask.
TEST_F(FeederTest, ScannedPagesAreTheUsersAlone)
{
    const mode_t umaskBefore = ::umask(022);
    CSeparateThreadTwainFeeder f;
    prepare(f);
    startAndRecognise(f);
    ASSERT_TRUE(ended(f));
    ::umask(umaskBefore);
    log.pump();
    std::vector<std::string> pages = drainPages(f);
    ASSERT_EQ(pages.size(), 11u);
    pages.pop_back();  // the end marker
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        struct stat st {};
        ASSERT_EQ(::stat(page.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);
    }
}

// Until the recognition batch runs, pages wait; a stop then saves nothing and
// posts no 1101, but the end marker is queued.
TEST_F(FeederTest, StopWhileWaitingForTheBatchSavesNothing)
{
    CSeparateThreadTwainFeeder f;
    prepare(f);
    ASSERT_TRUE(f.Start());
    ASSERT_TRUE(log.waitFor([&] { return log.count(WM_SCANER_OPEN_RESULT) == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(f.pageCounter(), 0);
    ASSERT_TRUE(f.Stop());
    ASSERT_TRUE(ended(f));
    log.pump();
    EXPECT_EQ(drainPages(f), std::vector<std::string>{""});
    EXPECT_EQ(storedFiles(), 0);
    EXPECT_EQ(log.count(WM_SCANER_STOPED), 0);
    EXPECT_EQ(log.count(WM_SCANER_PAGE_SAVED), 0);
}

// A pause holds the pages back; after the resume every sheet arrives.
TEST_F(FeederTest, PauseDelaysPagesWithoutLosingAny)
{
    CSeparateThreadTwainFeeder f;
    prepare(f);
    startAndRecognise(f);
    ASSERT_TRUE(f.Pause());
    EXPECT_FALSE(f.Pause());  // already pending
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const int duringPause = f.pageCounter();
    EXPECT_LE(duringPause, 1);
    ASSERT_TRUE(f.Resume());
    EXPECT_FALSE(f.Resume());
    ASSERT_TRUE(ended(f));
    log.pump();
    EXPECT_EQ(f.pageCounter(), 10);
    EXPECT_EQ(storedFiles(), 10);
    EXPECT_EQ(log.count(WM_SCANER_STOPED), 1);
}

// A recognition alert ended the batch: the feeder's own end is not reported.
TEST_F(FeederTest, NoStopMessageAfterARecognitionAlert)
{
    CSeparateThreadTwainFeeder f;
    prepare(f);
    CScanTaskManager::GetInstance()->setBatchHold(true);
    startAndRecognise(f);
    ASSERT_TRUE(ended(f));
    log.pump();
    CScanTaskManager::GetInstance()->setBatchHold(false);
    EXPECT_EQ(log.count(WM_SCANER_PAGE_SAVED), 10);
    EXPECT_EQ(log.count(WM_SCANER_STOPED), 0);
}

// A source that cannot be opened: the notice with a window, silence without
// one; the end marker is queued either way.
TEST_F(FeederTest, UnreachableSourceGivesTheNoticeOrEndsQuietly)
{
    for (bool window : {true, false}) {
        SCOPED_TRACE(window ? "with window" : "without window");
        log.seen.clear();
        CSeparateThreadTwainFeeder f;
        prepare(f);
        f.setSourceId(999);
        if (!window)
            f.setScanHwnd(nullptr);
        ASSERT_TRUE(f.Start());
        ASSERT_TRUE(ended(f));
        log.pump();
        EXPECT_EQ(drainPages(f), std::vector<std::string>{""});
        if (window) {
            EXPECT_FALSE(f.reachable());
            ASSERT_EQ(log.seen.size(), 1u);
            EXPECT_EQ(log.seen[0].msg, UINT(WM_SCAN_ERROR_NOTICE));
            EXPECT_EQ(log.seen[0].lParam, kSubject);
            EXPECT_EQ(log.seen[0].count, 1);
            EXPECT_EQ(log.seen[0].text, "无法连接到扫描仪,请检测是否连接到扫描仪并打开电源开关.");
        } else {
            EXPECT_TRUE(log.seen.empty());
        }
    }
}

// A page that cannot be saved is reported and neither recorded nor queued;
// its number goes to the next page.
TEST_F(FeederTest, UnsavablePageIsReportedNotRecorded)
{
    CSeparateThreadTwainFeeder f;
    prepare(f);
    f.setBatchFolder(root + "/missing-folder");
    startAndRecognise(f);
    ASSERT_TRUE(ended(f));
    log.pump();
    EXPECT_EQ(drainPages(f), std::vector<std::string>{""});
    EXPECT_EQ(storedFiles(), 0);
    EXPECT_EQ(f.pageCounter(), 0);
    EXPECT_EQ(log.count(WM_SCAN_ERROR_NOTICE), 10);
    EXPECT_EQ(log.only(WM_SCAN_ERROR_NOTICE)[0].lParam, kSubject);
    EXPECT_EQ(log.count(WM_SCANER_PAGE_SAVED), 0);
    EXPECT_EQ(log.count(WM_SCANER_STOPED), 1);
}

TEST(FeederPageConversion, BitmapsOfEachDepthBecomeThreeChannelImages)
{
    // 2 x 2 pixels; rows bottom-up, padded to 4 bytes.
    auto header = [](int bits, int height, uint32_t colours) {
        BITMAPINFOHEADER h = {};
        h.biSize = sizeof h;
        h.biWidth = 2;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = uint16_t(bits);
        h.biClrUsed = colours;
        return h;
    };
    auto build = [](const BITMAPINFOHEADER& h, std::vector<RGBQUAD> palette, std::vector<uint8_t> rows) {
        std::vector<uint8_t> b(sizeof h + palette.size() * 4 + rows.size());
        std::memcpy(b.data(), &h, sizeof h);
        if (!palette.empty())
            std::memcpy(b.data() + sizeof h, palette.data(), palette.size() * 4);
        std::memcpy(b.data() + sizeof h + palette.size() * 4, rows.data(), rows.size());
        return b;
    };
    const RGBQUAD red = {0, 0, 255, 0}, blue = {255, 0, 0, 0};
    std::vector<RGBQUAD> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        cv::Vec3b topLeft, bottomRight;  // blue, green, red
    } cases[] = {
        // 1 bit: bottom row "01", top row "00"; colours from the palette.
        {"1-bit palette",
         build(header(1, 2, 2), {red, blue}, {0x40, 0, 0, 0, 0x00, 0, 0, 0}),
         true,
         {0, 0, 255},
         {255, 0, 0}},
        {"8-bit palette", build(header(8, 2, 0), grey, {10, 20, 0, 0, 30, 40, 0, 0}), true, {30, 30, 30}, {20, 20, 20}},
        {"24-bit",
         build(header(24, 2, 0), {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}),
         true,
         {7, 8, 9},
         {4, 5, 6}},
        {"top-down rows",
         build(header(8, -2, 0), grey, {10, 20, 0, 0, 30, 40, 0, 0}),
         true,
         {10, 10, 10},
         {40, 40, 40}},
        {"4-bit unsupported",
         build(header(4, 2, 16), std::vector<RGBQUAD>(16), {0, 0, 0, 0, 0, 0, 0, 0}),
         false,
         {},
         {}},
        {"rows cut short", build(header(24, 2, 0), {}, {1, 2, 3, 4}), false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat image;
        const bool ok = CSeparateThreadTwainFeeder::dibToImage(
            reinterpret_cast<const BITMAPINFOHEADER*>(c.bytes.data()), c.bytes.size(), image);
        ASSERT_EQ(ok, c.ok);
        if (!ok)
            continue;
        ASSERT_EQ(image.type(), CV_8UC3);
        EXPECT_EQ(image.at<cv::Vec3b>(0, 0), c.topLeft);
        EXPECT_EQ(image.at<cv::Vec3b>(1, 1), c.bottomRight);
    }
}
