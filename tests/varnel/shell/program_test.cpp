// The client program run as the browser runs it, from an installation
// folder of its own against the stand-in server: it reaches its last step and
// opens the window of its mode; a second client started meanwhile leaves the
// first one's settings alone.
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

namespace {

// Waits until the client log holds text; returns the log.
QString waitForLog(const QString& path, const QString& text, int timeoutMs)
{
    QString lines;
    testwait::waitUntil(
        [&] {
            QFile log(path);
            if (log.open(QIODevice::ReadOnly))
                lines = QString::fromUtf8(log.readAll());
            return lines.contains(text);
        },
        timeoutMs, testwait::pause(50));
    return lines;
}

}  // namespace

TEST(ClientProgram, ReachesTheWindowOfItsModeAndKeepsOneInstance)
{
    standin::StandInServer server;
    ASSERT_TRUE(server.start());
    server.setRoute(
        standin::makeRoute("GET", "/pemrin/iointerface_v2/getVersion",
                           R"({"success":1,"object":{"version_number":"1.4.1","force_update":0,"change_log":""}})"));

    // An installation: the program, its libraries and config.ini.
    QTemporaryDir install;
    const QString notCopied = clientinstall::copyProgram(VARNEL_PROGRAM, install.path());
    ASSERT_TRUE(notCopied.isEmpty()) << notCopied.toStdString();
    clientinstall::writeConfig(install.path(), QString::fromStdString(server.baseUrl()));
    const QProcessEnvironment env = clientinstall::environment(install.path());

    auto start = [&](QProcess& p, const QString& argument) {
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(install.path());
        p.start(install.filePath("Varnel"), {argument});
        return p.waitForStarted(5000);
    };
    QProcess first;
    ASSERT_TRUE(start(first, QString("orvo:createTemplate,%E6%9C%9F%E4%B8%AD,E1,Math,1,T,Li,U1,TPL1,TOKEN1/")));
    const QString logPath = install.filePath("log1/log_log.txt");
    const QString opened = waitForLog(logPath, "template window opened", 20000);
    EXPECT_TRUE(opened.contains("start-up complete: template window opened")) << opened.toStdString();
    QSettings ini(install.filePath("config.ini"), QSettings::IniFormat);
    EXPECT_EQ(ini.value("paperInfo/exam_id").toString(), "E1");
    EXPECT_EQ(ini.value("createTemplate/templateID").toString(), "TPL1");
    EXPECT_EQ(server.requestsTo("/pemrin/iointerface_v2/getVersion").size(), 1u);

    // The first client waits on its closing message; a second one must find it.
    QProcess second;
    ASSERT_TRUE(start(second, QString("orvo:createTemplate,x,E2,y,2,t,n,U2,TPL2,TOKEN2")));
    second.waitForFinished(3000);
    ini.sync();
    EXPECT_EQ(ini.value("paperInfo/exam_id").toString(), "E1");
    EXPECT_EQ(server.requestsTo("/pemrin/iointerface_v2/getVersion").size(), 1u);

    QFile log(install.filePath("log1/log_log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(lines.contains("template window opened"));
    EXPECT_FALSE(lines.contains("TOKEN1"));

    for (QProcess* p : {&second, &first}) {
        p->kill();
        p->waitForFinished(5000);
    }
}
