// The upload results of one batch, opened from the scanning window on a
// recording logic: the status cell of each kind of paper per batch state,
// paging, the class filter and the search, re-uploading one paper or all
// (also when the store refuses) and what "返回" hands back.
#include "scantestenv.h"

#include "lookscanresultwidget.h"
#include "mysearchwidget.h"
#include "mytableitem2.h"
#include "scanmainwnd.h"
#include "schemamodel.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>

#include <algorithm>
#include <ostream>

// Readable texts in failure messages.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr int kSubject = 7;
// Key of the planted lists in the recording logic, and the second number in the expected calls, as
// in "7,12".
constexpr long kBatch = 12;

// The retUpload values used here are 2 for uploaded, 3 for failed and 0 for waiting; a quekao of 1
// marks the paper absent and outranks them. The id is appended to name and code, so paper 6 is
// "学生6" with code "20266".
UPLOAD_DETAILED paper(int id, int retUpload, const std::string& info = std::string(), int quekao = 0)
{
    UPLOAD_DETAILED p;
    p.student_paper_id = id;
    p.ret_upload = retUpload;
    p.quekao_flag = quekao;
    p.pages_count = 2;
    p.student_name = "学生" + std::to_string(id);
    p.student_code = "2026" + std::to_string(id);
    p.grade_name = "一班";
    p.scan_time = "2026-12-17 09:30:00";
    p.upload_info = info;
    return p;
}

// Ids run from 1 without gaps, so the first row of zero-based page p shows the name with number p
// * 10 + 1. A count of 0 gives an empty batch.
std::vector<UPLOAD_DETAILED> papers(int count)
{
    std::vector<UPLOAD_DETAILED> list;
    for (int id = 1; id <= count; ++id)
        list.push_back(paper(id, 2));
    return list;
}

}  // namespace

// Plants papers in the recording logic, opens them through the window's own entry point, then
// reads the page's widgets back by object name. The call log shows what the page asked of the
// library.
class BatchResultTest : public ScanTestEnv {
protected:
    void SetUp() override
    {
        ScanTestEnv::SetUp();
        window = loadedRecordedWindow();
        SubjectInfo subject;
        subject.subject_id = kSubject;
        subject.subject_name = QString::fromUtf8("数学");
        // The page head takes the subject's name from this list; an id that is not in it leaves
        // the name blank.
        window->schemaModel()->getSubjects().push_back(subject);
        view = window->findChild<lookScanResultWidget*>("page_successDetail");
        // A fatal failure in SetUp skips the test body, so neither the next line nor a test uses a
        // null view. The window owns view and table, which are valid until TearDown resets it.
        ASSERT_NE(view, nullptr);
        table = view->findChild<QTableWidget*>("tableWidget");
    }
    void TearDown() override
    {
        window.reset();
        ScanTestEnv::TearDown();
    }

    // The list must be planted before the window call, which queries it at once. Clearing the log
    // in between makes the opening's own query the first entry.
    void open(std::vector<UPLOAD_DETAILED> list, DATABASE_STATE state = DATABASE_UPLOADING)
    {
        logic->uploadDetails[kBatch] = std::move(list);
        calls.clear();
        window->getUploadDataByPiciID(int(kBatch), kSubject, state);
    }
    template <typename T = QPushButton>
    T* find(const char* name)
    {
        T* found = view->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char* label) { return find<QLabel>(label)->text(); }
    // Column 5 holds the status text. A cell without an item reads as an empty string, so a
    // missing status fails a comparison instead of crashing.
    QString status(int row) { return table->item(row, 5) ? table->item(row, 5)->text() : QString(); }
    // Column 6 holds a widget with several buttons; the re-upload button is told apart by its
    // object name.
    QPushButton* rowReUpload(int row) { return table->cellWidget(row, 6)->findChild<QPushButton*>("pushButton_3"); }
    // The page buttons shown, by their texts, and the checked one's text.
    QStringList shownPages()
    {
        // The ten buttons are fixed slots whose texts change as the range slides, so the text
        // tells the page and the slot number does not. isVisibleTo asks whether a button would
        // show if the view did, so the answer does not depend on the window being on screen.
        QStringList shown;
        for (int i = 1; i <= 10; ++i) {
            auto* b = find(QString("pushButton_p%1").arg(i).toLatin1().constData());
            if (b->isVisibleTo(view))
                shown << b->text() + (b->isChecked() ? "*" : "");
        }
        return shown;
    }
    // Keeps the paper queries out of the whole log, in call order. Their arguments are subject,
    // batch, class, search text, zero-based page and page size: "7,12,一班,张,0,10" asks for the
    // first ten papers of one class matching one search.
    std::vector<std::string> resultQueries() const
    {
        std::vector<std::string> found;
        for (const std::string& call : calls)
            if (call.rfind("GetUploadRusultByKeyAndFolderID", 0) == 0)
                found.push_back(call);
        return found;
    }

    std::unique_ptr<ScanMainWnd> window;
    lookScanResultWidget* view = nullptr;
    QTableWidget* table = nullptr;
};

TEST_F(BatchResultTest, OpeningShowsTheBatchHeadAndOneRowPerPaper)
{
    open({paper(5, 2), paper(6, 3, "网络超时")}, DATABASE_UPLOADING);
    EXPECT_EQ(window->findChild<QStackedWidget*>("stackedWidget")->currentIndex(), ScanMainWnd::PageSuccessDetail);
    EXPECT_EQ(text("label"), QString::fromUtf8("上传列表 - 数学"));
    EXPECT_EQ(text("label_2"), QString::fromUtf8("批次:12"));
    EXPECT_EQ(text("label_3"), QString::fromUtf8("上传中"));
    EXPECT_EQ(text("label_4"), QString::fromUtf8("共2人"));
    ASSERT_EQ(table->rowCount(), 2);
    // Row 1 is the second paper, id 6; the "2" is its page count.
    const QStringList row1 = {QString::fromUtf8("学生6"), "20266", QString::fromUtf8("一班"), "2",
                              "2026-12-17 09:30:00"};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(table->item(1, c)->text(), row1[c]);
        EXPECT_FALSE(table->item(1, c)->flags() & Qt::ItemIsEditable);
        EXPECT_EQ(table->item(1, c)->textAlignment(), int(Qt::AlignCenter));
    }
    EXPECT_EQ(table->rowHeight(1), 54);
    auto* actions = table->cellWidget(1, 6);
    // These two buttons exist in the cell but stay hidden here; the third is covered by the status
    // cases below.
    EXPECT_FALSE(actions->findChild<QPushButton*>("pushButton")->isVisibleTo(actions));
    EXPECT_FALSE(actions->findChild<QPushButton*>("pushButton_2")->isVisibleTo(actions));
    // With no class chosen and an empty search box, both filters go out as empty arguments.
    EXPECT_EQ(calls.front(), "GetUploadRusultByKeyAndFolderID 7,12,,,0,10");

    // A subject missing from the exam's list gives an empty name.
    logic->uploadDetails[3] = {};
    // Batch 3 has an empty list, subject 99 is unknown and state 5 has no text of its own, so the
    // head must cope with the three together.
    window->getUploadDataByPiciID(3, 99, DATABASE_STATE(5));
    EXPECT_EQ(text("label"), QString::fromUtf8("上传列表 - "));
    EXPECT_EQ(text("label_3"), QString());
    EXPECT_EQ(text("label_4"), QString::fromUtf8("共0人"));
}

TEST_F(BatchResultTest, StatusCellAndReUploadButtonFollowTheResultAndTheBatchState)
{
    // Absence is decided first, then the paper's own result; the batch state matters mainly for
    // waiting papers, where 2 reads as queued while 0 and 3 read as waiting. State 1 blanks the
    // text, yet the button still follows the failed result, so text and button are checked
    // separately.
    struct Case {
        const char* name;
        UPLOAD_DETAILED paper;
        int state;
        const char* status;
        bool reUpload;
    } cases[] = {
        {"absent, not uploaded batch", paper(1, 2, "", 1), 0, "已标记缺考", false},
        {"absent, uploading", paper(1, 2, "", 1), 2, "已标记缺考", false},
        {"absent, uploaded", paper(1, 2, "", 1), 3, "已标记缺考", false},
        {"uploaded, not uploaded batch", paper(1, 2), 0, "上传成功", false},
        {"uploaded, uploading", paper(1, 2), 2, "上传成功", false},
        {"uploaded, uploaded", paper(1, 2), 3, "上传成功", false},
        {"failed", paper(1, 3), 0, "上传失败", true},
        {"failed, uploading", paper(1, 3), 2, "上传失败", true},
        {"failed with a message", paper(1, 3, "网络超时"), 3, "上传失败(网络超时)", true},
        {"waiting, not uploaded batch", paper(1, 0), 0, "等待上传", false},
        {"waiting, uploading", paper(1, 0), 2, "已在上传队列中", false},
        // Only an uploaded paper reads as uploaded, whatever the batch's
        // state said when it was listed.
        {"waiting, uploaded batch", paper(1, 0), 3, "等待上传", false},
        {"unknown state", paper(1, 3), 1, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopening replaces the previous case's row, so the same window serves the whole table.
        open({c.paper}, DATABASE_STATE(c.state));
        ASSERT_EQ(table->rowCount(), 1);
        EXPECT_EQ(status(0), QString::fromUtf8(c.status));
        // Visibility is taken relative to the cell's widget, so it reflects the button's own
        // hidden flag.
        EXPECT_EQ(rowReUpload(0)->isVisibleTo(table->cellWidget(0, 6)), c.reUpload);
    }
}

TEST_F(BatchResultTest, PageButtonsStepSlideAndStopAtTheEnds)
{
    // An empty button name checks the page as it stands without a click. The page is zero-based
    // while the button texts count from one, and "*" marks the checked button.
    struct Step {
        const char* button;
        int page;
        QStringList shown;
    };
    // Steps within a case build on each other. With 250 papers the last page is index 24, so
    // "last" shows 16 to 25. After two "next" clicks past slot ten the range starts at 3, so the
    // first slot then leads to page index 2.
    struct Case {
        const char* name;
        int papers;
        std::vector<Step> steps;
    } cases[] = {
        {"empty batch",
         0,
         {{"", 0, {}},
          {"pushButton_pre", 0, {}},
          {"pushButton_next", 0, {}},
          {"pushButton_last", 0, {}},
          {"pushButton_first", 0, {}}}},
        {"ten papers", 10, {{"", 0, {"1*"}}, {"pushButton_next", 0, {"1*"}}}},
        {"eleven papers",
         11,
         {{"", 0, {"1*", "2"}}, {"pushButton_p2", 1, {"1", "2*"}}, {"pushButton_pre", 0, {"1*", "2"}}}},
        {"25 pages",
         250,
         {{"pushButton_p10", 9, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10*"}},
          {"pushButton_next", 10, {"2", "3", "4", "5", "6", "7", "8", "9", "10", "11*"}},
          {"pushButton_next", 11, {"3", "4", "5", "6", "7", "8", "9", "10", "11", "12*"}},
          {"pushButton_p1", 2, {"3*", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
          {"pushButton_last", 24, {"16", "17", "18", "19", "20", "21", "22", "23", "24", "25*"}},
          {"pushButton_next", 24, {"16", "17", "18", "19", "20", "21", "22", "23", "24", "25*"}},
          {"pushButton_first", 0, {"1*", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
          {"pushButton_pre", 0, {"1*", "2", "3", "4", "5", "6", "7", "8", "9", "10"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(papers(c.papers));
        EXPECT_EQ(text("label_4"), QString::fromUtf8("共%1人").arg(c.papers));
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.button);
            calls.clear();
            if (*step.button)
                find(step.button)->click();
            EXPECT_EQ(view->currentPage(), step.page);
            EXPECT_EQ(shownPages(), step.shown);
            // Eleven papers on page 1 leave min(10, 11 - 10) = 1 row; an empty batch gives 0, and
            // the first-row check is skipped.
            const int rows = std::max(0, std::min(10, c.papers - step.page * 10));
            EXPECT_EQ(table->rowCount(), rows);
            if (rows > 0) {
                EXPECT_EQ(table->item(0, 0)->text(), QString::fromUtf8("学生%1").arg(step.page * 10 + 1));
            }
        }
    }
    // A page is fetched on its own: no more than ten records a call.
    find("pushButton_p3")->click();
    // The last case ended with the range back at 1, so the third slot means page index 2.
    EXPECT_EQ(resultQueries().back(), "GetUploadRusultByKeyAndFolderID 7,12,,,2,10");
}

TEST_F(BatchResultTest, ClassFilterAndSearchReachTheLibraryFromPageOne)
{
    // Two classes plus the leading "全部" entry make the three items expected in the box.
    logic->classNames[kBatch] = {"一班", "二班"};
    auto* search = find<mySearchWidget>("label_6");
    auto* classes = find<QComboBox>("comboBox");
    // The box keeps its text between openings: the batch opens filtered,
    // while the head counts the whole batch.
    search->setText(QString::fromUtf8("张"));
    open(papers(25));
    ASSERT_EQ(classes->count(), 3);
    EXPECT_EQ(classes->itemText(0), QString::fromUtf8("全部"));
    EXPECT_EQ(classes->itemText(2), QString::fromUtf8("二班"));
    // Opening makes two queries in this order: the filtered one for the rows, then one without
    // class or search for the head count.
    EXPECT_EQ(resultQueries(),
              (std::vector<std::string>{"GetUploadRusultByKeyAndFolderID 7,12,,张,0,10",
                                        "GetUploadRusultByKeyAndFolderID 7,12,,,0,10"}));

    find("pushButton_p2")->click();
    // The filters add up across steps: the class stays set while the search text changes, and the
    // text stays when the class is cleared. Index 0 is sent as an empty class, not as its label.
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* query;
    } steps[] = {
        {"class", [&] { classes->setCurrentIndex(1); }, "GetUploadRusultByKeyAndFolderID 7,12,一班,张,0,10"},
        {"search",
         [&] {
             search->setText("李");
             search->searchButton()->click();
         },
         "GetUploadRusultByKeyAndFolderID 7,12,一班,李,0,10"},
        {"all classes", [&] { classes->setCurrentIndex(0); }, "GetUploadRusultByKeyAndFolderID 7,12,,李,0,10"},
        {"empty search",
         [&] {
             search->clear();
             search->searchButton()->click();
         },
         "GetUploadRusultByKeyAndFolderID 7,12,,,0,10"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Leaves page one first, so that the return to page 0 after the step proves a reset. The
        // log is cleared afterwards to keep this click's query out of the comparison.
        find("pushButton_p2")->click();
        calls.clear();
        step.act();
        // Comparing the whole list also proves that a step makes a single query: changing a filter
        // does not count the batch again.
        EXPECT_EQ(resultQueries(), std::vector<std::string>{step.query});
        EXPECT_EQ(view->currentPage(), 0);
    }
    // Still the whole batch after four filter changes.
    EXPECT_EQ(text("label_4"), QString::fromUtf8("共25人"));
}

TEST_F(BatchResultTest, ReUploadMarksRowsWaitingOnlyWhenTheStoreTookItAndBackReopensTheBatch)
{
    // The row action names a paper, so clicking row 1 sends "7,2" for paper 2; the all action
    // names the batch, "7,12". Papers that already uploaded keep their status in both, and a
    // refused call leaves the texts, message included, as they were.
    struct Case {
        const char* name;
        const char* action;  // "", "row" or "all"
        int result;          // the library's answer to the re-upload call
        QStringList status;  // rows 0..2 afterwards
        std::vector<std::string> reUploadCalls;
        bool reopened;
    } cases[] = {
        {"nothing", "", 0, {"上传成功", "上传失败(网络超时)", "上传失败"}, {}, false},
        {"row", "row", 0, {"上传成功", "等待上传", "上传失败"}, {"reUploadPaperImg 7,2"}, true},
        {"all", "all", 0, {"上传成功", "等待上传", "等待上传"}, {"reUploadAllPaperImg 7,12"}, true},
        {"row refused", "row", -1, {"上传成功", "上传失败(网络超时)", "上传失败"}, {"reUploadPaperImg 7,2"}, false},
        {"all refused", "all", -1, {"上传成功", "上传失败(网络超时)", "上传失败"}, {"reUploadAllPaperImg 7,12"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The logic outlives the loop, so both answers are set for each case; otherwise a refusal
        // would carry over into the next one.
        logic->results["reUploadPaperImg"] = c.result;
        logic->results["reUploadAllPaperImg"] = c.result;
        open({paper(1, 2), paper(2, 3, "网络超时"), paper(3, 3)}, DATABASE_UPLOADING);
        if (std::string(c.action) == "row")
            rowReUpload(1)->click();
        else if (std::string(c.action) == "all")
            find("pushButton_reUpload")->click();
        std::vector<std::string> reUploads;
        // Matches at the start of the call, so "openReUploadPaper" is not counted as a re-upload.
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(reUploads),
                     [](const std::string& call) { return call.rfind("reUpload", 0) == 0; });
        EXPECT_EQ(reUploads, c.reUploadCalls);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(status(row), c.status[row]) << row;

        // The window has returned to the upload list before the batch is reset.
        QSignalSpy back(view, &lookScanResultWidget::backToUploadListPage);
        size_t callsAtSignal = 0;
        int pageAtSignal = -1;
        // A second listener beside the spy, because the spy keeps the arguments but not the state
        // at that moment. It notes the log's length and the page on display while the signal is
        // being delivered.
        const auto watch = QObject::connect(view, &lookScanResultWidget::backToUploadListPage, view, [&] {
            callsAtSignal = calls.size();
            pageAtSignal = window->findChild<QStackedWidget*>("stackedWidget")->currentIndex();
        });
        find("pushButton")->click();
        ASSERT_EQ(back.count(), 1);
        // The signal carries the subject and whether a re-upload was accepted, which decides if
        // the batch is opened again.
        EXPECT_EQ(back.at(0).at(0).toInt(), kSubject);
        EXPECT_EQ(back.at(0).at(1).toBool(), c.reopened);
        EXPECT_EQ(pageAtSignal, ScanMainWnd::PageUpload);
        const auto reopen = std::find(calls.begin(), calls.end(), "openReUploadPaper 7,12");
        EXPECT_EQ(reopen != calls.end(), c.reopened);
        if (reopen != calls.end()) {
            // A call's index in the log is its order in time: with 4 calls logged at the signal,
            // the reopening must sit at index 4 or later.
            EXPECT_GE(size_t(reopen - calls.begin()), callsAtSignal);
        }
        // The lambda refers to locals of this iteration while the view lives on, so the connection
        // must go before they do.
        QObject::disconnect(watch);
    }
}

TEST_F(BatchResultTest, ColumnsShareTheViewsWidth)
{
    lookScanResultWidget alone;
    alone.resize(1000, 600);
    // Qt holds back resize events for a hidden widget, so the widths are read after showing.
    alone.show();
    auto* columns = alone.findChild<QTableWidget*>("tableWidget");
    std::vector<int> widths;
    for (int c = 0; c < 7; ++c)
        widths.push_back(columns->columnWidth(c));
    // Exact pixels for a view 1000 wide; the seven columns add up to 958.
    EXPECT_EQ(widths, (std::vector<int>{96, 158, 91, 86, 193, 188, 146}));
}
