// The client program started as the browser starts it, with a scanning
// launch URL against the stand-in server: it reaches the scanning page of
// its window and, asked to end, closes the window and exits cleanly.
#include "standinserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

TEST(ScanProgram, ReachesTheScanningWindowAndEndsCleanly)
{
    standin::StandInServer server;
    ASSERT_TRUE(server.start());
    auto answer = [&](const char* path, const std::string& body) {
        standin::Route route;
        route.method = "GET";
        route.path = path;
        route.body = body;
        server.setRoute(route);
    };
    answer("/pemrin/iointerface_v2/getVersion",
           R"({"success":1,"object":{"version_number":"1.4.1","force_update":0,"change_log":""}})");
    answer("/api/get-exam-config", R"({"data":{"config_value":"3"}})");
    answer("/api/get-exam", R"({"message":"success","data":{"examName":"期中","userName":"Li","subjectName":"数学"}})");
    answer("/api/get-subject", R"({"message":"success","data":[{"subject_id":"7","subject_name":"数学"}]})");
    answer("/api/get-template", R"({"message":"success","data":{}})");
    answer("/api/paper", R"({"message":"success","data":[]})");

    QTemporaryDir install;
    const QString built = QFileInfo(VARNEL_PROGRAM).absolutePath();
    QStringList files = QDir(built).entryList({"lib*.so", "lib*.so.*"}, QDir::Files);
    files << "Varnel";
    for (const QString& file : files)
        ASSERT_TRUE(QFile::copy(built + "/" + file, install.filePath(file))) << file.toStdString();
    QFile::setPermissions(install.filePath("Varnel"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString url = QString::fromStdString(server.baseUrl());
    {
        QSettings ini(install.filePath("config.ini"), QSettings::IniFormat);
        ini.setValue("GLOBAL/server_url", url);
        ini.setValue("GLOBAL/server_url_update", url);
        ini.setValue("GLOBAL/original_client_version", "1.4.1");
        ini.setValue("GLOBAL/client_version", "1.4.1");
        ini.setValue("GLOBAL/mubanPath", install.filePath("muban") + "/");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The window's upload-list page is a web view; tests may run as root.
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.insert("QT_QUICK_BACKEND", "software");
    env.insert("HOME", install.path());
    env.insert("XDG_CONFIG_HOME", install.path());
    env.insert("XDG_DATA_HOME", install.path());

    QProcess client;
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(install.path());
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(install.filePath("Varnel"),
                 {QString("orvo:scanAnswerCard,%E6%9C%9F%E4%B8%AD,321,Li,School,s4,u5,TOKEN1,%1/up,7").arg(url)});
    ASSERT_TRUE(client.waitForStarted(5000));

    auto log = [&] {
        QFile file(install.filePath("log1/log_log.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    };
    QElapsedTimer clock;
    clock.start();
    while (!log().contains("switchPageScan") && client.state() == QProcess::Running && clock.elapsed() < 30000)
        QThread::msleep(50);
    ASSERT_TRUE(log().contains("switchPageScan")) << log().toStdString();
    EXPECT_EQ(server.requestsTo("/api/get-subject").size(), 1u);

    client.terminate();
    ASSERT_TRUE(client.waitForFinished(15000));
    // A worker left running at exit would end the process abnormally.
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_TRUE(log().contains("termination requested"));
    // The engine's console lines go to the log folder, not to the terminal.
    EXPECT_EQ(client.readAllStandardOutput(), QByteArray());
    EXPECT_TRUE(QFile::exists(install.filePath("log1/console.txt")));
    server.stop();
}
