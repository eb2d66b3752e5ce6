// Every program of the suite, run by a user who cannot write its installation
// (an ordinary user beside a root-owned installation: when the tests run as
// root they drop to nobody), says so once with the folder named, writes
// nothing into it and shows nothing else.
#include "updatesupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace updatetest;

namespace {

const char* const kNobody = "65534";

// Copies the four programs and the suite's libraries into a fresh folder.
bool makeInstallation(const QString& install)
{
    const QString bin = QStringLiteral(SUITE_BIN);
    QStringList files = QDir(bin).entryList({QStringLiteral("lib*.so"), QStringLiteral("lib*.so.*")}, QDir::Files);
    files << QStringLiteral("Varnel") << QStringLiteral("Ostrem") << QStringLiteral("Brisca")
          << QStringLiteral("Pellan");
    for (const QString& file : files)
        if (!QFile::copy(bin + QLatin1Char('/') + file, install + QLatin1Char('/') + file))
            return false;
    return QDir().mkpath(install + QStringLiteral("/tempExe")) &&
        QFile::copy(bin + QStringLiteral("/Pellan"), install + QStringLiteral("/tempExe/Pellan")) &&
        writeFile(install + QStringLiteral("/config.ini"),
                  "[GLOBAL]\nserver_url=http://127.0.0.1:1/reportTask\nserver_url_update=http://127.0.0.1:1\n"
                  "client_version=1.4.1\n") &&
        QDir().mkpath(install + QStringLiteral("/log1"));
}

}  // namespace

TEST(InstallFolder, EveryProgramTellsOnceThatItsInstallationCannotBeWritten)
{
    const bool root = ::geteuid() == 0;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (root && setpriv.isEmpty())
        GTEST_SKIP() << "setpriv is not available to drop root";
    char pattern[] = "/tmp/unwritable-install-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const QString install = QString::fromLatin1(pattern);
    char homePattern[] = "/tmp/unwritable-home-XXXXXX";
    ASSERT_NE(::mkdtemp(homePattern), nullptr);
    const QString home = QString::fromLatin1(homePattern);
    auto cleanup = qScopeGuard([&] {
        QFile::setPermissions(install, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(install).removeRecursively();
        QDir(home).removeRecursively();
    });
    ASSERT_TRUE(makeInstallation(install));
    // Root owns the installation and others may only read it; an ordinary
    // user running these tests takes its own write permission away instead.
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
        QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(install, root ? readOnly | QFileDevice::WriteOwner : readOnly));
    QFile::setPermissions(home, QFileDevice::Permissions(0x7777));
    const QString named = QStringLiteral("程序目录不可写：") + install;

    struct Case {
        const char* program;
        QStringList args;
    };
    const Case cases[] = {
        {"Varnel", {QStringLiteral("orvo:createTemplate,Exam,E1,Math,S1,T,Li,U1,TPL1,TOKEN")}},
        {"Ostrem", {}},
        {"Brisca", {}},
        {"tempExe/Pellan", {QStringLiteral("-byupdator")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const auto before = snapshot(install);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home);
        const QString program = install + QLatin1Char('/') + QLatin1String(c.program);
        if (root)
            process.start(setpriv,
                          QStringList{QStringLiteral("--reuid=") + kNobody, QStringLiteral("--regid=") + kNobody,
                                      QStringLiteral("--clear-groups"), QStringLiteral("--"), program} +
                              c.args);
        else
            process.start(program, c.args);
        ASSERT_TRUE(process.waitForStarted(10000));
        // The program says it and then waits on its message for the teacher.
        QString said;
        QElapsedTimer clock;
        clock.start();
        while (!said.contains(named) && clock.elapsed() < 30000 && process.state() == QProcess::Running) {
            process.waitForReadyRead(200);
            said += QString::fromUtf8(process.readAllStandardError());
        }
        EXPECT_TRUE(said.contains(named)) << qPrintable(said);
        EXPECT_EQ(said.count(QStringLiteral("程序目录不可写")), 1) << qPrintable(said);
        EXPECT_EQ(process.state(), QProcess::Running) << "it waits for the teacher to read the message";
        process.kill();
        process.waitForFinished(10000);
        EXPECT_EQ(snapshot(install), before) << "nothing is written into the installation";
    }
}
