// The updater: its rules, its dialog against the stand-in server in a
// temporary installation, and the whole chain with the copy-and-run program.
#include "cbriscadlg.h"
#include "cpushbutton.h"
#include "markingroutes.h"
#include "packagerules.h"
#include "platform/qsharedblock.h"
#include "screencheck.h"
#include "standinserver.h"
#include "updatesupport.h"

#include "platform/system.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace updatetest;

namespace {

// The path that `brisca::versionRequestUrl` appends to the configured server address. The
// request-body test spells the whole URL out, so a change here has to agree with that literal as
// well as with the updater.
const char* const kVersionPath = "/pemrin/iointerface_v2/getVersion";
const char* const kPackagePath = "/update/package.zip";

// Creates the folder on each call, which costs nothing once it exists. Saving an image does not
// create missing folders, so each test that saves one goes through here and can run alone or
// first.
QString screenshotFolder()
{
    const QString folder = QStringLiteral(SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder;
}

// Joins the JSON by hand without escaping anything, so the arguments must hold no quotes or
// backslashes. An empty signature drops the `file_signature` member altogether instead of sending
// it empty, and that is how the tests get an unsigned reply.
std::string versionBody(const std::string& version, const std::string& url, const std::string& signature = "")
{
    return "{\"success\":1,\"message\":\"\",\"object\":{\"version_number\":\"" + version + "\",\"file_url\":\"" + url +
        "\"" + (signature.empty() ? "" : ",\"file_signature\":\"" + signature + "\"") + "}}";
}

}  // namespace

TEST(UpdaterRules, VersionReplyCountsOnlyAnIntegerSuccess)
{
    // `success` must be a JSON number, whole and not zero: 2 counts, while 1.5, the text "1" and
    // the boolean true do not. The two fields are read independently. The row with true still
    // yields version "2.0", and a numeric version 5 yields an empty version although `success`
    // holds.
    struct Case {
        const char* body;
        bool success;
        const char* version;
    } cases[] = {
        {R"({"success":1,"object":{"version_number":"2.0","file_url":"u"}})", true, "2.0"},
        {R"({"success":2,"object":{"version_number":"2.0"}})", true, "2.0"},
        {R"({"success":true,"object":{"version_number":"2.0"}})", false, "2.0"},
        {R"({"success":0})", false, ""},
        {R"({"success":1.5})", false, ""},
        {R"({"success":"1"})", false, ""},
        {R"({"success":1,"object":{"version_number":5}})", true, ""},
        {"<html>busy</html>", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        const brisca::VersionReply reply = brisca::parseVersionReply(c.body);
        EXPECT_EQ(reply.success, c.success) << c.body;
        EXPECT_EQ(reply.versionNumber, QString::fromUtf8(c.version)) << c.body;
    }
}

TEST(UpdaterRules, RequestBodyEncodesTheVersionAndTheAddressMustBeHttp)
{
    // The space, `&` and `=` of the version become %20, %26 and %3D. Unencoded, `&x=1` would end
    // the `versionNum` value and reach the server as a form field of its own.
    EXPECT_EQ(brisca::versionRequestBody(QStringLiteral("1.4.1 b&x=1")),
              QByteArray("versionNum=1.4.1%20b%26x%3D1&softwareId=13"));
    EXPECT_EQ(brisca::versionRequestUrl(QStringLiteral("http://h:81/app")).toString(),
              QStringLiteral("http://h:81/app/pemrin/iointerface_v2/getVersion"));
    // An address that cannot be used comes back as an invalid QUrl, so callers test `isValid()`.
    // The list covers empty text, text without a scheme, two schemes other than http, and http
    // without a host.
    for (const char* bad : {"", "not a url", "file:///etc", "ftp://h/x", "http://"})
        EXPECT_FALSE(brisca::versionRequestUrl(QString::fromLatin1(bad)).isValid()) << bad;
}

TEST(UpdaterRules, PackageMustComeFromTheUpdateServersOrigin)
{
    // Origin means scheme, host and port together. The path plays no part, so /files/p.zip matches
    // a server at /update, and the host is compared without regard to case. A URL without a port
    // means port 80 for http, which is why the third row differs from 8080.
    const QUrl server(QStringLiteral("http://update.school.cn:8080/update"));
    struct Case {
        const char* url;
        bool same;
    } cases[] = {
        {"http://update.school.cn:8080/files/p.zip", true},
        {"http://UPDATE.school.cn:8080/p.zip", true},
        {"http://update.school.cn/p.zip", false},
        {"https://update.school.cn:8080/p.zip", false},
        {"http://evil.example:8080/p.zip", false},
        {"file:///tmp/p.zip", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brisca::sameOrigin(QUrl(QString::fromLatin1(c.url)), server), c.same) << c.url;
    // A missing port and the scheme's default port written out are the same origin. Comparing the
    // raw port values would refuse this pair.
    EXPECT_TRUE(brisca::sameOrigin(QUrl(QStringLiteral("http://h/p.zip")), QUrl(QStringLiteral("http://h:80/u"))));
}

TEST(UpdaterRules, SignatureIsCheckedOverTheWholeFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.zip"));
    // Large enough that a change in the middle lies far from both ends. The byte altered below is
    // number 50000 of 100000, so a check that read just the start or the end of the file would
    // miss it.
    ASSERT_TRUE(writeFile(file, QByteArray(100000, 'p')));
    SigningKey key, other;
    const QByteArray publicKey = brisca::decodePublicKey(key.publicKeyBase64());
    ASSERT_EQ(publicKey.size(), 32);
    QString why;
    EXPECT_TRUE(brisca::verifyPackageSignature(file, publicKey, key.signFileBase64(file), &why)) << qPrintable(why);
    EXPECT_FALSE(brisca::verifyPackageSignature(file, publicKey, other.signFileBase64(file), &why));
    // Four Base64 characters hold three bytes, far too few for a signature. Malformed input must
    // come back as a plain refusal, like a signature made with the wrong key.
    EXPECT_FALSE(brisca::verifyPackageSignature(file, publicKey, QStringLiteral("AAAA"), &why));
    // Taken before the file is altered. Signed afterwards, the signature would fit the changed
    // bytes and the last check would prove nothing.
    const QString signature = key.signFileBase64(file);
    QByteArray tampered = readFile(file);
    tampered[50000] = 'q';
    ASSERT_TRUE(writeFile(file, tampered));
    EXPECT_FALSE(brisca::verifyPackageSignature(file, publicKey, signature, &why));
    // Eight Base64 characters with one padding sign hold 5 bytes, not the 32 of a key. A key of
    // the wrong length is reported as an empty array.
    EXPECT_TRUE(brisca::decodePublicKey(QStringLiteral("c2hvcnQ=")).isEmpty());
}

TEST(UpdaterRules, UnpackEmptiesTheTargetAndKeepsStampsAndModes)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("p.zip"));
    // Each entry carries a case of its own: a set-user-id bit on top of mode 0755, a backslash as
    // separator, a folder without files, and a name outside ASCII.
    ASSERT_TRUE(writeZip(zip,
                         {{"Varnel", "new client", 0104755},
                          {"lib\\libTovick.so", "new lib", 0100644},
                          {"empty/folder/", "", 040755},
                          {"资源/说明.txt", "中文", 0100644}}));
    const QString target = dir.filePath(QStringLiteral("update"));
    ASSERT_TRUE(writeFile(target + QStringLiteral("/stale.txt"), "left by a failed run"));
    // The link bears the name of a package entry and points outside the target. Opening that path
    // for writing would follow the link, so the old content has to be gone before the first entry
    // is written. The later checks want a regular file here, not a link.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), target + QStringLiteral("/Varnel")));
    QString why;
    ASSERT_TRUE(brisca::unpackPackage(zip, target, &why)) << qPrintable(why);
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/stale.txt")));
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/Varnel")).isSymLink());
    EXPECT_EQ(readFile(target + QStringLiteral("/Varnel")), QByteArray("new client"));
    EXPECT_EQ(readFile(target + QStringLiteral("/lib/libTovick.so")), QByteArray("new lib"));
    EXPECT_EQ(readFile(target + QStringLiteral("/资源/说明.txt")), QByteArray("中文"));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/empty/folder")).isDir());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target + QStringLiteral("/Varnel")).constData(), &st), 0);
    // The mask 07777 keeps the set-id and sticky bits in the comparison. With 0777 the test would
    // pass even if the 04000 bit of 0104755 had reached the disk.
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "executable kept, set-id dropped";
    // ZIP date fields carry no time zone, so the stamp is compared as local time. In UTC the test
    // would depend on the zone of the machine it runs on.
    EXPECT_EQ(QFileInfo(target + QStringLiteral("/Varnel")).lastModified(),
              QDateTime(QDate(2024, 6, 15), QTime(10, 30, 0), Qt::LocalTime));
}

TEST(UpdaterRules, UnpackRefusesEntriesThatLeaveTheFolderAndWritesNothing)
{
    // A link entry is recognised by its mode: 0120000 is the file type of a symbolic link, and the
    // entry's content is the link's target. The 300-byte component exceeds the 255 bytes that
    // common Linux file systems allow for one name.
    struct Case {
        const char* what;
        ZipEntry bad;
    } cases[] = {
        {"parent step", {"../x", "x"}},
        {"parent step inside", {"a/../../x", "x"}},
        {"absolute", {"/x", "x"}},
        {"drive", {"C:x", "x"}},
        {"backslash root", {"\\x", "x"}},
        {"link", {"link", "/etc/passwd", 0120777}},
        {"over-long component", {QByteArray(300, 'n'), "x"}},
        {"over-long name", {QByteArray(1100, 'n'), "x"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("p.zip"));
        // The bad entry sits between two good ones. Unpacking entry by entry and stopping at the
        // bad one would leave good.txt behind, but the target must not exist at all after a
        // refusal.
        ASSERT_TRUE(writeZip(zip, {{"good.txt", "fine"}, c.bad, {"after.txt", "fine"}})) << c.what;
        // The target lies two levels down so that a step out of it stays inside the temporary
        // folder and can be seen. From install/update, both `../x` and `a/../../x` lead to
        // install/x, which is looked for below.
        const QString target = dir.filePath(QStringLiteral("install/update"));
        QString why;
        EXPECT_FALSE(brisca::unpackPackage(zip, target, &why)) << c.what;
        EXPECT_FALSE(QFileInfo::exists(target)) << c.what;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("install/x")))) << c.what;
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/x")));
    }
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.zip"));
    // The text starts with the same two letters as a real archive, so a look at those alone would
    // take it for one.
    ASSERT_TRUE(writeFile(junk, "PK not really"));
    QString why;
    EXPECT_FALSE(brisca::unpackPackage(junk, dir.filePath(QStringLiteral("update")), &why));
}

// ---------------------------------------------------------------------------
// The dialog in a temporary installation against the stand-in server.

class UpdaterDialog : public ::testing::Test {
protected:
    // The server starts first because its address goes into config.ini. The package is built next
    // to the installation folder, not in it, so that `installation()` compares just what the
    // updater may touch. Here Pellan is the real program, while the client and the launcher are
    // small text files.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        install = dir.path();
        ASSERT_TRUE(writeFile(path("Varnel"), "old client\n", true));
        ASSERT_TRUE(writeFile(path("lib/libTovick.so"), "old library\n"));
        // The launcher writes its arguments to a temporary name and then renames it. A rename
        // shows the file complete, so a test that waits for launcher-ran to exist can read it at
        // once without meeting half a line.
        ASSERT_TRUE(writeFile(
            path("Ostrem"), "#!/bin/sh\necho \"$@\" > \"$0.ran\" && mv \"$0.ran\" \"$(dirname \"$0\")/launcher-ran\"\n",
            true));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PELLAN_PROGRAM), path("Pellan")));
        writeConfig(QString::fromStdString(server.baseUrl()), key.publicKeyBase64());
        packageFile = install + QStringLiteral(".package.zip");
        ASSERT_TRUE(writeZip(
            packageFile,
            {{"Varnel", "new client\n", 0100755}, {"lib/libTovick.so", "new library\n"}, {"res/new.png", "picture"}}));
        platform::setProgramFolder(install.toStdString());
    }
    // The program folder was set for the whole test process, so it must not go on naming a
    // temporary folder that is about to vanish. The package lies outside that folder and is not
    // removed along with it, hence the removal by hand.
    void TearDown() override
    {
        platform::setProgramFolder(std::string());
        QFile::remove(packageFile);
    }

    QString path(const char* rel) const { return install + QLatin1Char('/') + QString::fromUtf8(rel); }

    // A null `clientVersion` or an empty `publicKey` leaves its line out of the file, which is a
    // different case from a line with an empty value. The ASSERT ends this helper only: after a
    // failed write the calling test goes on, already marked as failed.
    void writeConfig(const QString& serverUrl, const QString& publicKey, const char* clientVersion = "1.0.0")
    {
        QByteArray ini = "[GLOBAL]\nserver_url_update=" + serverUrl.toUtf8() + "\noriginal_client_version=1.0.0\n";
        if (clientVersion)
            ini += "client_version=" + QByteArray(clientVersion) + "\n";
        if (!publicKey.isEmpty())
            ini += "update_public_key=" + publicKey.toLatin1() + "\n";
        ASSERT_TRUE(writeFile(path("config.ini"), ini));
    }

    void serveVersion(const std::string& body, int status = 200)
    {
        server.setRoute(standin::makeRoute("POST", kVersionPath, body, status));
    }

    // Sets the path, not the content, so a test arranges `packageFile` before it runs the dialog.
    // A status of 404 still goes with the file as its body, which means the updater has to look at
    // the status and not just at the bytes.
    void servePackage(standin::Route::Sending sending = standin::Route::Sending::Whole, int status = 200)
    {
        standin::Route route;
        route.method = "GET";
        route.path = kPackagePath;
        route.status = status;
        route.file = packageFile.toStdString();
        route.contentType = "application/zip";
        route.sending = sending;
        server.setRoute(route);
    }

    std::string packageUrl() const { return server.baseUrl() + kPackagePath; }
    // Signs the package as it is on disk at the time of the call. Whether a test changes the file
    // before or after calling this decides if the signature fits.
    std::string signature() const { return key.signFileBase64(packageFile).toStdString(); }

    // An `error` of -1 means that the dialog reported none, and `handedTo` stays empty unless a
    // program was started. A run that neither fails nor hands over is therefore visible as -1
    // together with an empty `handedTo`.
    struct Outcome {
        int error = -1;
        QString shown;
        QString handedTo;
        bool barRunning = true;
        bool installStarted = false;
    };
    // Drives one dialog from start to its end, which is either an error or a hand-over, and copies
    // what it showed. The copies are needed because the dialog is destroyed on return.
    Outcome run(const QString& screenshot = QString(), UpdaterOptions options = UpdaterOptions())
    {
        // An untouched timeout is cut to 3 seconds so that a stalled transfer ends well within the
        // 20 seconds waited below. A test that sets the default value explicitly gets 3 seconds
        // too, since the two cannot be told apart.
        if (options.transferTimeoutMs == UpdaterOptions().transferTimeoutMs)
            options.transferTimeoutMs = 3000;
        CBriscaDlg dialog(options);
        // Connected before `start()`, so a hand-over that comes early is still counted.
        QSignalSpy handed(&dialog, &CBriscaDlg::handedOver);
        dialog.show();
        dialog.start();
        Outcome out;
        // EXPECT and not ASSERT: a function that returns a value cannot use ASSERT, and after a
        // timeout the state of the dialog is still worth reporting.
        EXPECT_TRUE(waitUntil([&] { return dialog.hasError() || handed.count() > 0; }, 20000));
        out.error = dialog.hasError() ? dialog.errorCode() : -1;
        out.shown = dialog.shownText();
        out.barRunning = dialog.barRunning();
        out.installStarted = dialog.installStarted();
        if (!handed.isEmpty())
            out.handedTo = handed.first().first().toString();
        if (!screenshot.isEmpty()) {
            EXPECT_TRUE(
                screencheck::save(dialog, screenshotFolder() + QLatin1Char('/') + screenshot + QStringLiteral(".png")));
        }
        return out;
    }

    // The log folder is left out because a failed run may write to it. Everything else in the
    // installation must stay equal byte for byte.
    QMap<QString, QByteArray> installation() const { return snapshot(install, {QStringLiteral("log1")}); }
    QString logText() const { return QString::fromUtf8(readFile(path("log1/log_log.txt"))); }

    standin::StandInServer server;
    QTemporaryDir dir;
    QString install;
    QString packageFile;
    SigningKey key;
};

TEST_F(UpdaterDialog, EqualVersionsStartTheLauncherAndDownloadNothing)
{
    serveVersion(versionBody("1.0.0", packageUrl()));
    const Outcome out = run();
    EXPECT_EQ(out.error, -1);
    EXPECT_EQ(out.handedTo, path("Ostrem"));
    // The launcher is a process of its own and may still be starting when the dialog has already
    // handed over, so its marker has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path("launcher-ran")); }));
    EXPECT_EQ(readFile(path("launcher-ran")), QByteArray("-byupdator\n"));
    // The server keeps what it was asked, which lets the test prove that something did not happen.
    EXPECT_TRUE(server.requestsTo(kPackagePath).empty());
    const auto sent = server.requestsTo(kVersionPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].body, "versionNum=1.0.0&softwareId=13");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
}

TEST_F(UpdaterDialog, ShowsCheckingWhileTheServerThinks)
{
    // The reply is held back far longer than the test lasts, so the dialog is bound to be still
    // waiting when its text and its picture are taken.
    server.setMode(standin::Mode::Stall, 60000);
    CBriscaDlg dialog;
    dialog.show();
    dialog.start();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.shownText(), QStringLiteral("客户端更新中..."));
    EXPECT_TRUE(screencheck::save(dialog, screenshotFolder() + QStringLiteral("/updater-checking.png")));
    server.setMode(standin::Mode::Normal);
}

// Every failure shows its text and leaves the installation as it was.
TEST_F(UpdaterDialog, EachFailureShowsItsCodeAndChangesNothing)
{
    SigningKey stranger;
    // `arrange` runs after the configuration, the package and the server mode have been reset, and
    // before the installation is recorded. It may therefore break the installation itself, as by
    // removing Pellan, without that counting as a change made by the updater.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int code;
        UpdaterOptions options;
    };
    const std::string other = "http://127.0.0.2:" + std::to_string(server.port()) + kPackagePath;
    const std::string otherPort = "http://127.0.0.1:1" + std::string(kPackagePath);
    // Returns a closure that runs later, inside the loop, so it holds its own copy of `entries`; a
    // reference would point to a parameter long gone. The archive is written before `signature()`
    // is called, so the signature is valid and just the entries can cause the refusal.
    auto zipWith = [this](std::vector<ZipEntry> entries) {
        return [this, entries] {
            ASSERT_TRUE(writeZip(packageFile, entries));
            serveVersion(versionBody("2.0.0", packageUrl(), signature()));
            servePackage();
        };
    };
    UpdaterOptions small;
    // Above the size of the ordinary small package and below the 300000 bytes of big.bin. It also
    // gives the flooded download a limit that is reached quickly.
    small.maxPackageBytes = 200000;
    std::vector<Case> cases = {
        {"tampered",
         [&] {
             // The reply is built first, with the signature of the intact file. Then one bit of
             // the middle byte is flipped, which leaves the length as it was, so a comparison of
             // sizes would notice nothing.
             serveVersion(versionBody("2.0.0", packageUrl(), signature()));
             QByteArray bytes = readFile(packageFile);
             bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
             writeFile(packageFile, bytes);
             servePackage();
         },
         CBriscaDlg::PackageRefused,
         {}},
        {"wrong-signature",
         [&] {
             serveVersion(versionBody("2.0.0", packageUrl(), stranger.signFileBase64(packageFile).toStdString()));
             servePackage();
         },
         CBriscaDlg::PackageRefused,
         {}},
        {"unsigned-reply",
         [&] {
             // The configuration holds a public key here, and then a reply without a signature is
             // refused. The same reply is accepted when no key is configured, as a later test
             // shows.
             serveVersion(versionBody("2.0.0", packageUrl()));
             servePackage();
         },
         CBriscaDlg::PackageRefused,
         {}},
        {"other-host", [&] { serveVersion(versionBody("2.0.0", other, signature())); }, CBriscaDlg::PackageRefused, {}},
        {"other-port",
         [&] { serveVersion(versionBody("2.0.0", otherPort, signature())); },
         CBriscaDlg::PackageRefused,
         {}},
        {"other-scheme",
         [&] { serveVersion(versionBody("2.0.0", "file://" + packageFile.toStdString())); },
         CBriscaDlg::PackageRefused,
         {}},
        {"entry-parent", zipWith({{"Varnel", "x"}, {"../x", "x"}}), CBriscaDlg::PackageRefused, {}},
        {"entry-absolute", zipWith({{"/x", "x"}}), CBriscaDlg::PackageRefused, {}},
        {"entry-drive", zipWith({{"C:x", "x"}}), CBriscaDlg::PackageRefused, {}},
        {"entry-link", zipWith({{"Varnel", "/bin/sh", 0120777}}), CBriscaDlg::PackageRefused, {}},
        {"entry-over-long", zipWith({{QByteArray(1100, 'n'), "x"}}), CBriscaDlg::PackageRefused, {}},
        {"not-a-zip",
         [&] {
             // The signature fits this text, so the signature check passes and the failure comes
             // from unpacking. That gives code 2, whereas a readable archive with a forbidden
             // entry gives `PackageRefused`.
             writeFile(packageFile, "this is no zip archive");
             serveVersion(versionBody("2.0.0", packageUrl(), signature()));
             servePackage();
         },
         2,
         {}},
        {"closed-port", [&] { writeConfig(QStringLiteral("http://127.0.0.1:1"), key.publicKeyBase64()); }, 0, {}},
        {"bad-server-url", [&] { writeConfig(QStringLiteral("not a url"), key.publicKeyBase64()); }, 0, {}},
        {"version-404", [&] { server.removeRoute("POST", kVersionPath); }, 3, {}},
        {"version-500", [&] { serveVersion("{\"success\":1}", 500); }, 3, {}},
        {"non-json", [&] { serveVersion("<html>maintenance</html>"); }, 3, {}},
        {"success-0", [&] { serveVersion("{\"success\":0,\"object\":{\"version_number\":\"2.0.0\"}}"); }, 3, {}},
        {"success-true", [&] { serveVersion("{\"success\":true,\"object\":{\"version_number\":\"2.0.0\"}}"); }, 3, {}},
        {"version-flood",
         [&] {
             standin::Route route;
             route.method = "POST";
             route.path = kVersionPath;
             route.sending = standin::Route::Sending::Flood;
             server.setRoute(route);
         },
         3,
         {}},
        {"stalled", [&] { server.setMode(standin::Mode::Stall, 60000); }, 0, {}},
        {"package-stalled",
         [&] {
             // The version reply arrives at once and just the package is delayed, so the timeout
             // strikes in the download. It ends with code 0 like a stalled version request, while
             // a refused or broken download gives 1.
             serveVersion(versionBody("2.0.0", packageUrl(), signature()));
             standin::Route route;
             route.method = "GET";
             route.path = kPackagePath;
             route.file = packageFile.toStdString();
             route.delayMs = 60000;
             server.setRoute(route);
         },
         0,
         {}},
        {"package-404",
         [&] {
             serveVersion(versionBody("2.0.0", packageUrl(), signature()));
             servePackage(standin::Route::Sending::Whole, 404);
         },
         1,
         {}},
        {"package-cut-short",
         [&] {
             serveVersion(versionBody("2.0.0", packageUrl(), signature()));
             servePackage(standin::Route::Sending::CutShort);
         },
         1,
         {}},
        {"package-flood",
         [&] {
             serveVersion(versionBody("2.0.0", packageUrl(), signature()));
             servePackage(standin::Route::Sending::Flood);
         },
         CBriscaDlg::PackageRefused, small},
        {"package-too-big",
         [&] {
             // Written before the signature is made, so the package is correctly signed and its
             // size alone is the reason for refusing it.
             ASSERT_TRUE(writeZip(packageFile, {{"big.bin", QByteArray(300000, 'b')}}));
             serveVersion(versionBody("2.0.0", packageUrl(), signature()));
             servePackage();
         },
         CBriscaDlg::PackageRefused, small},
        {"pellan-missing",
         [&] {
             // The download and the signature are fine, and the failure comes at the step that
             // needs Pellan. The loop still requires that no `update` folder is left behind.
             QFile::remove(path("Pellan"));
             serveVersion(versionBody("2.0.0", packageUrl(), signature()));
             servePackage();
         },
         4,
         {}},
        {"launcher-missing",
         [&] {
             // Equal versions lead straight to the launcher, so its absence is met without any
             // download. The code is the same 4 as for a missing Pellan.
             QFile::remove(path("Ostrem"));
             serveVersion(versionBody("1.0.0", packageUrl()));
         },
         4,
         {}},
        // A part of the installation that cannot be written (as root too: a
        // plain file where the log's folder belongs) is named at once, and
        // nothing is asked of the server.
        {"log-not-writable",
         [&] {
             // Earlier cases have left a log folder here, and a plain file cannot be created under
             // a name that a folder holds.
             QDir(path("log1")).removeRecursively();
             ASSERT_TRUE(writeFile(path("log1"), "a file"));
             serveVersion(versionBody("2.0.0", packageUrl(), signature()));
             servePackage();
         },
         CBriscaDlg::NotWritable,
         {}},
    };
    // Several cases overwrite the package, so its bytes are kept here and written back before each
    // case. Without that, a case would inherit the damage of the one before it.
    const QByteArray original = readFile(packageFile);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig(QString::fromStdString(server.baseUrl()), key.publicKeyBase64());
        writeFile(packageFile, original);
        server.setMode(standin::Mode::Normal);
        c.arrange();
        // Recorded after `arrange`, so the comparison below covers what the dialog did and nothing
        // else.
        const auto before = installation();
        const size_t asked = server.requestsTo(kVersionPath).size();
        // The picture's name joins code and case, for example updater-error4-pellan-missing.
        const Outcome out = run(QStringLiteral("updater-error%1-%2").arg(c.code).arg(QLatin1String(c.name)), c.options);
        server.setMode(standin::Mode::Normal);
        EXPECT_EQ(out.error, c.code);
        const bool unwritable = c.code == CBriscaDlg::NotWritable;
        EXPECT_EQ(out.shown, CBriscaDlg::textForError(c.code, unwritable ? path("log1") : QString()));
        EXPECT_TRUE(out.handedTo.isEmpty());
        EXPECT_FALSE(out.barRunning) << "the bar stops with the failure";
        EXPECT_FALSE(out.installStarted);
        if (unwritable) {
            EXPECT_EQ(server.requestsTo(kVersionPath).size(), asked);
            EXPECT_EQ(readFile(path("log1")), QByteArray("a file"));
            // Clears the plain file away so that a case added after this one can have its log
            // folder again.
            QFile::remove(path("log1"));
        }
        EXPECT_EQ(installation(), before);
        // Also holds for the failures during unpacking: a partly filled `update` would otherwise
        // remain for a later run to find.
        EXPECT_FALSE(QFileInfo::exists(path("update")));
        EXPECT_FALSE(QFileInfo::exists(path("launcher-ran")));
        // Puts back what the two missing-program cases removed. QFile::copy does not overwrite, so
        // it is called just when the file is absent.
        if (QFileInfo::exists(path("Pellan")) == false)
            QFile::copy(QStringLiteral(PELLAN_PROGRAM), path("Pellan"));
        if (!QFileInfo::exists(path("Ostrem")))
            writeFile(path("Ostrem"),
                      "#!/bin/sh\necho \"$@\" > \"$0.ran\" && mv \"$0.ran\" \"$(dirname \"$0\")/launcher-ran\"\n",
                      true);
    }
    // The loop compares the dialog with `textForError` itself and would accept any wording. These
    // lines fix the actual words for five of the codes.
    EXPECT_EQ(CBriscaDlg::textForError(0), QStringLiteral("网络连接异常，请检查网络连接(0)。"));
    EXPECT_EQ(CBriscaDlg::textForError(2), QStringLiteral("解压文件错误，请稍后再试。"));
    EXPECT_EQ(CBriscaDlg::textForError(CBriscaDlg::PackageRefused), QStringLiteral("更新包未通过校验，已拒绝安装。"));
    EXPECT_EQ(CBriscaDlg::textForError(CBriscaDlg::NotWritable, QStringLiteral("/opt/orvo")),
              QStringLiteral("程序目录不可写：/opt/orvo"));
    EXPECT_EQ(CBriscaDlg::textForError(4), QStringLiteral("启动应用程序失败，请重启运行。"));
}

TEST_F(UpdaterDialog, WithoutAKeyAnUnsignedPackageIsTakenAndTheLogSaysSo)
{
    writeConfig(QString::fromStdString(server.baseUrl()), QString(), nullptr);  // no client_version either
    // This Pellan writes its marker one level above its own folder. Started from tempExe, that is
    // the installation; started from its original place, the marker would land outside and the
    // wait at the end would fail. It installs nothing, so `update` is still there to be examined.
    ASSERT_TRUE(writeFile(path("Pellan"), "#!/bin/sh\n: > \"$(dirname \"$0\")/../pellan-ran\"\n", true));
    // The offered version equals `original_client_version`, which is still in the file. The
    // download shows that this entry does not stand in for the absent `client_version`.
    serveVersion(versionBody("1.0.0", packageUrl()));
    servePackage();
    const Outcome out = run();
    EXPECT_EQ(out.error, -1);
    EXPECT_EQ(out.handedTo, path("tempExe/Pellan"));
    EXPECT_EQ(server.requestsTo(kPackagePath).size(), 1u) << "an absent client_version always downloads";
    EXPECT_EQ(readFile(path("update/lib/libTovick.so")), QByteArray("new library\n"));
    EXPECT_TRUE(logText().contains(QStringLiteral("not signed"))) << qPrintable(logText());
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path("pellan-ran")); }));
}

// The chain: the updater verifies and unpacks, the copy-and-run program waits
// for the client, then replaces a file the client keeps open, removes
// `update` and starts the launcher.
TEST_F(UpdaterDialog, NewVersionIsVerifiedUnpackedAndInstalledAfterTheClientEnds)
{
    // Both files lie beside the installation, so they are not mixed up with what the package
    // brings. They are removed by hand at the end for the same reason.
    const QString saw = install + QStringLiteral(".client-saw");
    const QString stop = install + QStringLiteral(".stop");
    const qint64 client = spawn(QStringLiteral(STUB_CLIENT), {path("Varnel"), stop, saw});
    ASSERT_GT(client, 0);
    // The client counts as running once its shared block can be attached. Without this wait the
    // updater could finish first, and the checks for an installation held back would depend on
    // timing.
    ASSERT_TRUE(waitUntil([] {
        QSharedBlock probe(QStringLiteral("VARNELEXE00594869"));
        return probe.attach();
    }));
    serveVersion(versionBody("2.0.0", packageUrl(), signature()));
    servePackage();
    const Outcome out = run();
    // With an error there would be nothing to install, so the test stops here and does not sit
    // through the long waits below.
    ASSERT_EQ(out.error, -1) << qPrintable(logText());
    EXPECT_EQ(out.handedTo, path("tempExe/Pellan"));
    EXPECT_TRUE(out.installStarted);
    EXPECT_TRUE(logText().contains(QStringLiteral("signature verified")));
    // From here until the stop file is written the chain stands still, because the client has not
    // ended. That makes it possible to look at the state in between: unpacked in `update`, with
    // the old client still in place.
    EXPECT_EQ(readFile(path("update/Varnel")), QByteArray("new client\n"));
    EXPECT_FALSE(QFileInfo::exists(path("temp.zip"))) << "unpacked, the package is removed";
    EXPECT_EQ(readFile(path("tempExe/version.txt")), QByteArray("2.0.0\n"));
    // Not installed yet, so not recorded yet.
    EXPECT_EQ(QSettings(path("config.ini"), QSettings::IniFormat).value("GLOBAL/client_version").toString(), "1.0.0");
    // The client still runs: nothing is replaced yet.
    EXPECT_EQ(readFile(path("Varnel")), QByteArray("old client\n"));

    // Creating this file tells the client to end, and that in turn releases the copy-and-run
    // program.
    ASSERT_TRUE(writeFile(stop, ""));
    ASSERT_TRUE(ended(client, 10000));
    // The launcher is started last, so its marker also says that the files are replaced and
    // `update` is gone. Checked any earlier, the lines below could run in the middle of the
    // installation.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path("launcher-ran")); }, 20000)) << qPrintable(logText());
    // The client wrote down what it read through its open file. The old text shows that the new
    // file took over the name and did not overwrite the content the client was using.
    EXPECT_EQ(readFile(saw), QByteArray("old client\n")) << "the running client kept its copy";
    EXPECT_EQ(readFile(path("Varnel")), QByteArray("new client\n"));
    EXPECT_TRUE(QFileInfo(path("Varnel")).isExecutable());
    EXPECT_EQ(readFile(path("lib/libTovick.so")), QByteArray("new library\n"));
    EXPECT_EQ(readFile(path("res/new.png")), QByteArray("picture"));
    EXPECT_FALSE(QFileInfo::exists(path("update")));
    EXPECT_FALSE(QFileInfo::exists(path("temp.zip")));
    EXPECT_FALSE(QFileInfo::exists(path("tempExe"))) << "the copy-and-run program's copy goes with its folder";
    EXPECT_TRUE(logText().contains(QStringLiteral("update installed"))) << qPrintable(logText());
    const QSettings ini(path("config.ini"), QSettings::IniFormat);
    EXPECT_EQ(ini.value("GLOBAL/client_version").toString(), "2.0.0");
    EXPECT_EQ(ini.value("GLOBAL/original_client_version").toString(), "2.0.0");
    QFile::remove(saw);
    QFile::remove(stop);
}

// The updater as the client runs it, twice. The first run installs the
// package, and the chain records the version it brought (exit code 0: the
// waiting client must end); the second run finds the installation at the
// offered version, downloads nothing and ends with 1 (the client goes on).
TEST_F(UpdaterDialog, TheInstalledVersionIsRecordedSoTheSecondRunOffersNothing)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(BRISCA_PROGRAM), path("Brisca")));
    serveVersion(versionBody("2.0.0", packageUrl(), signature()));
    servePackage();
    // The updater runs as a process of its own, so it needs to be told to work without a display.
    const QStringList env{QStringLiteral("QT_QPA_PLATFORM=offscreen")};
    // Opens the file anew for each question, because other processes rewrite it between the calls.
    const auto config = [&](const char* key) {
        return QSettings(path("config.ini"), QSettings::IniFormat).value(QLatin1String(key)).toString();
    };

    int exitCode = -1;
    const qint64 first = spawn(path("Brisca"), {}, env);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(ended(first, 60000, &exitCode));
    EXPECT_EQ(exitCode, 0);
    // The end of the updater is not the end of the installation, which the copy-and-run program
    // carries on alone. The recorded version may be read once the launcher has been started.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path("launcher-ran")); }, 30000)) << qPrintable(logText());
    EXPECT_EQ(readFile(path("Varnel")), QByteArray("new client\n"));
    EXPECT_EQ(config("GLOBAL/client_version"), "2.0.0");
    EXPECT_EQ(config("GLOBAL/original_client_version"), "2.0.0");
    for (const char* left : {"temp.zip", "tempExe", "update"})
        EXPECT_FALSE(QFileInfo::exists(path(left))) << left;

    // The second run starts the launcher too. With the old marker still there, the wait for it
    // would succeed at once and prove nothing.
    QFile::remove(path("launcher-ran"));
    const qint64 second = spawn(path("Brisca"), {}, env);
    ASSERT_GT(second, 0);
    ASSERT_TRUE(ended(second, 60000, &exitCode));
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(path("launcher-ran")); }));
    EXPECT_EQ(server.requestsTo(kPackagePath).size(), 1u) << "the second run downloads nothing";
    const auto asked = server.requestsTo(kVersionPath);
    ASSERT_EQ(asked.size(), 2u);
    // The version sent is the one the first run installed, which closes the circle: package,
    // config.ini, next request.
    EXPECT_EQ(asked[1].body, "versionNum=2.0.0&softwareId=13");
}

// ---------------------------------------------------------------------------
// The programs themselves.

TEST(UpdaterPrograms, LoadNoLibraryOfTheInstallationAndAskForNoRights)
{
    for (const char* program : {BRISCA_PROGRAM, PELLAN_PROGRAM}) {
        SCOPED_TRACE(program);
        // The dynamic section lists the needed libraries and any search path built into the
        // program. The updater replaces libraries of the installation, so neither program may
        // depend on them. RUNPATH does not contain the text RPATH, so each needs its own check.
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QString::fromUtf8(program)});
        // Skipping leaves the whole test, so the mode bits are not looked at either and the second
        // program is not reached.
        if (!readelf.waitForFinished(20000) || readelf.exitCode() != 0)
            GTEST_SKIP() << "readelf is not available";
        const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
        EXPECT_FALSE(dynamic.contains(QStringLiteral("RPATH")));
        EXPECT_FALSE(dynamic.contains(QStringLiteral("RUNPATH")));
        for (const char* lib : {"libTovick", "libCrestal", "libMelvar", "libplatform", "libUCloudSDK"})
            EXPECT_FALSE(dynamic.contains(QLatin1String(lib))) << lib;
        struct stat st {};
        ASSERT_EQ(::stat(program, &st), 0);
        EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID), 0u);
    }
}

// The real updater and copy-and-run program, started as the client starts
// the updater, by an ordinary user (when the tests run as root, as nobody).
TEST(UpdaterPrograms, TheChainRunsAsAnOrdinaryUser)
{
    const bool root = ::geteuid() == 0;
    if (root && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "setpriv is not available to drop root";
    standin::StandInServer server;
    ASSERT_TRUE(server.start());
    // An array and not a pointer to a literal, because `mkdtemp` writes the final name into it.
    // The folder it creates is open to its owner alone, which is why ownership is handed over
    // below when the chain runs as another user.
    char pattern[] = "/tmp/update-chain-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const QString install = QString::fromLatin1(pattern);
    const QString package = install + QStringLiteral(".zip");
    // Each failed ASSERT returns from the test at once, and the guard clears the folder and the
    // package on those paths too.
    auto cleanup = qScopeGuard([&] {
        QDir(install).removeRecursively();
        QFile::remove(package);
    });
    ASSERT_TRUE(QFile::copy(QStringLiteral(BRISCA_PROGRAM), install + QStringLiteral("/Brisca")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PELLAN_PROGRAM), install + QStringLiteral("/Pellan")));
    // Records the user it runs as. The launcher is the last link of the chain, so its user shows
    // that no step on the way changed it.
    ASSERT_TRUE(writeFile(install + QStringLiteral("/Ostrem"),
                          "#!/bin/sh\nid -u > \"$0.ran\" && mv \"$0.ran\" \"$(dirname \"$0\")/launcher-ran\"\n", true));
    ASSERT_TRUE(writeFile(install + QStringLiteral("/Varnel"), "old client\n", true));
    // The package also replaces Pellan, the very program that does the installing. That works
    // because it runs from its copy in tempExe.
    ASSERT_TRUE(writeZip(package, {{"Varnel", "new client\n", 0100755}, {"Pellan", "new copy-and-run\n", 0100755}}));
    SigningKey key;
    server.setRoute(standin::makeRoute(
        "POST", kVersionPath,
        versionBody("2.0.0", server.baseUrl() + kPackagePath, key.signFileBase64(package).toStdString())));
    standin::Route route;
    route.method = "GET";
    route.path = kPackagePath;
    route.file = package.toStdString();
    server.setRoute(route);
    ASSERT_TRUE(writeFile(install + QStringLiteral("/config.ini"),
                          "[GLOBAL]\nserver_url_update=" + QByteArray::fromStdString(server.baseUrl()) +
                              "\nclient_version=1.0.0\nupdate_public_key=" + key.publicKeyBase64().toLatin1() + "\n"));
    QStringList command{install + QStringLiteral("/Brisca")};
    if (root) {
        // Comes after the last file has been written to the folder, since files created later
        // would still belong to root and the chain could not replace them. The package stays
        // outside; the updater gets it through the server.
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), install});
        command = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), QStringLiteral("--")} +
            command;
    }
    // As root, setpriv is the program and the updater becomes its argument after `--`. Otherwise
    // the updater is taken off the list and started directly, with no arguments left.
    const QString runner = root ? QStandardPaths::findExecutable(QStringLiteral("setpriv")) : command.takeFirst();
    // Points HOME to a folder the user can write to, as nobody's home often does not exist.
    const qint64 pid = spawn(runner, command, {QStringLiteral("HOME=") + install});
    ASSERT_GT(pid, 0);
    int exitCode = -1;
    EXPECT_TRUE(ended(pid, 60000, &exitCode));
    const QString marker = install + QStringLiteral("/launcher-ran");
    // Reading a missing file gives no bytes, so the condition is simply false until the marker
    // appears with its closing newline.
    ASSERT_TRUE(waitUntil([&] { return readFile(marker).endsWith('\n'); }, 30000))
        << readFile(install + QStringLiteral("/log1/log_log.txt")).constData();
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(readFile(marker).trimmed(), root ? QByteArray("65534") : QByteArray::number(::geteuid()));
    EXPECT_EQ(readFile(install + QStringLiteral("/Varnel")), QByteArray("new client\n"));
    EXPECT_EQ(readFile(install + QStringLiteral("/Pellan")), QByteArray("new copy-and-run\n"));
    EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("/update")));
}

TEST(UpdaterButton, ClicksOnReleaseInsideOrEnterAndPaintsItsThreeLooks)
{
    QWidget parent;
    CPushButton button(CBriscaDlg::CloseButton, QStringLiteral(":/Brisca/res/gb.png"), &parent);
    button.setGeometry(0, 0, 30, 30);
    parent.resize(100, 100);
    parent.show();
    QSignalSpy clicks(&button, &CPushButton::pushButtonClicked);

    // The point (80, 80) is relative to the 30 by 30 button and lies outside it. Press and release
    // are sent to the button separately, since a click is decided at the release.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(15, 15));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(80, 80));
    EXPECT_EQ(clicks.count(), 0) << "released outside";
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(15, 15));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.first().first().toInt(), int(CBriscaDlg::CloseButton));
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 2);

    EXPECT_EQ(button.stripOffset(), 0);
    // The event is sent directly, so the result does not depend on where the real pointer is. The
    // offset shifts the picture strip by one look of 30 pixels: 0 for normal, -30 for hover, -60
    // for pressed.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.stripOffset(), -30);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(button.stripOffset(), -60);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(15, 15));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.stripOffset(), 0);

    // Without its picture the button paints nothing and still works.
    CPushButton bare(CBriscaDlg::MinimiseButton, QStringLiteral(":/Brisca/res/missing.png"), &parent);
    bare.setGeometry(40, 0, 30, 30);
    bare.show();
    QSignalSpy bareClicks(&bare, &CPushButton::pushButtonClicked);
    EXPECT_FALSE(bare.grab().isNull());
    QTest::mouseClick(&bare, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(bareClicks.count(), 1);
}

namespace {

// The button on a plain parent of a known colour, so that what the button
// leaves unpainted (custom mode, the corners outside its region) shows it.
struct ButtonStage {
    explicit ButtonStage(const QColor& ground)
    {
        // Leaves 20 pixels around a button of 120 by 36 placed at (20, 20): 20 + 120 + 20 = 160
        // and 20 + 36 + 20 = 76.
        parent.resize(160, 76);
        QPalette palette = parent.palette();
        palette.setColor(QPalette::Window, ground);
        parent.setPalette(palette);
        parent.setAutoFillBackground(true);
    }
    // Grabs the parent and then cuts out the button, because a picture of the button alone would
    // not show what lies beneath its unpainted parts. Pixel positions in the result count from the
    // button's own corner.
    QImage look(CPushButton& button, const char* name)
    {
        QCoreApplication::processEvents();
        const QImage image = parent.grab().toImage();
        image.save(screenshotFolder() + QStringLiteral("/updater-button-") + QLatin1String(name) +
                   QStringLiteral(".png"));
        return image.copy(button.geometry());
    }
    QWidget parent;
};

void hover(CPushButton& button, bool on)
{
    QEvent event(on ? QEvent::Enter : QEvent::Leave);
    QApplication::sendEvent(&button, &event);
}

}  // namespace

TEST(UpdaterButton, ColourModeShiftsFillAndFrameOnHoverAndPressAndRoundsItsRegion)
{
    const QColor ground(255, 255, 255);
    ButtonStage stage(ground);
    const QColor fill(250, 100, 30);
    CPushButton button(7, CPushButton::ColourMode | CPushButton::TabStop, QStringLiteral("立即更新"), fill, Qt::white,
                       false, &stage.parent);
    button.setGeometry(20, 20, 120, 36);
    stage.parent.show();
    QSignalSpy clicks(&button, &CPushButton::pushButtonClicked);

    EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus) << "mode 16 is a tab stop";
    EXPECT_EQ(button.captionFont().family(), QStringLiteral("微软雅黑"));
    EXPECT_EQ(button.captionFont().pointSize(), 11);
    EXPECT_EQ(button.cornerRadius(), 3);
    EXPECT_TRUE(button.isRounded());

    struct Look {
        const char* name;
        QColor fill;
    };
    // Plus 10 wraps past 255 as a byte does: 250 becomes 4.
    const Look looks[] = {
        {"colour-normal", fill}, {"colour-hover", QColor(4, 110, 40)}, {"colour-pressed", QColor(240, 90, 20)}};
    // The looks build on each other: the hover of the second round still holds when the third
    // presses. The pressed colour is 10 below the plain fill, not below the hover colour, so 250
    // becomes 240.
    for (const Look& l : looks) {
        SCOPED_TRACE(l.name);
        if (std::string(l.name) == "colour-hover")
            hover(button, true);
        if (std::string(l.name) == "colour-pressed")
            QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(60, 18));
        EXPECT_EQ(button.fillColour(), l.fill);
        EXPECT_EQ(button.frameColour(), l.fill) << "without keep-frame the frame is the fill colour";
        const QImage image = stage.look(button, l.name);
        // Left of the caption, inside the frame.
        EXPECT_EQ(QColor(image.pixel(4, 18)), l.fill);
        EXPECT_EQ(QColor(image.pixel(0, 18)), l.fill) << "the frame";
    }
    // Pressed holds wherever the pointer goes until the release; outside, no click.
    hover(button, false);
    EXPECT_EQ(button.fillColour(), fill);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(60, 18));
    EXPECT_EQ(clicks.count(), 1);

    // A frame colour of its own shifts like the fill.
    CPushButton framed(8, CPushButton::ColourMode, QStringLiteral("取消"), Qt::white, QColor(74, 85, 94), true,
                       &stage.parent);
    framed.setFrameColour(QColor(201, 208, 212));
    hover(framed, true);
    EXPECT_EQ(framed.frameColour(), QColor(211, 218, 222));
    // White shows the wrap in all three channels: 255 + 10 = 265, and 265 - 256 = 9. The frame
    // stays below 256 and does not wrap.
    EXPECT_EQ(framed.fillColour(), QColor(9, 9, 9));

    // The region: corners outside it show the parent.
    button.setCornerRadius(16);
    const QImage rounded = stage.look(button, "colour-rounded");
    EXPECT_FALSE(button.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(button.mask().contains(QPoint(60, 18)));
    // Checks two opposite corners, the first pixel and the last one at (119, 35), so a region that
    // is off by one at the far edge would be noticed.
    EXPECT_EQ(QColor(rounded.pixel(0, 0)), ground);
    EXPECT_EQ(QColor(rounded.pixel(119, 35)), ground);
    button.setRounded(false);
    // QWidget reports an empty mask when none is set, which means the whole rectangle is visible
    // and not that nothing is.
    EXPECT_TRUE(button.mask().isEmpty());
    EXPECT_EQ(QColor(stage.look(button, "colour-square").pixel(0, 0)), fill);
}

TEST(UpdaterButton, CustomModePaintsNothingAndPictureModeShowsItsThreeLooks)
{
    const QColor ground(40, 60, 200);
    ButtonStage stage(ground);
    CPushButton custom(9, CPushButton::CustomMode, QStringLiteral("看不见"), Qt::red, Qt::white, false, &stage.parent);
    custom.setGeometry(20, 20, 120, 36);
    stage.parent.show();
    QSignalSpy clicks(&custom, &CPushButton::pushButtonClicked);
    for (const char* name : {"custom-normal", "custom-hover"}) {
        const QImage image = stage.look(custom, name);
        for (const QPoint& p : {QPoint(4, 18), QPoint(60, 18), QPoint(0, 0)})
            EXPECT_EQ(QColor(image.pixel(p)), ground) << name;
        // Placed after the checks, so the first round sees the button at rest and the second sees
        // it hovered.
        hover(custom, true);
    }
    QTest::mouseClick(&custom, Qt::LeftButton, {}, QPoint(60, 18));
    EXPECT_EQ(clicks.count(), 1);
    custom.hide();

    CPushButton picture(CBriscaDlg::CloseButton, QStringLiteral(":/Brisca/res/gb.png"), &stage.parent);
    picture.setGeometry(65, 23, 30, 30);
    picture.show();
    EXPECT_EQ(picture.mode(), int(CPushButton::PictureMode));
    const QImage strip(QStringLiteral(":/Brisca/res/gb.png"));
    // Three looks of 30 pixels. The offsets and the expected pictures below rest on this width.
    ASSERT_EQ(strip.width(), 90);
    const QImage normal = stage.look(picture, "picture-normal");
    hover(picture, true);
    const QImage hovered = stage.look(picture, "picture-hover");
    QTest::mousePress(&picture, Qt::LeftButton, {}, QPoint(15, 15));
    const QImage pressed = stage.look(picture, "picture-pressed");
    QTest::mouseRelease(&picture, Qt::LeftButton, {}, QPoint(15, 15));
    // Each look is its third of the strip over what lies under the button.
    const auto third = [&](int index) {
        QImage expected(30, 30, QImage::Format_ARGB32_Premultiplied);
        expected.fill(ground);
        QPainter painter(&expected);
        painter.drawImage(-30 * index, 0, strip);
        return expected;
    };
    const QImage looks[] = {normal, hovered, pressed};
    // Both sides are brought to the same format first, because QImage takes differing formats into
    // account when it compares.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(looks[i].convertToFormat(QImage::Format_RGB32), third(i).convertToFormat(QImage::Format_RGB32))
            << "look " << i;
    // Guards against a strip whose thirds are all alike, with which the loop above could not tell
    // the looks apart.
    EXPECT_NE(normal, pressed);
}
