/*
 * Runs either the GoogleTest cases or a single child role, depending on the command line. Roles
 * gather in one map, startChild launches this same program with a role's name, and main in the
 * child looks that name up and returns the function's result as its exit code. Environment
 * variables and the shared-context attribute are set ahead of both QApplication objects, because
 * Qt reads them at start-up.
 */
#include "crestaltestmain.h"

#include "platform/process.h"
#include "platform/system.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace crestaltest {

namespace {
// A function-local static is built on first use, so static initialisers in other files can
// register roles in whatever order they run.
QMap<QString, ChildRole>& roles()
{
    static QMap<QString, ChildRole> r;
    return r;
}
}  // namespace

bool registerChildRole(const QString& role, ChildRole fn)
{
    roles()[role] = std::move(fn);
    return true;
}

qint64 startChild(const QString& role, const QStringList& args)
{
    std::vector<std::string> argv{"--child", role.toStdString()};
    for (const QString& a : args)
        argv.push_back(a.toStdString());
    return platform::startProcess(platform::programPath(), argv);
}

int waitChild(qint64 pid, int timeoutMs)
{
    return platform::waitProcess(pid, timeoutMs);
}

TempFolder::TempFolder()
{
    QTemporaryDir dir(QDir::tempPath() + "/crestal-test-XXXXXX");
    // The folder has to outlive this local object; the destructor of TempFolder removes it
    // instead.
    dir.setAutoRemove(false);
    path_ = dir.path();
}

TempFolder::~TempFolder()
{
    // The path is empty if the folder could not be created, and QDir takes an empty path as the
    // current directory, which would then be deleted.
    if (!path_.isEmpty())
        QDir(path_).removeRecursively();
}

}  // namespace crestaltest

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Web views: software rendering, no sandbox (tests may run as root).
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Per-process data and cache folders: test programs run side by side and
    // must not share the web engine's stores or the per-user settings.
    QTemporaryDir home(QDir::tempPath() + "/crestal-home-XXXXXX");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + "/cache"));
    // With "--child role a b" the role receives a and b, the arguments from index 3 on.
    if (argc >= 3 && QByteArray(argv[1]) == "--child") {
        QApplication app(argc, argv);
        QStringList args;
        for (int i = 3; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        auto it = crestaltest::roles().find(QString::fromLocal8Bit(argv[2]));
        // 97 reports a role that nobody registered.
        if (it == crestaltest::roles().end())
            return 97;
        return it.value()(args);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
