// Prints how long the save of a two-page template takes (the package written,
// and the whole save: package, object store and server post against the
// stand-in), and how long a step page's initPageList of eight 200-dpi pages
// takes. Not a test of speed: it only reports.
#include "demosample.h"
#include "qapplicationconfig.h"
#include "schemamodel.h"
#include "setquekaopage.h"
#include "settimuareapage.h"
#include "settingskeys.h"
#include "sheetgen.h"
#include "standinserver.h"
#include "templateupload.h"

#include "clientstartup.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cstdio>
#include <functional>

int main(int argc, char** argv)
{
    // The QApplication constructor picks its platform plugin from this variable, so it has to be
    // set first; offscreen lets the widgets run on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    templatedemo::useFolder(folder);

    standin::StandInServer server;
    if (!server.start()) {
        std::printf("the stand-in server did not start\n");
        return 1;
    }
    QSettings ini(folder.filePath("config.ini"), QSettings::IniFormat);
    auto set = [&](const settings::Key& key, const QString& value) {
        ini.setValue(QString::fromStdString(key.path()), value);
    };
    set(settings::GLOBAL::server_url, QString::fromStdString(server.baseUrl()));
    set(settings::paperInfo::exam_id, "321");
    set(settings::createTemplate::subject_id, "7");
    set(settings::createTemplate::templateID, "55");
    set(settings::SESSIONID::session_id, "bench");
    // Pushes the values to disk now, because serveTemplateUpload hands the same config.ini path to
    // writeClientConfig while ini is still open.
    ini.sync();
    if (!templatetest::serveTemplateUpload(server, folder.path()))
        return 1;
    initCloudStorage();
    // Declared before the model and the two step pages, so it is destroyed after them; the model
    // is given its address below.
    QNetworkAccessManager network;
    manager = &network;

    // Two 200-dpi pages with the areas a sheet carries.
    sheetgen::sheet_options first;  // 200 dpi
    const std::vector<sheetgen::template_sheet> sheets =
        sheetgen::make_templates(first, 2, folder.path().toStdString());
    QStringList pages;
    for (int i = 1; i <= 2; ++i)
        pages << folder.filePath(QString("template_%1.png").arg(i));
    SchemaModel model;
    model.setNetworkManager(&network);
    int number = -1;
    QString work;
    model.createWorkDir(number, work);
    model.setWorkDir(number, work);
    model.addPages(pages);
    for (size_t p = 0; p < sheets.size(); ++p) {
        std::vector<QRect> marks;
        for (const template_rect& r : sheets[p].page.location_points)
            marks.emplace_back(r.left, r.top, r.width(), r.height());
        // Page p is row p under index(0, 1), so addPages has to come first. The same row takes its
        // locating points at column 3 and its clip at column 14.
        model.addLocatePoints(model.index(int(p), 3, model.index(0, 1)), marks);
        MatrixInfo clip;
        // Centre and size give a box from x 100 to 1500 and y 1600 to 2000. The question number is
        // 100 on the first page and 101 on the second, so the two clips do not share one.
        clip.centerX = 800;
        clip.centerY = 1800;
        clip.width = 1400;
        clip.height = 400;
        clip.questionNos = QStringList(QString::number(100 + int(p)));
        clip.scores = {5.0f};
        model.addClip(model.index(int(p), 14, model.index(0, 1)), clip);
    }

    const QString package = folder.filePath("bench.schema");
    const double packMs = templatedemo::millisecondsOf([&] { model.writeTemplatePackage(package); }, 5);
    std::printf("template package of two 200-dpi pages written: %.1f ms\n", packMs);
    const double saveMs = templatedemo::millisecondsOf([&] { model.uploadTemplate(); }, 3);
    // The post count stands beside the time because a save that stopped before reaching the server
    // would otherwise just look fast.
    std::printf("template saved (package, object store, server post): %.1f ms (%zu posts)\n", saveMs,
                server.requestsTo("/api/upload-template").size());

    // Eight 200-dpi A4 pages in a step page's thumbnail list.
    QStringList eight;
    for (int i = 0; i < 8; ++i)
        eight << pages[i % 2];
    // The widget is shown and has its list before the clock starts, so the figure covers
    // initPageList alone. The auto parameter lets one body serve both page classes.
    const auto timeList = [&](auto& page, const char* name) {
        page.resize(1600, 900);
        page.show();
        page.setImgList(eight);
        const double ms = templatedemo::millisecondsOf([&] { page.initPageList(); }, 3);
        std::printf("%s::initPageList, eight 200-dpi pages: %.1f ms\n", name, ms);
    };
    SetQuekaoPage other;
    timeList(other, "SetQuekaoPage");
    SetTimuAreaPage timu;
    timeList(timu, "SetTimuAreaPage");

    templatetest::stopServingTemplateUpload();
    // Clears the global while network still exists, so it does not point at a dead object when
    // main unwinds.
    manager = nullptr;
    server.stop();
    return 0;
}
