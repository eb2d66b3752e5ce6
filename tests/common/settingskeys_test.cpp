/*
 * Checks how settings are read from an ini file: a stored value comes first, then the default in
 * the key table, then the fallback the caller brings. The tests that read settings write their ini
 * text with freshIni, pass its path to the settings functions and remove the file at the end. They
 * share no file, but TemplateRoot changes XDG_DATA_HOME for the whole process and has to unset it
 * again.
 */
#include "settingskeys.h"

#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Writes the content to a new file and returns its path; the caller removes it. The process id
// keeps parallel runs apart and the counter keeps calls within one run apart.
std::string freshIni(const std::string& content = "")
{
    static int n = 0;
    std::string p = "/tmp/settings_test_" + std::to_string(::getpid()) + "_" + std::to_string(n++) + ".ini";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anyone reads it.
    std::ofstream(p) << content;
    return p;
}
}  // namespace

TEST(SettingsKeys, TableIsCompleteAndUnique)
{
    std::set<std::string> paths;
    // insert reports false for a path already in the set, so a duplicate key fails here under its
    // own name.
    for (const settings::Key* k : settings::configKeys())
        EXPECT_TRUE(paths.insert(k->path()).second) << k->path();
    // Adding a key to the table or taking one out means changing this number too.
    EXPECT_EQ(paths.size(), 39u);
    EXPECT_EQ(settings::GLOBAL::server_url.path(), "/GLOBAL/server_url");
}

TEST(SettingsKeys, ProfileDefaultsAndValues)
{
    std::string f = freshIni();
    // Fallback and table default are both 3 here, so this line cannot tell which one answered;
    // IntegerReadersShareTheTableDefault separates them with 7.
    EXPECT_EQ(settings::readProfileInt(settings::GLOBAL::limiterror, 3, f), 3);
    ASSERT_TRUE(settings::writeProfile(settings::GLOBAL::limiterror, "5", f));
    EXPECT_EQ(settings::readProfileInt(settings::GLOBAL::limiterror, 3, f), 5);
    EXPECT_EQ(settings::readProfile(settings::GLOBAL::server_url, f), "http://127.0.0.1:8080/reportTask");
    EXPECT_EQ(settings::readProfile(settings::threadPool::minNumOfThread, f), "2");
    EXPECT_EQ(settings::readProfile(settings::threadPool::maxNumOfThread, f), "100");
    EXPECT_EQ(settings::readProfile(settings::client::versionNum, f), "0.1.75.0");
    EXPECT_EQ(settings::readProfile(settings::SESSIONID::session_id, f), "");
    std::remove(f.c_str());
}

TEST(SettingsKeys, CloudSettingsHaveNoBuiltInSecret)
{
    std::string f = freshIni();
    settings::CloudSettings s = settings::readCloudSettings(f);
    EXPECT_TRUE(s.publicKey.empty());
    EXPECT_TRUE(s.privateKey.empty());
    EXPECT_EQ(s.provider, settings::CloudProvider::Cos);  // unset YunService is "QQYUN"
    EXPECT_EQ(s.region, "ap-beijing");
    std::remove(f.c_str());
}

TEST(SettingsKeys, CloudVariantAndProvider)
{
    // The first two rows have "/dev/" or "test." in server_url and expect the test variant; the
    // last two leave the address unset and do not. An unknown YunService such as OTHER ends up as
    // Cos, and the region stored in that row wins over the built-in one.
    struct Case {
        const char* ini;
        settings::CloudProvider provider;
        bool test;
        const char* region;
    } cases[] = {
        {"[GLOBAL]\nserver_url=https://marking.example.org/dev/reportTask\n", settings::CloudProvider::Cos, true,
         "ap-shanghai"},
        {"[GLOBAL]\nserver_url=https://test.example.org/x\n[USER]\nYunService=UCLOUD\n", settings::CloudProvider::UFile,
         true, "ap-shanghai"},
        {"[USER]\nYunService=UCLOUD\n", settings::CloudProvider::UFile, false, "ap-shanghai"},
        {"[USER]\nYunService=OTHER\n[UCLOUD]\nregion=ap-guangzhou\npublic_key=pk\nappid=1250000000123\n",
         settings::CloudProvider::Cos, false, "ap-guangzhou"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        std::string f = freshIni(c.ini);
        settings::CloudSettings s = settings::readCloudSettings(f);
        EXPECT_EQ(s.provider, c.provider);
        EXPECT_EQ(s.testVariant, c.test);
        EXPECT_EQ(s.region, c.region);
        // No row stores a bucket, so the name must be the default belonging to the provider and
        // variant just checked.
        EXPECT_EQ(s.bucketName, settings::cloudDefaults(c.provider, c.test).bucketName);
        std::remove(f.c_str());
    }
    std::string f = freshIni("[UCLOUD]\npublic_key=pk\nappid=1250000000123\n");
    settings::CloudSettings s = settings::readCloudSettings(f);
    EXPECT_EQ(s.publicKey, "pk");
    // The number is far above 4294967295, so reading it through a 32-bit integer would change it.
    EXPECT_EQ(s.appId, 1250000000123ULL);
    std::remove(f.c_str());
}

// A reader that brings its own fallback still gets the table's default.
TEST(SettingsKeys, IntegerReadersShareTheTableDefault)
{
    std::string f = freshIni();
    EXPECT_EQ(settings::readProfileInt(settings::GLOBAL::limiterror, f), 3);
    // The caller's 7 is ignored because the table has 3 for this key; user_id below has no table
    // default, so there the caller's 9 is used.
    EXPECT_EQ(settings::readProfileInt(settings::GLOBAL::limiterror, 7, f), 3);
    EXPECT_EQ(settings::readProfileInt(settings::threadPool::maxNumOfThread, f), 100);
    EXPECT_EQ(settings::readProfileInt(settings::SESSIONID::user_id, 9, f), 9) << "no table default";
    ASSERT_TRUE(settings::writeProfile(settings::GLOBAL::limiterror, "5", f));
    EXPECT_EQ(settings::readProfileInt(settings::GLOBAL::limiterror, 7, f), 5);
    std::remove(f.c_str());
}

// The template folder: the Windows default lands under the user's data folder.
TEST(SettingsKeys, TemplateRoot)
{
    // Only the path is needed: this folder is not created here, and the expected roots below it
    // are compared as text.
    const std::string data = "/tmp/settings_data_" + std::to_string(::getpid());
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string existing = "/tmp/settings_existing_" + std::to_string(::getpid());
    ::mkdir(existing.c_str(), 0777);
    // A stored folder counts only if it exists; an empty or missing one gives the data folder. The
    // name is appended to the stored text as it stands: "/tmp/x/" gives "/tmp/x/OrvoMuban", but
    // "/tmp/x" gives "/tmp/xOrvoMuban".
    struct Case {
        std::string ini;
        std::string root;
    } cases[] = {
        {"", data + "/OrvoMuban"},
        {"[GLOBAL]\nmubanPath=\n", data + "/OrvoMuban"},
        {"[GLOBAL]\nmubanPath=/no/such/folder/\n", data + "/OrvoMuban"},
        {"[GLOBAL]\nmubanPath=" + existing + "/\n", existing + "/OrvoMuban"},
        {"[GLOBAL]\nmubanPath=" + existing + "\n", existing + "OrvoMuban"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        std::string f = freshIni(c.ini);
        EXPECT_EQ(settings::templateRoot(f), c.root);
        std::remove(f.c_str());
    }
    // The literal holds doubled backslashes, as in D:\\Orvo\\Muban. The drive is dropped, each
    // pair becomes one slash and the rest lands under the data folder; a path that already starts
    // with a slash comes back unchanged.
    EXPECT_EQ(settings::localFolder("D:\\\\Orvo\\\\Muban"), data + "/Orvo/Muban");
    EXPECT_EQ(settings::localFolder("/srv/x"), "/srv/x");
    ::rmdir(existing.c_str());
    ::unsetenv("XDG_DATA_HOME");
}
