// The copy-and-run program: putting `update` in place file by file, undoing
// it at the first failure, and what a kill in the middle leaves behind.
#include "pellancore.h"
#include "platform/qsharedblock.h"
#include "updatesupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace updatetest;

namespace {

// Builds a small installation with an `update` folder inside it and runs the replacement on it,
// mostly in the test's own process. Tests compare the files before and after, and collect in
// `told` what the user would be told.
class CopyAndRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        install = dir.path();
        prepare();
    }
    // Kept apart from SetUp so that a test can build the same installation again in another
    // folder. The files cover the different outcomes: replaced (Varnel, libTovick.so), left alone
    // (keep.txt), added (zz-new.so), and a folder without files.
    void prepare()
    {
        ASSERT_TRUE(writeFile(path("Varnel"), "old client", true));
        ASSERT_TRUE(writeFile(path("lib/libTovick.so"), "old library"));
        ASSERT_TRUE(writeFile(path("keep.txt"), "not in the package"));
        // The launcher is a shell script that creates an empty launcher-ran beside itself, so its
        // start can be seen without opening a window.
        ASSERT_TRUE(writeFile(path("Ostrem"), "#!/bin/sh\n: > \"$(dirname \"$0\")/launcher-ran\"\n", true));
        ASSERT_TRUE(writeFile(path("update/Varnel"), "new client", true));
        ASSERT_TRUE(writeFile(path("update/lib/libTovick.so"), "new library"));
        ASSERT_TRUE(writeFile(path("update/lib/zz-new.so"), "added"));
        ASSERT_TRUE(QDir().mkpath(path("update/empty/folder")));
        ASSERT_TRUE(QDir().mkpath(path("tempExe")));
        // What the updater leaves for the copy-and-run program: the version the package brings.
        ASSERT_TRUE(writeFile(path("tempExe/version.txt"), "2.0.0\n"));
        ASSERT_TRUE(writeFile(path("config.ini"), "[GLOBAL]\nclient_version=1.0.0\noriginal_client_version=1.0.0\n"));
    }
    QString config(const char* key) const
    {
        return QSettings(path("config.ini"), QSettings::IniFormat).value(QLatin1String(key)).toString();
    }
    QString path(const char* rel) const { return install + QLatin1Char('/') + QString::fromUtf8(rel); }

    // Returns the run's result, 0 for success and 1 for failure. Messages go into `told` instead
    // of a dialog, which would block the test.
    int runHere(QStringList* told)
    {
        pellan::RunOptions options;
        options.waitMs = 5000;
        options.tell = [told](const QString& text) { told->append(text); };
        return pellan::run(path("tempExe"), options);
    }

    QTemporaryDir dir;
    // Separate from dir, so that a test can point path(), config() and runHere() at another
    // folder.
    QString install;
};

}  // namespace

TEST_F(CopyAndRun, PutsTheUpdateInPlaceRemovesItAndStartsTheLauncher)
{
    QStringList told;
    EXPECT_EQ(runHere(&told), 0);
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(readFile(path("Varnel")), QByteArray("new client"));
    EXPECT_TRUE(QFileInfo(path("Varnel")).isExecutable());
    EXPECT_EQ(readFile(path("lib/libTovick.so")), QByteArray("new library"));
    EXPECT_EQ(readFile(path("lib/zz-new.so")), QByteArray("added"));
    EXPECT_EQ(readFile(path("keep.txt")), QByteArray("not in the package"));
    EXPECT_TRUE(QFileInfo(path("empty/folder")).isDir());
    EXPECT_FALSE(QFileInfo::exists(path("update")));
    // The run keeps its temporary copies beside their targets under names with ".pellan-"; a
    // finished run must leave none.
    const QStringList leftovers = QDir(path("lib")).entryList({QStringLiteral("*.pellan-*")}, QDir::Files);
    EXPECT_TRUE(leftovers.isEmpty()) << qPrintable(leftovers.join(' '));
    // The launcher is a process of its own and may write its mark after run() has returned.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(path("launcher-ran")); }));
    // The files in place, the installation has the package's version, and
    // the copy in tempExe is gone with its folder.
    EXPECT_EQ(config("GLOBAL/client_version"), "2.0.0");
    EXPECT_EQ(config("GLOBAL/original_client_version"), "2.0.0");
    EXPECT_FALSE(QFileInfo::exists(path("tempExe")));
}

TEST_F(CopyAndRun, AVersionFileThatIsNoVersionRecordsNothing)
{
    // A thousand digits are not accepted as a version. The update still succeeds, and only the
    // recorded version stays at 1.0.0.
    ASSERT_TRUE(writeFile(path("tempExe/version.txt"), QByteArray(1000, '9')));
    QStringList told;
    EXPECT_EQ(runHere(&told), 0);
    EXPECT_EQ(readFile(path("Varnel")), QByteArray("new client"));
    EXPECT_EQ(config("GLOBAL/client_version"), "1.0.0");
    EXPECT_TRUE(QString::fromUtf8(readFile(path("log1/log_log.txt"))).contains(QStringLiteral("no version to record")));
}

// A part of the installation that cannot be written (here, for root too, a
// plain file where the log's folder belongs): told once, nothing written.
TEST_F(CopyAndRun, AnInstallationThatCannotBeWrittenIsToldOnceAndLeftAlone)
{
    ASSERT_TRUE(writeFile(path("log1"), "a file"));
    // Nothing is left out of this snapshot, unlike in the tests below, so a new log or a
    // launcher-ran already written would fail the comparison too.
    const auto before = snapshot(install);
    QStringList told;
    EXPECT_EQ(runHere(&told), 1);
    // ASSERT, because first() below needs an element.
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first(), QStringLiteral("程序目录不可写：") + path("log1"));
    EXPECT_EQ(snapshot(install), before);
}

TEST_F(CopyAndRun, AFailureRestoresTheOldFilesKeepsUpdateAndTellsTheTeacher)
{
    struct Case {
        const char* name;
        // The lambdas call path(), which reads `install` when they run, not when they are written.
        // They therefore work on the folder that the loop sets up for each case.
        std::function<void()> arrange;
    } cases[] = {
        // Each fails after other files were already written beside their targets.
        {"read-only target",
         [&] {
             // On Linux a read-only file can still be replaced by a rename if its folder is
             // writable. The run must treat it as a failure all the same.
             ASSERT_TRUE(writeFile(path("lib/zz-new.so"), "read-only"));
             QFile::setPermissions(path("lib/zz-new.so"), QFileDevice::ReadOwner);
         }},
        {"link in the package",
         [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), path("update/zz-link"))); }},
        {"folder is a link",
         [&] {
             // Writing res/a.png through the link would put the picture into another folder, so
             // the run has to refuse.
             ASSERT_TRUE(QDir().mkpath(path("elsewhere")));
             ASSERT_TRUE(QFile::link(path("elsewhere"), path("res")));
             ASSERT_TRUE(writeFile(path("update/res/a.png"), "picture"));
         }},
        {"file where the package has a folder",
         [&] {
             // plugins/p.so needs a folder where the installation has a plain file; that file must
             // survive.
             ASSERT_TRUE(writeFile(path("plugins"), "a file"));
             ASSERT_TRUE(writeFile(path("update/plugins/p.so"), "plugin"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so that links, permissions and logs do not carry over.
        // prepare() has to come before arrange(), which changes what it built.
        QTemporaryDir caseDir;
        install = caseDir.path();
        prepare();
        c.arrange();
        // Taken after arrange(), so the case's own changes count as the old state. log1 and
        // launcher-ran are left out because a failed run still writes its log and starts the
        // launcher.
        const auto before = snapshot(install, {QStringLiteral("log1"), QStringLiteral("launcher-ran")});
        QStringList told;
        EXPECT_EQ(runHere(&told), 1);
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first(), pellan::failureText());
        // config.ini is in the snapshot: the old version stays recorded.
        EXPECT_EQ(snapshot(install, {QStringLiteral("log1"), QStringLiteral("launcher-ran")}), before);
        EXPECT_EQ(config("GLOBAL/client_version"), "1.0.0");
        EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(path("launcher-ran")); }));
        EXPECT_TRUE(QString::fromUtf8(readFile(path("log1/log_log.txt"))).contains(QStringLiteral("not installed")));
    }
}

TEST_F(CopyAndRun, WaitsForTheClientAndGivesUpWithTheOldFiles)
{
    // Held until the test ends, so the client seems to be running for the whole wait.
    QSharedBlock client(QStringLiteral("VARNELEXE00594869"));
    ASSERT_TRUE(client.create(1));
    const auto before = snapshot(install, {QStringLiteral("log1"), QStringLiteral("launcher-ran")});
    QStringList told;
    pellan::RunOptions options;
    // Set here instead of using runHere(), whose 5000 ms would only make the test slower: the
    // client never ends, so the full time is waited.
    options.waitMs = 300;
    options.tell = [&told](const QString& text) { told.append(text); };
    EXPECT_EQ(pellan::run(path("tempExe"), options), 1);
    EXPECT_EQ(told.size(), 1);
    // The snapshot includes `update` and config.ini, so giving up must leave both as they were.
    EXPECT_EQ(snapshot(install, {QStringLiteral("log1"), QStringLiteral("launcher-ran")}), before);
}

// Killed in the middle of putting files in place: every file is whole (old
// or new, never cut), `update` is still there, and the next run finishes.
TEST_F(CopyAndRun, AKillMidReplaceLeavesWholeFilesAndTheNextRunFinishes)
{
    // 400 files of 64 KiB are 25 MiB to put in place, which gives the kill time to land in the
    // middle.
    const int files = 400;
    const QByteArray oldContent(64 * 1024, 'o');
    // Same length as the old content but another letter, so a file that is cut or mixed equals
    // neither.
    const QByteArray newContent(64 * 1024, 'n');
    for (int i = 0; i < files; ++i) {
        // Padded to four digits: 7 gives data/f0007.
        const QByteArray name = "data/f" + QByteArray::number(i).rightJustified(4, '0');
        ASSERT_TRUE(writeFile(path(name.constData()), oldContent));
        ASSERT_TRUE(writeFile(path(("update/" + name).constData()), newContent));
    }
    // The real program runs here, since the kill would otherwise end the test itself.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PELLAN_PROGRAM), path("tempExe/Pellan")));
    const qint64 pid = spawn(path("tempExe/Pellan"), {QStringLiteral("-byupdator")});
    ASSERT_GT(pid, 0);
    // Kill as soon as files are being put in place (the old ones kept aside).
    const bool staged = waitUntil(
        [&] {
            // The second condition ends the wait if the run was over before a poll saw an old file
            // kept aside.
            return !QDir(path("data")).entryList({QStringLiteral("*.pellan-old")}, QDir::Files).isEmpty() ||
                !QFileInfo::exists(path("update"));
        },
        20000);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(ended(pid, 5000));
    // Checked only after the kill, so that a failure here does not leave the program running.
    ASSERT_TRUE(staged);
    // An empty read counts as missing, so a file cut to nothing lands there and not under torn.
    // Both counts must be zero.
    int oldFiles = 0, newFiles = 0, torn = 0, missing = 0;
    for (int i = 0; i < files; ++i) {
        const QByteArray content =
            readFile(path(("data/f" + QByteArray::number(i).rightJustified(4, '0')).constData()));
        if (content == oldContent)
            ++oldFiles;
        else if (content == newContent)
            ++newFiles;
        else if (content.isEmpty())
            ++missing;
        else
            ++torn;
    }
    // Only printed at this point, because a kill may well leave temporary files; they must be gone
    // after the next run.
    const int leftovers = QDir(path("data")).entryList({QStringLiteral("*.pellan-*")}, QDir::Files).size();
    std::printf("after the kill: %d old, %d new, %d missing, %d torn, %d leftovers, update %s\n", oldFiles, newFiles,
                missing, torn, leftovers, QFileInfo::exists(path("update")) ? "kept" : "gone");
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(oldFiles + newFiles, files);
    // If all 400 files are new, the kill may have come after `update` was removed and the version
    // recorded, so neither is checked then.
    if (newFiles < files) {
        EXPECT_TRUE(QFileInfo::exists(path("update")));
        EXPECT_EQ(config("GLOBAL/client_version"), "1.0.0") << "recorded only once the files are in place";
    }

    QStringList told;
    // Runs on exactly what the kill left, with no repair in between.
    EXPECT_EQ(runHere(&told), 0);
    EXPECT_EQ(config("GLOBAL/client_version"), "2.0.0");
    // ASSERT stops at the first wrong file instead of printing up to 400 contents of 64 KiB.
    for (int i = 0; i < files; ++i)
        ASSERT_EQ(readFile(path(("data/f" + QByteArray::number(i).rightJustified(4, '0')).constData())), newContent);
    EXPECT_TRUE(QDir(path("data")).entryList({QStringLiteral("*.pellan-*")}, QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("update")));
}
