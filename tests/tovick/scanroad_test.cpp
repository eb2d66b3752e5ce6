// The scan road end to end: generated answer sheets go from the store's batch
// rows (or from a scanner) through the identification service, the engine,
// the result handler and the student matcher into result.db3, and every step
// reaches the scan window by message.
#include "folderscansource.h"
#include "markingroutes.h"
#include "pipeline/identifyservice.h"
#include "pipeline/librarysettings.h"
#include "pipeline/mytemplatemanager.h"
#include "pipeline/recognitionflags.h"
#include "pipeline/separatethreadtwainfeeder.h"
#include "pipeline/widetext.h"
#include "roadcrops.h"
#include "roadlibrary.h"
#include "sanetestconfig.h"
#include "scanmessagelog.h"
#include "scanroadfixture.h"
#include "standinserver.h"
#include "storetestsupport.h"

#include <algorithm>
#include <filesystem>
#include <map>

using scanroad::PaperKind;

namespace {

constexpr int kSubject = 3;

class ScanRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmp = storetest::makeTempFolder();
        ASSERT_FALSE(tmp.empty());
        examFolder = scanroad::makeRoadFolders(tmp);
        ASSERT_TRUE(server.start());
        scanroad::setRoadLibrary(tmp, server.baseUrl());
        store = CDataBaseHolderManager::GetInstance();
        store->setRootFolder(examFolder);
        ASSERT_EQ(store->init(), 0);
        ASSERT_NE(store->getOrOpenDataBaseHolder(kSubject), nullptr);
        CIdentifyService::setFreeSpaceQuery([](const std::string&, uint64_t& bytes) {
            bytes = kScanFreeSpaceNeeded;
            return true;
        });
    }
    void TearDown() override
    {
        server.stop();
        platform::setProgramFolder("");
        storetest::removeTree(tmp);
    }

    // The server knows the students of the given exam numbers.
    void knowStudents(const std::vector<scanroad::RoadPaper>& papers)
    {
        std::string data;
        int id = 100;
        for (const scanroad::RoadPaper& p : papers) {
            if (p.kind == PaperKind::blankExamNumber)
                continue;
            data += std::string(data.empty() ? "" : ",") + "{\"student_card\":\"" + p.examNumber +
                "\",\"student_id\":\"" + std::to_string(++id) +
                "\",\"student_name\":\"S\",\"class_name\":\"C1\",\"school_id\":1,"
                "\"class_id\":7}";
        }
        server.setRoute(standin::makeRoute("POST", "/api/get-student", "{\"status\":1,\"data\":[" + data + "]}"));
    }

    // The template with the crop images every recognised paper must hold.
    void loadTemplate(const scanroad::RoadBatch& batch)
    {
        std::vector<CQtImgeInfo> images = scanroad::writtenCrops(batch.sheets);
        ASSERT_EQ(
            CMyTemplateManager::GetInstance()->LoadTemplate(kSubject, batch.pages, int(batch.pages.size()), images), 0);
    }

    struct StoredPaper {
        int state = 0;
        std::string code;
        std::string studentId;
        std::vector<int> exceptions;
    };
    // Imports the folder as a batch of the subject and recognises it through
    // the identification service until the subject ends; request: the
    // batch's import record, filled by the store.
    void recogniseFolder(const std::string& folder, FILE_INFO_MSG& request)
    {
        request.file_path = folder;
        request.subject = kSubject;
        ASSERT_EQ(store->insertScanFile(kSubject, &request), 0);
        {
            CIdentifyService service;
            service.setScanHwnd(log.hwnd);
            ASSERT_TRUE(service.Start());
            ASSERT_EQ(service.startScan(kSubject, 0, 0), 0);
            ASSERT_TRUE(log.waitFor(
                [&] { return log.count(WM_IDENTIFOR_SUBJECT_END) == 1 && service.getScanStatus(kSubject) == 0; },
                300000));
            ASSERT_TRUE(service.Stop());
            ASSERT_TRUE(log.waitFor([&] { return service.state() == SERVICE_IDLE; }));
        }
        log.pump();
    }

    // The subject's papers in saving order.
    std::vector<StoredPaper> storedPapers()
    {
        std::vector<StoredPaper> out;
        CppSQLite3DB& db = *store->getDataBaseHolder(kSubject)->getDB();
        CppSQLite3Query q =
            db.execQuery("select student_paper_id, paper_state, student_code, student_id from student_paper "
                         "order by student_paper_id");
        std::vector<int> ids;
        for (; !q.eof(); q.nextRow()) {
            ids.push_back(q.getIntField(0));
            StoredPaper p;
            p.state = q.getIntField(1);
            p.code = q.getStringField(2);
            p.studentId = q.getStringField(3);
            out.push_back(p);
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            CppSQLite3Query e =
                db.execQuery(("select exception_type from exception where student_paper_id=" + std::to_string(ids[i]) +
                              " order by exception_type")
                                 .c_str());
            for (; !e.eof(); e.nextRow())
                out[i].exceptions.push_back(e.getIntField(0));
        }
        return out;
    }

    // What each kind of paper becomes in the store.
    static void expectStored(const std::vector<scanroad::RoadPaper>& papers, const std::vector<StoredPaper>& stored)
    {
        ASSERT_EQ(stored.size(), papers.size());
        for (size_t i = 0; i < papers.size(); ++i) {
            SCOPED_TRACE("paper " + std::to_string(i + 1));
            switch (papers[i].kind) {
            case PaperKind::normal:
                EXPECT_EQ(stored[i].state, 0);
                EXPECT_EQ(stored[i].code, papers[i].examNumber);
                EXPECT_NE(stored[i].studentId, "-1");
                EXPECT_TRUE(stored[i].exceptions.empty());
                break;
            case PaperKind::missingPage:
            case PaperKind::otherSubject:
                EXPECT_EQ(stored[i].state, 1);
                EXPECT_EQ(stored[i].exceptions, std::vector<int>{0});
                break;
            case PaperKind::blankExamNumber:
                EXPECT_EQ(stored[i].state, 16);
                EXPECT_EQ(stored[i].exceptions, std::vector<int>{4});
                break;
            }
        }
    }

    std::string tmp, examFolder;
    standin::StandInServer server;
    std::shared_ptr<CDataBaseHolderManager> store;
    scantest::ScanMessageLog log;
};

}  // namespace

TEST_F(ScanRoadTest, FolderBatchOfGeneratedPapersReachesTheStore)
{
    const scanroad::RoadBatch batch = scanroad::makeRoadBatch(
        tmp + "/sheets", 20,
        {{6, PaperKind::missingPage}, {10, PaperKind::otherSubject}, {14, PaperKind::blankExamNumber}});
    knowStudents(batch.papers);
    loadTemplate(batch);
    FILE_INFO_MSG request;
    ASSERT_NO_FATAL_FAILURE(recogniseFolder(tmp + "/sheets", request));
    ASSERT_EQ(request.total, 40);

    expectStored(batch.papers, storedPapers());
    // One alert 0 per recognised paper whose files passed, nothing else.
    const std::vector<scantest::Received> alerts = log.only(WM_IDENTIFY_ALERT);
    EXPECT_EQ(alerts.size(), 18u);
    for (const auto& a : alerts)
        EXPECT_EQ(a.wParam, 0u);
    // The batch taken comes first, before any paper is read: the whole
    // folder, 20 papers of 40 images.
    ASSERT_EQ(log.count(WM_IDENTIFOR_BATCH_TAKEN), 1);
    EXPECT_EQ(log.seen.front().msg, UINT(WM_IDENTIFOR_BATCH_TAKEN));
    EXPECT_EQ(log.seen.front().subject, kSubject);
    EXPECT_EQ(log.seen.front().folderId, request.folder_id);
    EXPECT_EQ(log.seen.front().count, 20);
    EXPECT_EQ(log.seen.front().lParam, 40);
    // Progress and exception counts while the batch ran; the subject's end last.
    EXPECT_EQ(log.seen[1].msg, UINT(WM_IDENTIFY_ALERT));
    EXPECT_EQ(log.seen.back().msg, UINT(WM_IDENTIFOR_SUBJECT_END));
    EXPECT_EQ(log.seen.back().lParam, request.folder_id);
    ASSERT_GE(log.count(WM_SCANNED_EXCEPTION), 1);
    EXPECT_EQ(log.only(WM_SCANNED_EXCEPTION).back().lParam, 3) << "three exception papers";
    const std::vector<scantest::Received> saved = log.only(WM_IDENTIFOR_PAPER_SAVED);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.back().count, 40) << "every image of the batch consumed";
    // The batch's images are all recognised.
    EXPECT_EQ(store->getDB()->execScalar("select count(*) from file where state=2"), 40);
}

// One bad page costs only its own paper: a batch of three two-page papers
// whose last image is empty (a scan cut off) stores the two good papers read
// and the third as an image exception holding the empty file; a folder of two
// text files named like images becomes one image exception, not "done".
TEST_F(ScanRoadTest, BadPagesCostOnlyTheirOwnPaper)
{
    const scanroad::RoadBatch batch = scanroad::makeRoadBatch(tmp + "/sheets", 3, {});
    knowStudents(batch.papers);
    loadTemplate(batch);
    std::ofstream(batch.images.back(), std::ios::binary | std::ios::trunc);
    FILE_INFO_MSG request;
    ASSERT_NO_FATAL_FAILURE(recogniseFolder(tmp + "/sheets", request));
    ASSERT_EQ(request.total, 6);

    CppSQLite3DB& db = *store->getDataBaseHolder(kSubject)->getDB();
    auto pagesOf = [&](int state) {
        std::vector<std::string> names;
        CppSQLite3Query q = db.execQuery(("select g.img_path from page g join student_paper p on p.student_paper_id = "
                                          "g.student_paper_id where p.paper_state = " +
                                          std::to_string(state) + " order by g.page_id")
                                             .c_str());
        for (; !q.eof(); q.nextRow())
            names.push_back(std::filesystem::path(q.getStringField(0)).filename().string());
        return names;
    };
    std::vector<StoredPaper> stored = storedPapers();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const StoredPaper& p) { return p.state == 0; }), 2);
    EXPECT_EQ(pagesOf(1), (std::vector<std::string>{"page_00005.jpg", "page_00006.jpg"}));
    for (const StoredPaper& p : stored) {
        if (p.state == 1) {
            EXPECT_EQ(p.exceptions, std::vector<int>{0});
        }
    }
    EXPECT_EQ(log.only(WM_SCANNED_EXCEPTION).back().lParam, 1);
    EXPECT_EQ(store->getDB()->execScalar("select count(*) from file where state=2"), 6);

    const std::string text = tmp + "/text";
    platform::makeFolders(text);
    std::ofstream(text + "/a.jpg") << "not an image";
    std::ofstream(text + "/b.jpg") << "nor this";
    FILE_INFO_MSG second;
    log.seen.clear();
    ASSERT_NO_FATAL_FAILURE(recogniseFolder(text, second));
    ASSERT_EQ(second.total, 2);
    EXPECT_EQ(storedPapers().size(), 4u);
    EXPECT_EQ(pagesOf(1), (std::vector<std::string>{"page_00005.jpg", "page_00006.jpg", "a.jpg", "b.jpg"}));
    EXPECT_EQ(log.only(WM_SCANNED_EXCEPTION).back().lParam, 2);
    EXPECT_EQ(store->getDB()->execScalar("select count(*) from file where state=2"), 8);
}

// An optional pair as the client hands it over: one shared answer area named
// after both questions, a bubble per question, and one image record per
// question of which only the first lists the group. Papers answering the
// first and the second question both pass the file check with the crop of
// the question answered.
TEST_F(ScanRoadTest, OptionalPairAsTheClientHandsItOverPassesTheFileCheck)
{
    scanroad::RoadSheets made;
    made.secondOptionalOnEvenPapers = true;
    scanroad::RoadBatch batch = scanroad::makeRoadBatch(tmp + "/sheets", 4, {}, false, made);
    std::vector<int> pair;
    for (template_page& page : batch.pages)
        for (template_box& box : page.boxes)
            if (box.type == "xuanZuoTi" && box.ids.size() > 1) {
                box.grouped = 1;
                pair.assign(box.ids.begin(), box.ids.end());
            }
    ASSERT_EQ(pair.size(), 2u);
    knowStudents(batch.papers);
    std::vector<CQtImgeInfo> images = scanroad::writtenCrops(batch.sheets, false);
    for (int id : pair) {
        CQtImgeInfo info;
        info.number = id;
        info.kind = 5;
        info.count = 1;
        if (id == pair[0])
            info.numbers = pair;
        images.push_back(info);
    }
    ASSERT_EQ(CMyTemplateManager::GetInstance()->LoadTemplate(kSubject, batch.pages, int(batch.pages.size()), images),
              0);
    FILE_INFO_MSG request;
    ASSERT_NO_FATAL_FAILURE(recogniseFolder(tmp + "/sheets", request));

    expectStored(batch.papers, storedPapers());
    const std::vector<scantest::Received> alerts = log.only(WM_IDENTIFY_ALERT);
    EXPECT_EQ(alerts.size(), 4u);
    for (const auto& a : alerts)
        EXPECT_EQ(a.wParam, 0u) << "the file check held a paper back";
    // Each paper keeps the crop of the question it answered, named after it.
    std::map<std::string, int> crops;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp))
        crops[entry.path().filename().string()] += 1;
    EXPECT_EQ(crops[std::to_string(pair[0]) + ".jpg"], 2);
    EXPECT_EQ(crops[std::to_string(pair[1]) + ".jpg"], 2);
    EXPECT_EQ(crops[std::to_string(pair[0]) + std::to_string(pair[1]) + "_1.jpg"], 0);
}

// Pages from a scanner: the source feeds generated sheets, the last paper
// lacks its second page; the batch ends once the scanner is given up.
TEST_F(ScanRoadTest, ScannerBatchOfGeneratedPapersReachesTheStore)
{
    const std::string sheets = tmp + "/feeder";
    const scanroad::RoadBatch batch = scanroad::makeRoadBatch(sheets, 6, {{6, PaperKind::missingPage}}, true);
    knowStudents(batch.papers);
    loadTemplate(batch);
    sanetest::useTestBackend();
    auto source = std::make_shared<sanetest::FolderScanSource>(sheets);
    platform::twain::RegisterSourceProvider(source);
    std::vector<SCANNER_INFO> scanners;
    CSeparateThreadTwainFeeder::GetInstance()->GetScannerList(scanners);
    auto own = std::find_if(scanners.begin(), scanners.end(),
                            [](const SCANNER_INFO& s) { return std::string(s.product_name) == "Folder feeder"; });
    ASSERT_NE(own, scanners.end());

    {
        CIdentifyService service;
        service.setScanHwnd(log.hwnd);
        ASSERT_TRUE(service.Start());
        ASSERT_EQ(service.startScan(kSubject, 1, int(own->id)), 0);
        ASSERT_TRUE(log.waitFor([&] { return log.count(WM_SCANER_STOPED) == 1; }, 120000));
        // The teacher gives the scanner up: the batch ends with its pages.
        recognitionFlags().scannerBatchOpen = false;
        ASSERT_TRUE(log.waitFor([&] { return log.count(WM_IDENTIFOR_SCANER_OVER) == 1; }, 120000));
        ASSERT_TRUE(log.waitFor(
            [&] { return store->getDB()->execScalar("select count(*) from folder where state=2") == 1; }, 60000));
        ASSERT_TRUE(service.Stop());
        ASSERT_TRUE(log.waitFor([&] { return service.state() == SERVICE_IDLE; }));
    }
    platform::twain::UnregisterSourceProvider(source);
    log.pump();

    ASSERT_EQ(log.count(WM_SCANER_BATCH_BEGIN), 1);
    const scantest::Received begin = log.only(WM_SCANER_BATCH_BEGIN)[0];
    EXPECT_EQ(begin.subject, kSubject);
    EXPECT_EQ(begin.count, 2);
    EXPECT_EQ(log.count(WM_SCANER_PAGE_SAVED), 11);
    EXPECT_EQ(log.order().front(), UINT(WM_SCANER_OPEN_RESULT));
    EXPECT_TRUE(platform::fileExists(begin.text + "/scaner_0000001.jpg"));
    EXPECT_TRUE(platform::fileExists(begin.text + "/scaner_0000011.jpg"));
    EXPECT_EQ(store->getDB()->execScalar("select total from folder"), 11);
    std::vector<StoredPaper> stored = storedPapers();
    ASSERT_EQ(stored.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stored[i].state, 0) << "paper " << i + 1;
    EXPECT_EQ(stored[5].state, 1) << "the paper without its second page";
}
