// The subject console's rows, grid, guard, recognition and upload control,
// progress, auto upload across consoles and batch deletion, on a recorded
// logic library.
#include "consoletestenv.h"

#include "myprocessbar1.h"
#include "myprocessbar2.h"

#include <QGridLayout>
#include <QSignalSpy>

class SubjectConsoleTest : public ConsoleTestEnv {};

// Builds a new console for each row count and checks its height, page, buttons and total bar, and
// for 13 rows also the grid cells.
TEST_F(SubjectConsoleTest, BatchRowsFillSixToAGridLineAndFixTheConsoleHeight)
{
    struct Case {
        int rows;
        int height;
        int page;
    };
    // Thirteen rows need three grid lines of six and a height of 1050. Six rows fill one line and
    // give 450, the same as an empty console, which shows page 0 instead of the grid.
    for (const Case& c : {Case{13, 1050, 1}, Case{6, 450, 1}, Case{0, 450, 0}}) {
        SCOPED_TRACE(c.rows);
        // The console reads the list when it is built, so the rows of the previous case have to go
        // first.
        logic->files[7].clear();
        for (int i = 0; i < c.rows; ++i)
            logic->files[7].push_back(batchInfo(100 + i, 10, 4));
        auto scan = console(0);
        // Equal minimum and maximum mean that the height is fixed and a layout can't stretch or
        // shrink it.
        EXPECT_EQ(scan->minimumHeight(), c.height);
        EXPECT_EQ(scan->maximumHeight(), c.height);
        EXPECT_EQ(part<QStackedWidget>(scan.get(), "stackedWidget_content")->currentIndex(), c.page);
        EXPECT_EQ(part(scan.get(), "pushButton_start")->isVisibleTo(scan.get()), c.rows > 0);
        EXPECT_EQ(part(scan.get(), "pushButton_delAll")->isVisibleTo(scan.get()), c.rows > 0);
        ASSERT_EQ(scan->batchRows().size(), c.rows);
        auto* bar = part<myProcessBar2>(scan.get(), "procerssBar");
        // Each batch has 4 of 10 images done, so 13 rows give 52 of 130.
        EXPECT_EQ(bar->value(), 4 * c.rows);
        EXPECT_EQ(bar->total(), 10 * c.rows);
        if (c.rows == 13) {
            auto* grid = qobject_cast<QGridLayout*>(part(scan.get(), "page2")->layout());
            ASSERT_NE(grid, nullptr);
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(grid->indexOf(scan->batchRows()[12]), &row, &column, &rowSpan, &columnSpan);
            EXPECT_EQ(row, 2);
            EXPECT_EQ(column, 0);
            grid->getItemPosition(grid->indexOf(scan->batchRows()[7]), &row, &column, &rowSpan, &columnSpan);
            EXPECT_EQ(row, 1);
            EXPECT_EQ(column, 1);
        }
    }
}

TEST_F(SubjectConsoleTest, AFolderImportMessageMakesARowOnlyOnTheScanningConsoleOfItsSubject)
{
    // Two consoles of subject 7, one scanning and one uploading, and a scanning console of subject
    // 8 all listen to the same page host; each message may change only the one it is meant for.
    auto scan = console(0);
    auto upload = console(2);
    auto other = console(0, 8);

    FILE_INFO_MSG imported = batchMessage(7, 21, 40);
    // The signals carry pointers to local variables. This works because the slots have finished
    // when emit returns, which the checks right after it also rely on.
    emit window->pageHost()->insertScanFileOver(&imported);
    ASSERT_EQ(scan->batchRows().size(), 1);
    saomiaoItem* row = scan->batchRows()[0];
    EXPECT_EQ(row->getPiciID(), 21);
    EXPECT_EQ(row->getTotalNum(), 40);
    EXPECT_EQ(row->getFinishNum(), 0);  // the message's done count is not taken
    EXPECT_EQ(row->getState(), 2);
    EXPECT_EQ(row->getFolderPath(), "/data/batch21");
    EXPECT_EQ(part<QLabel>(row, "label")->text(), QString::fromUtf8("\r\n 批次:21\r\n\r\n 查看文件"));
    EXPECT_EQ(part<QLabel>(row, "label_2")->text(), QString::fromUtf8("    2020-05-12\r\n     10:11:12"));
    EXPECT_EQ(part<myProcessBar1>(row, "widget")->total(), 40);
    EXPECT_TRUE(part(scan.get(), "pushButton_start")->isVisibleTo(scan.get()));
    EXPECT_EQ(part<QStackedWidget>(scan.get(), "stackedWidget_content")->currentIndex(), 1);

    // Every other message goes to the console of its subject and mode only.
    SCAN_FILE_PROGRESS saved{7, 21, 9};
    emit window->pageHost()->updateSaomiaojindu(&saved);
    EXPECT_EQ(row->getFinishNum(), 9);
    // A scanner can add images to a batch while it runs, so this message raises the total, from 40
    // to 44, and not the done count.
    SCANER_INFO_PROGRESS scanned{7, 21, 44};
    emit window->pageHost()->updateSaomiaoScanerjindu(&scanned);
    EXPECT_EQ(row->getTotalNum(), 44);

    logic->uploadFiles[7] = {FILE_UPLOAD_INFO{21, 10, 0, 0, "", 0}};
    // The upload console was built before this batch existed in the store, so its rows must be
    // read again before progress can find batch 21.
    upload->initUploadItems();
    IMG_UPLOAD_TASK task;
    task.upload_task_id = 21;
    task.uploaded = 6;
    task.failed = 1;
    task.total = 10;
    task.subject = 7;
    emit window->pageHost()->updateUploadJindu(&task);
    ASSERT_EQ(upload->uploadRows().size(), 1);
    // Only the 6 uploaded images count as progress; the failed one isn't added.
    EXPECT_EQ(upload->uploadRows()[0]->getUploadNum(), 6);
    EXPECT_EQ(part<myProcessBar2>(upload.get(), "procerssBar")->value(), 6);

    clickStart(scan.get());
    // The end of the upload must leave the scanning console's button at "pause", although both
    // consoles have the same subject.
    emit window->pageHost()->subjectUploadFinish(7);
    EXPECT_EQ(startText(scan.get()), QString::fromUtf8("暂停识别"));
    EXPECT_EQ(startText(upload.get()), QString::fromUtf8("开始上传"));
    // The end of recognition fills the batch up to its total, so the done count goes from 9 to 44
    // without a further progress message.
    emit window->pageHost()->subjectSaomiaoFinish(7, 21);
    EXPECT_EQ(startText(scan.get()), QString::fromUtf8("开始识别"));
    EXPECT_EQ(row->getFinishNum(), 44);

    EXPECT_TRUE(other->batchRows().isEmpty());
    EXPECT_EQ(upload->batchRows().size(), 0);
}

// Follows the start button through its states. A click after a pause resumes, while a click after
// the subject's end starts anew.
TEST_F(SubjectConsoleTest, RecognitionStartsPausesResumesAndStartsAgainAfterTheSubjectEnd)
{
    logic->files[7] = {batchInfo(1, 10)};
    logic->files[8] = {batchInfo(2, 10)};
    auto scan = console(0);
    auto second = console(0, 8);

    // The first start has to hand over the window handle and start the server before the scan
    // itself; the order of the calls is part of the check.
    EXPECT_EQ(callsOf([&] { clickStart(scan.get()); }), (Calls{"SetScanHwnd", "StartScanServer", "StartScan 7,0,0"}));
    EXPECT_EQ(startText(scan.get()), QString::fromUtf8("暂停识别"));
    EXPECT_FALSE(scan->getSaomiaoOver());
    EXPECT_EQ(callsOf([&] { clickStart(scan.get()); }), (Calls{"PauseScan 7"}));
    EXPECT_EQ(startText(scan.get()), QString::fromUtf8("开始识别"));
    EXPECT_EQ(callsOf([&] { clickStart(scan.get()); }), (Calls{"ResumeScan 7"}));
    emit window->pageHost()->subjectSaomiaoFinish(7, 1);
    EXPECT_TRUE(scan->getSaomiaoOver());
    EXPECT_EQ(callsOf([&] { clickStart(scan.get()); }), (Calls{"StartScan 7,0,0"}));
    EXPECT_TRUE(log().contains("StartScan2"));
    // The server runs once per process.
    EXPECT_EQ(callsOf([&] { clickStart(second.get()); }), (Calls{"StartScan 8,0,0"}));
    // The engine's pause returns the button in picture mode; the next start resumes.
    emit window->pageHost()->sgnPauseScanning();
    EXPECT_EQ(startText(second.get()), QString::fromUtf8("开始识别"));
    EXPECT_EQ(callsOf([&] { clickStart(second.get()); }), (Calls{"ResumeScan 8"}));
}

// "开始识别" is offered only while images wait to be read; a running
// recognition can always be paused.
TEST_F(SubjectConsoleTest, StartIsOfferedOnlyWhileImagesWaitToBeRead)
{
    logic->files[7] = {batchInfo(1, 10, 10)};  // read already
    auto scan = console(0);
    auto* start = part<QPushButton>(scan.get(), "pushButton_start");
    EXPECT_FALSE(start->isEnabled());
    // The import brings 6 unread images, so the console has something to read again although its
    // first batch is done.
    FILE_INFO_MSG imported = batchMessage(7, 2, 6);
    emit window->pageHost()->insertScanFileOver(&imported);
    EXPECT_TRUE(start->isEnabled());
    clickStart(scan.get());
    EXPECT_EQ(startText(scan.get()), QString::fromUtf8("暂停识别"));
    EXPECT_TRUE(start->isEnabled());
    // The end marks batch 2 as read too. Nothing waits any more, so the button goes back to its
    // start text but is disabled.
    emit window->pageHost()->subjectSaomiaoFinish(7, 2);
    EXPECT_EQ(startText(scan.get()), QString::fromUtf8("开始识别"));
    EXPECT_FALSE(start->isEnabled());
}

TEST_F(SubjectConsoleTest, UploadStartsPausesResumesAndStartsAgainAfterTheSubjectEnd)
{
    // The state is static and shared by the consoles. It must be off before the upload console is
    // built, or the console would start uploading by itself.
    scaningSubjectWidget::autoUploadState = Qt::Unchecked;
    logic->uploadFiles[7] = {FILE_UPLOAD_INFO{5, 10, 0, 0, "", 0}};
    auto upload = console(2);
    // Also true before the first upload: it tells that no upload is under way, not that one has
    // taken place.
    EXPECT_TRUE(upload->isUploadFinished());
    EXPECT_EQ(startText(upload.get()), QString::fromUtf8("开始上传"));
    EXPECT_TRUE(part(upload.get(), "pushButton_start")->isEnabled());

    // As with scanning, the first start passes the handle and starts the server before the
    // subject's upload; the start at the end of this test needs only the last call.
    EXPECT_EQ(callsOf([&] { clickStart(upload.get()); }),
              (Calls{"SetUploadHwnd", "StartUploadSever", "StartUploadPaper 7"}));
    EXPECT_FALSE(upload->isUploadFinished());
    EXPECT_EQ(startText(upload.get()), QString::fromUtf8("暂停上传"));
    EXPECT_EQ(callsOf([&] { clickStart(upload.get()); }), (Calls{"PauseUploadPaper 7"}));
    // The automatic start meets a paused upload here, so it has to resume it rather than start a
    // second one.
    EXPECT_EQ(callsOf([&] { upload->startSaomiaoAuto(); }), (Calls{"ResumeUploadPaper 7"}));
    EXPECT_TRUE(log().contains("startSaomiaoAuto"));
    emit window->pageHost()->subjectUploadFinish(7);
    EXPECT_TRUE(upload->isUploadFinished());
    EXPECT_EQ(startText(upload.get()), QString::fromUtf8("开始上传"));
    EXPECT_EQ(callsOf([&] { clickStart(upload.get()); }), (Calls{"StartUploadPaper 7"}));
}

TEST_F(SubjectConsoleTest, ProgressNeverGoesBackAndAnUnknownBatchStillRecountsTheSubject)
{
    logic->files[7] = {batchInfo(1, 10), batchInfo(2, 20, 2)};
    auto scan = console(0);
    saomiaoItem* row = scan->findSaomiaoItem(1);
    // Each pair is the reported count and the count expected afterwards: 5 gives 5, a late 3 is
    // ignored, 7 gives 7. The bar adds the 2 images already read in batch 2, so it shows 7, 7 and
    // 9.
    for (const auto& step : {std::pair<int, int>{5, 5}, {3, 5}, {7, 7}}) {
        SCAN_FILE_PROGRESS saved{7, 1, step.first};
        emit window->pageHost()->updateSaomiaojindu(&saved);
        EXPECT_EQ(row->getFinishNum(), step.second);
        EXPECT_EQ(part<myProcessBar1>(row, "widget")->value(), step.second);
        EXPECT_EQ(part<myProcessBar2>(scan.get(), "procerssBar")->value(), step.second + 2);
    }

    // The upload bar begins with 4 + 1 = 5 of 10 + 6 = 16.
    logic->uploadFiles[7] = {FILE_UPLOAD_INFO{1, 10, 4, 0, "", 0}, FILE_UPLOAD_INFO{2, 6, 1, 0, "", 0}};
    auto upload = console(2);
    // No row has batch 99, so the message can't change a row, but it does make the console sum its
    // rows again.
    IMG_UPLOAD_TASK stray;
    stray.upload_task_id = 99;
    stray.subject = 7;
    upload->uploadRows()[0]->setUploadNum(8);  // changed behind the bar
    emit window->pageHost()->updateUploadJindu(&stray);
    EXPECT_EQ(upload->uploadRows()[0]->getUploadNum(), 8);
    // 8 from the changed row and 1 from the other. A bar that was not recounted would still show
    // 5.
    EXPECT_EQ(part<myProcessBar2>(upload.get(), "procerssBar")->value(), 9);
    EXPECT_EQ(part<myProcessBar2>(upload.get(), "procerssBar")->total(), 16);
}

// The papers taken show at once on the console of their subject, and go when
// the subject's recognition is paused, ends or is held by the engine.
TEST_F(SubjectConsoleTest, PapersTakenShowUntilTheSubjectPausesEndsOrTheEngineHoldsIt)
{
    logic->files[7] = {batchInfo(1, 80)};
    logic->files[8] = {batchInfo(2, 10)};
    auto scan = console(0);
    auto other = console(0, 8);
    auto upload = console(2);
    QLabel* notice = part<QLabel>(scan.get(), "label_2");
    EXPECT_TRUE(notice->isHidden());
    clickStart(scan.get());
    SCAN_FILE_PROGRESS taken{7, 1, 40};
    // Papers taken aren't papers read: the message only shows the notice and leaves the progress
    // alone.
    emit window->pageHost()->updateSaomiaoTaken(&taken);
    EXPECT_FALSE(notice->isHidden());
    EXPECT_EQ(notice->text(), QString::fromUtf8("批次1：已取答卷 40 份，正在识别…"));
    EXPECT_TRUE(part<QLabel>(other.get(), "label_2")->isHidden()) << "another subject's console";
    // On the upload console the same label holds the auto upload hint, so its text is compared
    // instead of its visibility.
    EXPECT_NE(part<QLabel>(upload.get(), "label_2")->text(), notice->text()) << "the upload console";
    EXPECT_EQ(scan->findSaomiaoItem(1)->getFinishNum(), 0) << "nothing is read yet";
    clickStart(scan.get());  // paused by the teacher
    EXPECT_TRUE(notice->isHidden());
    clickStart(scan.get());
    // After resuming, the next message must bring the notice back; the pause hides it but doesn't
    // switch it off.
    emit window->pageHost()->updateSaomiaoTaken(&taken);
    EXPECT_FALSE(notice->isHidden());

    emit window->pageHost()->subjectSaomiaoFinish(7, 1);
    EXPECT_TRUE(notice->isHidden());
    emit window->pageHost()->updateSaomiaoTaken(&taken);
    emit window->pageHost()->sgnPauseScanning();
    EXPECT_TRUE(notice->isHidden());
}

// Both consoles have an auto upload box, and changing one must change the other box, the shared
// state and the running upload.
TEST_F(SubjectConsoleTest, AutoUploadStaysInStepAcrossTheConsoles)
{
    logic->uploadFiles[7] = {FILE_UPLOAD_INFO{5, 10, 0, 0, "", 0}};
    // Built while auto upload is on, the upload console starts by itself.
    std::unique_ptr<scaningSubjectWidget> upload;
    // The console is assigned inside the recorded action because the calls of interest are made
    // while it is being built.
    EXPECT_EQ(callsOf([&] { upload = console(2); }),
              (Calls{"SetUploadHwnd", "StartUploadSever", "StartUploadPaper 7"}));
    EXPECT_EQ(startText(upload.get()), QString::fromUtf8("自动上传中…"));
    // During auto upload the button only shows the state; pausing needs the box to be cleared
    // first.
    EXPECT_FALSE(part(upload.get(), "pushButton_start")->isEnabled());
    auto scan = console(0);
    auto* scanBox = part<QCheckBox>(scan.get(), "checkBox_autoUpload");
    auto* uploadBox = part<QCheckBox>(upload.get(), "checkBox_autoUpload");
    EXPECT_TRUE(scanBox->isChecked());

    // Off on the scanning console pauses the upload console's upload.
    EXPECT_EQ(callsOf([&] { scanBox->setChecked(false); }), (Calls{"PauseUploadPaper 7"}));
    EXPECT_FALSE(uploadBox->isChecked());
    EXPECT_EQ(scaningSubjectWidget::autoUploadState, 0);
    EXPECT_EQ(startText(upload.get()), QString::fromUtf8("开始上传"));
    EXPECT_TRUE(part(upload.get(), "pushButton_start")->isEnabled());
    EXPECT_EQ(part<QLabel>(upload.get(), "label_2")->text(), QString::fromUtf8("提示：已关闭自动上传模式"));
    // An automatic batch upload needs the box on.
    emit window->pageHost()->sgnStartBatchUpload();
    // The request is handled later, from the event loop. Without running the events, an empty call
    // list would prove nothing.
    EXPECT_EQ(callsOf([&] { QCoreApplication::processEvents(); }), Calls{});

    // On again resumes it; the window's request reloads the tiles and resumes.
    EXPECT_EQ(callsOf([&] { scanBox->setChecked(true); }), (Calls{"ResumeUploadPaper 7"}));
    EXPECT_TRUE(uploadBox->isChecked());
    EXPECT_EQ(part<QLabel>(upload.get(), "label_2")->text(), QString::fromUtf8("提示：如需暂停，请先关闭自动上传模式"));
    // Added to the store only, so the second row below shows that the request read the list again
    // before resuming.
    logic->uploadFiles[7].push_back(FILE_UPLOAD_INFO{6, 3, 0, 0, "", 0});
    emit window->pageHost()->sgnStartBatchUpload();
    EXPECT_EQ(callsOf([&] { QCoreApplication::processEvents(); }), (Calls{"ResumeUploadPaper 7"}));
    EXPECT_EQ(upload->uploadRows().size(), 2);
    EXPECT_EQ(startText(upload.get()), QString::fromUtf8("自动上传中…"));

    // A console that went away no longer takes part.
    upload.reset();
    EXPECT_EQ(callsOf([&] { scanBox->setChecked(false); }), Calls{});
    EXPECT_EQ(scaningSubjectWidget::autoUploadState, 0);
}

// Moves an upload console to another subject and checks that button and text follow that subject's
// upload status and the auto upload state.
TEST_F(SubjectConsoleTest, SetUploadSubjectShowsTheUploadStateOfTheSubject)
{
    struct Case {
        int subject;
        int status;
        int autoState;
        const char* text;
        bool startShown;
    };
    // Both subjects have one batch to upload, so the hidden button of subject 9 isn't due to an
    // empty list.
    logic->uploadFiles[7] = {FILE_UPLOAD_INFO{5, 10, 0, 0, "", 0}};
    logic->uploadFiles[9] = {FILE_UPLOAD_INFO{6, 10, 0, 0, "", 0}};
    // Status 0 is a running upload: it can be paused, or shows the automatic text when auto upload
    // is on (2). Status 1 and -1 both offer a start.
    for (const Case& c :
         {Case{7, 1, 0, "开始上传", true}, Case{7, -1, 0, "开始上传", true}, Case{7, 0, 0, "暂停上传", true},
          Case{7, 0, 2, "自动上传中…", true}, Case{9, 1, 0, "开始上传", false}}) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.subject));
        // Off while the console is built, so that it doesn't start uploading for subject 3; the
        // state of the case is set afterwards, before the subject changes.
        scaningSubjectWidget::autoUploadState = Qt::Unchecked;
        // Built for subject 3, which is in none of the cases, so each case is a real change of
        // subject.
        auto upload = console(2, 3);
        scaningSubjectWidget::autoUploadState = c.autoState;
        logic->uploadStatus[c.subject] = c.status;
        SubjectInfo subject;
        subject.subject_id = c.subject;
        subject.subject_name = QString::fromUtf8("物理");
        subject.templateOk = true;
        upload->setUploadSubject(subject);
        EXPECT_EQ(upload->getSubjectId(), c.subject);
        EXPECT_TRUE(upload->isOpenScan());
        EXPECT_EQ(startText(upload.get()), QString::fromUtf8(c.text));
        EXPECT_EQ(part(upload.get(), "pushButton_start")->isVisibleTo(upload.get()), c.startShown);
        EXPECT_FALSE(part(upload.get(), "widget_right")->isVisibleTo(upload.get()));
        EXPECT_EQ(upload->uploadRows().size(), 1);
    }
}

// ---- Deletion --------------------------------------------------------------

TEST_F(SubjectConsoleTest, DeletingOneBatchAsksAndLeavesTheSubjectsRecognitionRunning)
{
    struct Case {
        const char* name;
        int storeState;       // the store's upload state of the batch now
        int papers;           // papers the batch lists
        int firstResult;      // upload result of its first paper
        int queryResult;      // result of the paper query
        int answer;           // answer to the question
        bool undeletable;     // the store refuses the deletion
        const char* box;      // the box shown first
        const char* deleted;  // the DeleteScanFile call, or ""
    };
    const char* ask = "确定要删除该批次答题卡吗？\r\n  删除后将不可恢复!";
    const char* askUploaded = "当前批次已有上传的答题卡，确定要删除该批次答题卡吗？\r\n  删除后将不可恢复!";
    // A batch in state 3 can't be deleted, unless it lists as few as two papers or its first paper
    // has result 0; then a different question is asked and the last argument of the call is 1
    // instead of 0. State 2 refuses outright. A failed paper query keeps the refusal, even though
    // the batch then lists no papers.
    const Case cases[] = {
        {"not uploaded, yes", 0, 5, 2, 0, 2, false, ask, "DeleteScanFile 7,2,0"},
        {"not uploaded, cancel", 0, 5, 2, 0, 1, false, ask, ""},
        {"uploaded", 3, 5, 2, 0, 2, false, "当前批次已完成上传，不可删除！", ""},
        {"in the upload queue", 2, 5, 2, 0, 2, false, "当前批次已在上传队列中，不可删除！", ""},
        {"uploaded, two papers, yes", 3, 2, 2, 0, 2, false, askUploaded, "DeleteScanFile 7,2,1"},
        {"uploaded, two papers, cancel", 3, 2, 2, 0, 1, false, askUploaded, ""},
        {"uploaded, first paper not", 3, 5, 0, 0, 2, false, askUploaded, "DeleteScanFile 7,2,1"},
        {"uploaded, query failed", 3, 0, 0, -2, 2, false, "当前批次已完成上传，不可删除！", ""},
        {"store refuses", 0, 5, 2, 0, 2, true, ask, "DeleteScanFile 7,2,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows were made while the batch was not uploaded.
        logic->files[7] = {batchInfo(1, 10), batchInfo(2, 10), batchInfo(3, 10)};
        logic->batchStates[2] = DATABASE_STATE(c.storeState);
        // assign() replaces the papers of the previous case. All get result 2, then the first is
        // overwritten, which needs the check for an empty list.
        logic->uploadDetails[2].assign(size_t(c.papers), UPLOAD_DETAILED{});
        for (UPLOAD_DETAILED& paper : logic->uploadDetails[2])
            paper.ret_upload = 2;
        if (c.papers > 0)
            logic->uploadDetails[2][0].ret_upload = c.firstResult;
        // Results are stored by function name and stay from case to case, so the failing query has
        // to be reset each time, here by 0.
        logic->results["GetUploadRusultByKeyAndFolderID"] = c.queryResult;
        logic->undeletable = c.undeletable ? std::set<long>{2} : std::set<long>{};
        boxAnswer = c.answer;
        boxes.clear();
        auto scan = console(0);
        // Recognition has to be running before the deletion, or the check that it goes on would be
        // empty.
        clickStart(scan.get());
        // Created after the start, so it counts only the signals of the deletion.
        QSignalSpy counted(scan.get(), &scaningSubjectWidget::updateToolBtnNum);

        // The middle row asks for its own deletion, as its delete button would, so there are rows
        // on both sides that must survive.
        const Calls made = callsOf([&] { emit scan->batchRows()[1]->delItem(2); });
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_TRUE(boxes[0].contains(QString::fromUtf8(c.box))) << boxes[0].toStdString();
        // The row goes only if a delete call was expected and the store allowed it; a refused
        // deletion makes the call but keeps the row.
        const bool gone = *c.deleted && !c.undeletable;
        EXPECT_EQ(made, *c.deleted ? Calls{c.deleted} : Calls{});
        EXPECT_EQ(scan->batchRows().size(), gone ? 2 : 3);
        EXPECT_EQ(scan->findSaomiaoItem(2) == nullptr, gone);
        if (c.undeletable) {
            // The question came first and the failure message follows it, both kept by the fixture
            // in order.
            ASSERT_EQ(boxes.size(), 2);
            EXPECT_TRUE(boxes[1].contains(QString::fromUtf8("删除失败!")));
        }
        // The other batches' recognition goes on.
        EXPECT_EQ(startText(scan.get()), QString::fromUtf8("暂停识别"));
        EXPECT_TRUE(scaningSubjectWidget::scanServerStarted);
        // Three batches of 10 images give 30, and 20 once one is gone.
        EXPECT_EQ(part<myProcessBar2>(scan.get(), "procerssBar")->total(), gone ? 20 : 30);
        // The totals are asked to refresh once in each case, even when the deletion was cancelled
        // or refused.
        EXPECT_EQ(counted.count(), 1);
    }
}

// Presses "delete all" for different mixes of upload states and compares the calls, the rows left
// and the refresh signal.
TEST_F(SubjectConsoleTest, DeletingAllBatchesDeletesOnlyTheNotUploadedOnesAndStopsAtAFailure)
{
    struct Case {
        const char* name;
        std::vector<int> states;  // store upload state of batches 11, 12, 13
        int undeletable;          // 0: none
        const char* box;
        Calls deleted;
        std::vector<int> left;
        bool counted;
    };
    // With no batch uploaded, the rows are deleted from last to first: 13, 12, 11. When some must
    // stay, the others go in ascending order, 11 then 13, as the question lists them. States 2 and
    // 3 both keep a batch. If 12 fails, 13 is already gone, 11 is never tried and no refresh is
    // sent.
    const Case cases[] = {
        {"all not uploaded",
         {0, 0, 0},
         0,
         "确定要删除该批次答题卡吗？",
         {"DeleteScanFile 7,13,0", "DeleteScanFile 7,12,0", "DeleteScanFile 7,11,0"},
         {},
         true},
        {"two of three",
         {0, 3, 0},
         0,
         "是否确认要删除数学的全部未上传批次？\r\n当前存在批次11、13还未上传,请确认!",
         {"DeleteScanFile 7,11,0", "DeleteScanFile 7,13,0"},
         {12},
         true},
        {"none", {3, 2, 3}, 0, "当前没有未上传的扫描批次,禁止删除!", {}, {11, 12, 13}, true},
        {"failure in the middle",
         {0, 0, 0},
         12,
         "确定要删除该批次答题卡吗？",
         {"DeleteScanFile 7,13,0", "DeleteScanFile 7,12,0"},
         {11, 12},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logic->files[7] = {batchInfo(11, 10), batchInfo(12, 10), batchInfo(13, 10)};
        for (int i = 0; i < 3; ++i)
            logic->batchStates[11 + i] = DATABASE_STATE(c.states[size_t(i)]);
        // Batch 0 isn't used, so 0 can stand for a store that refuses nothing.
        logic->undeletable = c.undeletable ? std::set<long>{c.undeletable} : std::set<long>{};
        boxes.clear();
        auto scan = console(0);
        QSignalSpy counted(scan.get(), &scaningSubjectWidget::updateToolBtnNum);

        // The signal is emitted directly, so the slot runs whether or not the button could be
        // clicked at that moment. The question gets the fixture's default answer 2, a yes.
        EXPECT_EQ(callsOf([&] { emit part<QPushButton>(scan.get(), "pushButton_delAll")->clicked(false); }), c.deleted);
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_TRUE(boxes[0].contains(QString::fromUtf8(c.box))) << boxes[0].toStdString();
        std::vector<int> left;
        for (saomiaoItem* row : scan->batchRows())
            left.push_back(row->getPiciID());
        // Compared in row order, so the rows that stay must also keep their sequence.
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(counted.count(), c.counted ? 1 : 0);
        // Without rows the console goes back to its empty page, and there is nothing left for the
        // button to delete.
        if (c.left.empty()) {
            EXPECT_EQ(part<QStackedWidget>(scan.get(), "stackedWidget_content")->currentIndex(), 0);
            EXPECT_FALSE(part(scan.get(), "pushButton_delAll")->isVisibleTo(scan.get()));
        }
        if (c.left == std::vector<int>{12}) {
            // The remaining row keeps its grid cell.
            auto* grid = qobject_cast<QGridLayout*>(part(scan.get(), "page2")->layout());
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(grid->indexOf(scan->batchRows()[0]), &row, &column, &rowSpan, &columnSpan);
            // Batch 12 was the second row, so it stays in column 1 although the cell before it is
            // now empty.
            EXPECT_EQ(column, 1);
        }
    }
}
