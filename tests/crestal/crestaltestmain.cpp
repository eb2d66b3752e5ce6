#include "crestaltestmain.h"

#include "platform/process.h"
#include "platform/system.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

namespace crestaltest {

namespace {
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

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

TempFolder::TempFolder()
{
    QTemporaryDir dir(QDir::tempPath() + "/crestal-test-XXXXXX");
    dir.setAutoRemove(false);
    path_ = dir.path();
}

TempFolder::~TempFolder()
{
    if (!path_.isEmpty())
        QDir(path_).removeRecursively();
}

}  // namespace crestaltest

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && QByteArray(argv[1]) == "--child") {
        QApplication app(argc, argv);
        QStringList args;
        for (int i = 3; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        auto it = crestaltest::roles().find(QString::fromLocal8Bit(argv[2]));
        if (it == crestaltest::roles().end())
            return 97;
        return it.value()(args);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
