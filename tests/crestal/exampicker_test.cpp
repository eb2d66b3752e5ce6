#include "crestaltestmain.h"
#include "markingroutes.h"
#include "qapplicationconfig.h"
#include "qbasedialog.h"
#include "qexamitemwidget.h"
#include "qselect.h"
#include "standinserver.h"
#include "subjectclass.h"
#include "waitevents.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <gtest/gtest.h>

using crestal::Selectable;

namespace {

// The course name is the same for each subject, since the tests tell them apart by their state
// numbers and by their position in the list.
QJsonObject subject(int status, int questionStatus, int testPaperStatus = 0)
{
    return QJsonObject{{"courseName", "语文"},
                       {"status", status},
                       {"questionStatus", questionStatus},
                       {"testPaperStatus", testPaperStatus}};
}

// The first grade code holds a space and an ampersand on purpose: it comes back in a query string,
// where both must be encoded.
const char* const kGrades =
    R"({"success":1,"data":[{"gradeName":"初一","gradeCode":"G 1&2"},{"gradeName":"初二","gradeCode":"g2"}]})";
// examDate 0 is 1970-01-01 (UTC, which the test runs in).
const char* const kExams =
    R"({"success":1,"object":[{"examId":41,"examName":"期中考试","gradeName":"初一","examCode":"E1",)"
    R"("createManName":"王老师","examDate":0,"readModel":0},)"
    R"({"examId":42,"examName":"月考","gradeName":"初二","examCode":"E2","createManName":"李老师",)"
    R"("examDate":1700000000000,"readModel":3}]})";

// Gives each test a fresh server with grade and exam routes. The subject route is left to the
// tests, through setSubjects.
class ExamPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before a date is formatted: in a zone west of Greenwich, examDate 0 would read
        // 1969-12-31.
        qputenv("TZ", "UTC");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // server.
        ASSERT_TRUE(server.start());
        QApplicationConfig::server_address = QString::fromStdString(server.baseUrl()) + "/tessaly";
        manager = &network;
        server.setRoute(standin::makeRoute("GET", "/tessaly/grade/findAllGrade", kGrades));
        server.setRoute(standin::makeRoute("GET", "/tessaly/exam/findUnArchiveExamList", kExams));
    }
    // The pointer refers to a member of the fixture, so it is reset before that member is
    // destroyed.
    void TearDown() override { manager = nullptr; }

    // Call this before loadExam: the picker asks for the subjects by itself as soon as the exam
    // list has arrived.
    void setSubjects(const QJsonArray& subjects)
    {
        QJsonObject body{{"success", 1}, {"object", subjects}};
        server.setRoute(standin::makeRoute("POST", "/tessaly/exam/findExamCourseInfo",
                                           QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString()));
    }
    // True once the server has logged at least n requests for the path since it started. The reply
    // may not have been handled by then, so tests that look at widgets wait for those separately.
    bool waitForRequests(const char* path, size_t n)
    {
        return testwait::waitUntilEvents([&] { return server.requestsTo(path).size() >= n; }, 5000);
    }

    // Declared before the network manager and therefore destroyed after it.
    standin::StandInServer server;
    QNetworkAccessManager network;
};

}  // namespace

// Needs no server, since classifySubject works on its arguments alone. The reading mode decides
// which status list applies: subject(1, 2) is allowed with mode 0, where status 1 is looked up in
// the list holding 1, but with mode 3 the paper list holding 2 applies and a subject with status 1
// is refused.
TEST(SubjectClass, Table)
{
    crestal::SubjectLists lists;
    lists.status = QStringList{"1"};
    lists.paperStatus = QStringList{"2"};
    lists.questionStatus = QStringList{"2"};
    lists.testPaperStatus = QStringList{"4"};
    struct Case {
        const char* name;
        QJsonObject subject;
        int readModel;
        bool allowed;
        const char* message;
        // Unchanged goes with the two rows whose state has no message, question status 7 and
        // status 5. They are refused, yet their selectable flag is left as it was.
        Selectable selectable;
    } cases[] = {
        {"ready", subject(1, 2), 0, true, "", Selectable::Set},
        {"no template", subject(1, 0), 0, false, "科目尚未制作模板", Selectable::Cleared},
        {"template unfinished", subject(1, 1), 0, false, "科目模板尚未完成", Selectable::Cleared},
        {"question state unknown", subject(1, 7), 0, false, "", Selectable::Unchanged},
        {"paper ready", subject(2, 0, 4), 3, true, "", Selectable::Set},
        {"no paper", subject(2, 2, 0), 3, false, "未设置考卷", Selectable::Cleared},
        {"paper imported", subject(2, 2, 1), 3, false, "导入了考卷未保存", Selectable::Cleared},
        {"paper set", subject(2, 2, 2), 3, false, "设置了考卷未保存", Selectable::Cleared},
        {"paper saved", subject(2, 2, 3), 3, false, "已保存考卷", Selectable::Cleared},
        {"not started", subject(0, 2), 0, false, "未开始阅卷", Selectable::Cleared},
        {"started (reading mode picks the list)", subject(1, 2, 4), 3, false, "已经开始阅卷", Selectable::Cleared},
        {"archived", subject(2, 2), 0, false, "已归档", Selectable::Cleared},
        {"other status", subject(5, 2), 0, false, "", Selectable::Unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = crestal::classifySubject(c.subject, c.readModel, lists);
        EXPECT_EQ(got.allowed, c.allowed);
        EXPECT_EQ(got.message, QString::fromUtf8(c.message));
        EXPECT_EQ(got.selectable, c.selectable);
    }
    // Empty text gives an empty list, while an empty part between commas is kept, so "1,,2" has
    // three entries.
    EXPECT_EQ(crestal::statusListOf(""), QStringList());
    EXPECT_EQ(crestal::statusListOf("1,,2"), (QStringList{"1", "", "2"}));
}

TEST_F(ExamPickerTest, GradesExamsAndEncodedRequest)
{
    // The first argument comes back below as examStatusStr, "yes" as createFlag and "scan" as
    // type.
    QSelect picker("2,3", "1", nullptr, "2", "4", "yes", "scan");
    QMetaObject::invokeMethod(&picker, "loadGrade");
    auto* grades = picker.findChild<QComboBox*>("comboBox_nianji");
    // Two grades from the server plus the placeholder at index 0 make three.
    ASSERT_TRUE(testwait::waitUntilEvents([&] { return grades->count() == 3; }, 5000));
    EXPECT_EQ(grades->itemText(0), QString::fromUtf8("请选择年级"));
    EXPECT_EQ(grades->itemText(2), QString::fromUtf8("初二"));

    // Placeholder chosen, no search text: neither part is sent.
    QMetaObject::invokeMethod(&picker, "loadExam");
    ASSERT_TRUE(waitForRequests("/tessaly/exam/findUnArchiveExamList", 1));
    auto first = server.requestsTo("/tessaly/exam/findUnArchiveExamList")[0];
    EXPECT_EQ(first.param("examStatusStr"), "2,3");
    EXPECT_EQ(first.param("createFlag"), "yes");
    EXPECT_EQ(first.param("type"), "scan");
    // Looks the key up in the parameter map, because it must be absent and not merely empty.
    EXPECT_TRUE(first.params.find("gradeCode") == first.params.end());
    EXPECT_TRUE(first.params.find("searchTxt") == first.params.end());

    auto* table = picker.findChild<QTableWidget*>("tableWidget_exam");
    ASSERT_TRUE(testwait::waitUntilEvents([&] { return table->rowCount() == 2; }, 5000));
    const QStringList row0 = {"期中考试", "年级:初一", "考试编号:E1", "创建人:王老师", "创建时间:1970-01-01"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(table->item(0, c)->text(), row0[c]) << c;
    EXPECT_EQ(table->item(0, 0)->checkState(), Qt::Checked) << "the first exam is chosen";
    // The check mark is set by the picker and cannot be toggled by the user.
    EXPECT_FALSE(table->item(0, 0)->flags() & Qt::ItemIsUserCheckable);

    // A grade and a search text with characters that need encoding.
    grades->setCurrentIndex(1);
    // Left unencoded, the ampersand would start a new parameter and the hash sign would cut the
    // query off. Getting the same text back from the server shows that both were encoded.
    picker.findChild<QLineEdit*>("lineEdit_xinxi")->setText(QString::fromUtf8("期中 A&B=1#x"));
    QMetaObject::invokeMethod(&picker, "loadExam");
    ASSERT_TRUE(waitForRequests("/tessaly/exam/findUnArchiveExamList", 2));
    // The log keeps earlier requests, so the second search is at index 1.
    auto second = server.requestsTo("/tessaly/exam/findUnArchiveExamList")[1];
    EXPECT_EQ(second.param("gradeCode"), "G 1&2");
    EXPECT_EQ(second.param("searchTxt"), "期中 A&B=1#x");
    EXPECT_EQ(second.param("examStatusStr"), "2,3");
}

TEST_F(ExamPickerTest, SubjectsFollowTheChosenExam)
{
    // One subject without a template, one ready and one with a status that has no rule, in this
    // order; the item indexes below rely on it.
    setSubjects(QJsonArray{subject(1, 0), subject(1, 2), subject(5, 2)});
    QSelect picker("2", "1", nullptr, "2", "4");
    QMetaObject::invokeMethod(&picker, "loadExam");
    auto* list = picker.findChild<QListWidget*>("listWidget_course");
    ASSERT_TRUE(testwait::waitUntilEvents([&] { return list->count() == 3; }, 5000));
    auto posts = server.requestsTo("/tessaly/exam/findExamCourseInfo");
    // Exam 41 is the first in the list and is chosen without a click, so exactly one subject
    // request goes out.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].param("examId"), "41");
    EXPECT_EQ(list->currentItem(), nullptr) << "the first subject is not ready, so nothing stays current";
    EXPECT_EQ(list->item(0)->toolTip(), QString::fromUtf8("科目尚未制作模板"));
    EXPECT_FALSE(list->item(0)->flags() & Qt::ItemIsSelectable);
    // A status without a rule leaves the item's flags alone: it stays selectable and has no tool
    // tip. The picker still refuses it, as the step back to item 1 below shows.
    EXPECT_EQ(list->item(2)->toolTip(), "");
    EXPECT_TRUE(list->item(2)->flags() & Qt::ItemIsSelectable);

    list->setCurrentItem(list->item(1));
    EXPECT_EQ(list->currentItem(), list->item(1));
    list->setCurrentItem(list->item(2));  // status 5: goes back
    EXPECT_EQ(list->currentItem(), list->item(1));

    // A click on a refused subject says why; on a ready one nothing.
    QBaseDialog::presetAnswer(2);
    // The preset answer stands in for a user, as nobody is there to close the box that the refused
    // subject opens.
    QMetaObject::invokeMethod(&picker, "courseItemClickedHandler", Q_ARG(QListWidgetItem*, list->item(0)));
    QMetaObject::invokeMethod(&picker, "courseItemClickedHandler", Q_ARG(QListWidgetItem*, list->item(1)));
    // Preset answers are static state of the class and would otherwise leak into later tests.
    QBaseDialog::clearPresetAnswers();

    // What was picked is what the getters return once confirmed.
    picker.findChild<QLineEdit*>("lineEdit_tupianlujing")->setText("/scans/today");
    QSignalSpy ensure(&picker, &QSelect::ensure);
    // click() runs the connected slots before it returns, so the signal can be counted without
    // waiting.
    picker.findChild<QPushButton*>("pushButton_querenxuanze")->click();
    EXPECT_EQ(ensure.count(), 1);
    EXPECT_EQ(picker.getExam().value("examId").toInt(), 41);
    // The current item is the ready subject, so this reads 2 and not the 0 of the first subject.
    EXPECT_EQ(picker.getCourse().value("questionStatus").toInt(), 2);
    EXPECT_EQ(picker.getDir(), "/scans/today");
}

TEST_F(ExamPickerTest, WithoutSubjectFlagNoSubjectRequest)
{
    setSubjects(QJsonArray{subject(1, 2)});
    QSelect picker("2", "1", "1", nullptr, "2", "4");
    // With flag 4 the path part remains and the subject part goes, along with its request.
    picker.setFlag(4);
    // The picker is never shown, so isVisible() would be false for both parts; isVisibleTo() tells
    // whether they would appear along with it.
    EXPECT_FALSE(picker.findChild<QWidget*>("widget_course")->isVisibleTo(&picker));
    EXPECT_TRUE(picker.findChild<QWidget*>("widget_path")->isVisibleTo(&picker));
    QMetaObject::invokeMethod(&picker, "loadExam");
    auto* table = picker.findChild<QTableWidget*>("tableWidget_exam");
    ASSERT_TRUE(testwait::waitUntilEvents([&] { return table->rowCount() == 2; }, 5000));
    // A request that must not happen cannot be waited for, so it gets 300 ms in which to turn up.
    testwait::runEventsFor(300);
    EXPECT_TRUE(server.requestsTo("/tessaly/exam/findExamCourseInfo").empty());
    EXPECT_EQ(picker.findChild<QListWidget*>("listWidget_course")->count(), 0);
}

TEST_F(ExamPickerTest, FailedRepliesChangeNothing)
{
    QSelect picker("2", "1", nullptr, "2", "4");
    QMetaObject::invokeMethod(&picker, "loadGrade");
    auto* grades = picker.findChild<QComboBox*>("comboBox_nianji");
    ASSERT_TRUE(testwait::waitUntilEvents([&] { return grades->count() == 3; }, 5000));
    // Only the number 1 counts as success. The text "1", the value true and a body that is not
    // JSON must all leave the three entries alone; if the empty data were accepted, the count
    // would drop to one.
    for (const char* body : {R"({"success":"1","data":[]})", R"({"success":true,"data":[]})", "not json"}) {
        server.setRoute(standin::makeRoute("GET", "/tessaly/grade/findAllGrade", body));
        // The log grows with each round, so the wait is for one request more than before.
        const size_t before = server.requestsTo("/tessaly/grade/findAllGrade").size();
        QMetaObject::invokeMethod(&picker, "loadGrade");
        waitForRequests("/tessaly/grade/findAllGrade", before + 1);
        // The request being logged does not mean the reply was handled, so events run a little
        // longer before the count is compared.
        testwait::runEventsFor(200);
        EXPECT_EQ(grades->count(), 3) << body;
    }
    server.setRoute(standin::makeRoute("GET", "/tessaly/grade/findAllGrade", R"({"success":1,"data":[]})"));
    QMetaObject::invokeMethod(&picker, "loadGrade");
    // A successful but empty reply does replace the entries, leaving a single one that says there
    // is no grade data.
    ASSERT_TRUE(testwait::waitUntilEvents([&] { return grades->count() == 1; }, 5000));
    EXPECT_EQ(grades->itemText(0), QString::fromUtf8("没有年级数据"));
}

TEST(ExamItemWidget, ShowsTheExam)
{
    QExamItemWidget card;
    EXPECT_EQ(card.size(), QSize(546, 65));
    card.setExamInfo("期末", "E9", "2024-06-30", "赵老师");
    EXPECT_EQ(card.findChild<QLabel*>("label_examName")->text(), QString::fromUtf8("期末"));
    EXPECT_EQ(card.findChild<QLabel*>("label_creator")->text(), QString::fromUtf8("赵老师"));
    card.setIsSelected(true);
    // The selected state is visible only through the colour in the card's style sheet, so the test
    // looks for that.
    EXPECT_TRUE(card.styleSheet().contains("#0eb790"));
    card.setIsSelected(false);
    EXPECT_TRUE(card.styleSheet().contains("#656565"));
}
