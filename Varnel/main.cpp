// The client program: started by the marking server's page with the launch
// URL as its one argument. main only wires the start-up's steps together.
#include "clientstartup.h"
#include "crashdump.h"
#include "installcheck.h"
#include "mytableitem2.h"
#include "platform/qsharedblock.h"
#include "privatefiles.h"
#include "qapplicationconfig.h"
#include "qmessagedialog.h"
#include "scanmainwnd.h"
#include "settingskeys.h"
#include "shellglobals.h"
#include "tovick.h"
#include "varnel.h"
#include "varnelresources.h"
#include "writelog.h"

#include "platform/system.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QSocketNotifier>

#include <cstdio>
#include <cstring>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* const kCrashNoticeArgument = "--crash-notice";
const char* const kInstanceKey = "VARNELEXE00594869";

// The crashed client's own handler starts this program again with
// kCrashNoticeArgument; the notice is shown by a healthy process.
int showCrashNotice(int argc, char** argv)
{
    QApplication app(argc, argv);
    installQtTranslations();
    QMessageDialog::information(QStringLiteral("Kitra"), QStringLiteral("程序遇到未知异常！"), QMessageDialog::Ok);
    return 0;
}

void installCrashHandler()
{
    QSettings ini(QString::fromStdString(platform::configIniPath()), QSettings::IniFormat);
    const QString version = ini.value(QString::fromLatin1(settings::GLOBAL::client_version.path().c_str())).toString();
    installCrashDumpFilter(crashDumpPath(), version.toStdString(), {platform::programPath(), kCrashNoticeArgument});
}

// A termination request (the desktop session ending, a service manager)
// closes the windows as the close button does, so that the window stops the
// library's workers on its way out. The signal handler only writes a byte;
// the GUI thread does the rest.
int terminationPipe[2] = {-1, -1};

void onTermination(int)
{
    const char byte = 1;
    ssize_t written = ::write(terminationPipe[1], &byte, 1);
    (void)written;
}

void closeWindowsOnTermination()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        ssize_t got = ::read(terminationPipe[0], &byte, 1);
        (void)got;
        writeLog("termination requested: closing the windows");
        terminationRequested = true;
        // Message boxes close too: their nested loops return, and the
        // start-up or the window then ends without asking.
        QApplication::closeAllWindows();
    });
    struct sigaction action = {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// The recognition engine prints its debug lines (a hundred per paper) to the
// standard output. They belong with the logs, not on the terminal that
// started the client: log1/console.txt beside the client's own log, begun
// anew at each start. The client's own messages go to the standard error.
void sendConsoleLinesToLog()
{
    const std::string log = getLogFilePath();
    const std::string path = log.substr(0, log.find_last_of('/') + 1) + "console.txt";
    // The engine's lines name students' exam numbers and answers.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, privatefiles::kFileMode);
    if (fd < 0)
        return;
    ::fchmod(fd, privatefiles::kFileMode);
    std::fflush(stdout);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
}

// The scanning window of modes 0 and 1, the template window of the template mode.
int openModeWindow(const StartupResult& start)
{
    if (terminationRequested)
        return 0;
    if (start.url.mode == LaunchMode::Scan || start.url.mode == LaunchMode::Exception) {
        const bool scanning = start.url.mode == LaunchMode::Scan;
        auto* window = new ScanMainWnd(scanning ? 0 : 1);
        scanMainWnd = window;
        if (scanning)
            window->setExamInfo(start.url.field(scanField::ExamName), start.url.field(scanField::ExamId),
                                start.url.field(scanField::UserName), start.url.field(scanField::SchoolName),
                                start.url.field(scanField::SchoolId), start.clientVersion, QString());
        window->show();
        const int result = QApplication::exec();
        scanMainWnd = nullptr;
        delete window;
        return result;
    }
    Varnel* window = Varnel::openFromLaunch(start);
    writeLog("start-up complete: template window opened");
    const int result = QApplication::exec();
    templateWnd = nullptr;
    delete window;
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    platform::tuneAllocatorForScans();
    if (argc >= 2 && std::strcmp(argv[1], kCrashNoticeArgument) == 0)
        return showCrashNotice(argc, argv);
    // Before anything writes beside the program.
    if (const std::string unwritable = unwritableInstallation(); !unwritable.empty())
        return refuseUnwritableInstallation(argc, argv, unwritable);

    sendConsoleLinesToLog();
    initCloudStorage();
    // The scanning window's upload-list page is a web view, which needs the
    // contexts shared (and, as root, its sandbox off) before the application
    // exists.
    const bool sandboxOff = prepareWebEngineSandbox();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    initVarnelResources();
    installCrashHandler();
    if (sandboxOff)
        writeLog("running as root: the web engine's sandbox is turned off");
    installQtTranslations();

    if (!QApplicationConfig::loadConfig(QCoreApplication::applicationDirPath())) {
        QMessageDialog::information(QStringLiteral("错误"), QStringLiteral("读取配置文件失败"), QMessageDialog::Ok);
        return -1;
    }
    manager = new QNetworkAccessManager();
    // A paper row's re-upload button marks the paper for upload in the store.
    myTableItem2::setReUploadFunction(reUploadPaperImg);

    // Held until main returns; a client that crashed leaves no stale block.
    QSharedBlock instance(QString::fromLatin1(kInstanceKey));
    if (instance.attach()) {
        QMessageDialog::information(QStringLiteral("提示"), QStringLiteral("程序已经运行!"), QMessageDialog::Ok);
        return 0;
    }
    instance.create(1);

    if (argc <= 1)
        return 0;
    closeWindowsOnTermination();
    const StartupResult start = runLaunch(QByteArray(argv[1]), manager);
    if (!start.openWindow)
        return start.exitCode;
    return openModeWindow(start);
}
