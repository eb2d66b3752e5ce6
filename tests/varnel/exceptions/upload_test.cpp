// The upload of merged papers started from the summary's image row, against
// the stand-in: the count follows message 1105, the end frees a second
// start, and a start with nothing waiting says so.
#include "exceptionenv.h"

#include "kaohaoweitiantuhandle.h"
#include "mytableitem3.h"
#include "scaningsubjectwidget.h"
#include "scanmainwnd.h"
#include "schemamodel.h"
#include "settingskeys.h"
#include "tiantuyichanghandle.h"
#include "uploadlistpage.h"
#include "yichanghandlepage.h"
#include "yichangmainpage.h"
#include "yichangsubject.h"
#include "yichangsubjectitem.h"

#include "markingroutes.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

class UploadTest : public ExceptionEnv {};

TEST_F(UploadTest, MergedPapersUploadWithProgressAndEnd)
{
    seedMerged("s1", "3001");
    seedMerged("s2", "3002");
    auto window = openWindow();
    window->switchToyichangPage();
    yichangSubjectItem* row = summary(*window)->card()->items()[0];
    yichangSubjectItem* fill = summary(*window)->card()->items()[5];
    auto* count = row->findChild<QLabel*>("label");
    QSignalSpy over(window->pageHost(), &ScanPageHost::updateYichangUploadOver);

    row->findChild<QPushButton*>("pushButton_2")->click();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(";").toStdString();
    EXPECT_TRUE(count->isVisibleTo(row));
    ASSERT_TRUE(over.wait(20000));
    EXPECT_EQ(count->text(), QString::fromUtf8("已上传:2份"));
    EXPECT_EQ(fill->findChild<QLabel*>("label")->text(), QString::fromUtf8("已上传:2份"));
    EXPECT_FALSE(row->findChild<QLabel*>("label_2")->isVisibleTo(row));
    EXPECT_EQ(server.requestsTo("/api/upload-error-student-paper").size(), 2u);

    // The end released the running mark: a second start is a start, and
    // with nothing left to upload it says so.
    row->findChild<QPushButton*>("pushButton_2")->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("未检测到已完成分组的异常数据，请确认！")));
}

// Papers a teacher settles on the exception pages go up in the same run, as
// automatically as papers read cleanly: with "自动上传" on (and never touched),
// a number bound with "识别并继续" and a fill exception saved with "保存并提交"
// reach the stand-in, after the automatic upload had ended with nothing to send.
TEST_F(UploadTest, PapersSettledOnThePagesAreUploadedAutomatically)
{
    server.setStudents({{"20240001", "s1", "张三", "一班", 5, 1}});
    // Where the window's start-up tells the library to post results.
    setSetting(settings::scanAnswerCard::uploadUrl,
               QString::fromStdString(server.baseUrl()) + standin::kResultUploadPath);
    auto arrived = [&] { return server.requestsTo(standin::kResultUploadPath).size(); };

    // One batch that an earlier upload run closed, holding the two papers
    // with their images in folders of their own.
    CppSQLite3DB files;
    files.open((storeRoot + "/321/file.db3").toStdString().c_str());
    files.execDML("pragma busy_timeout = 60000");
    files.execDML(("insert into folder (state, create_time, file_path, total, count, subject, upload_state) "
                   "values (2, '2024-01-01', '/scan', 2, 2, " +
                   std::to_string(subject) + ", 3)")
                      .c_str());
    const int batch = files.execScalar("select max(folder_id) from folder");
    files.close();
    storetest::addStudent(db(), "s2", "20240002", "李四", "二班");
    const int unread = seed(16);
    const int fill = seed(256, 1, "20240002", "s2");
    db().execDML("insert into question_std (question_code, question_name, question_type, option_count) "
                 "values ('1', '第1题', 1, 4)");
    db().execDML(("update result set answer = '', question_code = '1' where student_paper_id = " + std::to_string(fill))
                     .c_str());
    for (int paper : {unread, fill}) {
        const QString folder = imageFolder + QString("/paper%1").arg(paper);
        QDir().mkpath(folder);
        for (const std::string& page : pagesOf(paper))
            QFile::copy(QString::fromStdString(page),
                        folder + "/" + QFileInfo(QString::fromStdString(page)).fileName());
        CppSQLite3Statement s = db().compileStatement(
            "update student_paper set folder_id = :batch, file_name = :folder where student_paper_id = :id");
        s.bind(":batch", batch);
        s.bind(":folder", folder.toStdString());
        s.bind(":id", paper);
        s.execDML();
    }

    // The window as start-up leaves it: the upload console with its automatic
    // upload on, which finds nothing to send and ends.
    scaningSubjectWidget::uploadServerStarted = false;
    scaningSubjectWidget::autoUploadState = Qt::Checked;
    auto window = openWindow();
    window->schemaModel()->getSubjects().back().templateOk = true;
    window->findChild<uploadListPage*>("page_upload")->setSubject(window->schemaModel());
    scaningSubjectWidget* console = window->findChild<uploadListPage*>("page_upload")->console();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(runUntil([&] { return console->isUploadFinished(); }, 20000));
    EXPECT_EQ(arrived(), 0u);

    // "识别并继续" on the paper whose exam number was not filled.
    yichangHandlePage* page = handling(*window);
    page->initData(subject, 16);
    auto* panel = page->findChild<kaohaoWeitiantuHandle*>("page_kaohaoweiTiantuHandle");
    ASSERT_EQ(panel->paperId(), unread);
    auto* box = panel->findChild<QLineEdit*>("lineEdit");
    box->clear();
    QTest::keyClicks(box, "20240001");
    ASSERT_TRUE(runUntil([&] { return panel->found(); }));
    panel->findChild<QPushButton*>("pushButton_3")->click();
    ASSERT_TRUE(runUntil([&] { return arrived() == 1; }, 30000)) << "the bound paper was not sent";

    // "保存并提交" on the fill exception.
    page->initData(subject, 256);
    auto* fillPanel = page->findChild<tiantuYichangHandle*>("page_tiantuHandel");
    auto* editor = qobject_cast<myTableItem3*>(fillPanel->findChild<QTableWidget*>("tableWidget")->cellWidget(0, 2));
    ASSERT_NE(editor, nullptr);
    editor->button(1)->click();
    ASSERT_TRUE(fillPanel->saveAndSubmit());
    ASSERT_TRUE(runUntil([&] { return arrived() == 2; }, 30000)) << "the corrected paper was not sent";

    ASSERT_TRUE(runUntil([&] { return console->isUploadFinished(); }, 20000));
    EXPECT_EQ(arrived(), 2u) << "each paper once";
    for (int paper : {unread, fill})
        EXPECT_EQ(storetest::count(
                      db(), "select ret_upload from student_paper where student_paper_id = " + std::to_string(paper)),
                  2);
    EXPECT_EQ(console->findChild<QCheckBox*>("checkBox_autoUpload")->isChecked(), true);
}

}  // namespace
