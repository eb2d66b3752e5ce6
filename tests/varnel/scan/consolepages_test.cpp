// The scanning page and the upload list page of the scanning window: which
// subject their console is built for, rebuilds, the upload console's
// refresh and automatic start, the idle checks the window asks before it
// closes or opens the scan-order dialog, and an exam without subjects.
#include "consoletestenv.h"

#include "scandirectionpage2.h"
#include "scaningpage.h"
#include "shellglobals.h"
#include "uploadlistpage.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>

namespace {

SubjectInfo subject(int id, const char* name, bool openScan, const char* templateName = "--")
{
    SubjectInfo s;
    s.subject_id = id;
    s.subject_name = QString::fromUtf8(name);
    s.templateOk = openScan;
    s.templateName = QString::fromUtf8(templateName);
    return s;
}

}  // namespace

class ConsolePagesTest : public ConsoleTestEnv {
protected:
    void SetUp() override
    {
        ConsoleTestEnv::SetUp();
        // Upload consoles then start nothing by themselves.
        scaningSubjectWidget::autoUploadState = Qt::Unchecked;
        scanPage = window->findChild<scaningPage*>("page_read");
        uploadPage = window->findChild<uploadListPage*>("page_upload");
        ASSERT_TRUE(scanPage && uploadPage);
    }
    void setSubjects(std::vector<SubjectInfo> list, int current)
    {
        window->schemaModel()->getSubjects() = std::move(list);
        window->schemaModel()->setSubjectId(current);
    }
    bool closeAsks()
    {
        const int before = boxes.size();
        boxAnswer = 3;  // cancel: the window stays
        QCloseEvent event;
        QCoreApplication::sendEvent(window.get(), &event);
        boxAnswer = 2;
        return boxes.size() > before;
    }
    bool hasCall(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

    scaningPage* scanPage = nullptr;
    uploadListPage* uploadPage = nullptr;
};

TEST_F(ConsolePagesTest, BothPagesBuildTheConsoleOfTheCurrentSubjectOrTheFirst)
{
    struct Case {
        const char* name;
        std::vector<SubjectInfo> subjects;
        int current;
        int subject;  // 0: no console
        bool openScan;
    } cases[] = {
        {"current subject", {subject(3, "语文", true), subject(7, "数学", false, "数学A")}, 7, 7, false},
        {"no match takes the first", {subject(3, "语文", true), subject(8, "英语", false)}, 7, 3, true},
        {"duplicates take the first", {subject(7, "数学", true, "数学A"), subject(7, "数学", false)}, 7, 7, true},
        {"no subject", {}, 7, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSubjects(c.subjects, c.current);
        scanPage->initWidget(window->schemaModel());
        uploadPage->setSubject(window->schemaModel());
        // A build leaves the model's current subject as it was.
        EXPECT_EQ(window->schemaModel()->getSubjectId(), c.current);
        if (c.subject == 0) {
            EXPECT_EQ(scanPage->console(), nullptr);
            EXPECT_EQ(uploadPage->console(), nullptr);
            EXPECT_TRUE(scanPage->findChildren<scaningSubjectWidget*>().isEmpty());
            continue;
        }
        ASSERT_NE(scanPage->console(), nullptr);
        ASSERT_NE(uploadPage->console(), nullptr);
        for (scaningSubjectWidget* console : {scanPage->console(), uploadPage->console()}) {
            EXPECT_EQ(console->getSubjectId(), c.subject);
            EXPECT_EQ(console->getOpenScan(), c.openScan);
        }
        EXPECT_EQ(scanPage->console()->getMode(), 0);
        EXPECT_EQ(uploadPage->console()->getMode(), 2);
        const SubjectInfo* chosen = &*std::find_if(c.subjects.begin(), c.subjects.end(),
                                                   [&](const SubjectInfo& s) { return s.subject_id == c.subject; });
        EXPECT_EQ(part<QLabel>(scanPage->console(), "label_5")->text(), chosen->templateName);
        EXPECT_TRUE(part<QLabel>(uploadPage->console(), "label_5")->text().isEmpty());
    }
}

TEST_F(ConsolePagesTest, EveryBuildReplacesTheConsoleSoExactlyOneIsLeft)
{
    setSubjects({subject(7, "数学", true)}, 7);
    window->switchPageScan();
    QPointer<scaningSubjectWidget> firstScan = scanPage->console();
    QPointer<scaningSubjectWidget> firstUpload = uploadPage->console();
    ASSERT_TRUE(firstScan && firstUpload);
    window->switchPageScan();
    window->switchToUploadListPage(7, false);
    EXPECT_TRUE(firstScan.isNull());
    EXPECT_TRUE(firstUpload.isNull());
    EXPECT_EQ(scanPage->findChildren<scaningSubjectWidget*>().size(), 1);
    EXPECT_EQ(uploadPage->findChildren<scaningSubjectWidget*>().size(), 1);
    EXPECT_EQ(window->findChildren<scaningSubjectWidget*>().size(), 2);
}

TEST_F(ConsolePagesTest, ARefreshFollowsTheModelsCurrentSubjectOnlyWhenItIsListed)
{
    setSubjects({subject(3, "语文", true), subject(7, "数学", true)}, 7);
    uploadPage->setSubject(window->schemaModel());
    scaningSubjectWidget* console = uploadPage->console();
    logic->uploadFiles[7] = {FILE_UPLOAD_INFO{21, 10, 0, 0, "", 0}, FILE_UPLOAD_INFO{22, 10, 0, 0, "", 0}};
    logic->uploadFiles[3] = {FILE_UPLOAD_INFO{23, 10, 0, 0, "", 0}};

    window->schemaModel()->setSubjectId(9);  // not listed: nothing happens
    uploadPage->refreshSubject();
    EXPECT_EQ(console->getSubjectId(), 7);
    EXPECT_TRUE(console->uploadRows().isEmpty());

    window->schemaModel()->setSubjectId(7);
    window->switchToUploadPage();  // the navigation button and the web page's bridge
    EXPECT_EQ(uploadPage->console(), console);
    EXPECT_EQ(console->uploadRows().size(), 2);

    window->schemaModel()->setSubjectId(3);
    uploadPage->refreshSubject();
    EXPECT_EQ(console->getSubjectId(), 3);
    EXPECT_EQ(console->uploadRows().size(), 1);
    EXPECT_EQ(window->schemaModel()->getSubjectId(), 3);
}

TEST_F(ConsolePagesTest, TheUploadListIsBusyFromTheUploadStartUntilItsEndAPauseIncluded)
{
    struct Case {
        const char* name;
        bool openScan;
        bool busyWhileUploading;
    } cases[] = {{"open for scanning", true, true}, {"closed for scanning", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scaningSubjectWidget::uploadServerStarted = false;
        calls.clear();
        setSubjects({subject(7, "数学", c.openScan)}, 7);
        logic->uploadFiles[7] = {FILE_UPLOAD_INFO{21, 10, 0, 0, "", 0}};
        window->switchToUploadListPage(7, false);
        EXPECT_TRUE(uploadPage->isUploadIdle());
        EXPECT_FALSE(closeAsks());

        // Coming back from the result list with papers opened again.
        window->switchToUploadListPage(7, true);
        EXPECT_TRUE(hasCall("StartUploadPaper 7"));
        EXPECT_EQ(uploadPage->isUploadIdle(), !c.busyWhileUploading);
        // A second automatic start acts as a click on the running upload.
        uploadPage->startAutoUpload();
        EXPECT_TRUE(hasCall("PauseUploadPaper 7"));
        EXPECT_EQ(uploadPage->isUploadIdle(), !c.busyWhileUploading);
        EXPECT_EQ(closeAsks(), c.busyWhileUploading);
        ASSERT_NE(uploadPage->console(), nullptr);

        emit window->pageHost()->subjectUploadFinish(7);
        EXPECT_TRUE(uploadPage->isUploadIdle());
        EXPECT_FALSE(closeAsks());
    }
}

TEST_F(ConsolePagesTest, TheScanningPageIsBusyFromTheRecognitionStartUntilItsEndAPauseIncluded)
{
    struct Case {
        const char* name;
        bool openScan;
        bool busyWhileRecognising;
    } cases[] = {{"open for scanning", true, true}, {"closed for scanning", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scaningSubjectWidget::scanServerStarted = false;
        setSubjects({subject(7, "数学", c.openScan)}, 7);
        logic->files[7] = {batchInfo(21, 10)};
        window->switchPageScan();
        scaningSubjectWidget* console = scanPage->console();
        ASSERT_NE(console, nullptr);
        EXPECT_TRUE(scanPage->isSaomiaoOver());

        clickStart(console);
        EXPECT_EQ(scanPage->isSaomiaoOver(), !c.busyWhileRecognising);
        clickStart(console);  // paused
        EXPECT_EQ(scanPage->isSaomiaoOver(), !c.busyWhileRecognising);
        EXPECT_EQ(closeAsks(), c.busyWhileRecognising);

        // The scan-order dialog waits for the recognition.
        boxes.clear();
        window->setScanDirection();
        EXPECT_EQ(window->findChild<ScanDirectionPage2*>() != nullptr, !c.busyWhileRecognising);
        EXPECT_EQ(boxes.join("\n").contains(QString::fromUtf8("正在扫描，请稍后！")), c.busyWhileRecognising);
        if (auto* dialog = window->findChild<ScanDirectionPage2*>())
            dialog->close();

        emit window->pageHost()->subjectSaomiaoFinish(7, 21);
        EXPECT_TRUE(scanPage->isSaomiaoOver());
        EXPECT_FALSE(closeAsks());
    }
}

TEST_F(ConsolePagesTest, AnExamWithoutSubjectsLeavesBothPagesEmptyAndIdle)
{
    setSubjects({}, 7);
    window->switchPageScan();
    window->switchToUploadPage();
    window->switchToUploadListPage(7, true);
    uploadPage->refreshSubject();
    uploadPage->startAutoUpload();
    EXPECT_EQ(scanPage->console(), nullptr);
    EXPECT_EQ(uploadPage->console(), nullptr);
    EXPECT_TRUE(scanPage->isSaomiaoOver());
    EXPECT_TRUE(uploadPage->isUploadIdle());
    EXPECT_FALSE(hasCall("StartUploadPaper 7"));
    EXPECT_FALSE(closeAsks());

    // A rebuild over an emptied list takes the old consoles away.
    setSubjects({subject(7, "数学", true)}, 7);
    window->switchPageScan();
    ASSERT_NE(uploadPage->console(), nullptr);
    setSubjects({}, 7);
    window->switchPageScan();
    EXPECT_EQ(scanPage->console(), nullptr);
    EXPECT_EQ(uploadPage->console(), nullptr);
    EXPECT_TRUE(window->findChildren<scaningSubjectWidget*>().isEmpty());
}

// With auto upload on, the uploader may close a batch while its last papers
// are still being stored. The end of recognition then sends what is left:
// the batch is opened again and a run starts, at once when no run is under
// way, else when the running one ends. Closing asks while papers are left.
TEST_F(ConsolePagesTest, AutoUploadSendsWhatRecognitionStoredAfterTheLastRun)
{
    scaningSubjectWidget::autoUploadState = Qt::Checked;
    setSubjects({subject(7, "数学", true)}, 7);
    // Batch 21: closed by the uploader with 4 of 35 papers unsent; batch 22
    // sent whole.
    logic->uploadFiles[7] = {FILE_UPLOAD_INFO{21, 35, 31, 0, "", DATABASE_UPLOADED},
                             FILE_UPLOAD_INFO{22, 10, 10, 0, "", DATABASE_UPLOADED}};
    logic->unuploaded[7] = {0, 4};
    uploadPage->setSubject(window->schemaModel());  // auto upload starts a run
    scaningSubjectWidget* console = uploadPage->console();
    ASSERT_NE(console, nullptr);
    emit window->pageHost()->subjectUploadFinish(7);
    EXPECT_TRUE(closeAsks()) << "4 papers stored but not uploaded";

    struct Case {
        const char* name;
        bool runUnderWay;
    } cases[] = {{"no run under way", false}, {"a run under way", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runUnderWay)
            uploadPage->startAutoUpload();
        calls.clear();
        emit window->pageHost()->subjectSaomiaoFinish(7, 21);
        EXPECT_TRUE(hasCall("openReUploadPaper 7,21"));
        EXPECT_FALSE(hasCall("openReUploadPaper 7,22"));
        if (c.runUnderWay) {
            EXPECT_FALSE(hasCall("StartUploadPaper 7"));
            calls.clear();
            emit window->pageHost()->subjectUploadFinish(7);  // the run took none of them
        }
        EXPECT_TRUE(hasCall("StartUploadPaper 7"));
        EXPECT_FALSE(console->isUploadFinished());
        emit window->pageHost()->subjectUploadFinish(7);
    }

    // Papers matched to their students after the last run ended go up; while
    // a run is under way they re-arm it instead of starting a second one.
    calls.clear();
    emit window->pageHost()->paperStateChanged(7);
    QCoreApplication::processEvents();
    EXPECT_TRUE(hasCall("StartUploadPaper 7"));
    calls.clear();
    emit window->pageHost()->paperStateChanged(7);
    QCoreApplication::processEvents();
    EXPECT_FALSE(hasCall("StartUploadPaper 7"));
    emit window->pageHost()->subjectUploadFinish(7);
    EXPECT_TRUE(hasCall("StartUploadPaper 7"));
    emit window->pageHost()->subjectUploadFinish(7);

    // Everything sent: the end of recognition starts nothing, closing asks nothing.
    logic->unuploaded[7] = {0, 0};
    calls.clear();
    emit window->pageHost()->subjectSaomiaoFinish(7, 21);
    EXPECT_FALSE(hasCall("StartUploadPaper 7"));
    EXPECT_FALSE(closeAsks());
    // Auto upload off: left papers wait for the teacher, and closing does not ask.
    logic->unuploaded[7] = {0, 4};
    scaningSubjectWidget::autoUploadState = Qt::Unchecked;
    emit window->pageHost()->subjectSaomiaoFinish(7, 21);
    EXPECT_FALSE(hasCall("StartUploadPaper 7"));
    EXPECT_FALSE(closeAsks());
}

// A termination request closes the window without the question, a task
// running or not.
TEST_F(ConsolePagesTest, TerminationClosesWithoutAsking)
{
    scaningSubjectWidget::autoUploadState = Qt::Checked;
    setSubjects({subject(7, "数学", true)}, 7);
    logic->unuploaded[7] = {0, 4};
    uploadPage->setSubject(window->schemaModel());
    EXPECT_TRUE(closeAsks());
    terminationRequested = true;
    EXPECT_FALSE(closeAsks());
    terminationRequested = false;
}
