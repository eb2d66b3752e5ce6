// The main road in the scanning window with the real logic library, engine
// and store, against the stand-in marking server publishing the sample exam:
// the subject's template arrives from the server, a folder of generated
// sheets becomes a batch, is recognised, stored and uploaded; and SANE's
// test device scans into a batch of its own. The window's logic interface
// makes the calls; the two status queries it does not carry go to the
// library's exports directly.
#include "scantestenv.h"

#include "markingroutes.h"
#include "routefile.h"
#include "sampleexam.h"
#include "sanetestconfig.h"
#include "scanlogic.h"
#include "scanmainwnd.h"
#include "shellglobals.h"
#include "tovick.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStackedWidget>

#include <algorithm>

namespace {

constexpr int kPapers = 7;  // the last leaves its exam number blank
constexpr int kRoadTimeoutMs = 50000;

class MainRoad : public ScanTestEnv {
protected:
    void SetUp() override
    {
        ScanTestEnv::SetUp();
        standin::addUploadRoutes(server);
        std::string error;
        ASSERT_TRUE(sampleexam::writeSampleExam(data.path().toStdString() + "/exam", kPapers, exam, error))
            << error;
        ASSERT_TRUE(standin::loadRouteFile(server, exam.folder + "/routes.json", error)) << error;
        const std::string config = programFolder().toStdString() + "/config.ini";
        ASSERT_TRUE(sampleexam::writeClientConfig(server.baseUrl(), programFolder().toStdString() + "/", config));
        ASSERT_TRUE(sampleexam::writeLaunchValues(exam.ids, server.baseUrl(), config));
    }
    void TearDown() override
    {
        if (window) {
            window->scanLogic()->StopScanServer();
            window->scanLogic()->StopUploadSever();
        }
        scanMainWnd = nullptr;
        window.reset();
        ScanTestEnv::TearDown();
    }

    // The window on the real logic library, once the subject's template has
    // reached it.
    void openWindow()
    {
        window = std::make_unique<ScanMainWnd>(0, nullptr, makeTovickScanLogic());
        scanMainWnd = window.get();
        auto* stack = window->findChild<QStackedWidget*>("stackedWidget");
        ASSERT_TRUE(runUntil([&] { return stack->currentIndex() == ScanMainWnd::PageRead; }, 30000)) << boxes.join("\n").toStdString();
        ASSERT_EQ(window->getTemplatePageCount(subject()), 2) << boxes.join("\n").toStdString();
        logic = window->scanLogic();
    }
    int subject() const { return exam.ids.subjectId; }
    int normalPapers() const
    {
        return int(std::count_if(exam.batch.papers.begin(), exam.batch.papers.end(), [](const scanroad::RoadPaper& p) {
            return p.kind == scanroad::PaperKind::normal;
        }));
    }

    sampleexam::SampleExam exam;
    std::unique_ptr<ScanMainWnd> window;
    ScanLogic* logic = nullptr;
};

QJsonObject jsonOf(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

}  // namespace

TEST_F(MainRoad, FolderOfSheetsIsRecognisedStoredAndUploaded)
{
    openWindow();
    ASSERT_NE(logic, nullptr);
    QSignalSpy paperSaved(window.get(), &ScanMainWnd::updateSaomiaojindu);
    QSignalSpy subjectEnd(window.get(), &ScanMainWnd::subjectSaomiaoFinish);
    QSignalSpy paperOk(window.get(), &ScanMainWnd::sgnStartBatchUpload);
    QSignalSpy uploadProgress(window.get(), &ScanMainWnd::updateUploadJindu);
    QSignalSpy uploadEnd(window.get(), &ScanMainWnd::subjectUploadFinish);
    // The records live only while their signal is handled.
    FILE_INFO imported;
    int imagesSaved = 0, uploaded = 0, failed = 0;
    QObject::connect(window.get(), &ScanMainWnd::insertScanFileOver, [&](FILE_INFO_MSG* b) { imported = *b; });
    QObject::connect(window.get(), &ScanMainWnd::updateSaomiaojindu,
                     [&](SCAN_FILE_PROGRESS* p) { imagesSaved = p->count; });
    QObject::connect(window.get(), &ScanMainWnd::updateUploadJindu, [&](IMG_UPLOAD_TASK* t) {
        uploaded = t->uploaded;
        failed = t->failed;
    });

    // The folder becomes a batch of the subject.
    ASSERT_EQ(logic->InsertScanFile(window->hwnd(), subject(), exam.sheets), 0);
    ASSERT_TRUE(runUntil([&] { return imported.folder_id > 0; }, kRoadTimeoutMs));
    EXPECT_EQ(imported.total, 2 * kPapers);

    // Recognised into the store.
    logic->SetScanHwnd(window->hwnd());
    ASSERT_TRUE(logic->StartScanServer());
    ASSERT_EQ(logic->StartScan(subject(), 0, 0), 0);
    ASSERT_TRUE(runUntil([&] { return subjectEnd.count() > 0 && ::GetScanStatus(subject()) == 0; },
                         kRoadTimeoutMs));
    EXPECT_EQ(subjectEnd.first().at(1).toInt(), imported.folder_id);
    EXPECT_EQ(imagesSaved, 2 * kPapers) << "every image of the batch consumed";
    EXPECT_GE(paperSaved.count(), 1);
    EXPECT_EQ(paperOk.count(), kPapers) << "one alert per paper whose files passed";
    SUSSCESS_INFO read;
    ASSERT_EQ(::GetSusscessInfo(subject(), imported.folder_id, read), 0);
    EXPECT_EQ(read.count, normalPapers());
    EXPECT_EQ(logic->GetExceptionCount(subject()), kPapers - normalPapers()) << "the blank exam number";

    // Uploaded: the batch's state, the results on the server and their
    // images in the object store.
    logic->SetUploadHwnd(window->hwnd());
    logic->StartUploadSever();
    ASSERT_EQ(logic->StartUploadPaper(subject()), 0);
    ASSERT_TRUE(runUntil([&] { return uploadEnd.count() > 0; }, kRoadTimeoutMs));
    EXPECT_EQ(logic->GetPiciUploadState(subject(), imported.folder_id), DATABASE_UPLOADED);
    EXPECT_EQ(uploaded, normalPapers());
    EXPECT_EQ(failed, 0);
    EXPECT_GE(uploadProgress.count(), normalPapers()) << "one progress per paper sent, then the batch's end";
    const auto results = server.requestsTo(standin::kResultUploadPath);
    ASSERT_EQ(int(results.size()), normalPapers());
    EXPECT_EQ(server.refusedUploads(), 0) << "every upload signed with the configured keys";
    const std::string prefix = server.baseUrl() + "/" + sampleexam::kBucket + "/";
    for (const auto& r : results) {
        const QJsonObject json = jsonOf(r.param("json"));
        SCOPED_TRACE(json.value("studentCode").toString().toStdString());
        EXPECT_EQ(r.param("subject_id"), std::to_string(subject()));
        EXPECT_EQ(r.param("exam_id"), exam.ids.examId);
        EXPECT_EQ(r.header("token"), exam.ids.sessionId);
        EXPECT_FALSE(json.value("questionList").toArray().isEmpty());
        const QJsonArray images = json.value("imgList").toArray();
        EXPECT_GE(images.size(), 2) << "both pages";
        for (const QJsonValue& image : images) {
            const std::string key = image.toObject().value("key").toString().toStdString();
            ASSERT_EQ(key.compare(0, prefix.size(), prefix), 0) << key;
            std::string bytes;
            EXPECT_TRUE(server.upload("/" + std::string(sampleexam::kBucket) + "/" + key.substr(prefix.size()), bytes))
                << key;
            EXPECT_FALSE(bytes.empty());
        }
    }
}

// SANE's test device feeds its pages into a new batch of the subject.
TEST_F(MainRoad, TestScannerScansIntoABatch)
{
    sanetest::useTestBackend();
    openWindow();
    ASSERT_NE(logic, nullptr);
    std::vector<SCANNER_INFO> scanners;
    ASSERT_GE(logic->GetScannerList(scanners), 2);
    ASSERT_FALSE(scanners.empty());
    QSignalSpy batchBegin(window.get(), &ScanMainWnd::startScanEr);
    QSignalSpy scannerOver(window.get(), &ScanMainWnd::scanerOver);
    int pages = 0, batch = 0;
    QObject::connect(window.get(), &ScanMainWnd::startScanEr, [&](FILE_INFO_MSG* b) { batch = b->folder_id; });
    QObject::connect(window.get(), &ScanMainWnd::updateSaomiaoScanerjindu,
                     [&](SCANER_INFO_PROGRESS* p) { pages = p->pages; });

    logic->SetScanHwnd(window->hwnd());
    ASSERT_TRUE(logic->StartScanServer());
    ASSERT_EQ(logic->StartScan(subject(), 1, int(scanners[0].id)), 0);
    // The device's feeder holds ten sheets.
    ASSERT_TRUE(runUntil([&] { return pages == 10; }, kRoadTimeoutMs)) << pages << " pages";
    EXPECT_EQ(batchBegin.count(), 1);
    // The teacher ends the subject's scanning; the scanner's batch is over
    // once the worker let go of it.
    logic->StopScan(subject());
    ASSERT_TRUE(runUntil([&] { return ::GetScanStatus(subject()) == 0 && scannerOver.count() > 0; },
                         kRoadTimeoutMs));

    std::vector<FILE_INFO> files;
    ASSERT_GE(logic->GetFilesInfo(subject(), files), 0);
    auto scanned = std::find_if(files.begin(), files.end(), [&](const FILE_INFO& f) { return f.folder_id == batch; });
    ASSERT_NE(scanned, files.end());
    EXPECT_EQ(scanned->total, 10);
}
