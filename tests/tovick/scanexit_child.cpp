// A client process that ends in the middle of a scanner batch: it starts the
// scan server and a scanner subject through the library's exports, waits for
// the first saved pages, stops the subject (and, with "server", the scan
// server) without waiting, and returns from main at once, as the client does
// when the teacher closes the scanning window mid-batch.
//
//   scanexit_child <work folder> <pages to wait for> [server]
//
// Exit 0 after the stop; 1 when the batch never began; 2 on bad arguments.
#include "tovick.h"

#include "folderscansource.h"
#include "pipeline/identifyservice.h"
#include "pipeline/librarysettings.h"
#include "pipeline/mytemplatemanager.h"
#include "pipeline/widetext.h"
#include "roadcrops.h"
#include "roadlibrary.h"
#include "sanetestconfig.h"
#include "scanmessagelog.h"
#include "scanroadfixture.h"
#include "standinserver.h"
#include "store/databaseholdermanager.h"

#include "platform/system.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr int kSubject = 3;

int setupFailed(const char* what)
{
    std::fprintf(stderr, "scanexit_child: %s failed\n", what);
    return 2;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string tmp = argv[1];
    const int pages = std::atoi(argv[2]);
    const bool stopServer = argc > 3 && std::string(argv[3]) == "server";
    // The engine traces to the standard output; the test reads only the code.
    std::freopen("/dev/null", "w", stdout);

    const std::string examFolder = scanroad::makeRoadFolders(tmp);
    standin::StandInServer server;
    if (!server.start())
        return setupFailed("server");
    scanroad::setRoadLibrary(tmp, server.baseUrl());
    auto store = CDataBaseHolderManager::GetInstance();
    store->setRootFolder(examFolder);
    if (store->init() != 0 || !store->getOrOpenDataBaseHolder(kSubject))
        return setupFailed("store");
    CIdentifyService::setFreeSpaceQuery([](const std::string&, uint64_t& bytes) {
        bytes = kScanFreeSpaceNeeded;
        return true;
    });

    const std::string sheets = tmp + "/feeder";
    const scanroad::RoadBatch batch = scanroad::makeRoadBatch(sheets, 10, {}, true);
    // The crops every recognised paper holds; the optional pair is not asked for.
    std::vector<CQtImgeInfo> images = scanroad::writtenCrops(batch.sheets, false);
    if (CMyTemplateManager::GetInstance()->LoadTemplate(kSubject, batch.pages, int(batch.pages.size()), images) != 0)
        return setupFailed("template");
    sanetest::useTestBackend();
    auto source = std::make_shared<sanetest::FolderScanSource>(sheets);
    platform::twain::RegisterSourceProvider(source);
    std::vector<SCANNER_INFO> scanners;
    GetScannerList(scanners);
    int sourceId = -1;
    for (const SCANNER_INFO& s : scanners)
        if (std::string(s.product_name) == "Folder feeder")
            sourceId = int(s.id);
    if (sourceId < 0)
        return setupFailed("scanner list");

    scantest::ScanMessageLog log;
    SetScanHwnd(log.hwnd);
    if (!StartScanServer())
        return setupFailed("StartScanServer");
    if (StartScan(kSubject, 1, sourceId) != 0)
        return setupFailed("StartScan");
    if (!log.waitFor([&] { return log.count(WM_SCANER_PAGE_SAVED) >= pages; }, 20000))
        return 1;
    StopScan(kSubject);
    if (stopServer)
        StopScanServer();
    std::fprintf(stderr, "scanexit_child: stopped after %d pages\n", log.count(WM_SCANER_PAGE_SAVED));
    return 0;
}
