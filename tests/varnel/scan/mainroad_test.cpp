// The main road in the scanning window with the real logic library, engine
// and store, against the stand-in marking server publishing the sample exam:
// the subject's template arrives from the server; in the subject's console a
// folder of generated sheets becomes a batch, is recognised, stored and
// uploaded by auto upload; and SANE's test device scans into a batch of its
// own from the console's scanner mode.
#include "consoletestenv.h"
#include "screencheck.h"
#include "shellglobals.h"

#include "markingroutes.h"
#include "routefile.h"
#include "sampleexam.h"
#include "sanetestconfig.h"
#include "tovick.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>

#include <algorithm>

namespace {

constexpr int kPapers = 7;  // the last leaves its exam number blank
constexpr int kRoadTimeoutMs = 50000;

class MainRoad : public ConsoleTestEnv {
protected:
    // The window is the real one; ConsoleTestEnv's recorded window is not made.
    void SetUp() override
    {
        ScanTestEnv::SetUp();
        standin::addUploadRoutes(server);
        std::string error;
        ASSERT_TRUE(sampleexam::writeSampleExam(data.path().toStdString() + "/exam", kPapers, exam, error)) << error;
        ASSERT_TRUE(standin::loadRouteFile(server, exam.folder + "/routes.json", error)) << error;
        const std::string config = programFolder().toStdString() + "/config.ini";
        ASSERT_TRUE(sampleexam::writeClientConfig(server.baseUrl(), programFolder().toStdString() + "/", config));
        ASSERT_TRUE(sampleexam::writeLaunchValues(exam.ids, server.baseUrl(), config));
        scaningSubjectWidget::scanServerStarted = false;
        scaningSubjectWidget::uploadServerStarted = false;
        scaningSubjectWidget::autoUploadState = Qt::Checked;
        scaningSubjectWidget::folderChooser = [this](QWidget*, const QString&) { return chosenFolder; };

        window = std::make_unique<ScanMainWnd>(0, nullptr, makeTovickScanLogic());
        scanMainWnd = window.get();
        auto* stack = window->findChild<QStackedWidget*>("stackedWidget");
        ASSERT_TRUE(runUntil([&] { return stack->currentIndex() == ScanMainWnd::PageRead; }, 30000))
            << boxes.join("\n").toStdString();
        ASSERT_EQ(window->getTemplatePageCount(subject()), 2) << "the template came from the server";
    }

    int subject() const { return exam.ids.subjectId; }
    int normalPapers() const
    {
        return int(std::count_if(exam.batch.papers.begin(), exam.batch.papers.end(),
                                 [](const scanroad::RoadPaper& p) { return p.kind == scanroad::PaperKind::normal; }));
    }

    sampleexam::SampleExam exam;
};

QJsonObject jsonOf(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

}  // namespace

TEST_F(MainRoad, FolderOfSheetsIsRecognisedStoredAndUploaded)
{
    auto scan = console(scaningSubjectWidget::ModeScan, subject());
    auto upload = console(scaningSubjectWidget::ModeUpload, subject());
    QSignalSpy paperSaved(window->pageHost(), &ScanPageHost::updateSaomiaojindu);
    QSignalSpy subjectEnd(window->pageHost(), &ScanPageHost::subjectSaomiaoFinish);
    QSignalSpy paperOk(window->pageHost(), &ScanPageHost::sgnStartBatchUpload);
    QSignalSpy uploadProgress(window->pageHost(), &ScanPageHost::updateUploadJindu);
    // The first progress: the batch's papers taken, shown before the first
    // paper is read (the console's slot has run when this one runs).
    int savedWhenTaken = -1;
    QString noticeWhenTaken;
    bool pictured = false;
    QObject::connect(window->pageHost(), &ScanPageHost::updateSaomiaoTaken, [&](SCAN_FILE_PROGRESS* taken) {
        if (savedWhenTaken >= 0)
            return;
        savedWhenTaken = paperSaved.count() + paperOk.count();
        noticeWhenTaken = part<QLabel>(scan.get(), "label_2")->isVisible()
            ? part<QLabel>(scan.get(), "label_2")->text() + " " + QString::number(taken->count)
            : QString();
        QDir().mkpath(SCREENSHOT_DIR);
        pictured = screencheck::save(*scan, QString(SCREENSHOT_DIR) + "/recognition_first_progress.png");
    });
    // A marking server that answers slowly: the uploader's runs and the
    // storing of papers overlap, as on a school's network.
    server.setRoute(standin::makeRoute("POST", standin::kResultUploadPath, "{\"status\":1,\"message\":\"成功\"}", 200,
                                       standin::kJsonType, 150));

    // The teacher picks the folder: it becomes a batch row of the subject.
    chosenFolder = QString::fromStdString(exam.sheets);
    emit part<QPushButton>(scan.get(), "pushButton_addDatika")->clicked(false);
    ASSERT_TRUE(runUntil([&] { return scan->batchRows().size() == 1; }, kRoadTimeoutMs))
        << boxes.join(";").toStdString();
    saomiaoItem* row = scan->batchRows()[0];
    const int batch = row->getPiciID();
    EXPECT_EQ(row->getTotalNum(), 2 * kPapers);

    // Recognised into the store; each paper that passed starts the upload.
    scan->show();
    clickStart(scan.get());
    EXPECT_EQ(startText(scan.get()), QString::fromUtf8("暂停识别"));
    ASSERT_TRUE(runUntil([&] { return startText(scan.get()) == QString::fromUtf8("开始识别"); }, kRoadTimeoutMs))
        << boxes.join(";").toStdString();
    EXPECT_EQ(savedWhenTaken, 0) << "the papers taken come before the first paper read";
    EXPECT_EQ(noticeWhenTaken, QString::fromUtf8("批次%1：已取答卷 %2 份，正在识别… %2").arg(batch).arg(kPapers));
    EXPECT_TRUE(pictured);
    EXPECT_FALSE(part<QLabel>(scan.get(), "label_2")->isVisible()) << "gone at the subject's end";
    EXPECT_TRUE(scan->getSaomiaoOver());
    EXPECT_EQ(row->getFinishNum(), 2 * kPapers);
    ASSERT_GE(subjectEnd.count(), 1);
    EXPECT_EQ(subjectEnd.last().at(1).toInt(), batch);
    EXPECT_GE(paperSaved.count(), 1);
    EXPECT_EQ(paperOk.count(), kPapers) << "one alert per paper whose files passed";
    SUSSCESS_INFO read;
    ASSERT_EQ(::GetSusscessInfo(subject(), batch, read), 0);
    EXPECT_EQ(read.count, normalPapers());
    EXPECT_EQ(::GetExceptionCount(subject()), kPapers - normalPapers()) << "the blank exam number";

    // Auto upload alone sends every clean paper in this run of the program,
    // also those stored after the uploader's last look at the batch: the end
    // of recognition sends what is left. No click of the teacher's.
    std::vector<FILE_UPLOAD_INFO> counts;
    auto sent = [&] {
        counts.clear();
        ::GetUpLoadFileInfo(subject(), counts);
        return counts.size() == 1 ? counts[0].uploaded + counts[0].failed : -1;
    };
    ASSERT_TRUE(runUntil(
        [&] {
            return upload->isUploadFinished() && ::GetPiciUploadState(subject(), batch) == DATABASE_UPLOADED &&
                sent() == normalPapers();
        },
        kRoadTimeoutMs))
        << "upload state " << ::GetPiciUploadState(subject(), batch) << ", " << sent() << " sent";
    EXPECT_EQ(counts[0].uploaded, normalPapers());
    EXPECT_EQ(counts[0].failed, 0);
    EXPECT_GE(uploadProgress.count(), normalPapers()) << "one progress per paper sent";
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

// SANE's test device feeds its pages into a new batch row from the console.
// Its pages are far too small to read, so the engine refuses them as image
// exceptions, and after three the library holds the batch and pauses the
// subject. Whether the source has stopped by then (and the teacher is asked
// "当前试卷已扫描完成!") depends on timing; either way the console must hand
// the read button back, and the row must count what the store holds.
TEST_F(MainRoad, TestScannerScansIntoABatchFromTheConsole)
{
    sanetest::useTestBackend();
    auto scan = console(scaningSubjectWidget::ModeScan, subject());
    part<QComboBox>(scan.get(), "comboBox_saomiaoMode")->setCurrentIndex(1);
    auto* read = part<QPushButton>(scan.get(), "pushButton_addDatika");
    ASSERT_EQ(read->text(), QString::fromUtf8("开始扫描"));
    // The scanners are listed on a thread of the window's.
    ASSERT_TRUE(runUntil([&] { return part<QComboBox>(scan.get(), "comboBox_saomiaoyi")->count() >= 1; }, 20000));
    ASSERT_TRUE(runUntil([&] { return read->isEnabled(); }, 20000));
    QSignalSpy scannerStop(window->pageHost(), &ScanPageHost::ScanerStop);
    QSignalSpy scannerOver(window->pageHost(), &ScanPageHost::scanerOver);
    QSignalSpy paused(window->pageHost(), &ScanPageHost::sgnPauseScanning);
    boxAnswer = 0;  // "当前试卷已扫描完成!": not "继续扫描", so the scanning ends

    emit read->clicked(false);
    EXPECT_EQ(read->text(), QString::fromUtf8("正在扫描"));
    ASSERT_TRUE(runUntil([&] { return scannerOver.count() > 0 || paused.count() > 0; }, kRoadTimeoutMs))
        << boxes.join(";").toStdString();
    EXPECT_EQ(read->text(), QString::fromUtf8("开始扫描"));
    EXPECT_TRUE(read->isEnabled());
    if (paused.count() > 0) {
        EXPECT_FALSE(scaningSubjectWidget::scanServerStarted);
        EXPECT_TRUE(boxes.join(";").contains(QString::fromUtf8("较多图片异常")));
    }
    EXPECT_EQ(boxes.join(";").contains(QString::fromUtf8("当前试卷已扫描完成!")), scannerStop.count() == 1);
    QStringList rowsSeen;
    for (saomiaoItem* r : scan->batchRows())
        rowsSeen << QString::number(r->getPiciID()) + ":" + r->getFolderPath();
    ASSERT_EQ(scan->batchRows().size(), 1) << rowsSeen.join(" ").toStdString();
    const int batch = scan->batchRows()[0]->getPiciID();
    // The feeder stores pages while the row follows them: wait until both agree.
    std::vector<FILE_INFO> files;
    auto storedTotal = [&] {
        files.clear();
        ::GetFilesInfo(subject(), files);
        auto it = std::find_if(files.begin(), files.end(), [&](const FILE_INFO& f) { return f.folder_id == batch; });
        return it == files.end() ? -1 : it->total;
    };
    EXPECT_TRUE(runUntil([&] { return storedTotal() > 0 && storedTotal() == scan->batchRows()[0]->getTotalNum(); },
                         kRoadTimeoutMs))
        << "stored " << storedTotal() << ", row " << scan->batchRows()[0]->getTotalNum();
    EXPECT_LE(scan->batchRows()[0]->getTotalNum(), 10) << "the device's feeder holds ten sheets";
}
