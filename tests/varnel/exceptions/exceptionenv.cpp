/*
 * Gives each test a subject with its own result database, reached two ways: through the logic
 * library's calls and through a direct SQLite connection. SetUp configures the library and the
 * cloud settings against the fixture's server, then useNewSubject picks a subject number and opens
 * its database. The seed methods write papers and page images through the direct connection, and
 * the library, the pages and pagesOf then read the same rows. Anything seeded belongs to the
 * current subject, so calling useNewSubject again leaves earlier papers behind in another
 * database.
 */
#include "exceptionenv.h"

#include "markingroutes.h"
#include "scanmainwnd.h"
#include "schemamodel.h"
#include "schemasettings.h"
#include "tovick.h"
#include "yichanghandlepage.h"
#include "yichangmainpage.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStackedWidget>

namespace {

// The counter lives as long as the process: the first call gives 501, the next 502. Tests in one
// run therefore don't meet each other's papers.
int nextSubject()
{
    static int subject = 500;
    return ++subject;
}

}  // namespace

void ExceptionEnv::SetUp()
{
    ScanTestEnv::SetUp();
    // The merged papers' upload goes to the stand-in's object store.
    standin::addUploadRoutes(server);
    server.setCloudKeys("pub-1", "priv-1");
    setSetting(settings::USER::YunService, "UCLOUD");
    setSetting(settings::UCLOUD::public_key, "pub-1");
    setSetting(settings::UCLOUD::private_key, "priv-1");
    setSetting(settings::UCLOUD::file_host, QString("http://localhost:%1").arg(server.port()));
    setSetting(settings::UCLOUD::bucket_host, "api.ucloud.example");
    setSetting(settings::GLOBAL::bucket_name, "orvo-scan");
    // The library is configured as the window's start-up configures it (the
    // program folder's wzq/<school>/<user>), so that a window opened later
    // keeps it on this store instead of moving it to another exam's.
    storeRoot = programFolder() + "/wzq/" + readSetting(settings::scanAnswerCard::school_id) + "/" +
        readSetting(settings::SESSIONID::user_id);
    QDir().mkpath(storeRoot);
    ASSERT_EQ(SetConfig(server.baseUrl(), server.baseUrl() + "/upload", programFolder().toStdString(),
                        storeRoot.toStdString()),
              0);
    ASSERT_EQ(InitQuillet("321"), 0);
    useNewSubject();
}

void ExceptionEnv::useNewSubject()
{
    // The old connection is closed before `subject` changes, so db() can't go on pointing at the
    // previous subject's file.
    db_.reset();
    subject = nextSubject();
    imageFolder = data.path() + QString("/scan%1").arg(subject);
    QDir().mkpath(imageFolder);
    // Opening the subject's store creates its result database.
    std::vector<EXCEPTION_TYPE_INFO> none;
    // Called for its side effect; the returned list is not used. It has to come before the open
    // below, which expects the folder and tables to be there.
    GetExceptionInfo(subject, none);
    db_ = std::make_unique<CppSQLite3DB>();
    // The 321 in the path is the exam given to InitQuillet in SetUp and must change together with
    // it. Subject 501 lives in <storeRoot>/321/501/result.db3.
    db_->open(QString("%1/321/%2/result.db3").arg(storeRoot).arg(subject).toStdString().c_str());
    // The library holds its own connection to this file. With the timeout a statement waits up to
    // 60 seconds for the other side's lock rather than failing at once as busy.
    db_->execDML("pragma busy_timeout = 60000");
}

void ExceptionEnv::TearDown()
{
    // The database file is closed before the base class takes its part of the environment down.
    db_.reset();
    ScanTestEnv::TearDown();
}

void KnownStudentsEnv::SetUp()
{
    ExceptionEnv::SetUp();
    server.setStudents({{"20240001", "s1", "张三", "一班", 5, 1},
                        {"20240002", "s2", "李四", "二班", 5, 1},
                        {"20240003", "s3", "李小四", "二班", 5, 1}});
}

CppSQLite3DB& ExceptionEnv::db()
{
    return *db_;
}

QString ExceptionEnv::writeImage(const QString& name, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawRect(10, 10, width - 20, height - 20);
    QFont font = painter.font();
    font.setPixelSize(28);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, name);
    // With the default height of 440 the lines run from y = 80 to 380, eleven in all, and stop
    // short of the frame.
    for (int y = 80; y < height - 40; y += 30)
        painter.drawLine(40, y, width - 40, y);
    // Painting must be finished before the image is saved.
    painter.end();
    const QString path = imageFolder + "/" + name;
    image.save(path, "JPG");
    return path;
}

// The paper row is added first because its id goes into the image names. Each of its pages then
// gets a file of its own, and both path columns are set to it: page index 0 of paper 7 becomes
// scaner_7_1.jpg.
int ExceptionEnv::seed(int state, int pages, const std::string& code, const std::string& studentId, int retUpload)
{
    storetest::Paper paper;
    paper.state = state;
    paper.pages = pages;
    paper.code = code;
    paper.studentId = studentId;
    paper.retUpload = retUpload;
    const int id = storetest::addPaper(db(), paper);
    CppSQLite3Query rows =
        db().execQuery(("select page_id, page_index from page where student_paper_id = " + std::to_string(id)).c_str());
    std::vector<std::pair<int, int>> ids;
    for (; !rows.eof(); rows.nextRow())
        ids.emplace_back(rows.getIntField(0), rows.getIntField(1));
    // The ids are copied out and the query is closed before the updates, so no read is still open
    // on the table being changed.
    rows.finalize();
    for (const auto& page : ids) {
        const QString path = writeImage(QString("scaner_%1_%2.jpg").arg(id).arg(page.second + 1));
        CppSQLite3Statement s =
            db().compileStatement("update page set img_path = :p, img_oldpath = :p where page_id = :id");
        s.bind(":p", path.toStdString());
        s.bind(":id", page.first);
        s.execDML();
    }
    return id;
}

std::vector<int> ExceptionEnv::seedConflict(const std::string& code, int papers, int uploaded)
{
    const std::string student = "stu" + code;
    storetest::addStudent(db(), student, code, "学生" + code, "一班");
    std::vector<int> ids;
    // `uploaded` is the position in the group of the one paper marked with retUpload 2. The
    // default -1 matches no position, so the whole group stays at 0.
    for (int i = 0; i < papers; ++i)
        ids.push_back(seed(64, 1, code, student, i == uploaded ? 2 : 0));
    return ids;
}

// Needs at least one paper, since the id returned is that of the first one seeded; the merge keeps
// its result under that id.
int ExceptionEnv::seedMerged(const std::string& studentId, const std::string& code, int papers)
{
    std::vector<long> ids;
    for (int i = 0; i < papers; ++i)
        ids.push_back(seed(1, 1));
    EXPECT_EQ(MergePapersToStudent(subject, ids, studentId, code, "王" + code, "二班"), 0);
    return static_cast<int>(ids.front());
}

std::vector<std::string> ExceptionEnv::pagesOf(int paperId)
{
    std::vector<std::string> paths;
    GetPaperByID(subject, paperId, paths);
    return paths;
}

std::unique_ptr<ScanMainWnd> ExceptionEnv::openWindow()
{
    // The server answers with an empty subject list, so the subject pushed below is put into the
    // model by hand. That waits until the window has reached its read page, and the summary is set
    // last because it takes its subject from the model.
    answer("/api/get-subject", R"({"message":"success","data":[]})");
    auto window = std::make_unique<ScanMainWnd>(0);
    auto* stack = window->findChild<QStackedWidget*>("stackedWidget");
    EXPECT_TRUE(runUntil([&] { return stack->currentIndex() == ScanMainWnd::PageRead; }));
    SubjectInfo info;
    info.subject_id = subject;
    info.subject_name = QString::fromUtf8("数学");
    window->schemaModel()->getSubjects().push_back(info);
    window->schemaModel()->setSubjectId(subject);
    summary(*window)->setSubject(window->schemaModel());
    // A window of a teacher's screen, not the offscreen screen's 800 x 600.
    window->setWindowState(Qt::WindowNoState);
    window->resize(1400, 860);
    return window;
}

yichangMainPage* ExceptionEnv::summary(ScanMainWnd& window)
{
    return window.findChild<yichangMainPage*>("page_yichang");
}

yichangHandlePage* ExceptionEnv::handling(ScanMainWnd& window)
{
    return window.findChild<yichangHandlePage*>("page_yichangDetail");
}

void ExceptionEnv::settle()
{
    for (int i = 0; i < 3; ++i) {
        // A plain processEvents() outside a running event loop does not carry out deleteLater(),
        // so those events are sent explicitly. Three rounds let work that was posted by the
        // previous round run too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
