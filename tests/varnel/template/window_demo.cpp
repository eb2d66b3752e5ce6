// The template window against an in-process stand-in marking server, with
// two generated sample pages offered by the file chooser, for trying the
// wizard by hand or under Xvfb with xdotool. Not a test.
#include "demosample.h"
#include "qapplicationconfig.h"
#include "schemamodel.h"
#include "settingskeys.h"
#include "sheetgen.h"
#include "standinserver.h"
#include "templatetestenv.h"
#include "varnel.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir folder;
    templatedemo::useFolder(folder);
    standin::StandInServer server;
    if (!server.start())
        return 1;
    QSettings ini(folder.filePath("config.ini"), QSettings::IniFormat);
    // Writes one value under the key's own path, so the file uses the same names as the settings
    // keys.
    auto set = [&](const settings::Key& key, const QString& value) {
        ini.setValue(QString::fromStdString(key.path()), value);
    };
    set(settings::GLOBAL::server_url, QString::fromStdString(server.baseUrl()));
    set(settings::GLOBAL::client_version, "2.1.0");
    set(settings::paperInfo::exam_id, "321");
    set(settings::createTemplate::subject_id, "7");
    set(settings::createTemplate::templateID, "55");
    set(settings::SESSIONID::session_id, "demo");
    set(settings::GLOBAL::mubanPath, folder.path() + "/");
    // Flushes the values to disk now, so they are in the file before the window is made.
    ini.sync();
    serveWizardRoutes(
        server,
        R"({"message":"success","data":[{"large_topic_no":"1","large_topic_no_text":"选择题","topic":[{"topic_order":"1","topic_no_text":"1","topic_type":"1","topic_option":"4"},{"topic_order":"2","topic_no_text":"2","topic_type":"1","topic_option":"4"}]}]})");
    QNetworkAccessManager network;
    // The global points to a local object, so it is set only after that object exists and cleared
    // again before main returns.
    manager = &network;

    sheetgen::sheet_options first;
    first.dpi = 100;
    // Writes the two images into the folder; the file names listed next must match the ones it
    // gives them.
    sheetgen::make_templates(first, 2, folder.path().toStdString());
    const QStringList samples = {folder.filePath("template_1.png"), folder.filePath("template_2.png")};
    // Replaces the file dialog: whatever is asked, the answer is the two samples. The list is
    // captured by value, so the function keeps its own copy.
    Varnel::fileChooser = [samples](QWidget*, const QString&, const QString&, const QString&) { return samples; };

    Varnel window;
    window.show();
    const int result = app.exec();
    // Cleared while the network object still lives, so the global does not dangle once main's
    // locals are destroyed.
    manager = nullptr;
    server.stop();
    return result;
}
