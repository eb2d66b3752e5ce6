/*
 * Checks what loadConfig puts into the static fields of QApplicationConfig and which mount is
 * picked for scan data. The fixture points the per-user data folder and the mount table into a
 * temporary folder, so a test prepares files or mounts, calls loadConfig and then reads the static
 * fields. Those fields outlive a test, so they mean something only after that test's own
 * loadConfig. The mount choice itself is also tested directly, on hand-made candidate lists.
 */
#include "crestaltestmain.h"
#include "qapplicationconfig.h"
#include "scandatafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

using crestal::MountCandidate;

namespace {

// Builds a candidate that qualifies: the flags readOnly, writable and queried keep their initial
// values, and MountChoice turns one of them at a time to get a candidate refused.
MountCandidate mount(const QString& path, quint64 freeBytes, const QString& type = "ext4")
{
    MountCandidate m;
    m.mountPoint = path;
    m.fsType = type;
    m.freeBytes = freeBytes;
    return m;
}

// Per-user data and mount table redirected into one temporary folder.
class ApplicationConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before anything asks for the per-user folder; otherwise loadConfig would
        // read and write the real user's config.ini.
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + "/data"));
        QDir().mkpath(tmp.path() + "/install");
        QDir().mkpath(tmp.path() + "/mountA");
        QDir().mkpath(tmp.path() + "/mountB");
        mounts = {mount(tmp.path() + "/mountA", 100), mount(tmp.path() + "/mountB", 500)};
        // The function returns the list as it is at the time of the call, so a test can still
        // change mounts after SetUp, as NoMountUsesWorkingFolder does.
        crestal::setMountTableSource([this] { return mounts; });
    }
    // The installed function holds a pointer to this fixture and must be gone before the fixture
    // is destroyed.
    void TearDown() override { crestal::setMountTableSource(nullptr); }

    // Depends on app_data_path, so it is usable only after loadConfig; userIniPath asks Qt
    // directly and also works before it.
    QString userIni() const { return QApplicationConfig::app_data_path + "/config.ini"; }
    QString storedScanDir() const
    {
        // A new QSettings object for each call, to see what was stored and not an earlier object's
        // values.
        return QSettings(userIni(), QSettings::IniFormat).value("app/scan_data_dir").toString();
    }
    static QString userIniPath()
    {
        return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + "/config.ini";
    }

    crestaltest::TempFolder tmp;
    QList<MountCandidate> mounts;
};

}  // namespace

TEST_F(ApplicationConfigTest, DefaultsWithoutInstallationFile)
{
    EXPECT_TRUE(QApplicationConfig::loadConfig(tmp.path() + "/install"));
    EXPECT_TRUE(QApplicationConfig::server_address.endsWith("/tessaly"));
    EXPECT_TRUE(QApplicationConfig::server_address_login.endsWith("/user"));
    EXPECT_TRUE(QApplicationConfig::server_address_quorvex.endsWith("/Quorvex"));
    const QString origin = QApplicationConfig::server_address.chopped(QString("/tessaly").size());
    EXPECT_TRUE(origin.startsWith("http"));
    EXPECT_EQ(QApplicationConfig::server_address_login, origin + "/user");
    EXPECT_EQ(QApplicationConfig::server_address_quorvex, origin + "/Quorvex");
    EXPECT_EQ(QApplicationConfig::version_num, "0.1.75.0");
    EXPECT_TRUE(QApplicationConfig::app_data_path.startsWith(tmp.path() + "/data"));
}

TEST_F(ApplicationConfigTest, InstallationFileValues)
{
    {
        // The inner block matters: QSettings writes its pending values when it is destroyed, so
        // the file is complete before loadConfig opens it.
        QSettings ini(tmp.path() + "/install/config.ini", QSettings::IniFormat);
        ini.setValue("server/address", "http://marking.example:81/tessaly");
        ini.setValue("server/address_login", "http://marking.example:81/user");
        ini.setValue("client/versionNum", "1.2.3.4");
    }
    EXPECT_TRUE(QApplicationConfig::loadConfig(tmp.path() + "/install"));
    EXPECT_EQ(QApplicationConfig::server_address, "http://marking.example:81/tessaly");
    EXPECT_EQ(QApplicationConfig::server_address_login, "http://marking.example:81/user");
    EXPECT_TRUE(QApplicationConfig::server_address_quorvex.endsWith("/Quorvex"));  // unset: default
    EXPECT_EQ(QApplicationConfig::version_num, "1.2.3.4");
    // Three values were stored above; a fourth key would mean that loadConfig had written a
    // default back.
    EXPECT_EQ(QSettings(tmp.path() + "/install/config.ini", QSettings::IniFormat).allKeys().size(), 3)
        << "the installation file is never written";
}

// The stored scan-data folder: kept when it exists, replaced (and written
// back) by the folder on the roomiest mount when it does not.
TEST_F(ApplicationConfigTest, ScanDataFolderStoredOrChosen)
{
    const QString existing = tmp.path() + "/kept scans";
    QDir().mkpath(existing);
    // mountB has 500 free bytes against 100 on mountA, so the replacement folder must be there.
    const QString chosen = tmp.path() + "/mountB/" + QString::fromUtf8("Quillet扫描数据");
    struct Case {
        const char* name;
        QString stored;
        bool storeIt;
        QString expected;
    } cases[] = {
        {"existing folder kept", existing, true, existing},
        {"deleted folder replaced", tmp.path() + "/gone", true, chosen},
        {"empty value", QString(""), true, chosen},
        {"nothing stored", QString(), false, chosen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before each pass, so that finding the folder afterwards proves this loadConfig
        // created it and not the row before.
        QDir(chosen).removeRecursively();
        const QString ini = userIniPath();
        QFile::remove(ini);
        // The last row leaves the key out altogether, while the third stores an empty text; both
        // must lead to the chosen folder.
        if (c.storeIt)
            QSettings(ini, QSettings::IniFormat).setValue("app/scan_data_dir", c.stored);
        EXPECT_TRUE(QApplicationConfig::loadConfig(tmp.path() + "/install"));
        EXPECT_EQ(QApplicationConfig::app_scan_data_path, c.expected);
        EXPECT_TRUE(QFileInfo(c.expected).isDir());
        // The path has to be in the user's file as well, so the next start finds it stored and
        // keeps it even if another mount has more room by then.
        EXPECT_EQ(storedScanDir(), c.expected);
    }
}

TEST(ScanDataFolder, MountChoice)
{
    // The refused mounts have 900 free bytes against 10 on /a, so they would win if the one flag
    // changed here were not looked at.
    auto ro = mount("/ro", 900);
    ro.readOnly = true;
    auto locked = mount("/locked", 900);
    locked.writable = false;
    auto failed = mount("/card", 900);
    failed.queried = false;
    // Free space has to be strictly greater to replace an earlier mount, so of two with 50 bytes
    // the first stays. A mount with 0 bytes is not taken even when it is the only one, and the
    // answer is then empty.
    struct Case {
        const char* name;
        QList<MountCandidate> mounts;
        QString expected;
    } cases[] = {
        {"most free wins", {mount("/a", 10), mount("/b", 30), mount("/c", 20)}, "/b"},
        {"tie keeps the first", {mount("/c", 50), mount("/d", 50)}, "/c"},
        {"failed query skipped", {mount("/a", 10), failed}, "/a"},
        {"read-only skipped", {mount("/a", 10), ro}, "/a"},
        {"unwritable skipped", {mount("/a", 10), locked}, "/a"},
        {"pseudo and memory file systems skipped",
         {mount("/a", 10), mount("/proc", 900, "proc"), mount("/dev/shm", 900, "tmpfs")},
         "/a"},
        {"no free byte never chosen", {mount("/full", 0)}, ""},
        {"nothing qualifies", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(crestal::chooseScanDataRoot(c.mounts), c.expected);
    }
    // The root "/" must not produce a double slash. With no usable mount, no slash is put in front
    // either, which leaves a relative path.
    EXPECT_EQ(crestal::defaultScanDataPath({mount("/", 5)}), QString::fromUtf8("/Quillet扫描数据"));
    EXPECT_EQ(crestal::defaultScanDataPath({mount("/d", 0)}), QString::fromUtf8("Quillet扫描数据"));
}

// With no usable mount the bare folder name is used, under the working folder.
TEST_F(ApplicationConfigTest, NoMountUsesWorkingFolder)
{
    mounts.clear();
    const QString before = QDir::currentPath();
    // An ASSERT, because going on after a failure would create the scan folder in whatever folder
    // the tests were started from.
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    QFile::remove(userIniPath());
    EXPECT_TRUE(QApplicationConfig::loadConfig(tmp.path() + "/install"));
    // The working folder belongs to the whole process, so it is put back at once; the relative
    // result is therefore looked up under tmp below.
    QDir::setCurrent(before);
    EXPECT_EQ(QApplicationConfig::app_scan_data_path, QString::fromUtf8("Quillet扫描数据"));
    EXPECT_TRUE(QFileInfo(tmp.path() + "/" + QString::fromUtf8("Quillet扫描数据")).isDir());
}

// The real mount table of this machine yields a writable, existing choice.
TEST(ScanDataFolder, RealMountTableChoiceIsWritable)
{
    const QString root = crestal::chooseScanDataRoot(crestal::readMountTable());
    if (root.isEmpty())
        GTEST_SKIP() << "no writable mount for this user";
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_TRUE(QFileInfo(root).isWritable());
}
