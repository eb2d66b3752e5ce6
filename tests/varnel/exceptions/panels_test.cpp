// The exam-number, search, fill-exception and merge panels on the real store
// and the stand-in: a teacher's road through each kind, the lists' rows,
// and lookups that must never bind or merge the wrong student.
#include "exceptionenv.h"
#include "screencheck.h"

#include "inputstuid.h"
#include "kaohaobucunzaiwidget.h"
#include "kaohaochongfuwidget2.h"
#include "kaohaoweitiantuhandle.h"
#include "kaohaoweitiantuwidget.h"
#include "mysearchwidget.h"
#include "mytableitem3.h"
#include "searchkaohaowidget.h"
#include "tiantuyichanghandle.h"
#include "tianyuyichangwidget.h"
#include "tovick.h"
#include "weishibielistwidget.h"
#include "yichanghandlepage.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The tests before the last seed papers in the local store, open the page with initData(subject,
// kind) and work its panels through child widgets found by object name. Results are read back from
// the store with paperText and state, so a panel that merely looks right does not pass. The kind
// is a bit of paper_state: 1 unrecognised, 16 number unfilled, 32 number not found, 64 duplicate,
// 256 fill exception. The last test fills the list widgets directly with made-up papers.
class PanelsTest : public KnownStudentsEnv {
protected:
    void SetUp() override
    {
        // The base comes first, then the logic, then the page that is given a raw pointer to it.
        // The page is shown at a fixed size so that its children have a layout for pictures and
        // mouse positions.
        KnownStudentsEnv::SetUp();
        logic = makeTovickScanLogic();
        page = std::make_unique<yichangHandlePage>();
        page->setScanLogic(logic.get());
        page->resize(1300, 760);
        page->show();
    }
    void TearDown() override
    {
        // The page goes while the base fixture's store and server are still up, and before the
        // logic it was given.
        page.reset();
        KnownStudentsEnv::TearDown();
    }
    // Reads one column of one paper. A paper with no row gives "gone", which the tests use as
    // proof of deletion. The column is pasted into the statement, so it must be a plain column
    // name.
    std::string paperText(int id, const char* column)
    {
        CppSQLite3Query q = db().execQuery(
            (std::string("select ") + column + " from student_paper where student_paper_id = " + std::to_string(id))
                .c_str());
        return q.eof() ? "gone" : q.getStringField(0);
    }
    // atoi turns "gone" into 0, so a zero state alone does not tell a settled paper from a deleted
    // one.
    int state(int id) { return std::atoi(paperText(id, "paper_state").c_str()); }
    // Types into the box as a teacher does and waits for the name to show.
    void type(QLineEdit* box, const QString& text)
    {
        // The box may hold an old number or a student's name, and keyClicks would add to it. Keys
        // go in one by one, so each character is an edit of its own: "99" leads to two lookups.
        // Callers wait for found() themselves.
        box->clear();
        QTest::keyClicks(box, text);
    }
    void picture(QWidget& widget, const QString& name)
    {
        QDir().mkpath(SCREENSHOT_DIR);
        // Pending layout and painting are let through first, so the picture shows the state just
        // reached.
        settle();
        EXPECT_TRUE(screencheck::save(widget, QString(SCREENSHOT_DIR) + "/" + name));
    }
    // Seeds n objective answers (question codes 1..n) on a paper.
    void answers(int paper, int n, int empty)
    {
        // Old answers go first, so the paper ends with exactly n rows.
        db().execDML(("delete from result where student_paper_id = " + std::to_string(paper)).c_str());
        for (int q = 1; q <= n; ++q) {
            const std::string code = std::to_string(q);
            // Questions are not tied to a paper, so one is added only when its code is not there
            // yet.
            if (storetest::count(db(), "select count(*) from question_std where question_code = '" + code + "'") == 0)
                db().execDML(("insert into question_std (question_code, question_name, question_type, option_count) "
                              "values ('" +
                              code + "', '第" + code + "题', 1, 4)")
                                 .c_str());
            // The first `empty` questions get a blank answer and the rest "A": answers(paper, 20,
            // 2) leaves 1 and 2 blank and 18 answered.
            db().execDML(("insert into result (page_id, type, answer, score, question_code, score_paper, "
                          "question_state, student_paper_id) values (0, 4, '" +
                          std::string(q <= empty ? "" : "A") + "', 0, '" + code + "', 0, 0, " + std::to_string(paper) +
                          ")")
                             .c_str());
        }
    }

    // Declared before the page: members are destroyed in reverse order, so the page goes first
    // even when TearDown has not reset it.
    std::unique_ptr<ScanLogic> logic;
    std::unique_ptr<yichangHandlePage> page;
};

TEST_F(PanelsTest, UnfilledExamNumberIsBoundToTheStudentTyped)
{
    const int paper = seed(16, 2);
    // A second unfilled paper gives the page somewhere to go once the first is bound.
    seed(16);
    page->initData(subject, 16);
    auto* panel = page->findChild<kaohaoWeitiantuHandle*>("page_kaohaoweiTiantuHandle");
    auto* box = panel->findChild<QLineEdit*>("lineEdit");
    ASSERT_EQ(panel->paperId(), paper);

    // Nothing held: "识别并继续" says so and binds nothing.
    panel->findChild<QPushButton*>("pushButton_3")->click();
    EXPECT_TRUE(panel->findChild<QLabel*>("label_2")->isVisibleTo(panel));

    // The earliest prefix answers last: it must not win.
    server.setLookupDelay("2", 1200);
    type(box, "20240001");
    ASSERT_TRUE(runUntil([&] { return panel->found(); }));
    // Once the student is found, the box shows the name in place of the number.
    EXPECT_EQ(box->text(), QString::fromUtf8("张三"));
    // 1500 ms outlasts the 1200 ms delay, so the late answer for "2" has had its chance to replace
    // the student held.
    QTest::qWait(1500);
    EXPECT_EQ(panel->heldStudent().id, "s1");
    // Putting the name into the box must not start a lookup of its own: the last request still
    // carries the full number.
    EXPECT_EQ(server.requestsTo("/api/get-student").back().param("school_card"), "20240001");
    picture(*page, "panel_unfilled.png");

    panel->findChild<QPushButton*>("pushButton_3")->click();
    // Only bit 16 is tested; the two texts below also show that the paper is still there.
    EXPECT_EQ(state(paper) & 16, 0);
    EXPECT_EQ(paperText(paper, "student_id"), "s1");
    EXPECT_EQ(paperText(paper, "student_code"), "20240001");
    EXPECT_EQ(page->exceptionList(2).size(), 1u);  // the page went on to the next one
}

TEST_F(PanelsTest, FailedRefusedAndEmptyLookupsHoldNobody)
{
    const int paper = seed(16);
    page->initData(subject, 16);
    auto* panel = page->findChild<kaohaoWeitiantuHandle*>("page_kaohaoweiTiantuHandle");
    auto* box = panel->findChild<QLineEdit*>("lineEdit");
    // A real student is held first, so the first case must drop somebody and not just find nobody.
    type(box, "20240002");
    ASSERT_TRUE(runUntil([&] { return panel->found(); }));

    struct Case {
        const char* what;
        int status;
        const char* body;
    } cases[] = {
        {"unknown number", 0, nullptr},
        {"HTTP 500", 500, R"({"message":"success","data":[{"student_id":"s2","student_card":"20240002"}]})"},
        {"refused", 200, R"({"message":"unsuccessful","data":[{"student_id":"s2","student_card":"20240002"}]})"},
        {"empty data", 200, R"({"message":"success","data":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.body)
            answer("/api/get-student", c.body, c.status);
        // Counted before typing because requests pile up over the cases; "99" adds two, for "9"
        // and for "99".
        const size_t before = server.requestsTo("/api/get-student").size();
        type(box, "99");
        ASSERT_TRUE(runUntil([&] { return server.requestsTo("/api/get-student").size() >= before + 2; }));
        // The second request has reached the server, but its answer may still be on the way back;
        // checking at once could pass before the panel has read it.
        QTest::qWait(200);
        EXPECT_FALSE(panel->found());
        panel->findChild<QPushButton*>("pushButton_3")->click();
        EXPECT_TRUE(panel->findChild<QLabel*>("label_2")->isVisibleTo(panel));
        // The whole state is compared, so neither a cleared bit nor an added one passes.
        EXPECT_EQ(state(paper), 16);
        // The canned answer is taken away so that it cannot serve the next case.
        server.removeRoute("GET", "/api/get-student");
    }
}

TEST_F(PanelsTest, NotFoundNumberIsBoundToAStudentChosenBySearch)
{
    const int paper = seed(32, 1, "77");
    page->initData(subject, 32);
    auto* panel = page->findChild<kaohaoWeitiantuHandle*>("page_kaohaobucunzaiHandle");
    auto* search = panel->findChild<searchKaohaoWidget*>("widget_search");
    panel->findChild<QPushButton*>("pushButton")->click();
    ASSERT_TRUE(search->isVisibleTo(panel));
    auto* box = search->findChild<mySearchWidget*>("lineEdit");
    box->setText(QString::fromUtf8("李"));
    // The search signal is emitted by hand, so the test does not depend on what in the box would
    // set it off.
    emit box->searchByKey(box->text());
    auto* list = search->findChild<QListWidget*>("listWidget");
    ASSERT_TRUE(runUntil([&] { return list->count() == 2; }));
    EXPECT_TRUE(search->findChild<QLabel*>("label_2")->isVisibleTo(search));
    picture(*page, "panel_search.png");

    // A search with no match clears the rows: none of them can be chosen.
    box->setText("nobody");
    emit box->searchByKey(box->text());
    // No events have run since the signal, so the rows must go when the search starts, not when
    // its answer comes.
    EXPECT_EQ(list->count(), 0);
    // The count covers both searches so far. The list is checked again after the answer has had
    // time to arrive.
    ASSERT_TRUE(runUntil([&] { return server.requestsTo("/api/search").size() == 2; }));
    QTest::qWait(200);
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(search->hits().empty());
    // A refused search says there is no match.
    answer("/api/search", R"({"message":"failed","data":[{"student_card":"20240001"}]})");
    // The refused body carries a student, yet the list must stay empty and the label must say
    // there is no match.
    emit box->searchByKey(box->text());
    ASSERT_TRUE(runUntil([&] { return search->findChild<QLabel*>("label")->isVisibleTo(search); }));
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(search->findChild<QLabel*>("label")->text(), QString::fromUtf8("无匹配数据，请重新搜索"));
    server.removeRoute("GET", "/api/search");

    box->setText(QString::fromUtf8("李"));
    emit box->searchByKey(box->text());
    ASSERT_TRUE(runUntil([&] { return list->count() == 2; }));
    // Rows are widgets set on the list items, so the button is reached through itemWidget; item 1
    // is the second match, 20240003.
    auto* second = qobject_cast<studentItem*>(list->itemWidget(list->item(1)));
    ASSERT_NE(second, nullptr);
    second->findChild<QPushButton*>("pushButton")->click();
    auto* input = panel->findChild<QLineEdit*>("lineEdit");
    // Choosing a row closes the search and leaves the student held, as if the number had been
    // typed. The paper is not bound until the button below is clicked.
    ASSERT_TRUE(runUntil([&] { return panel->found(); }));
    EXPECT_EQ(panel->heldStudent().card, "20240003");
    EXPECT_FALSE(search->isVisibleTo(panel));
    EXPECT_EQ(input->text(), QString::fromUtf8("李小四"));
    panel->findChild<QPushButton*>("pushButton_3")->click();
    EXPECT_EQ(state(paper) & 32, 0);
    EXPECT_EQ(paperText(paper, "student_id"), "s3");
}

TEST_F(PanelsTest, DuplicateGroupIsSettledAndUploadStarts)
{
    // The last argument is the index of the uploaded paper within the group.
    const std::vector<int> group = seedConflict("5555", 3, 0);  // the first is uploaded
    page->initData(subject, 64);
    auto* tree = page->findChild<kaohaoChongfuWidget2*>("page_KaoHaoChongFu")->findChild<QTreeWidget*>();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QString::fromUtf8(" 第1组"));
    // A row's number sits in a label of its item widget, not in the tree item's own text.
    auto number = [&](int child) {
        return tree->itemWidget(tree->topLevelItem(0)->child(child), 0)->findChild<QLabel*>("label_2")->text();
    };
    // The uploaded paper is marked as existing and takes no number, so the other two count from 1.
    EXPECT_EQ(number(0), QString::fromUtf8("已存在"));
    EXPECT_EQ(number(1), "1");
    EXPECT_EQ(number(2), "2");
    picture(*page, "panel_duplicate.png");

    QSignalSpy upload(page.get(), &yichangHandlePage::sgnUploadhandledData);
    auto* panel = page->findChild<kaohaoWeitiantuHandle*>("page_kaohaochongtuHandel");
    // Selects by position, group 0 and paper 1, as a click in the tree would.
    page->kaohaoChongtuItemChange(0, 1);
    ASSERT_EQ(panel->paperId(), group[1]);
    panel->findChild<QPushButton*>("pushButton_del")->click();  // asks, then deletes
    EXPECT_EQ(paperText(group[1], "paper_state"), "gone");
    // Two papers still share the number, so the group is not settled and no upload may start.
    EXPECT_EQ(upload.size(), 0);
    // The same position names another paper now: the deletion moved group[2] up from 2 to 1.
    page->kaohaoChongtuItemChange(0, 1);
    ASSERT_EQ(panel->paperId(), group[2]);
    panel->findChild<QPushButton*>("pushButton_del")->click();
    EXPECT_EQ(upload.size(), 1);  // one paper left: settled
    // The paper left over loses its duplicate bit too, though nobody selected it.
    EXPECT_EQ(state(group[0]) & 64, 0);
}

// In a group whose uploaded paper carries 1001, choosing 1001 lets the paper
// take the uploaded paper's place: the store deletes that paper, the new one
// waits for its upload and the page reads the groups again. A refusal says
// what was refused, never that data was lost; any other student binds the
// paper.
TEST_F(PanelsTest, DuplicatePaperReplacesTheUploadedOneOrIsBound)
{
    // Replaces the known students, so that both group numbers, 1001 and 1002, can be looked up.
    server.setStudents({{"1001", "stu1001", "学生1001", "一班", 5, 1},
                        {"1002", "stu1002", "学生1002", "一班", 5, 1},
                        {"20240002", "s2", "李四", "二班", 5, 1}});
    const std::vector<int> group = seedConflict("1001", 3, 0);
    page->initData(subject, 64);
    auto* panel = page->findChild<kaohaoWeitiantuHandle*>("page_kaohaochongtuHandel");
    auto* box = panel->findChild<QLineEdit*>("lineEdit");
    // Binds the paper with that id, wherever the page's groups hold it.
    auto bind = [&](int paperId, const char* number) {
        // Positions are searched for on each call because the page reads its groups again after a
        // binding, which can move or remove them.
        int groupIndex = -1, index = -1;
        const auto& groups = page->conflictGroups();
        for (size_t g = 0; g < groups.size(); ++g)
            for (size_t i = 0; i < groups[g].papers.size(); ++i)
                if (groups[g].papers[i].student_paper_id == paperId)
                    groupIndex = int(g), index = int(i);
        // A failed ASSERT leaves only this lambda, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        ASSERT_GE(groupIndex, 0) << paperId;
        page->kaohaoChongtuItemChange(groupIndex, index);
        ASSERT_EQ(panel->paperId(), paperId);
        type(box, number);
        ASSERT_TRUE(runUntil([&] { return panel->found(); }));
        panel->findChild<QPushButton*>("pushButton_3")->click();
    };
    QSignalSpy upload(page.get(), &yichangHandlePage::sgnUploadhandledData);
    ASSERT_NO_FATAL_FAILURE(bind(group[1], "1001"));
    // boxes gathers the message boxes as "title|text"; it is joined into the failure text to show
    // what was said.
    EXPECT_TRUE(boxes.filter(QString::fromUtf8("数据丢失")).isEmpty()) << boxes.join(";").toStdString();
    EXPECT_EQ(paperText(group[0], "paper_state"), "gone") << "the uploaded paper was replaced";
    // The whole state must be 0. The paper kept its row, as its ret_upload is read next, so this
    // zero does not come from a missing one.
    EXPECT_EQ(state(group[1]), 0);
    EXPECT_EQ(paperText(group[1], "ret_upload"), "0") << "the new paper waits for its upload";
    EXPECT_EQ(upload.size(), 1);
    // The page shows the store's groups: the replaced paper is in none.
    for (const SCAN_KAOHAOCHONGTU_RESULT& g : page->conflictGroups())
        for (const SCAN_RESULT_INFO& p : g.papers)
            EXPECT_NE(p.student_paper_id, group[0]);

    // The remaining duplicate binds to another student.
    ASSERT_NO_FATAL_FAILURE(bind(group[2], "20240002"));
    // A different number ends the conflict by plain binding, with no paper to replace.
    EXPECT_EQ(paperText(group[2], "student_id"), "s2");
    EXPECT_EQ(state(group[2]) & 64, 0);

    // Refusals, each told for what it is: the uploaded paper vanished meanwhile.
    const std::vector<int> other = seedConflict("1002", 2, 0);
    page->initData(subject, 64);
    // Deleted behind the page's back after initData, so the page's groups still list the uploaded
    // paper and the replacement is tried.
    db().execDML(("delete from student_paper where student_paper_id = " + std::to_string(other[0])).c_str());
    // Emptied so that last() below can only be a message from this refusal.
    boxes.clear();
    ASSERT_NO_FATAL_FAILURE(bind(other[1], "1002"));
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last(), QString::fromUtf8("Kitra提示|要替换的已上传答题卡已不在本地，未能替换!"));
    EXPECT_EQ(state(other[1]), 64) << "nothing changed";
}

TEST_F(PanelsTest, FillExceptionAnswersAreCorrectedAndSaved)
{
    const int paper = seed(256);
    // Twenty questions, the first two blank, which is where the 18 answered of 20 below come from.
    answers(paper, 20, 2);
    page->initData(subject, 256);
    auto* panel = page->findChild<tiantuYichangHandle*>("page_tiantuHandel");
    EXPECT_EQ(panel->findChild<QLabel*>("label_2")->text(), "18");
    EXPECT_EQ(panel->findChild<QLabel*>("label_4")->text(), "20");
    auto* table = panel->findChild<QTableWidget*>("tableWidget");
    // Column 2 of the row holds the answer editor as a cell widget; its buttons count from 0, so
    // button 1 is B.
    auto* editor = qobject_cast<myTableItem3*>(table->cellWidget(0, 2));
    ASSERT_NE(editor, nullptr);
    editor->button(1)->click();  // B for the first, empty question
    // The count follows the edit at once, 18 to 19, before anything is saved.
    EXPECT_EQ(panel->findChild<QLabel*>("label_2")->text(), "19");
    picture(*page, "panel_fill.png");

    // Settled elsewhere meanwhile: the save says so and keeps the edit.
    ASSERT_EQ(DeleteUnAnswerError(subject, paper), 0);
    QSignalSpy normal(panel, &tiantuYichangHandle::setNormalTiantuyichang);
    EXPECT_FALSE(panel->saveAndSubmit());
    // A failed save must not announce the paper as normal, or listeners would take it for settled.
    EXPECT_EQ(normal.size(), 0);
    EXPECT_TRUE(boxes.last().contains(QString::fromUtf8("保存失败")));
    EXPECT_EQ(editor->getAnswer(), "B");

    // Again with the exception in place: written, bit 256 gone.
    db().execDML(
        ("update student_paper set paper_state = 256 where student_paper_id = " + std::to_string(paper)).c_str());
    // No new click is needed: the B kept by the failed save is what gets written now.
    EXPECT_TRUE(panel->saveAndSubmit());
    EXPECT_EQ(state(paper) & 256, 0);
    // Exactly one row: the blank answer was changed in place, with no second row for question 1.
    EXPECT_EQ(storetest::count(db(),
                               "select count(*) from result where question_code = '1' and answer = 'B' and "
                               "student_paper_id = " +
                                   std::to_string(paper)),
              1);
}

TEST_F(PanelsTest, MarkStudentMergesTheSelectedPaper)
{
    // A paper of two pages, which is the pages_count expected after the merge.
    const int a = seed(1, 2);
    page->initData(subject, 1);
    auto* merge = page->findChild<QPushButton*>("pushButton_hebing");
    ASSERT_TRUE(merge->isEnabled());
    // click() returns while the dialog is open, so the test can find it as a child of the page and
    // work it.
    merge->click();
    inputStuID* dialog = page->findChild<inputStuID*>();
    ASSERT_NE(dialog, nullptr);
    auto* box = dialog->findChild<QLineEdit*>("lineEdit");
    // Confirming with nobody held shows the hint and leaves the dialog in use for the steps below.
    dialog->findChild<QPushButton*>("pushButton_2")->click();  // nothing typed
    EXPECT_TRUE(dialog->findChild<QLabel*>("label_4")->isVisibleTo(dialog));
    // An earlier number answering last is not taken.
    server.setLookupDelay("20240001", 1200);
    type(box, "20240001");
    // Typed straight after the first number, whose answer is still held back for 1200 ms.
    type(box, "20240002");
    ASSERT_TRUE(runUntil([&] { return dialog->found(); }));
    // Waits past that delay; a late answer would have put the first student's name into the box.
    QTest::qWait(1500);
    EXPECT_EQ(box->text(), QString::fromUtf8("李四"));
    EXPECT_TRUE(screencheck::save(*dialog, QString(SCREENSHOT_DIR) + "/merge_dialog.png"));
    dialog->findChild<QPushButton*>("pushButton_2")->click();
    settle();
    // Merging moves the paper out of student_paper into upload_error, under the student's id and
    // with its pages counted.
    EXPECT_EQ(storetest::count(db(), "select count(*) from upload_error where student_id = 's2' and pages_count = 2"),
              1);
    EXPECT_EQ(paperText(a, "paper_state"), "gone");
    // The merged paper is still shown in list 0, but as an entry of kind 3.
    ASSERT_EQ(page->exceptionList(0).size(), 1u);
    EXPECT_EQ(page->exceptionList(0)[0].kind, 3);
}

// The two halves of one student's paper, read as two unrecognised papers,
// are selected together (Ctrl) and merged into one paper of all their pages.
TEST_F(PanelsTest, SeveralSelectedPapersMergeIntoOne)
{
    // Two pages and one page to be merged, and a third paper that must stay untouched.
    const int first = seed(1, 2);
    const int second = seed(1, 1);
    const int other = seed(1, 1);
    page->initData(subject, 1);
    auto* list = page->findChild<weishibieListWidget*>("page_TuPianWeiShiBie")->findChild<QListWidget*>();
    ASSERT_EQ(list->count(), 3);
    // The rows need their final layout, or visualItemRect would give the wrong place to click.
    settle();
    // The first row is already selected after initData, so one Ctrl click on the second adds it; a
    // plain click would select the second alone.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualItemRect(list->item(1)).center());
    std::vector<long> ids;
    ASSERT_TRUE(page->findChild<weishibieListWidget*>("page_TuPianWeiShiBie")->selectedPaperIds(ids));
    // The ids come in list order, first before second.
    EXPECT_EQ(ids, (std::vector<long>{first, second}));
    auto* merge = page->findChild<QPushButton*>("pushButton_hebing");
    ASSERT_TRUE(merge->isEnabled());
    picture(*page, "merge_two_selected.png");
    merge->click();
    inputStuID* dialog = page->findChild<inputStuID*>();
    ASSERT_NE(dialog, nullptr);
    type(dialog->findChild<QLineEdit*>("lineEdit"), "20240001");
    ASSERT_TRUE(runUntil([&] { return dialog->found(); }));
    dialog->findChild<QPushButton*>("pushButton_2")->click();
    settle();
    // One row for both papers, with their pages added up: 2 + 1 = 3.
    EXPECT_EQ(storetest::count(db(), "select count(*) from upload_error where student_id = 's1' and pages_count = 3"),
              1);
    EXPECT_EQ(paperText(first, "paper_state"), "gone");
    EXPECT_EQ(paperText(second, "paper_state"), "gone");
    EXPECT_EQ(state(other), 1) << "a paper not selected stays";
}

// The merge dialog opens over the middle of its window, not at the screen's
// corner; its title bar drags it and lets every other event pass; Enter in
// the box confirms as "确定" does.
TEST_F(PanelsTest, MergeDialogOpensCentredDragsAndTakesEnter)
{
    seed(1, 1);
    // Moved off the origin so that a dialog placed by the screen and not by the page would be
    // noticed.
    page->move(40, 30);
    page->initData(subject, 1);
    page->findChild<QPushButton*>("pushButton_hebing")->click();
    inputStuID* dialog = page->findChild<inputStuID*>();
    ASSERT_NE(dialog, nullptr);
    settle();
    // Frame rectangles include the window borders on both sides. The tolerance of 2 is the x and y
    // offsets added together, which leaves room for halving odd sizes.
    const QPoint offCentre = dialog->frameGeometry().center() - page->frameGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();

    QWidget* title = dialog->findChild<QWidget*>("widget");
    ASSERT_NE(title, nullptr);
    // Nothing is expected of these events themselves; the drag below must still work after the
    // title bar has received them.
    for (QEvent::Type type : {QEvent::Enter, QEvent::Leave, QEvent::HoverMove, QEvent::Wheel, QEvent::ToolTip}) {
        QEvent other(type);
        QApplication::sendEvent(title, &other);
    }
    const QPoint before = dialog->pos();
    const QPoint grip(30, 10);
    // The global position is worked out when the event is sent, so it depends on where the dialog
    // is at that moment.
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, title->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(title, &event);
    };
    mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    // The dialog must move by the distance from the press, (25, 15), and not jump so that its
    // corner meets the mouse.
    mouse(QEvent::MouseMove, grip + QPoint(25, 15), Qt::LeftButton);
    // The title has moved with the dialog, so the same local point now lies another (25, 15)
    // further on the screen; the release must not move the dialog again.
    mouse(QEvent::MouseButtonRelease, grip + QPoint(25, 15), Qt::NoButton);
    EXPECT_EQ(dialog->pos(), before + QPoint(25, 15));

    auto* box = dialog->findChild<QLineEdit*>("lineEdit");
    type(box, "20240001");
    ASSERT_TRUE(runUntil([&] { return dialog->found(); }));
    // Return is sent to the box itself, which has the student's name in it by now, and must
    // confirm without a click.
    QTest::keyClick(box, Qt::Key_Return);
    settle();
    EXPECT_EQ(storetest::count(db(), "select count(*) from upload_error where student_id = 's1'"), 1);
}

TEST_F(PanelsTest, ListRowsAndDuplicateRemoval)
{
    // One paper with every field left at its default and one with number, name and class, to show
    // what each list prints.
    SCAN_RESULT_INFO empty;
    SCAN_RESULT_INFO coded;
    coded.student_code = "0123";
    coded.name = "王五";
    coded.grade_name = "三班";
    kaohaoWeitiantuWidget unfilled;
    // The paper has a name and a class, yet this list prints both as unknown and shows only the
    // number.
    unfilled.setPapers({coded});
    EXPECT_EQ(unfilled.findChild<QListWidget*>()->item(0)->text(),
              QString::fromUtf8("    未知学生    未知班级\r\n\r\n    0123"));
    kaohaoBucunzaiWidget notFound;
    notFound.setPapers({empty, coded});
    EXPECT_EQ(notFound.findChild<QListWidget*>()->item(0)->text(),
              QString::fromUtf8("  未知学生    未知班级\r\n\r\n    无效考号:--"));
    // Filling the list selects its first row, with no click needed.
    EXPECT_EQ(notFound.currentListIndex(), 0);
    tianYuyichangWidget fill;
    fill.setPapers({coded, empty});
    EXPECT_EQ(fill.findChild<QListWidget*>()->item(0)->text(), QString::fromUtf8("  王五   三班\r\n\r\n  考号:0123"));
    // Here a missing name and class stay blank instead of being called unknown; only the number
    // gets "--".
    EXPECT_EQ(fill.findChild<QListWidget*>()->item(1)->text(), QString::fromUtf8("     \r\n\r\n  考号:--"));

    // Three groups of two papers, so two removals at (0, 0) empty the first group.
    std::vector<SCAN_KAOHAOCHONGTU_RESULT> groups(3);
    for (auto& g : groups)
        g.papers = {coded, coded};
    kaohaoChongfuWidget2 tree;
    tree.setGroups(groups);
    QSignalSpy picked(&tree, &kaohaoChongfuWidget2::selectChanged);
    // One paper is left, and the group must stay: were it dropped here, the second call would hit
    // the next group and fewer than two would remain.
    tree.removePaper(0, 0);
    tree.removePaper(0, 0);  // the first group is gone: the others move up
    ASSERT_EQ(tree.groupCount(), 2);
    auto* widget = tree.findChild<QTreeWidget*>();
    // The title keeps the number it was given, 2, although the group now stands at position 0.
    EXPECT_EQ(widget->topLevelItem(0)->text(0), QString::fromUtf8(" 第2组"));
    emit widget->itemClicked(widget->topLevelItem(0)->child(1), 0);
    ASSERT_EQ(picked.size(), 1);
    // The signal reports the current position, 0, and not the number in the title, so it matches
    // the groups as they are after the removal.
    EXPECT_EQ(picked[0][0].toInt(), 0);
    EXPECT_EQ(picked[0][1].toInt(), 1);
    emit widget->itemClicked(widget->topLevelItem(0), 0);  // a group title names no paper
    EXPECT_EQ(picked.size(), 1);
}

}  // namespace
