// Renders the scanning window offscreen in both modes against the stand-in
// marking server, one PNG each, into the folder given as the first argument.
// Exits non-zero when a picture could not be written or a window did not
// reach its page.
#include "clientstartup.h"
#include "markingroutes.h"
#include "qapplicationconfig.h"
#include "recordingscanlogic.h"
#include "scandirectionpage2.h"
#include "scaningsubjectwidget.h"
#include "scanmainwnd.h"
#include "schemamodel.h"
#include "screencheck.h"
#include "settingskeys.h"
#include "standinserver.h"
#include "uploadusccesspage2.h"
#include "varnelresources.h"
#include "waitevents.h"

#include "platform/system.h"
#include "windowmessages.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>

#include <httplib.h>

namespace {

// Each call opens its own QSettings, and the temporary is destroyed at the end of the statement,
// which writes the value out to the ini file. Nothing stays cached here, so code that opens the
// file afterwards reads the new value.
void set(const QString& ini, const settings::Key& key, const QString& value)
{
    QSettings(ini, QSettings::IniFormat).setValue(QString::fromStdString(key.path()), value);
}

// The result is the page shown at the end, not the one the wait saw: up to 10 s for the page to
// come up, 200 ms more of events, then a second look at the index. A window that reaches the page
// and moves on within those 200 ms therefore counts as not having reached it.
bool waitForPage(ScanMainWnd& window, int page)
{
    auto* stack = window.findChild<QStackedWidget*>("stackedWidget");
    testwait::waitUntilEvents([&] { return stack->currentIndex() == page; }, 10000);
    // Let the replies still under way land too.
    testwait::runEventsFor(200);
    return stack->currentIndex() == page;
}

// The scan-order dialog as the teacher sees it: its veiled overlay over the
// window (the overlay is a window of its own, so it is drawn on top here).
bool saveScanOrderDialog(ScanMainWnd& window, const QString& path)
{
    // The dialog has to be opened before it is looked up. If it is not found, false goes back and
    // the caller counts a failure.
    window.setScanDirection();
    auto* dialog = window.findChild<ScanDirectionPage2*>();
    if (!dialog)
        return false;
    QPixmap picture = window.grab();
    {
        // The block ends the painter before the pixmap is read by toImage() below; a pixmap should
        // not be converted while a painter is still active on it.
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, dialog->grab());
    }
    // Both layers are already in the picture, so the overlay can go before the file is written and
    // does not stay open over the window for the steps that follow.
    dialog->close();
    return screencheck::save(window, picture.toImage(), path);
}

// The scanning console in the middle of a recognition run and the upload
// console during an upload, on a recorded library.
int consoleShots(const QString& folder)
{
    // The recorder is given the address of this list, so the list is declared first: locals are
    // destroyed in reverse order, and it outlives the window that takes the recorder over.
    std::vector<std::string> calls;
    auto recording = std::make_unique<RecordingScanLogic>(&calls);
    // Taken while the unique_ptr still owns the object. The batches are filled in through it
    // before the recorder is moved into the window, so the window finds them from its construction
    // on.
    RecordingScanLogic* logic = recording.get();
    // Papers done out of 120 for batches 3 to 10: two finished, two part way (87 and 40) and four
    // not begun, so the list shows each stage.
    const int done[] = {120, 120, 87, 40, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        FILE_INFO batch;
        batch.folder_id = 3 + i;
        batch.total = 120;
        batch.done = done[i];
        batch.state = 2;
        batch.file_path = "/data/scan/" + std::to_string(3 + i);
        // Counting the minutes from 10 keeps them at two digits: 09:10:05 for the first batch,
        // 09:17:05 for the eighth.
        batch.create_time = "2026-12-17 09:" + std::to_string(10 + i) + ":05";
        logic->files[7].push_back(batch);
    }
    // The columns are uploaded, total, failed, but the record below takes the total before the
    // uploaded count, hence the swapped indexes. The second row becomes batch 4 with 120 papers,
    // 116 uploaded and 4 failed.
    const int uploaded[][3] = {{120, 120, 0}, {116, 120, 4}, {60, 120, 0}, {0, 88, 0}};
    for (int i = 0; i < 4; ++i)
        logic->uploadFiles[7].push_back(FILE_UPLOAD_INFO{3 + i, uploaded[i][1], uploaded[i][0], uploaded[i][2], "", 0});
    ScanMainWnd window(0, nullptr, std::move(recording));

    int failures = 0;
    // Sizes and shows one console, lets it settle, saves it and hides it again. A picture that
    // cannot be written is counted in the enclosing failures, and the run goes on with the next
    // console.
    auto shoot = [&](QWidget& console, const char* file) {
        console.resize(1100, console.minimumHeight());
        console.show();
        // Layout and painting post further events, so one pass is not enough. A pass returns early
        // when nothing is pending, and the 20 ms limit keeps a steady stream of events from
        // holding the loop.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!screencheck::save(console, folder + "/" + file)) {
            std::fprintf(stderr, "cannot write %s\n", file);
            ++failures;
        }
        console.hide();
    };
    {
        scaningSubjectWidget scan(window.pageHost(), 0, 7, QString::fromUtf8("数学"), true, nullptr,
                                  QString::fromUtf8("数学主模板"));
        // The signal is emitted directly instead of calling click(), which does nothing on a
        // disabled button. The start handler thus runs whatever state the button is in, before the
        // console is shown.
        emit scan.findChild<QPushButton*>("pushButton_start")->clicked(false);
        SCAN_FILE_PROGRESS saved{7, 6, 64};
        // The signal carries the address of a local record, so it suits only receivers that run
        // inside the emit, as connections within one thread do by default.
        emit window.pageHost()->updateSaomiaojindu(&saved);
        shoot(scan, "subjectconsole_scanning.png");
    }
    {
        // The scanning console is already destroyed with its block, so the upload progress sent
        // below no longer reaches it.
        scaningSubjectWidget upload(window.pageHost(), 2, 7, QString::fromUtf8("数学"), true, nullptr, QString());
        // 72 uploaded and 2 failed out of 120 leave 46 papers to go, a state in the middle of an
        // upload.
        IMG_UPLOAD_TASK task;
        task.upload_task_id = 5;
        task.uploaded = 72;
        task.failed = 2;
        task.total = 120;
        task.subject = 7;
        emit window.pageHost()->updateUploadJindu(&task);
        shoot(upload, "subjectconsole_upload.png");
    }
    return failures;
}

// The window on its upload list page: the upload console of the current
// subject with a few batch tiles, one of them with failed papers.
int uploadListShot(const QString& folder)
{
    std::vector<std::string> calls;
    auto recording = std::make_unique<RecordingScanLogic>(&calls);
    // Same column order as in consoleShots: uploaded, total, failed. The ids run 3, 5, 7, 9, 11,
    // so they are not consecutive.
    const int counts[][3] = {{120, 120, 0}, {116, 120, 4}, {60, 120, 0}, {0, 88, 0}, {0, 45, 0}};
    for (int i = 0; i < 5; ++i)
        recording->uploadFiles[7].push_back(
            FILE_UPLOAD_INFO{3 + 2 * i, counts[i][1], counts[i][0], counts[i][2], "", 0});
    // The second number is the total that the upload button of the window shows for the subject.
    recording->unuploaded[7] = {0, 209};
    ScanMainWnd window(0, nullptr, std::move(recording));
    // A maximised window does not keep a geometry set on it, so the state is cleared first; the
    // picture then has the same size from run to run.
    window.setWindowState(Qt::WindowNoState);
    window.setGeometry(0, 0, 1257, 749);
    window.show();
    // The wait comes before the subject is put in by hand, so that replies still under way have
    // landed by then. A timeout counts as one failure, and the picture is taken all the same.
    int failures = waitForPage(window, ScanMainWnd::PageRead) ? 0 : 1;
    SubjectInfo subject;
    subject.subject_id = 7;
    subject.subject_name = QString::fromUtf8("数学");
    subject.templateOk = true;
    // getSubjects() hands out the model's own list, so the assignment replaces its contents. The
    // id must be 7, the key under which the batches and the total were stored above.
    window.schemaModel()->getSubjects() = {subject};
    window.schemaModel()->setSubjectId(7);
    window.updateToolBtnNum();
    window.switchToUploadListPage(7, false);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!screencheck::save(window, folder + "/upload_list_page.png")) {
        std::fprintf(stderr, "cannot write upload_list_page.png\n");
        ++failures;
    }
    window.hide();
    return failures;
}

// The upload results of a batch on a recording logic: a page of mixed
// results (uploaded, absent, failed with and without a message, waiting)
// out of 23 papers. Returns the number of failures.
int shootBatchResults(const QString& folder)
{
    std::vector<std::string> calls;
    auto recording = std::make_unique<RecordingScanLogic>(&calls);
    RecordingScanLogic* logic = recording.get();
    const char* const names[] = {"王明", "李华", "张伟", "刘洋", "陈静", "杨帆", "赵磊", "黄丽", "周杰", "吴敏"};
    for (int id = 1; id <= 23; ++id) {
        UPLOAD_DETAILED p;
        p.student_paper_id = id;
        // The first test wins: ids 2, 7, 12, 17 and 22 get 3, the failed papers. The second would
        // take 3, 10 and 17, but 17 is already gone, so 3 and 10 get 0. The other 16 get 2, among
        // them id 4, which the next line marks absent.
        p.ret_upload = id % 5 == 2 ? 3 : id % 7 == 3 ? 0 : 2;
        p.quekao_flag = id == 4 ? 1 : 0;
        p.pages_count = 2;
        // Ten names serve 23 papers, so they repeat: ids 1, 11 and 21 share one. The student code
        // below is what tells such papers apart.
        p.student_name = names[id % 10];
        // Adding 1000 keeps the codes at equal length, from 202601001 to 202601023.
        p.student_code = "20260" + std::to_string(1000 + id);
        p.grade_name = id % 2 ? "高三(1)班" : "高三(2)班";
        p.scan_time = "2026-12-17 09:" + std::to_string(10 + id) + ":05";
        p.upload_info = id == 2 ? "网络超时" : "";
        logic->uploadDetails[12].push_back(p);
    }
    logic->classNames[12] = {"高三(1)班", "高三(2)班"};

    ScanMainWnd window(0, nullptr, std::move(recording));
    window.setWindowState(Qt::WindowNoState);
    window.setGeometry(0, 0, 1257, 749);
    window.show();
    int failures = 0;
    if (!waitForPage(window, ScanMainWnd::PageRead)) {
        std::fprintf(stderr, "the batch window did not load its subjects\n");
        ++failures;
    }
    window.getUploadDataByPiciID(12, 7, DATABASE_UPLOADING);
    // The picture is written only when the page was reached; either failure counts once and gives
    // the same message.
    if (!waitForPage(window, ScanMainWnd::PageSuccessDetail) ||
        !screencheck::save(window, folder + "/scanmainwnd_batch_results.png")) {
        std::fprintf(stderr, "cannot write scanmainwnd_batch_results.png\n");
        ++failures;
    }
    window.hide();
    return failures;
}

// The folder dialog of picture mode on a folder of answer sheets: the
// sheets are listed, the texts are Chinese.
int folderDialogShot(const QString& folder, const QString& work)
{
    const QString sheets = work + "/exam/sheets";
    // mkpath creates the missing parents too, so this one call makes the sheets folder as well as
    // a subfolder to be listed beside the pictures.
    QDir().mkpath(sheets + "/batch2");
    QImage sheet(60, 80, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    for (int i = 1; i <= 12; ++i)
        sheet.save(sheets + QString::asprintf("/%04d.jpg", i));
    QFileDialog dialog(nullptr, QString::fromUtf8("选择目录"), sheets);
    scaningSubjectWidget::prepareFolderDialog(dialog);
    dialog.resize(760, 480);
    dialog.show();
    // QFileDialog reads a folder in the background and fills its list through events, so an
    // immediate picture could show an empty list.
    testwait::runEventsFor(1500);
    const bool saved = screencheck::save(dialog, folder + "/folder_dialog.png");
    dialog.close();
    if (!saved)
        std::fprintf(stderr, "cannot write folder_dialog.png\n");
    return saved ? 0 : 1;
}

// A launch link cut short is refused with the field it lacks named.
int refusedLinkShot(const QString& folder, QTimer& boxCloser)
{
    // The closer looks for a modal box every 50 ms and the grabber below every 100 ms. Left
    // running, it could close the box before its picture is taken.
    boxCloser.stop();
    bool saved = false;
    QTimer grabber;
    QObject::connect(&grabber, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            // Stopped before the grab, so one box gives one picture and a later tick cannot
            // overwrite the result.
            grabber.stop();
            saved = screencheck::save(*box, folder + "/refused_launch_link.png");
            // A modal box keeps its own event loop going until it is closed; the grabber ticks
            // inside that loop, which is why it has to be started before runLaunch.
            box->close();
        }
    });
    grabber.start(100);
    // The link ends after the action and carries no fields. The global manager passed along is
    // created in main before the shots begin.
    runLaunch(QByteArray("orvo:scanAnswerCard"), manager, 2000);
    // Needed for the case where no box came up: the grabber is then still running and would catch
    // a later one.
    grabber.stop();
    boxCloser.start(50);
    if (!saved)
        std::fprintf(stderr, "cannot write refused_launch_link.png\n");
    return saved ? 0 : 1;
}

// The upload result page of the window, as the stand-in serves it for the
// results it received.
int uploadResultShot(const QString& folder, standin::StandInServer& server)
{
    // The results are posted before the window opens its page, because the page is built from what
    // the server has received by then.
    httplib::Client client("127.0.0.1", server.port());
    const char* const codes[] = {"2026010001", "2026010002", "2026010003"};
    for (const char* code : codes) {
        // Each student gets two images and three empty questions; the id is the code with an s in
        // front, as in s2026010001. The exam 321 and subject 7 posted with it are the ones main
        // writes into the ini file.
        const std::string json = std::string("{\"studentCode\":\"") + code + "\",\"studentId\":\"s" + code +
            "\",\"imgList\":[{\"key\":\"a\"},{\"key\":\"b\"}],\"questionList\":[{},{},{}]}";
        client.Post(standin::kResultUploadPath,
                    httplib::Params{{"exam_id", "321"}, {"subject_id", "7"}, {"json", json}});
    }
    std::vector<std::string> calls;
    ScanMainWnd window(0, nullptr, std::make_unique<RecordingScanLogic>(&calls));
    window.setWindowState(Qt::WindowNoState);
    window.setGeometry(0, 0, 1257, 749);
    window.show();
    int failures = waitForPage(window, ScanMainWnd::PageRead) ? 0 : 1;
    window.showUploadSuccessWeb();
    auto* page = window.findChild<uploadUsccessPage2*>("page");
    bool loaded = false;
    // A missing page or view is not reported here: loaded stays false, the wait below runs its
    // full 20 s, and the failure is counted with the picture.
    if (page && page->view())
        QObject::connect(page->view(), &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    testwait::waitUntilEvents([&] { return loaded; }, 20000);
    // loadFinished tells that the document has loaded, not that it has been painted, so the view
    // gets another second to draw.
    testwait::runEventsFor(1000);
    if (!loaded || !screencheck::save(window, folder + "/upload_result_page.png")) {
        std::fprintf(stderr, "cannot write upload_result_page.png\n");
        ++failures;
    }
    window.hide();
    return failures;
}

}  // namespace

int main(int argc, char** argv)
{
    // The window's upload-list page is a web view: software rendering, no
    // sandbox (the test may run as root).
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Both variables are set before the application object and the web engine start, and a value
    // already present in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // Qt requires this attribute before the application object exists; the web engine shares its
    // OpenGL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    initVarnelResources();
    installQtTranslations();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    // Holds the ini file, the templates path and the redirected data folder of this run, and is
    // deleted with its contents when main returns.
    QTemporaryDir program;
    platform::setProgramFolder(program.path().toStdString());
    qputenv("XDG_DATA_HOME", program.path().toUtf8());

    standin::StandInServer server;
    if (!server.start())
        return 1;
    auto answer = [&](const char* path, const char* body) { server.setRoute(standin::makeRoute("GET", path, body)); };
    answer(
        "/api/get-exam",
        R"({"message":"success","data":{"examName":"2026学年第一学期期中考试","userName":"李老师","schoolName":"第一实验中学","schoolId":"s4","subjectName":"数学"}})");
    answer("/api/get-subject", R"({"message":"success","data":[{"subject_id":"7","subject_name":"数学"}]})");
    answer("/api/get-template", R"({"message":"success","data":{}})");
    answer("/api/paper", R"({"message":"success","data":[]})");
    // The file is written after the server has started, because the base URL is known only then,
    // and before the first window is built.
    const QString ini = program.path() + "/config.ini";
    set(ini, settings::GLOBAL::server_url, QString::fromStdString(server.baseUrl()));
    set(ini, settings::GLOBAL::client_version, "2.0.3");
    set(ini, settings::GLOBAL::mubanPath, program.path() + "/muban/");
    set(ini, settings::paperInfo::exam_id, "321");
    set(ini, settings::scanAnswerCard::school_id, "s4");
    set(ini, settings::scanAnswerCard::subject_id, "7");
    set(ini, settings::createTemplate::subject_id, "7");
    set(ini, settings::SESSIONID::session_id, "sess-1");
    set(ini, settings::SESSIONID::user_id, "u5");
    manager = new QNetworkAccessManager;

    // Message boxes of the run (a template that is not there) are answered.
    QTimer boxes;
    // A modal box blocks the code that opened it, but its event loop still runs timers, so this
    // one can close the box from inside.
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    boxes.start(50);

    int failures = 0;
    const struct {
        int mode;
        int page;
        const char* file;
    } shots[] = {{0, ScanMainWnd::PageRead, "scanmainwnd_mode0.png"},
                 {1, ScanMainWnd::PageManual, "scanmainwnd_mode1.png"}};
    for (const auto& shot : shots) {
        ScanMainWnd window(shot.mode);
        window.setWindowState(Qt::WindowNoState);
        window.setGeometry(0, 0, 1257, 749);
        window.show();
        // A window that missed its page is still saved, so the picture shows where it got stuck.
        if (!waitForPage(window, shot.page)) {
            std::fprintf(stderr, "mode %d did not reach page %d\n", shot.mode, shot.page);
            ++failures;
        }
        if (!screencheck::save(window, folder + "/" + shot.file)) {
            std::fprintf(stderr, "cannot write %s\n", shot.file);
            ++failures;
        }
        // The dialog is taken in mode 0 only, while the window is still shown, since it is laid
        // over a grab of it.
        if (shot.mode == 0 && !saveScanOrderDialog(window, folder + "/scan_direction_dialog.png")) {
            std::fprintf(stderr, "cannot write scan_direction_dialog.png\n");
            ++failures;
        }
        window.hide();
    }
    failures += consoleShots(folder);
    failures += uploadListShot(folder);
    failures += shootBatchResults(folder);
    failures += folderDialogShot(folder, program.path());
    failures += refusedLinkShot(folder, boxes);
    failures += uploadResultShot(folder, server);
    // Idle connections kept open by the manager are dropped before the server stops, so it does
    // not go down with them still attached.
    manager->clearConnectionCache();
    server.stop();
    platform::setProgramFolder("");
    return failures == 0 ? 0 : 1;
}
