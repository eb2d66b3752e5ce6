// The client program: started by the marking server's page with the launch
// URL as its one argument. main only wires the start-up's steps together.
#include "clientstartup.h"
#include "crashdump.h"
#include "mytableitem2.h"
#include "qapplicationconfig.h"
#include "qmessagedialog.h"
#include "qsharedblock.h"
#include "settingskeys.h"
#include "tovick.h"
#include "varnelresources.h"
#include "writelog.h"

#include "platform/system.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QSettings>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kButtonOk = 2;
const char* const kCrashNoticeArgument = "--crash-notice";
const char* const kInstanceKey = "VARNELEXE00594869";

// The crashed client's own handler starts this program again with
// kCrashNoticeArgument; the notice is shown by a healthy process.
int showCrashNotice(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMessageDialog::information(QStringLiteral("Kitra"), QStringLiteral("程序遇到未知异常！"), kButtonOk);
    return 0;
}

void installCrashHandler()
{
    QSettings ini(QString::fromStdString(platform::configIniPath()), QSettings::IniFormat);
    const QString version = ini.value(QString::fromLatin1(settings::GLOBAL::client_version.path().c_str())).toString();
    installCrashDumpFilter(crashDumpPath(), version.toStdString(), {platform::programPath(), kCrashNoticeArgument});
}

// The windows of the three modes come with their own parts of the client;
// until a mode's window is built in, the start-up ends here and says so.
int openModeWindow(const StartupResult& start)
{
    const char* window = start.url.mode == LaunchMode::Scan        ? "ScanMainWnd in mode 0"
                         : start.url.mode == LaunchMode::Exception ? "ScanMainWnd in mode 1"
                                                                   : "the template window";
    const std::string line = std::string("start-up complete: would open ") + window + ", which this build lacks";
    writeLog(line);
    std::fprintf(stderr, "Varnel: %s\n", line.c_str());
    QMessageDialog::information(QStringLiteral("提示"),
                                QStringLiteral("启动已完成，但此版本尚未包含要打开的窗口：%1").arg(QString::fromLatin1(window)),
                                kButtonOk);
    return kExitModeWindowMissing;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], kCrashNoticeArgument) == 0)
        return showCrashNotice(argc, argv);

    initCloudStorage();
    QApplication app(argc, argv);
    initVarnelResources();
    installCrashHandler();

    if (!QApplicationConfig::loadConfig(QCoreApplication::applicationDirPath())) {
        QMessageDialog::information(QStringLiteral("错误"), QStringLiteral("读取配置文件失败"), kButtonOk);
        return -1;
    }
    manager = new QNetworkAccessManager();
    // A paper row's re-upload button marks the paper for upload in the store.
    myTableItem2::setReUploadFunction(reUploadPaperImg);

    // Held until main returns; a client that crashed leaves no stale block.
    QSharedBlock instance(QString::fromLatin1(kInstanceKey));
    if (instance.attach()) {
        QMessageDialog::information(QStringLiteral("提示"), QStringLiteral("程序已经运行!"), kButtonOk);
        return 0;
    }
    instance.create(1);

    if (argc <= 1)
        return 0;
    const StartupResult start = runLaunch(QByteArray(argv[1]), manager);
    if (!start.openWindow)
        return start.exitCode;
    return openModeWindow(start);
}
