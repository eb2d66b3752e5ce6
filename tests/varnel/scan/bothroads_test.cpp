// One question reaches the marking server as one kind, whichever road it
// takes. The sample exam is started as a teacher starts it, from its launch
// links against the stand-in: first the scanning road (its sheets read,
// recognised and uploaded by auto upload), then the correction road (the
// papers the server offers for correction are downloaded, one is opened and
// committed). Every written question of the correction report must carry the
// report flag that the scan road's results gave it: 6 fill-in, 7 worked
// answer or essay.
#include "consoletestenv.h"

#include "backyichangitem.h"
#include "clientstartup.h"
#include "manualshibieyichang.h"
#include "markingroutes.h"
#include "qapplicationconfig.h"
#include "routefile.h"
#include "sampleexam.h"
#include "shellglobals.h"
#include "tovick.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QToolButton>

#include <map>

namespace {

constexpr int kPapers = 7;
constexpr int kRoadTimeoutMs = 60000;

class BothRoads : public ScanTestEnv {
protected:
    void SetUp() override
    {
        ScanTestEnv::SetUp();
        standin::addUploadRoutes(server);
        answer("/pemrin/iointerface_v2/getVersion",
               R"({"success":1,"object":{"version_number":"1.4.1","force_update":0,"change_log":""}})");
        answer("/api/get-exam-config", R"({"data":{"config_value":"3"}})");
        std::string error;
        ASSERT_TRUE(sampleexam::writeSampleExam(data.path().toStdString() + "/exam", kPapers, exam, error)) << error;
        ASSERT_TRUE(standin::loadRouteFile(server, exam.folder + "/routes.json", error)) << error;
        // The installation's settings, as the README's run writes them.
        ASSERT_TRUE(sampleexam::writeClientConfig(server.baseUrl(), programFolder().toStdString() + "/",
                                                  programFolder().toStdString() + "/config.ini"));
        scaningSubjectWidget::scanServerStarted = false;
        scaningSubjectWidget::uploadServerStarted = false;
        scaningSubjectWidget::autoUploadState = Qt::Checked;
        scaningSubjectWidget::folderChooser = [this](QWidget*, const QString&) {
            return QString::fromStdString(exam.sheets);
        };
    }
    void TearDown() override
    {
        scanMainWnd = nullptr;
        ScanTestEnv::TearDown();
    }
    // The client's start-up from a launch link: config.ini, the version
    // check and the cloud kit.
    void launch(const std::string& link)
    {
        const StartupResult start = runLaunch(QByteArray::fromStdString(link), manager);
        ASSERT_TRUE(start.openWindow) << boxes.join(";").toStdString();
        initCloudStorage();
    }
    int subject() const { return exam.ids.subjectId; }
    int normalPapers() const
    {
        int n = 0;
        for (const scanroad::RoadPaper& p : exam.batch.papers)
            n += p.kind == scanroad::PaperKind::normal ? 1 : 0;
        return n;
    }
    // questionNum -> reportFlag of the written questions (flags 6 and 7) of
    // every report posted so far.
    std::map<int, int> writtenFlags()
    {
        std::map<int, int> flags;
        for (const standin::RecordedRequest& r : server.requestsTo(standin::kResultUploadPath)) {
            const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(r.param("json"))).object();
            for (const QJsonValue& value : json.value("questionList").toArray()) {
                const QJsonObject q = value.toObject();
                const int flag = q.value("reportFlag").toVariant().toInt();
                if (flag != 6 && flag != 7)
                    continue;
                const int number = q.value("questionNum").toVariant().toInt();
                EXPECT_TRUE(flags.count(number) == 0 || flags[number] == flag)
                    << "question " << number << " reported as " << flags[number] << " and " << flag;
                flags[number] = flag;
            }
        }
        return flags;
    }

    sampleexam::SampleExam exam;
};

}  // namespace

TEST_F(BothRoads, AQuestionReachesTheServerAsOneKindFromBothRoads)
{
    // The scanning road.
    ASSERT_NO_FATAL_FAILURE(launch(sampleexam::launchUrl(exam.ids, server.baseUrl())));
    auto window = std::make_unique<ScanMainWnd>(0, nullptr, makeTovickScanLogic());
    scanMainWnd = window.get();
    auto* stack = window->findChild<QStackedWidget*>("stackedWidget");
    ASSERT_TRUE(runUntil([&] { return stack->currentIndex() == ScanMainWnd::PageRead; }, 30000))
        << boxes.join("\n").toStdString();
    auto consoleOf = [&](int mode) {
        auto made = std::make_unique<scaningSubjectWidget>(
            window->pageHost(), mode, subject(), QString::fromUtf8("数学"), true, nullptr, QString::fromUtf8("主模板"));
        made->show();
        return made;
    };
    auto scan = consoleOf(scaningSubjectWidget::ModeScan);
    auto upload = consoleOf(scaningSubjectWidget::ModeUpload);
    emit part<QPushButton>(scan.get(), "pushButton_addDatika")->clicked(false);
    ASSERT_TRUE(runUntil([&] { return scan->batchRows().size() == 1; }, kRoadTimeoutMs))
        << boxes.join(";").toStdString();
    const int batch = scan->batchRows()[0]->getPiciID();
    clickStart(scan.get());
    ASSERT_TRUE(runUntil(
        [&] {
            std::vector<FILE_UPLOAD_INFO> counts;
            ::GetUpLoadFileInfo(subject(), counts);
            return upload->isUploadFinished() && ::GetPiciUploadState(subject(), batch) == DATABASE_UPLOADED &&
                counts.size() == 1 && counts[0].uploaded == normalPapers();
        },
        kRoadTimeoutMs))
        << boxes.join(";").toStdString();
    const std::map<int, int> scanned = writtenFlags();
    ASSERT_FALSE(scanned.empty());
    scan.reset();
    upload.reset();
    window.reset();
    scanMainWnd = nullptr;
    server.clearRequests();

    // The correction road: the server's papers to correct, one committed.
    ASSERT_NO_FATAL_FAILURE(launch(sampleexam::correctionLaunchUrl(exam.ids, server.baseUrl())));
    auto correcting = std::make_unique<ScanMainWnd>(1, nullptr, makeTovickScanLogic());
    scanMainWnd = correcting.get();
    correcting->show();
    auto* page = correcting->findChild<manualshibieyichang*>("page_manual_shibie");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(runUntil([&] { return page->paperCount() == sampleexam::kErrorPapers; }, kRoadTimeoutMs))
        << boxes.join(";").toStdString();
    page->paperRow(0)->findChild<QPushButton*>("pushButton")->click();
    page->findChild<QToolButton*>("toolButton_commit")->click();  // nothing answered: asked, confirmed
    ASSERT_TRUE(runUntil([&] { return page->paperRow(0)->isHandled(); }, kRoadTimeoutMs))
        << boxes.join(";").toStdString();
    EXPECT_EQ(server.requestsTo(standin::kErrorPaperHandledPath).size(), 1u);
    const std::map<int, int> corrected = writtenFlags();

    // Both kinds occur, and every written question has one kind.
    int fillIn = 0, worked = 0;
    for (const auto& [number, flag] : corrected) {
        SCOPED_TRACE("question " + std::to_string(number));
        fillIn += flag == 6 ? 1 : 0;
        worked += flag == 7 ? 1 : 0;
        const auto road = scanned.find(number);
        ASSERT_NE(road, scanned.end()) << "the scan road sent no crop of it";
        EXPECT_EQ(road->second, flag);
    }
    EXPECT_GT(fillIn, 0);
    EXPECT_GT(worked, 0);
    correcting.reset();
}
