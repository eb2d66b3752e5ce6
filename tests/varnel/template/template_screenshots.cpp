// Renders the template window and its pages offscreen against the stand-in
// marking server, one PNG each, into the folder given as the first argument:
// the first page, the image list, the levelling page with its grid, the
// image viewer and the step bar at step 3. Exits non-zero when a picture
// could not be written or the window did not reach a page.
#include "adjustpage.h"
#include "imglistpage.h"
#include "lookdtika.h"
#include "markingroutes.h"
#include "qapplicationconfig.h"
#include "screencheck.h"
#include "settingskeys.h"
#include "sheetgen.h"
#include "showdatikapage.h"
#include "standinserver.h"
#include "varnel.h"
#include "waitevents.h"

#include "platform/system.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The QSettings object is a temporary. It is destroyed at the end of the statement and writes the
// file then, so the value is on disk before the window is built.
void set(const QString& ini, const settings::Key& key, const QString& value)
{
    QSettings(ini, QSettings::IniFormat).setValue(QString::fromStdString(key.path()), value);
}

// Waits with a limit of 8000, handles the events still queued and then asks the condition again.
// The result is therefore the state after those events, and the condition must bear being called
// many times.
bool waitFor(const std::function<bool()>& done)
{
    testwait::waitUntilEvents(done, 8000);
    QCoreApplication::processEvents();
    return done();
}

// Handles pending events first so that outstanding layout and paint work gets into the picture.
// The result is returned for the caller to add to its running verdict.
bool shoot(QWidget* w, const QString& path)
{
    QCoreApplication::processEvents();
    const bool ok = screencheck::save(*w, path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toLocal8Bit().constData());
    return ok;
}

}  // namespace

// Walks the window forward in the order of its steps, as each page is reached from the one before.
// Returns 2 for a missing argument, 1 for a server that did not start or a failed step, and 0
// otherwise.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // Both folders are deleted with their objects. They are declared before the server and the
    // window, so they outlive both. The program folder and the data folder are redirected before
    // the window exists, which keeps the run away from the user's own files.
    QTemporaryDir program, data;
    platform::setProgramFolder(program.path().toStdString());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());

    standin::StandInServer server;
    // The server has to run before its base URL is written to config.ini below.
    if (!server.start())
        return 1;
    const QString ini = program.path() + "/config.ini";
    set(ini, settings::GLOBAL::server_url, QString::fromStdString(server.baseUrl()));
    set(ini, settings::GLOBAL::client_version, "2.1.0");
    set(ini, settings::paperInfo::exam_id, "321");
    set(ini, settings::createTemplate::subject_id, "7");
    set(ini, settings::createTemplate::templateID, "55");
    // The routes are in place before the window is created, so its first requests already find an
    // answer.
    server.setRoute(standin::makeRoute("GET", "/api/get-exam",
                                       R"({"data":{"examName":"2026学年第一学期期中考试","subjectName":"数学",)"
                                       R"("subjectId":"7","templateName":"数学答题卡","userName":"李老师"}})"));
    server.setRoute(
        standin::makeRoute("GET", "/api/paper", R"({"message":"success","data":[]})", 200, standin::kJsonType, 300));
    server.setRoute(standin::makeRoute("GET", "/api/get-template", R"({"message":"none"})"));
    // Declared before the window and therefore destroyed after it. The global manager pointer
    // refers to this local object and is cleared before main returns.
    QNetworkAccessManager network;
    manager = &network;

    // Sample sheets: two generated template pages, the second scanned 2 degrees askew.
    sheetgen::sheet_options options;
    QStringList files;
    // The same options object serves all three sheets; the page number and the path change, giving
    // sample1.png to sample3.png.
    for (int i = 1; i <= 3; ++i) {
        options.page = i;
        options.image_path = (program.path() + QString("/sample%1.png").arg(i)).toStdString();
        sheetgen::make_template(options);
        files << QString::fromStdString(options.image_path);
    }

    // Below, the new step stands to the left of "&& ok". It therefore runs even after an earlier
    // failure, and one bad picture does not stop the rest from being written.
    bool ok = true;
    Varnel window;
    window.setWindowState(Qt::WindowNoState);
    window.resize(1440, 900);
    window.show();
    // Taken before any waiting, while the window may still be loading.
    ok = shoot(&window, out + "/loading.png") && ok;
    ok = waitFor([&] { return !window.isLoading(); }) && ok;
    ok = shoot(&window, out + "/first_page.png") && ok;

    // Replaces the file dialog with a function that returns the samples, so the upload needs no
    // user. It must be set before the upload starts.
    Varnel::fileChooser = [files](QWidget*, const QString&, const QString&, const QString&) { return files; };
    window.shangChuanDaTiKa();
    ok = waitFor([&] { return window.form().stackedWidget->currentIndex() == Varnel::ImgList; }) && ok;
    ok = shoot(&window, out + "/image_list.png") && ok;

    // value(0) gives a null pointer for an empty list, which the else branch counts as a failure.
    ShowDatikaPage* thumb = window.form().imgListPage->getThumbnails().value(0);
    if (thumb) {
        thumb->clickedLabel();
        if (lookDtika* viewer = thumb->viewer()) {
            waitFor([&] { return viewer->isVisible(); });
            ok = shoot(viewer, out + "/viewer.png") && ok;
            viewer->close();
        }
    } else {
        ok = false;
    }

    window.SaveHandler();
    ok = (window.form().stackedWidget->currentIndex() == Varnel::Adjust) && ok;
    // Row 1 is the second sheet. Two single turns to the left add up to 2 degrees.
    window.form().adjustPage->pageList()->setCurrentRow(1);
    window.form().adjustPage->leftRotate1();
    window.form().adjustPage->leftRotate1();
    ok = shoot(&window, out + "/levelling.png") && ok;

    window.SaveHandler();
    ok = (window.form().stackedWidget->currentIndex() == Varnel::Kaohao) && ok;
    ok = shoot(window.form().widget, out + "/step_bar.png") && ok;
    ok = shoot(&window, out + "/step3.png") && ok;
    manager = nullptr;
    return ok ? 0 : 1;
}
