/*
 * Writes small ini files under /tmp and checks what the Windows-style profile functions read from
 * them and write to them. The read tests share one sample text and look values up in it by section
 * and key. The write tests start from an absent or an old file and read the result back through
 * the platform helpers. Each test works on files of its own and removes them when it runs to its
 * end, so the tests can run in any order.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process id keeps parallel runs apart and the static counter keeps calls within one run
// apart: the first path ends in _0.ini, the next in _1.ini.
std::string tempIni(const std::string& content)
{
    static int n = 0;
    std::string path = "/tmp/profile_test_" + std::to_string(::getpid()) + "_" + std::to_string(n++) + ".ini";
    // The temporary stream dies at the end of this statement, which flushes and closes the file
    // before a reader gets the path.
    std::ofstream(path) << content;
    return path;
}

// The text begins with a UTF-8 byte order mark, so [GLOBAL] is found only if the reader skips
// those three bytes. Line ends are mixed, CR LF first and plain LF later, and server_url has two
// blanks after its value.
const char* kSample = "\xEF\xBB\xBF[GLOBAL]\r\n"
                      "server_url = http://127.0.0.1:9000/reportTask  \r\n"
                      "limiterror=5\r\n"
                      "quoted=\"a,b,c\"\n"
                      "single='x'\n"
                      "digits=42abc\n"
                      "letters=abc\n"
                      "negative=-7\n"
                      "empty=\n"
                      "; comment=ignored\n"
                      "[SESSIONID]\n"
                      "session_id=AbC123\n";

}  // namespace

TEST(Profile, ReadsStringsWithWin32Rules)
{
    std::string f = tempIni(kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        const char* expected;
    } cases[] = {
        {"GLOBAL", "server_url", "", "http://127.0.0.1:9000/reportTask"},
        {"global", "SERVER_URL", "", "http://127.0.0.1:9000/reportTask"},  // case-insensitive
        {"GLOBAL", "quoted", "", "a,b,c"},
        {"GLOBAL", "single", "", "x"},
        {"GLOBAL", "empty", "dflt", ""},          // present but empty is not missing
        {"GLOBAL", "missing", "dflt  ", "dflt"},  // trailing blanks of the default dropped
        {"GLOBAL", "comment", "none", "none"},
        {"NOSECTION", "server_url", "d", "d"},
        {"SESSIONID", "session_id", "", "AbC123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        char buf[256];
        DWORD n = GetPrivateProfileString(c.section, c.key, c.def, buf, sizeof buf, f.c_str());
        EXPECT_STREQ(buf, c.expected);
        // The returned length leaves out the terminating null: 5 for "a,b,c", 0 for the empty
        // value.
        EXPECT_EQ(n, std::string(c.expected).size());
    }
    std::remove(f.c_str());
}

TEST(Profile, CutsToBufferAndHandlesMissingFile)
{
    std::string f = tempIni(kSample);
    char buf[8];
    DWORD n = GetPrivateProfileString("GLOBAL", "server_url", "", buf, sizeof buf, f.c_str());
    EXPECT_EQ(n, 7u);
    EXPECT_STREQ(buf, "http://");
    EXPECT_EQ(GetPrivateProfileString("GLOBAL", "server_url", "", buf, 0, f.c_str()), 0u);

    // A default is cut like a stored value: the eight letters of "fallback" become seven.
    n = GetPrivateProfileString("GLOBAL", "k", "fallback", buf, sizeof buf, "/nonexistent/x.ini");
    EXPECT_STREQ(buf, "fallbac");
    EXPECT_EQ(n, 7u);
    std::remove(f.c_str());
}

TEST(Profile, ReadsIntegersFromLeadingDigits)
{
    std::string f = tempIni(kSample);
    // Reading stops at the first non-digit, so "42abc" gives 42. Text without leading digits gives
    // 0, not the default; only an empty or missing value gives the default.
    struct Case {
        const char* key;
        int def;
        int expected;
    } cases[] = {
        {"limiterror", 3, 5}, {"digits", 3, 42}, {"letters", 3, 0},
        {"negative", 3, -7},  {"empty", 3, 3},   {"missing", 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(int(GetPrivateProfileInt("GLOBAL", c.key, c.def, f.c_str())), c.expected);
    }
    std::remove(f.c_str());
}

TEST(Profile, ListsSectionsAndKeys)
{
    std::string f = tempIni(kSample);
    char buf[64];
    DWORD n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, f.c_str());
    // Each name is followed by its own null: 6 + 1 for GLOBAL and 9 + 1 for SESSIONID make 17. The
    // length must be given, since the literal would otherwise end at the first null.
    EXPECT_EQ(std::string(buf, n), std::string("GLOBAL\0SESSIONID\0", 17));
    // One more null, not counted in n, closes the list.
    EXPECT_EQ(buf[n], 0);
    auto keys = platform::profileKeys(f, "SESSIONID");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], "session_id");
    std::remove(f.c_str());
}

TEST(Profile, WritesUpdatesAndDeletes)
{
    std::string f = tempIni("");
    std::remove(f.c_str());  // the writer creates the file
    ASSERT_TRUE(WritePrivateProfileString("GLOBAL", "a", "1", f.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("GLOBAL", "b", "2", f.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("OTHER", "c", "3", f.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("global", "A", "10", f.c_str()));  // replaces a
    EXPECT_EQ(platform::profileString(f, "GLOBAL", "a"), "10");
    EXPECT_EQ(platform::profileString(f, "GLOBAL", "b"), "2");
    EXPECT_EQ(platform::profileString(f, "OTHER", "c"), "3");
    // Still two keys: "A" in "global" matched "a" in "GLOBAL" instead of adding a third.
    EXPECT_EQ(platform::profileKeys(f, "GLOBAL").size(), 2u);

    // A null value deletes the key, so the next read falls back to its default.
    ASSERT_TRUE(WritePrivateProfileString("GLOBAL", "b", nullptr, f.c_str()));
    EXPECT_EQ(platform::profileString(f, "GLOBAL", "b", "gone"), "gone");
    // A null key deletes the whole section, including "a", which was still in it.
    ASSERT_TRUE(WritePrivateProfileString("GLOBAL", nullptr, nullptr, f.c_str()));
    EXPECT_EQ(platform::profileSections(f), std::vector<std::string>{"OTHER"});
    EXPECT_FALSE(WritePrivateProfileString(nullptr, "x", "y", f.c_str()));
    std::remove(f.c_str());
}

// The settings files hold the session id and the cloud keys: whatever the
// umask, and whatever a file was before, a write leaves it the user's alone.
TEST(Profile, WrittenFilesAreTheUsersAlone)
{
    struct Case {
        const char* name;
        bool existing;
        mode_t before;
    } cases[] = {
        {"new file", false, 0},
        {"readable by all", true, 0644},
        {"writable by the group", true, 0664},
    };
    // Under this umask a file created the usual way would be 0644, so a result of 0600 must come
    // from the writer itself. The umask belongs to the whole process, hence the saved value that
    // is put back at the end.
    const mode_t umaskBefore = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string f = tempIni("[SESSIONID]\nsession_id=old\n");
        if (c.existing)
            ASSERT_EQ(::chmod(f.c_str(), c.before), 0);
        else
            std::remove(f.c_str());
        ASSERT_TRUE(WritePrivateProfileString("SESSIONID", "session_id", "secret-1", f.c_str()));
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(platform::profileString(f, "SESSIONID", "session_id"), "secret-1");
        std::remove(f.c_str());
    }
    ::umask(umaskBefore);
}
