// The scanning window against the stand-in marking server: the header and
// subjects of mode 0 with the real logic library, the tool-button totals,
// the page slots, the exception mode's start, closing and the destructor's
// stops.
#include "scantestenv.h"
#include "shellglobals.h"

#include "mytoolnobtn.h"
#include "scanmainwnd.h"
#include "schemamodel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>

namespace {

const std::string kExamReply =
    R"({"message":"success","data":{"examName":"期中考试","userName":"李老师","schoolName":"一中","schoolId":"s4","subjectName":"数学"}})";

template <typename T = QWidget>
T* child(QWidget* window, const char* name)
{
    // A wrong name is reported here with the name itself, since the null result alone wouldn't
    // tell which child was missing.
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

int currentPage(QWidget* window)
{
    return child<QStackedWidget>(window, "stackedWidget")->currentIndex();
}

bool navigationShown(QWidget* window)
{
    // The tests don't show the window, so plain isVisible() would be false throughout;
    // isVisibleTo() tells whether the widget would appear if the window were shown.
    return child(window, "widget_select")->isVisibleTo(window);
}

}  // namespace

class ScanWindowTest : public ScanTestEnv {};

// Runs the whole start of mode 0: the loading page first, then the replies, then the scan page
// with header, subject and totals filled.
TEST_F(ScanWindowTest, ModeZeroWithTheLibraryFillsTheHeaderListsTheSubjectAndShowsTheScanPage)
{
    answer("/api/get-exam", kExamReply);
    answer(
        "/api/get-subject",
        R"({"message":"success","data":[{"subject_id":"3","subject_name":"语文"},{"subject_id":"7","subject_name":"数学"}]})");
    answer("/api/get-template", R"({"message":"success","data":{}})");
    answer("/api/paper", R"({"message":"success","data":[]})");

    ScanMainWnd window(0);
    // The replies are handled by the event loop, which hasn't run since the constructor, so the
    // loading page can still be seen here.
    EXPECT_EQ(currentPage(&window), ScanMainWnd::PageLoading);
    EXPECT_FALSE(navigationShown(&window));
    ASSERT_TRUE(runUntil([&] { return currentPage(&window) == ScanMainWnd::PageRead; }));

    EXPECT_TRUE(navigationShown(&window));
    // The server lists subjects 3 and 7, but SetUp stored 7 as the subject to scan, so only that
    // one is kept.
    ASSERT_EQ(window.schemaModel()->getSubjects().size(), 1u);
    EXPECT_EQ(window.schemaModel()->getSubjects()[0].subject_id, 7);
    EXPECT_EQ(child<QLabel>(&window, "label_4")->text(), QString::fromUtf8("考试名称:期中考试"));
    EXPECT_EQ(child<QLabel>(&window, "label_10")->text(), QString::fromUtf8("李老师"));
    // The number is the client_version setting written by SetUp.
    EXPECT_EQ(child<QLabel>(&window, "label_2")->text(), QString::fromUtf8("KitraV2.0.3"));
    EXPECT_EQ(child<QLabel>(&window, "label_6")->text(), QString::fromUtf8("科目:数学"));
    EXPECT_FALSE(child(&window, "label_5")->isVisibleTo(&window));
    EXPECT_FALSE(child(&window, "label_8")->isVisibleTo(&window));
    // A fresh exam has nothing waiting.
    EXPECT_EQ(child<myToolNoBtn>(&window, "toolButton_yichang")->num(), 0);
    EXPECT_EQ(child<myToolNoBtn>(&window, "toolButton_shangchuan")->num(), 0);
    EXPECT_EQ(child(&window, "widget_3")->styleSheet(), "background-color:rgb(214,234,254);");

    const auto exams = server.requestsTo("/api/get-exam");
    ASSERT_EQ(exams.size(), 1u);
    // Subject, school and token come from the settings of SetUp; the session id travels as a
    // header, not as a parameter.
    EXPECT_EQ(exams[0].params.find("subject_id")->second, "7");
    EXPECT_EQ(exams[0].params.find("school_id")->second, "s4");
    EXPECT_EQ(exams[0].headers.find("token")->second, "sess-1");
}

TEST_F(ScanWindowTest, AFailedGetExamKeepsTheHeaderAndStillLoadsTheSubjects)
{
    answer("/api/get-exam", "not json");
    answer("/api/get-subject", R"({"message":"success","data":[]})");
    auto window = recordedWindow(0);
    // Set by hand before the reply is handled, so that the label check below shows whether the
    // unreadable reply overwrote it.
    window->setExamInfo("E", "1", "U", "S", "2", "1.0", "");
    ASSERT_TRUE(runUntil([&] { return currentPage(window.get()) == ScanMainWnd::PageRead; }));
    EXPECT_EQ(child<QLabel>(window.get(), "label_4")->text(), QString::fromUtf8("考试名称:E"));
    // No subject: an empty window with zero totals.
    EXPECT_TRUE(window->schemaModel()->getSubjects().empty());
    EXPECT_EQ(child<myToolNoBtn>(window.get(), "toolButton_shangchuan")->num(), 0);
    EXPECT_EQ(window->getTemplatePageCount(7), 0);
}

TEST_F(ScanWindowTest, ToolButtonTotalsSumOverTheSubjects)
{
    auto window = loadedRecordedWindow();
    // A reference to the model's own list, so the subjects pushed below are the ones the window
    // sums over.
    auto& subjects = window->schemaModel()->getSubjects();
    for (int id : {3, 7, 8}) {
        SubjectInfo s;
        s.subject_id = id;
        subjects.push_back(s);
    }
    // The middle number of each entry is what counts: 4 + 2 for subject 3 and 5 for subject 8 make
    // 11. Subject 7 has no entry and adds nothing.
    logic->exceptions[3] = {{1, 4, 0}, {64, 2, 1}};
    logic->exceptions[8] = {{256, 5, 0}};
    // Subjects 3 and 8 give 10 + 1 = 11; with the 99 of subject 7 the total would be 110.
    logic->unuploaded[3] = {0, 10};
    logic->unuploaded[7] = {-1, 99};  // a failed count adds nothing
    logic->unuploaded[8] = {0, 1};
    window->updateToolBtnNum();
    EXPECT_EQ(child<myToolNoBtn>(window.get(), "toolButton_yichang")->num(), 11);
    EXPECT_EQ(child<myToolNoBtn>(window.get(), "toolButton_shangchuan")->num(), 11);
    EXPECT_TRUE(log().contains("GetExceptionInfo"));
}

TEST_F(ScanWindowTest, PageSlotsSwitchPagesButtonsAndCells)
{
    auto window = recordedWindow(0);
    ScanMainWnd* w = window.get();
    // The handling page stays open only while the subject has an exception.
    SCAN_RESULT_INFO paper;
    paper.student_paper_id = 1;
    // Stored under 32 because the "detail" case opens kind 3, whose exception bit is 32.
    logic->scanResults[32].push_back(paper);
    const QString on = "background-color:rgb(214,234,254);";
    const QString off = "background-color:rgb(255,255,255);";
    struct Case {
        const char* name;
        std::function<void()> act;
        int page;
        bool navigation;
        QStringList cells;  // widget_3, widget_4, widget_5
    } cases[] = {
        {"exceptions", [&] { w->switchToyichangPage(); }, 3, true, {off, on, off}},
        {"upload", [&] { w->switchToUploadPage(); }, 6, true, {off, off, on}},
        {"read", [&] { w->switchToReadDatikaPage(); }, 1, true, {on, off, off}},
        {"detail", [&] { w->switchToyichangDetailPage(7, 3); }, 4, false, {on, off, off}},
        {"upload list", [&] { w->switchToUploadListPage(7, false); }, 6, true, {off, off, on}},
        {"batch", [&] { w->getUploadDataByPiciID(2, 7, DATABASE_STATE(0)); }, 5, true, {off, off, on}},
        {"upload web", [&] { w->showUploadSuccessWeb(); }, 8, true, {off, off, on}},
    };
    // All cases act on the same window, so each starts from the page and colours the one before it
    // left; reordering them can change what they check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(currentPage(w), c.page);
        EXPECT_EQ(navigationShown(w), c.navigation);
        EXPECT_EQ((QStringList{child(w, "widget_3")->styleSheet(), child(w, "widget_4")->styleSheet(),
                               child(w, "widget_5")->styleSheet()}),
                  c.cells);
    }
    // Starts from the upload web page of the last case, so the checked button has to move back to
    // the exceptions.
    w->switchToyichangPage();
    EXPECT_TRUE(child<QToolButton>(w, "toolButton_yichang")->isChecked());
    EXPECT_FALSE(child<QToolButton>(w, "toolButton_shangchuan")->isChecked());

    // The stack keeps every page at its place under its name.
    const char* names[] = {"page_loading", "page_read",          "page_2",
                           "page_yichang", "page_yichangDetail", "page_successDetail",
                           "page_upload",  "page_manual_shibie", "page"};
    auto* stack = child<QStackedWidget>(w, "stackedWidget");
    // Must hold before the loop: widget(i) is null past the end and would be dereferenced.
    ASSERT_EQ(stack->count(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(stack->widget(i)->objectName(), names[i]);
    EXPECT_FALSE(child(w, "widget_2")->isVisibleTo(w));
    EXPECT_FALSE(child(w, "pushButton_2")->isVisibleTo(w));
    EXPECT_FALSE(child(w, "comboBox_saomiaoMode")->isVisibleTo(w));
}

TEST(ScanWindowKinds, KindsMapToExceptionBits)
{
    // Kinds outside 0 to 5, here 6 and -1, get the same bit as kind 0.
    const std::pair<int, int> table[] = {{0, 1}, {1, 512}, {2, 16}, {3, 32}, {4, 64}, {5, 256}, {6, 1}, {-1, 1}};
    for (const auto& [kind, mask] : table)
        EXPECT_EQ(ScanMainWnd::exceptionMaskOfKind(kind), mask) << kind;
}

TEST_F(ScanWindowTest, DestructorStopsTheScanServerThenTheUploadServer)
{
    // The window is destroyed at once, but the calls made by its destructor remain, as the list
    // belongs to the fixture.
    recordedWindow(0).reset();
    std::vector<std::string> stops;
    // rfind with position 0 tests for a prefix, so other calls made during the window's start are
    // left out.
    for (const auto& call : calls)
        if (call.rfind("Stop", 0) == 0)
            stops.push_back(call);
    EXPECT_EQ(stops, (std::vector<std::string>{"StopScanServer", "StopUploadSever"}));
}

namespace {
// Lets a test decide whether a task counts as running, without starting a real scan or upload.
class BusyWindow : public ScanMainWnd {
public:
    using ScanMainWnd::ScanMainWnd;
    bool busy = true;

protected:
    bool noTaskRunning() const override { return !busy; }
};
}  // namespace

TEST_F(ScanWindowTest, ClosingAsksOnlyWhileATaskRuns)
{
    answer("/api/get-subject", R"({"message":"success","data":[]})");
    std::vector<std::string> sink;
    // The sink is declared before the window because the destructor still records its stop calls
    // into it.
    BusyWindow window(0, nullptr, std::make_unique<RecordingScanLogic>(&sink));
    // With no task the window closes without a question. With one, only answer 2 lets it close; 3
    // and 0, the box closed without a choice, keep it open.
    struct Case {
        bool busy;
        int answer;
        bool accepted;
        int questions;
    } cases[] = {{false, 2, true, 0}, {true, 3, false, 1}, {true, 0, false, 1}, {true, 2, true, 1}};
    for (const Case& c : cases) {
        window.busy = c.busy;
        boxAnswer = c.answer;
        boxes.clear();
        // A close event starts out accepted, so a refusal shows only if the window ignores it.
        QCloseEvent event;
        // Returns only after the question is over: the fixture's timer answers the box from inside
        // the box's own event loop.
        QApplication::sendEvent(&window, &event);
        EXPECT_EQ(event.isAccepted(), c.accepted) << c.busy << c.answer;
        EXPECT_EQ(boxes.filter(QString::fromUtf8("存在未完成的任务,关闭后将停止扫描/上传,确定要关闭吗?")).size(),
                  c.questions);
    }

    // A termination request while the question is open ends the program:
    // the request closes the question (as the client's handler closes every
    // window), and the window closes too.
    window.busy = true;
    boxes.clear();
    // Runs while the question is open, in place of boxAnswer, so the window must accept the close
    // because of the request and not because of a "yes".
    onNextBox = [] {
        terminationRequested = true;
        QApplication::closeAllWindows();
    };
    QCloseEvent event;
    QApplication::sendEvent(&window, &event);
    // The flag is global to the process; left set, it would change how windows in later tests
    // close.
    terminationRequested = false;
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(event.isAccepted());
}

// Follows mode 1 from its first page to the start of the download, and checks the question list it
// announces on the way.
TEST_F(ScanWindowTest, ModeOneNeverShowsNavigationNorLoadsATemplate)
{
    answer("/api/get-exam", kExamReply);
    answer("/api/get-subject", R"({"message":"success","data":[{"subject_id":"7","subject_name":"数学"}]})");
    answer("/api/paper",
           R"({"message":"get success","data":[{"large_topic_no":"1","large_topic_no_text":"一","topic":[)"
           R"({"topic_order":"1","topic_no_text":"1","topic_type":"1","topic_option":"4"},)"
           R"({"topic_order":"2","topic_no_text":"2","topic_no":"2b","topic_type":"17"},)"
           R"({"topic_order":"3","topic_no_text":"3","topic_type":"99"}]},)"
           R"({"large_topic_no":"2","topic":[]}]})");
    // Files of an earlier run go before the download starts.
    const QString folder = programFolder() + "/handleYichangImg/";
    // Creates the image folder as well as its subfolder, so the test can tell emptying the folder
    // from removing it.
    QDir().mkpath(folder + "old");
    QFile(folder + "old/1.jpg").open(QIODevice::WriteOnly);

    std::vector<TimuInfo> questions;
    auto window = recordedWindow(1);
    // The list comes with a network reply, so connecting after the constructor is still early
    // enough.
    QObject::connect(window.get(), &ScanMainWnd::timuInfoReady,
                     [&](const std::vector<TimuInfo>& list) { questions = list; });
    EXPECT_EQ(currentPage(window.get()), ScanMainWnd::PageManual);
    ASSERT_TRUE(runUntil([&] {
        // Only the name is matched while waiting; the full arguments are compared at the end,
        // where a mismatch fails at once instead of timing out.
        for (const auto& call : calls)
            if (call.rfind("StartDownStudentsPaper", 0) == 0)
                return true;
        return false;
    }));
    // The condition never holds, so this just runs the event loop for 300 ms. A late subject
    // request or page change would then be seen by the checks that nothing of the kind happened.
    runUntil([] { return false; }, 300);

    EXPECT_FALSE(navigationShown(window.get()));
    EXPECT_EQ(currentPage(window.get()), ScanMainWnd::PageManual);
    EXPECT_TRUE(server.requestsTo("/api/get-subject").empty());
    EXPECT_EQ(server.requestsTo("/api/get-exam").size(), 2u);
    const auto paper = server.requestsTo("/api/paper");
    ASSERT_EQ(paper.size(), 1u);
    // Mode 1 takes its subject from the createTemplate setting, which is 9, and not from
    // scanAnswerCard, which is 7.
    EXPECT_EQ(paper[0].params.find("subject_id")->second, "9");
    EXPECT_EQ(paper[0].headers.find("token")->second, "sess-1");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(";").toStdString();

    // A big question without sub-questions adds nothing; an unknown type
    // keeps the previous sub-question's kind.
    ASSERT_EQ(questions.size(), 3u);
    // The first question has no topic_no and ends up with "1"; the second has topic_no "2b", which
    // wins over its topic_no_text "2".
    EXPECT_EQ(questions[0].spareText, "1");
    EXPECT_EQ(questions[1].spareText, "2b");
    EXPECT_EQ(questions[2].kind, questions[1].kind);
    EXPECT_EQ(questions[0].large_topic_no_text, "一");

    EXPECT_FALSE(QFile::exists(folder + "old/1.jpg"));
    EXPECT_TRUE(QDir(folder).exists());
    // The arguments are server, school, exam, subject, session and target folder, in this order.
    const std::string expected =
        "StartDownStudentsPaper " + server.baseUrl() + ",s4,321,9,sess-1," + folder.toStdString();
    EXPECT_NE(std::find(calls.begin(), calls.end(), expected), calls.end());
}

TEST_F(ScanWindowTest, AFailedQuestionListIsShownAndTheDownloadStillStarts)
{
    // Three ways to fail: a readable reply whose message isn't a success, a body that can't be
    // parsed, and an HTTP error.
    const std::pair<std::string, int> replies[] = {
        {R"({"message":"no such paper","data":[]})", 200},
        {"not json", 200},
        {"{}", 500},
    };
    for (const auto& [body, status] : replies) {
        SCOPED_TRACE(body);
        calls.clear();
        boxes.clear();
        answer("/api/paper", body, status);
        // Starts with one entry, so an empty list afterwards proves that the signal was sent with
        // no questions, not that it was never sent.
        std::vector<TimuInfo> questions(1);
        auto window = recordedWindow(1);
        QObject::connect(window.get(), &ScanMainWnd::timuInfoReady,
                         [&](const std::vector<TimuInfo>& list) { questions = list; });
        // The error box appears during this wait and is answered by the fixture's timer, after
        // which the download has to start all the same.
        ASSERT_TRUE(runUntil([&] {
            return std::any_of(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.rfind("StartDownStudentsPaper", 0) == 0; });
        }));
        EXPECT_TRUE(questions.empty());
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("获取题目信息失败")));
    }
}

TEST_F(ScanWindowTest, RemoveFolderDeletesTheTreeButNothingAbove)
{
    auto window = recordedWindow(0);
    const QString parent = programFolder() + "/keep";
    QDir().mkpath(parent + "/gone/deep");
    QFile(parent + "/gone/deep/a.jpg").open(QIODevice::WriteOnly);
    // An empty path is refused, while a folder that doesn't exist counts as removed.
    EXPECT_FALSE(window->removeFolder(""));
    EXPECT_TRUE(window->removeFolder(parent + "/missing"));
    EXPECT_TRUE(window->removeFolder(parent + "/gone"));
    EXPECT_FALSE(QDir(parent + "/gone").exists());
    EXPECT_TRUE(QDir(parent).exists());  // left empty, still there
}

// The header names the work of the page shown: scanning, the exception
// pages, or the manual correction of the exception mode.
TEST_F(ScanWindowTest, TheHeaderNamesTheWorkOfThePageShown)
{
    answer("/api/get-subject", R"({"message":"success","data":[]})");
    auto scanning = loadedRecordedWindow();
    auto* title = scanning->findChild<QLabel*>("label_3");
    EXPECT_EQ(title->text(), QString::fromUtf8("答题卡扫描"));
    scanning->switchToyichangPage();
    EXPECT_EQ(title->text(), QString::fromUtf8("异常卷处理"));
    scanning->switchToUploadPage();
    EXPECT_EQ(title->text(), QString::fromUtf8("答题卡扫描"));
    // Goes through the exception page again, so that the scan page has a different title to
    // replace; after the upload page the title would already be right.
    scanning->switchToyichangPage();
    scanning->switchToReadDatikaPage();
    EXPECT_EQ(title->text(), QString::fromUtf8("答题卡扫描"));
    scanning.reset();

    auto correcting = recordedWindow(1);
    // Mode 1 has its title as soon as it is built, before any reply is handled.
    EXPECT_EQ(correcting->findChild<QLabel*>("label_3")->text(), QString::fromUtf8("答题异常处理"));
}
