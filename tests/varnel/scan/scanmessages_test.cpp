// The window's receiver of the logic library's messages, run under
// AddressSanitizer: every record handed over with a posted message is freed
// exactly once (a leak or a second free fails the run), a sender's own
// record never.
#include "scantestenv.h"

#include "mytoolnobtn.h"
#include "scanmainwnd.h"
#include "schemamodel.h"

#include "windowmessages.h"

#include <QSignalSpy>

#include <thread>

// Messages posted to the window's handle are handled once events run, and come out as page host
// signals, totals on the tool buttons or library calls. The tests post, call deliver(), then look
// at those three. The window goes before the environment it was built from.
class ScanMessagesTest : public ScanTestEnv {
protected:
    void SetUp() override
    {
        ScanTestEnv::SetUp();
        window = loadedRecordedWindow();
        SubjectInfo subject;
        subject.subject_id = 7;
        // The totals belong to a subject, so the model needs subject 7 before the numbers stored
        // for it below can show up on the buttons.
        window->schemaModel()->getSubjects().push_back(subject);
        logic->unuploaded[7] = {0, 5};
        logic->exceptions[7] = {{1, 2, 0}};
    }
    void TearDown() override
    {
        window.reset();
        ScanTestEnv::TearDown();
    }
    // Lets the queued messages reach the window.
    void deliver()
    {
        // The condition never holds, so events run for the full 150 ms. The tests also check that
        // something did not happen, and for that there is no condition to wait for.
        runUntil([] { return false; }, 150);
    }
    int uploadTotal() { return window->findChild<myToolNoBtn*>("toolButton_shangchuan")->num(); }
    int exceptionTotal() { return window->findChild<myToolNoBtn*>("toolButton_yichang")->num(); }

    std::unique_ptr<ScanMainWnd> window;
};

TEST_F(ScanMessagesTest, PaperSavedEmitsOnlyForFinishedPapersAndAlwaysFreesItsRecord)
{
    QSignalSpy saved(window->pageHost(), &ScanPageHost::updateSaomiaojindu);
    // Posting hands the record over, and it is freed whether or not a signal follows. The test
    // must not touch it after this.
    auto* none = new SCAN_FILE_PROGRESS{7, 1, 0};
    ASSERT_TRUE(postRecord(window->hwnd(), WM_IDENTIFOR_PAPER_SAVED, none));
    deliver();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(uploadTotal(), 0) << "a count of 0 leaves the total alone";

    // The value is read inside the slot, because the record is freed once the message has been
    // handled; a pointer kept by the spy would no longer be valid. -1 means that the slot never
    // ran.
    int seen = -1;
    QObject::connect(window->pageHost(), &ScanPageHost::updateSaomiaojindu,
                     [&](SCAN_FILE_PROGRESS* p) { seen = p->count; });
    ASSERT_TRUE(postRecord(window->hwnd(), WM_IDENTIFOR_PAPER_SAVED, new SCAN_FILE_PROGRESS{7, 1, 3}));
    deliver();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(seen, 3);
    // The total is 5, the number stored in the library for subject 7, and not the 3 carried by the
    // message: it is fetched again, not added up.
    EXPECT_EQ(uploadTotal(), 5);

    // The batch taken is shown whatever its count, before any paper is saved.
    QSignalSpy taken(window->pageHost(), &ScanPageHost::updateSaomiaoTaken);
    // Copied out during the signal for the same reason as seen above.
    int papers = -1;
    QObject::connect(window->pageHost(), &ScanPageHost::updateSaomiaoTaken,
                     [&](SCAN_FILE_PROGRESS* p) { papers = p->count; });
    ASSERT_TRUE(postRecord(window->hwnd(), WM_IDENTIFOR_BATCH_TAKEN, new SCAN_FILE_PROGRESS{7, 1, 40}, 80));
    deliver();
    EXPECT_EQ(taken.count(), 1);
    EXPECT_EQ(papers, 40);
    EXPECT_EQ(saved.count(), 1) << "taking a batch is not a saved paper";
}

TEST_F(ScanMessagesTest, RecordsOfEveryKindAreFreedAndPlainMessagesBecomeSignals)
{
    // The spies are set before anything is posted, so each count covers all the messages below.
    QSignalSpy begin(window->pageHost(), &ScanPageHost::startScanEr);
    QSignalSpy page(window->pageHost(), &ScanPageHost::updateSaomiaoScanerjindu);
    QSignalSpy upload(window->pageHost(), &ScanPageHost::updateUploadJindu);
    QSignalSpy subjectEnd(window->pageHost(), &ScanPageHost::subjectSaomiaoFinish);
    QSignalSpy uploadEnd(window->pageHost(), &ScanPageHost::subjectUploadFinish);
    QSignalSpy scanerOver(window->pageHost(), &ScanPageHost::scanerOver);
    QSignalSpy scanerStop(window->pageHost(), &ScanPageHost::ScanerStop);
    QSignalSpy errorNum(window->pageHost(), &ScanPageHost::updateYichangUploadNum);
    QSignalSpy errorOver(window->pageHost(), &ScanPageHost::updateYichangUploadOver);
    QSignalSpy stateChanged(window->pageHost(), &ScanPageHost::paperStateChanged);
    const HWND h = window->hwnd();
    postRecord(h, WM_SCAN_ERROR_NOTICE, new ScanNoticeInfo);
    postRecord(h, WM_STUDENT_MATCH_RESULT, new FILE_UPLOAD_INFO, 4);
    postRecord(h, WM_SCANER_BATCH_BEGIN, new FILE_INFO_MSG);
    postRecord(h, WM_SCANER_PAGE_SAVED, new SCANER_INFO_PROGRESS{7, 2, 9});
    postRecord(h, WM_IDENTIFOR_UPLOAD_TASK_PROGRESS, new IMG_UPLOAD_TASK);
    // The two numbers of a plain message become the two arguments of the signal, here {7, 12}. No
    // record is involved, so there is nothing to free.
    PostMessage(h, WM_IDENTIFOR_SUBJECT_END, 7, 12);
    PostMessage(h, WM_IDENTIFOR_UPLOAD_SUBJECT_END, 7, 0);
    PostMessage(h, WM_IDENTIFOR_SCANER_OVER, 7, 0);
    PostMessage(h, WM_SCANER_STOPED, 7, 0);
    PostMessage(h, WM_ERROR_PAPER_UPLOAD_PROGRESS, 7, 3);
    PostMessage(h, WM_ERROR_PAPER_UPLOAD_END, 7, 0);
    PostMessage(h, WM_SCANNED_EXCEPTION, 7, 2);
    PostMessage(h, WM_PAPER_STATE_CHANGED, 1, 0);
    PostMessage(h, WM_USER + 74, 0, 0);  // inside the range, unused
    deliver();
    EXPECT_EQ(begin.count(), 1);
    EXPECT_EQ(page.count(), 1);
    EXPECT_EQ(upload.count(), 1);
    // ASSERT where an element is read next: indexing an empty spy would crash instead of failing
    // the test.
    ASSERT_EQ(subjectEnd.count(), 1);
    EXPECT_EQ(subjectEnd[0], (QList<QVariant>{7, 12}));
    EXPECT_EQ(uploadEnd.count(), 1);
    EXPECT_EQ(scanerOver.count(), 1);
    EXPECT_EQ(scanerStop.count(), 1);
    ASSERT_EQ(errorNum.count(), 1);
    EXPECT_EQ(errorNum[0], (QList<QVariant>{7, 3}));
    EXPECT_EQ(errorOver.count(), 1);
    ASSERT_EQ(stateChanged.count(), 1);
    EXPECT_EQ(stateChanged[0], QList<QVariant>{1});
    EXPECT_EQ(uploadTotal(), 5);
    EXPECT_EQ(exceptionTotal(), 2);
    EXPECT_TRUE(log().contains(QString::fromUtf8("已上传0")));
    // Every message is left to whoever else looks at it.
    EXPECT_FALSE(window->handleWindowMessage(WM_IDENTIFOR_SCANER_OVER, 7, 0));
    EXPECT_FALSE(window->handleWindowMessage(WM_USER + 1, 0, 0));
}

TEST_F(ScanMessagesTest, SentRecordsStayTheSenders)
{
    QSignalSpy upload(window->pageHost(), &ScanPageHost::updateUploadJindu);
    QSignalSpy inserted(window->pageHost(), &ScanPageHost::insertScanFileOver);
    // These records live on the stack, so an attempt by the receiver to free one would be reported
    // by AddressSanitizer.
    IMG_UPLOAD_TASK task;
    task.uploaded = 4;
    INSERT_FILE_REQUEST request;
    // SendMessage waits until the message has been handled, which happens on the window's thread.
    // The sender therefore runs on a thread of its own while this one keeps processing events.
    std::thread sender([&] {
        SendMessage(window->hwnd(), WM_IDENTIFOR_UPLOAD_TASK_PROGRESS, reinterpret_cast<WPARAM>(&task), 0);
        SendMessage(window->hwnd(), WM_INSERTFILE_STOPED, reinterpret_cast<WPARAM>(&request), 0);
    });
    // The messages are sent one after the other, so the signal of the second means that the first
    // has been handled too.
    runUntil([&] { return inserted.count() == 1; }, 3000);
    // Joining comes after the events have run; joined earlier, this thread would wait for a sender
    // that is itself waiting for this thread.
    sender.join();
    EXPECT_EQ(upload.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(task.uploaded, 4);  // still the sender's, untouched
}

TEST_F(ScanMessagesTest, DownloadedStudentsReachTheCorrectionPageAndTheEndStopsTheDownload)
{
    // Holds copies, since the records behind them are freed after delivery and the checks come
    // later.
    std::vector<ErrorStudentPaper> papers;
    QObject::connect(window.get(), &ScanMainWnd::errorPaperDownloaded,
                     [&](const ErrorStudentPaper& p) { papers.push_back(p); });
    auto* full = new ERROR_STUDENT_INFO;
    full->name = "张三";
    full->studentCode = "0012";
    full->studentId = "88";
    full->images = {{"k/1.jpg", "1.jpg", "/tmp/1.jpg"}, {"k/2.jpg", "2.jpg", "/tmp/2.jpg"}};
    postRecord(window->hwnd(), WM_ERROR_STUDENTS_DOWNLOADED, full);
    // A student with no data still has to arrive as an entry of its own, with an empty image list.
    postRecord(window->hwnd(), WM_ERROR_STUDENTS_DOWNLOADED, new ERROR_STUDENT_INFO);
    PostMessage(window->hwnd(), WM_ERROR_STUDENTS_DOWNLOAD_END, 0, 0);
    deliver();
    ASSERT_EQ(papers.size(), 2u);
    EXPECT_EQ(papers[0].name, QString::fromUtf8("张三"));
    EXPECT_EQ(papers[0].studentCode, "0012");
    EXPECT_EQ(papers[0].studentId, "88");
    ASSERT_EQ(papers[0].images.size(), 2);
    EXPECT_EQ(papers[0].images[1].key, "k/2.jpg");
    EXPECT_EQ(papers[0].images[1].path, "/tmp/2.jpg");
    EXPECT_TRUE(papers[1].images.isEmpty());
    // Exactly one stop for three messages: the two student records must not cause one.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "StopDownStudentsPaper"), 1);
}

TEST_F(ScanMessagesTest, AlertsShowTheirBoxAndPauseOnlyAfterItCloses)
{
    QStringList order;
    QObject::connect(window->pageHost(), &ScanPageHost::sgnStartBatchUpload, [&] { order << "start"; });
    // Notes how many boxes had been recorded when the pause came. A pause sent ahead of its box
    // would read "pause after 0 boxes" and fail the comparison.
    QObject::connect(window->pageHost(), &ScanPageHost::sgnPauseScanning,
                     [&] { order << QString("pause after %1 boxes").arg(boxes.size()); });
    // The second number posted is 12 in each row and shows up as the batch in the texts of codes 3
    // and 4. Codes 1 and 2 show a box without pausing, 0 gives a signal without a box, and 5 and
    // -1 do nothing. As WPARAM is unsigned, -1 arrives as its largest value.
    const struct {
        WPARAM code;
        const char* box;  // empty: no box
        const char* signal;
    } table[] = {
        {0, "", "start"},
        {1, "系统识别到题目数量有误,无法扫描,请联系技术支持人员处理!", ""},
        {2, "系统识别到题目图片名称有误,无法扫描,请联系技术支持人员处理!", ""},
        {3, "【批次12】中检测到较多学科异常卷，已暂停识别，请检查后再继续识别或删除该批次。", "pause after 1 boxes"},
        {4, "【批次12】中检测到较多图片异常，已暂停识别，请检查后再继续识别或删除该批次。", "pause after 1 boxes"},
        {5, "", ""},
        {WPARAM(-1), "", ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.code);
        order.clear();
        boxes.clear();
        PostMessage(window->hwnd(), WM_IDENTIFY_ALERT, row.code, 12);
        deliver();
        const QString box = QString::fromUtf8(row.box);
        // ASSERT, because boxes[0] is read below and must exist.
        ASSERT_EQ(boxes.size(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty())
            EXPECT_TRUE(boxes[0].contains(box) && boxes[0].contains(QString::fromUtf8("Kitra提示")))
                << boxes[0].toStdString();
        // Looks at the first character: an empty text stands for no signal and must give an empty
        // list, not a list with one empty entry.
        EXPECT_EQ(order, *row.signal ? QStringList{row.signal} : QStringList{});
    }
}

TEST_F(ScanMessagesTest, RecordsPostedToAClosedWindowAreFreedByTheMessageLayer)
{
    // The handle is copied out because the window it is asked from is gone when the second record
    // is posted.
    const HWND h = window->hwnd();
    postRecord(h, WM_IDENTIFOR_PAPER_SAVED, new SCAN_FILE_PROGRESS{7, 1, 3});
    window.reset();  // queued, never delivered
    // A refused post returns false but has still taken the record over, so the caller must not
    // free it.
    EXPECT_FALSE(postRecord(h, WM_SCANER_BATCH_BEGIN, new FILE_INFO_MSG));
    // Runs events once more, so anything left in the queue for the closed window would show itself
    // here.
    deliver();
}
