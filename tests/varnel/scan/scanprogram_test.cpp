// The client program started as the browser starts it, with a scanning
// launch URL against the stand-in server: it reaches the scanning page of
// its window and, asked to end, closes the window and exits cleanly.
#include "clientinstall.h"
#include "markingroutes.h"
#include "standinserver.h"
#include "waituntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

TEST(ScanProgram, ReachesTheScanningWindowAndEndsCleanly)
{
    standin::StandInServer server;
    ASSERT_TRUE(server.start());
    auto answer = [&](const char* path, const std::string& body) {
        server.setRoute(standin::makeRoute("GET", path, body));
    };
    answer("/pemrin/iointerface_v2/getVersion",
           R"({"success":1,"object":{"version_number":"1.4.1","force_update":0,"change_log":""}})");
    answer("/api/get-exam-config", R"({"data":{"config_value":"3"}})");
    answer("/api/get-exam", R"({"message":"success","data":{"examName":"期中","userName":"Li","subjectName":"数学"}})");
    answer("/api/get-subject", R"({"message":"success","data":[{"subject_id":"7","subject_name":"数学"}]})");
    answer("/api/get-template", R"({"message":"success","data":{}})");
    answer("/api/paper", R"({"message":"success","data":[]})");

    QTemporaryDir install;
    const QString notCopied = clientinstall::copyProgram(VARNEL_PROGRAM, install.path());
    ASSERT_TRUE(notCopied.isEmpty()) << notCopied.toStdString();
    const QString url = QString::fromStdString(server.baseUrl());
    clientinstall::writeConfig(install.path(), url);
    QSettings(install.filePath("config.ini"), QSettings::IniFormat)
        .setValue("GLOBAL/mubanPath", install.filePath("muban") + "/");
    QProcessEnvironment env = clientinstall::environment(install.path());
    // The window's upload-list page is a web view; tests may run as root.
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.insert("QT_QUICK_BACKEND", "software");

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
    testwait::waitUntil([&] { return log().contains("switchPageScan") || client.state() != QProcess::Running; }, 30000,
                        testwait::pause(50));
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
