// Renders the scanning window offscreen in both modes against the stand-in
// marking server, one PNG each, into the folder given as the first argument.
// Exits non-zero when a picture could not be written or a window did not
// reach its page.
#include "qapplicationconfig.h"
#include "recordingscanlogic.h"
#include "scaningsubjectwidget.h"
#include "scanmainwnd.h"
#include "shellglobals.h"
#include "settingskeys.h"
#include "standinserver.h"
#include "varnelresources.h"

#include "pipeline/windowmessages.h"
#include "platform/system.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

void set(const QString& ini, const settings::Key& key, const QString& value)
{
    QSettings(ini, QSettings::IniFormat).setValue(QString::fromStdString(key.path()), value);
}

bool waitForPage(ScanMainWnd& window, int page)
{
    auto* stack = window.findChild<QStackedWidget*>("stackedWidget");
    QElapsedTimer clock;
    clock.start();
    while (stack->currentIndex() != page && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Let the replies still under way land too.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return stack->currentIndex() == page;
}

// The scanning console in the middle of a recognition run and the upload
// console during an upload, on a recorded library.
int consoleShots(const QString& folder)
{
    std::vector<std::string> calls;
    auto recording = std::make_unique<RecordingScanLogic>(&calls);
    RecordingScanLogic* logic = recording.get();
    const int done[] = {120, 120, 87, 40, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        FILE_INFO batch;
        batch.folder_id = 3 + i;
        batch.total = 120;
        batch.done = done[i];
        batch.state = 2;
        batch.file_path = "/data/scan/" + std::to_string(3 + i);
        batch.create_time = "2026-12-17 09:" + std::to_string(10 + i) + ":05";
        logic->files[7].push_back(batch);
    }
    const int uploaded[][3] = {{120, 120, 0}, {116, 120, 4}, {60, 120, 0}, {0, 88, 0}};
    for (int i = 0; i < 4; ++i)
        logic->uploadFiles[7].push_back(FILE_UPLOAD_INFO{3 + i, uploaded[i][1], uploaded[i][0], uploaded[i][2], "", 0});
    ScanMainWnd window(0, nullptr, std::move(recording));
    scanMainWnd = &window;

    int failures = 0;
    auto shoot = [&](QWidget& console, const char* file) {
        console.resize(1100, console.minimumHeight());
        console.show();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!console.grab().save(folder + "/" + file)) {
            std::fprintf(stderr, "cannot write %s\n", file);
            ++failures;
        }
        console.hide();
    };
    {
        scaningSubjectWidget scan(0, 7, QString::fromUtf8("数学"), true, nullptr, QString::fromUtf8("数学主模板"));
        emit scan.findChild<QPushButton*>("pushButton_start")->clicked(false);
        SCAN_FILE_PROGRESS saved{7, 6, 64};
        emit window.updateSaomiaojindu(&saved);
        shoot(scan, "subjectconsole_scanning.png");
    }
    {
        scaningSubjectWidget upload(2, 7, QString::fromUtf8("数学"), true, nullptr, QString());
        IMG_UPLOAD_TASK task;
        task.upload_task_id = 5;
        task.uploaded = 72;
        task.failed = 2;
        task.total = 120;
        task.subject = 7;
        emit window.updateUploadJindu(&task);
        shoot(upload, "subjectconsole_upload.png");
    }
    scanMainWnd = nullptr;
    return failures;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    initVarnelResources();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    QTemporaryDir program;
    platform::setProgramFolder(program.path().toStdString());
    qputenv("XDG_DATA_HOME", program.path().toUtf8());

    standin::StandInServer server;
    if (!server.start())
        return 1;
    auto answer = [&](const char* path, const char* body) {
        standin::Route route;
        route.method = "GET";
        route.path = path;
        route.body = body;
        server.setRoute(route);
    };
    answer("/api/get-exam",
           R"({"message":"success","data":{"examName":"2026学年第一学期期中考试","userName":"李老师","schoolName":"第一实验中学","schoolId":"s4","subjectName":"数学"}})");
    answer("/api/get-subject", R"({"message":"success","data":[{"subject_id":"7","subject_name":"数学"}]})");
    answer("/api/get-template", R"({"message":"success","data":{}})");
    answer("/api/paper", R"({"message":"success","data":[]})");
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
    } shots[] = {{0, ScanMainWnd::PageRead, "scanmainwnd_mode0.png"}, {1, ScanMainWnd::PageManual, "scanmainwnd_mode1.png"}};
    for (const auto& shot : shots) {
        ScanMainWnd window(shot.mode);
        window.setWindowState(Qt::WindowNoState);
        window.setGeometry(0, 0, 1257, 749);
        window.show();
        if (!waitForPage(window, shot.page)) {
            std::fprintf(stderr, "mode %d did not reach page %d\n", shot.mode, shot.page);
            ++failures;
        }
        if (!window.grab().save(folder + "/" + shot.file)) {
            std::fprintf(stderr, "cannot write %s\n", shot.file);
            ++failures;
        }
        window.hide();
    }
    failures += consoleShots(folder);
    manager->clearConnectionCache();
    server.stop();
    platform::setProgramFolder("");
    return failures == 0 ? 0 : 1;
}
