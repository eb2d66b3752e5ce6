// The launcher in temporary XDG folders: registration, the network picture
// against the stand-in up or down, the client probe and the single instance.
#include "platform/qsharedblock.h"
#include "qbasedialog.h"
#include "qmessagedialog.h"
#include "screencheck.h"
#include "standinserver.h"
#include "start.h"
#include "updatesupport.h"

#include "platform/registry.h"
#include "platform/system.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace updatetest;

namespace {

// The save is checked with EXPECT, so a failed picture is reported and the test goes on. The name
// "started" gives launcher-started.png.
QString screenshot(QWidget* widget, const char* name)
{
    const QString folder = QStringLiteral(SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/launcher-") + QLatin1String(name) + QStringLiteral(".png");
    EXPECT_TRUE(screencheck::save(*widget, file));
    return file;
}

// Every test gets its own temporary folder holding the installation, the registry and the desktop
// entries, and a running server. Tests change config.ini, the folders or the server first and
// build the window afterwards, so that it starts from the changed state.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server starts first because its address goes into config.ini below. If it fails, the
        // ASSERT ends SetUp and GoogleTest skips the test's body, but still calls TearDown.
        ASSERT_TRUE(server.start());
        install = dir.filePath(QStringLiteral("install"));
        QDir().mkpath(install);
        writeFile(install + QStringLiteral("/config.ini"),
                  "[GLOBAL]\nserver_url=" + QByteArray::fromStdString(server.baseUrl()) + "/reportTask\n");
        // These folders are set through free functions, not on the window, so they must be in
        // place before a test builds one.
        platform::setProgramFolder(install.toStdString());
        platform::setRegistryFolder(dir.filePath(QStringLiteral("config/orvo/registry")).toStdString());
        platform::setDesktopFolders(dir.filePath(QStringLiteral("data")).toStdString(),
                                    dir.filePath(QStringLiteral("config")).toStdString());
    }
    void TearDown() override
    {
        // Takes back the paths into dir before dir is deleted along with the fixture; later tests
        // in the same process then do not start with folders that are gone.
        platform::setProgramFolder(std::string());
        platform::setRegistryFolder(std::string());
        platform::setDesktopFolders(std::string(), std::string());
    }
    // Reads the file again at each call, so a test sees what has been logged up to that moment.
    QString log() const { return QString::fromUtf8(readFile(install + QStringLiteral("/log1/log_log.txt"))); }
    // The picture is set through the label's style sheet, so tests look for the image's file name
    // in that text instead of comparing pixels.
    QString picture(start& window) const { return window.findChild<QLabel*>(QStringLiteral("label_6"))->styleSheet(); }

    QTemporaryDir dir;
    QString install;
    standin::StandInServer server;
};

// The status texts are compared whole. A reachable server leaves the registration's text standing,
// so only showsNetwork() and the picture tell that the lookup succeeded.
const QString kRegistered = QStringLiteral("提示:注册成功");
const QString kNetworkDown = QStringLiteral("提示:当前网络异常,请检查网络连接是否断开");
const QString kClientRuns = QStringLiteral("提示:客户端程序已被用户启用,请去操作页面完成任务");

}  // namespace

TEST_F(Launcher, RegistersTheProtocolAndSeesTheServer)
{
    start window;
    window.show();
    screenshot(&window, "started");
    // Registration answers from a thread, so right after show() there is no status yet.
    EXPECT_TRUE(window.statusText().isEmpty());
    // The network picture comes after registration and lookup, so once it shows, the checks below
    // need no waiting of their own.
    ASSERT_TRUE(waitUntil([&] { return window.showsNetwork(); })) << qPrintable(window.statusText());
    EXPECT_EQ(window.statusText(), kRegistered);
    EXPECT_TRUE(picture(window).contains(QStringLiteral("hasNetwork1.png")));
    screenshot(&window, "registered-network");

    std::string command;
    ASSERT_TRUE(platform::registryValue(HKEY_CLASSES_ROOT, "Orvo\\shell\\open\\command", "", command));
    // For an installation in /tmp/x the command is "/tmp/x/Varnel" "%1". The quotes keep a path
    // with spaces in one piece, and %1 stands for the link that was opened.
    EXPECT_EQ(command, "\"" + install.toStdString() + "/Varnel\" \"%1\"");
    const QString entries = dir.filePath(QStringLiteral("data/applications"));
    const QStringList desktop = QDir(entries).entryList({QStringLiteral("*.desktop")});
    // ASSERT, because first() below must not be called on an empty list.
    ASSERT_FALSE(desktop.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(readFile(entries + QLatin1Char('/') + desktop.first()))
                    .contains(QStringLiteral("x-scheme-handler/orvo")));
    const QString trace = log();
    // The \r ends the search word at the end of its log line; without it "onLookupHost" would also
    // match onLookupHost2. indexOf gives -1 for a missing mark, so a >= 0 with a < b < c proves
    // that all three are there and in order.
    const int a = trace.indexOf(QStringLiteral("nativeEvent01")), b = trace.indexOf(QStringLiteral("onLookupHost\r")),
              c = trace.indexOf(QStringLiteral("onLookupHost2"));
    EXPECT_TRUE(a >= 0 && a < b && b < c) << qPrintable(trace);
}

TEST_F(Launcher, ServerDownKeepsTheNoNetworkPicture)
{
    // config.ini keeps the stopped server's address, so the window looks up a server that no
    // longer answers.
    server.stop();
    start window;
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.statusText() == kNetworkDown; })) << qPrintable(window.statusText());
    EXPECT_FALSE(window.showsNetwork());
    EXPECT_TRUE(picture(window).contains(QStringLiteral("noNetwork1.png")));
    EXPECT_TRUE(log().contains(QStringLiteral("onLookupHost1")));
    screenshot(&window, "network-down");
}

TEST_F(Launcher, ARunningClientIsNamed)
{
    // The window recognises a running client by this named block. The local object holds it until
    // the test ends.
    QSharedBlock client(QStringLiteral("VARNELEXE00594869"));
    ASSERT_TRUE(client.create(1));
    start window;
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.showsNetwork(); }));
    EXPECT_EQ(window.statusText(), kClientRuns);
    screenshot(&window, "client-running");
}

// The header shows the installed version, and the window follows the
// client and the version for as long as it is open: a client started or
// ended later, an update recorded later.
TEST_F(Launcher, ShowsTheInstalledVersionAndFollowsTheClient)
{
    writeFile(install + QStringLiteral("/config.ini"),
              "[GLOBAL]\nserver_url=" + QByteArray::fromStdString(server.baseUrl()) +
                  "/reportTask\nclient_version=1.4.1\n");
    start window;
    // A short interval lets the changes below show up well within the waits.
    window.setFollowInterval(20);
    window.show();
    // Joins both labels with a bar, so one comparison checks that they changed together.
    const auto texts = [&] {
        return window.findChild<QLabel*>(QStringLiteral("label_4"))->text() + QLatin1Char('|') +
            window.findChild<QLabel*>(QStringLiteral("label_5"))->text();
    };
    EXPECT_EQ(window.versionText(), QStringLiteral("KitraV1.4.1"));
    ASSERT_TRUE(waitUntil([&] { return window.showsNetwork(); }));
    EXPECT_FALSE(window.showsClientRunning());
    EXPECT_EQ(window.statusText(), kRegistered);
    EXPECT_EQ(texts(), QStringLiteral("客户端未运行|请从阅卷网页打开"));
    screenshot(&window, "client-not-running");

    // Held by pointer so that the test can end the client at a chosen moment with reset().
    auto client = std::make_unique<QSharedBlock>(QStringLiteral("VARNELEXE00594869"));
    ASSERT_TRUE(client->create(1));
    ASSERT_TRUE(waitUntil([&] { return window.showsClientRunning(); }));
    EXPECT_EQ(window.statusText(), kClientRuns);
    EXPECT_EQ(texts(), QStringLiteral("客户端运行中,在使用完成前|请勿关闭"));
    screenshot(&window, "client-started-later");

    client.reset();
    ASSERT_TRUE(waitUntil([&] { return !window.showsClientRunning(); }));
    // With the client gone the status returns to the registration's result instead of staying on
    // the client's text or going blank.
    EXPECT_EQ(window.statusText(), kRegistered);
    EXPECT_EQ(texts(), QStringLiteral("客户端未运行|请从阅卷网页打开"));

    // The temporary QSettings is destroyed at the end of the statement and writes the file then,
    // so the window can find the new version while polling.
    QSettings(install + QStringLiteral("/config.ini"), QSettings::IniFormat).setValue("GLOBAL/client_version", "2.0.0");
    EXPECT_TRUE(waitUntil([&] { return window.versionText() == QStringLiteral("KitraV2.0.0"); }));
    screenshot(&window, "updated");
    // Without a version the V is left out too: "2.0.0" gives KitraV2.0.0, an empty one just Kitra.
    EXPECT_EQ(start::versionTextFor(QString()), QStringLiteral("Kitra"));
}

TEST_F(Launcher, AnUnwritableFolderFailsTheRegistrationAndLooksNothingUp)
{
    // A folder below a plain file cannot be made, whoever runs the test.
    writeFile(dir.filePath(QStringLiteral("blocked")), "a file");
    // Replaces the folder chosen in SetUp, and has to do so before the window starts its
    // registration.
    platform::setRegistryFolder(dir.filePath(QStringLiteral("blocked/registry")).toStdString());
    start window;
    window.show();
    ASSERT_TRUE(waitUntil([&] { return !window.statusText().isEmpty(); }));
    EXPECT_EQ(window.statusText(), QStringLiteral("提示:注册失败"));
    // Nothing else follows: no lookup, the picture stays.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    // "onLookupHost" is the common beginning of all the lookup marks, so its absence rules out
    // each of them.
    EXPECT_FALSE(log().contains(QStringLiteral("onLookupHost")));
    EXPECT_TRUE(log().contains(QStringLiteral("nativeEvent02")));
    EXPECT_FALSE(window.showsNetwork());
    screenshot(&window, "registration-failed");
}

TEST_F(Launcher, CloseButtonClosesTheWindow)
{
    start window;
    window.show();
    // The registration's thread has answered before the window goes.
    ASSERT_TRUE(waitUntil([&] { return !window.statusText().isEmpty(); }));
    window.findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
    EXPECT_FALSE(window.isVisible());
}

// A second copy is told and ends; a killed first copy does not stop the next.
TEST_F(Launcher, OneCopyAtATimeAndAKilledCopyLeavesNoTrace)
{
    // The launcher beside its libraries in the temporary installation.
    for (const QFileInfo& lib : QDir(QStringLiteral(SUITE_BIN)).entryInfoList({QStringLiteral("*.so*")}))
        QFile::link(lib.absoluteFilePath(), install + QLatin1Char('/') + lib.fileName());
    // Copied, not linked like the libraries: Linux resolves a running program's own path through
    // links, so a linked launcher would find itself in the build folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSTREM_PROGRAM), install + QStringLiteral("/Ostrem")));
    // The folders set in SetUp hold only in this process; the launcher gets its own through the
    // environment.
    const qint64 first = spawn(install + QStringLiteral("/Ostrem"), {QStringLiteral("-byupdator")},
                               {QStringLiteral("XDG_CONFIG_HOME=") + dir.filePath(QStringLiteral("config")),
                                QStringLiteral("XDG_DATA_HOME=") + dir.filePath(QStringLiteral("data"))});
    ASSERT_GT(first, 0);
    // The first copy is up once its block can be attached. Each poll uses a new probe, so none
    // stays attached.
    ASSERT_TRUE(waitUntil([] {
        QSharedBlock probe(QStringLiteral("startExe00594869"));
        return probe.attach();
    }));

    // Answers the message once the dialog's own loop runs: ended while it is
    // still being shown, the dialog would wait for ever.
    QString shown;
    int seen = 0;
    QTimer closer;
    // claimSingleInstance() below blocks in the dialog's loop, so only a timer fired from that
    // loop can answer it. Only ticks that find the box visible are counted: at 20 ms each, the
    // third answers it after about 60 ms.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageDialog*>(w); box && box->isVisible() && ++seen >= 3) {
                shown = box->findChild<QLabel*>(QStringLiteral("label_msg"))->text();
                screenshot(box, "second-copy");
                box->done(QBaseDialog::Ok);
            }
    });
    closer.start(20);
    QSharedBlock second(QStringLiteral("startExe00594869"));
    // The test process itself plays the second copy here. It must be refused and must let go of
    // the block.
    EXPECT_FALSE(claimSingleInstance(second));
    EXPECT_FALSE(second.isAttached());
    closer.stop();
    EXPECT_TRUE(shown.contains(QStringLiteral("程序已经运行!"))) << qPrintable(shown);
    {
        // The refused claim must leave the first copy's block in place, with its first byte still
        // 1.
        QSharedBlock look(QStringLiteral("startExe00594869"));
        ASSERT_TRUE(look.attach());
        EXPECT_EQ(static_cast<const char*>(look.data())[0], 1);
    }

    ::kill(pid_t(first), SIGKILL);
    // SIGKILL gives the launcher no chance to clean up, so whatever frees the name has to work
    // without its help.
    ASSERT_TRUE(ended(first, 5000));
    // Polled, not claimed: a claim that went wrong would wait in its message box.
    EXPECT_TRUE(waitUntil(
        [] {
            QSharedBlock probe(QStringLiteral("startExe00594869"));
            return !probe.attach();
        },
        5000));
    QSharedBlock next(QStringLiteral("startExe00594869"));
    EXPECT_TRUE(next.create(1));
    // Creating alone is not enough: the block must be new, not one left over from the killed copy.
    EXPECT_FALSE(next.alreadyExisted());
}
