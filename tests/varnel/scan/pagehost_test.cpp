// The scanning and exception pages on a host with no window behind it: what
// they ask of their window goes through the host, and the window's signals
// reach them from it.
#include "consoletestenv.h"
#include "recordingpagehost.h"

#include "uploaditem.h"
#include "yichangsubject.h"
#include "yichangsubjectitem.h"

#include <QCoreApplication>

#include <algorithm>

// The inherited calls list is handed to the host, which passes the same pointer on to its
// recording logic. Both therefore write into one sequence, and only the "host " prefix tells a
// request to the window from a call to the library.
class PageHostTest : public ScanTestEnv {
protected:
    void SetUp() override
    {
        ScanTestEnv::SetUp();
        // These are static members, so their values outlast a widget and carry over from one test
        // to the next; resetting them keeps the tests independent of their order.
        scaningSubjectWidget::scanServerStarted = false;
        scaningSubjectWidget::uploadServerStarted = false;
        scaningSubjectWidget::autoUploadState = Qt::Unchecked;
        calls.clear();
    }
    // Compares whole entries, so the arguments must match too: "host switchToyichangDetailPage
    // 7,0" is not found by the name alone.
    bool asked(const std::string& call) const { return std::count(calls.begin(), calls.end(), call) > 0; }

    RecordingPageHost host{&calls};
};

TEST_F(PageHostTest, AConsoleFollowsTheHostsSignalsAndAsksTheHostForTheWindowsWork)
{
    host.logic.files[7] = {batchInfo(21, 10)};
    scaningSubjectWidget scan(&host, scaningSubjectWidget::ModeScan, 7, QString::fromUtf8("数学"), true);
    ASSERT_EQ(scan.batchRows().size(), 1);

    // Batch 22 is not among the console's rows yet, so it gets a second row behind 21; the
    // progress below then has to land on index 1.
    FILE_INFO_MSG imported = batchMessage(7, 22, 40);
    emit host.insertScanFileOver(&imported);
    ASSERT_EQ(scan.batchRows().size(), 2);
    SCAN_FILE_PROGRESS saved{7, 22, 9};
    emit host.updateSaomiaojindu(&saved);
    EXPECT_EQ(scan.batchRows()[1]->getFinishNum(), 9);

    emit part<QPushButton>(&scan, "pushButton_uploadSuccess")->clicked(false);
    EXPECT_TRUE(asked("host showUploadSuccessWeb"));
    emit part<QPushButton>(&scan, "pushButton_delAll")->clicked(false);
    EXPECT_TRUE(asked("host updateToolBtnNum"));

    // The table must be filled before initUploadItems, because the logic copies out whatever rows
    // it holds at that moment.
    host.logic.uploadFiles[7] = {FILE_UPLOAD_INFO{21, 10, 4, 0, "", 0}};
    scaningSubjectWidget upload(&host, scaningSubjectWidget::ModeUpload, 7, QString::fromUtf8("数学"), true);
    upload.initUploadItems();
    ASSERT_EQ(upload.uploadRows().size(), 1);
    upload.uploadRows()[0]->getDetailData();
    // The batch comes before the subject here, unlike in the logic's own entries.
    EXPECT_TRUE(asked("host getUploadDataByPiciID 21,7," + std::to_string(DATABASE_UPLOADING)));
}

TEST_F(PageHostTest, AnExceptionCardAndItsRowsUseTheHostsLogicHandleAndSignals)
{
    host.logic.exceptions[7] = {EXCEPTION_TYPE_INFO{1, 3, 0}};
    yichangSubject card(7, QString::fromUtf8("数学"), &host);
    ASSERT_FALSE(card.items().isEmpty());
    yichangSubjectItem& row = *card.items()[0];
    EXPECT_EQ(part<QLabel>(&row, "label_text_num")->text(), QString::fromUtf8("数量:3份"));

    emit part<QPushButton>(&row, "pushButton")->clicked(false);
    // The switch is queued, so that the window may rebuild the row.
    EXPECT_FALSE(asked("host switchToyichangDetailPage 7,0"));
    // Delivers the queued switch; without this turn of the event loop the entry would never
    // appear.
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked("host switchToyichangDetailPage 7,0"));

    card.show();
    emit part<QPushButton>(&row, "pushButton_2")->clicked(false);
    // A prefix match at position 0 leaves the arguments open. The entry has no "host " in front
    // because the row calls the logic directly.
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("StartUpLoadPaper", 0) == 0; }));
    emit host.updateYichangUploadNum(7, 2);
    EXPECT_EQ(part<QLabel>(&row, "label")->text(), QString::fromUtf8("已上传:2份"));
    // The host's signal reaches every card, so the card for subject 7 must filter by subject and
    // keep showing 2.
    emit host.updateYichangUploadNum(8, 5);  // another subject's
    EXPECT_EQ(part<QLabel>(&row, "label")->text(), QString::fromUtf8("已上传:2份"));
}
