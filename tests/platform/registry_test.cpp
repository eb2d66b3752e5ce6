/*
 * Checks the registry functions, which keep their keys in a folder on disk, and the desktop files
 * made from a URL protocol key. The fixture gives each test a fresh temporary folder for both.
 * Tests write through setString or the Reg calls, then read back through the platform helper or
 * from the generated files.
 */
#include "platform/registry.h"

#include "platform/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates or opens the key, stores one string and closes the key, returning the code of the create
// or set call that failed. A null name stands for the key's default value.
LONG setString(HKEY root, const std::u16string& key, const char16_t* name, const std::u16string& value)
{
    HKEY h = nullptr;
    LONG rc = RegCreateKeyExW(root, key.c_str(), &h);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The size is in bytes and counts the terminating null: "plain" is (5 + 1) * 2 = 12.
    rc = RegSetValueExW(h, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD((value.size() + 1) * 2));
    RegCloseKey(h);
    return rc;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so it needs a writable array, not a literal.
        char tmpl[] = "/tmp/registrytest.XXXXXX";
        root_ = mkdtemp(tmpl);
        platform::setRegistryFolder(root_ + "/registry");
        platform::setDesktopFolders(root_ + "/data", root_ + "/config");
    }
    void TearDown() override
    {
        // These folders are settings of the process, not of the fixture, so they are reset before
        // the directory they point into is removed.
        platform::setRegistryFolder("");
        platform::setDesktopFolders("", "");
        std::filesystem::remove_all(root_);
    }
    std::string root_;
};

}  // namespace

TEST_F(Registry, StringValuesComeBackExactly)
{
    const std::u16string values[] = {u"plain", u"  blanks around  ", u"\"quoted\" \"%1\"", u"客户端", u"", u"a=b;c"};
    for (const auto& v : values) {
        SCOPED_TRACE(platform::utf16ToUtf8(v));
        ASSERT_EQ(setString(HKEY_CURRENT_USER, u"Soft\\Key", u"Name", v), ERROR_SUCCESS);
        std::string back;
        // Key and value names are case-insensitive.
        ASSERT_TRUE(platform::registryValue(HKEY_CURRENT_USER, "soft\\KEY", "name", back));
        // The empty string is a case of its own: the value must be found and come back empty,
        // unlike the missing ones below.
        EXPECT_EQ(back, platform::utf16ToUtf8(v));
    }
    std::string none;
    EXPECT_FALSE(platform::registryValue(HKEY_CURRENT_USER, "Soft\\Key", "Other", none));
    EXPECT_FALSE(platform::registryValue(HKEY_CURRENT_USER, "Soft\\Missing", "Name", none));
}

TEST_F(Registry, RefusesWhatCannotBeKept)
{
    EXPECT_EQ(setString(HKEY_CURRENT_USER, u"K", u"N", u"two\nlines"), ERROR_INVALID_PARAMETER);
    // The literal holds two backslashes in a row, which leaves an empty name between A and B.
    EXPECT_EQ(setString(HKEY_CURRENT_USER, u"A\\\\B", u"N", u"x"), ERROR_INVALID_PARAMETER);
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"K", &h), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    // Four bytes are "x" and its null in UTF-16, so the data is valid and the closed handle is the
    // reason for the refusal.
    EXPECT_EQ(RegSetValueExW(h, u"N", REG_SZ, reinterpret_cast<const BYTE*>(u"x"), 4), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, NoRightsToTheFolderMeansNoKey)
{
    // A plain file stands where a parent folder is needed, so creation fails even for root, whom
    // permission bits would not stop.
    std::ofstream(root_ + "/file") << "x";
    platform::setRegistryFolder(root_ + "/file/registry");
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Orvo", &h), ERROR_ACCESS_DENIED);
    EXPECT_EQ(h, nullptr);
}

// A protocol handler of the classes root is handed to the desktop, with the
// program path quoted as desktop entries quote it.
TEST_F(Registry, UrlProtocolBecomesTheDesktopsSchemeHandler)
{
    const std::u16string path = u"/opt/my suite/100%$Varnel";
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"Orvo", u"URL Protocol", path), ERROR_SUCCESS);
    // The protocol value alone makes no entry, as there is no command to run yet.
    EXPECT_FALSE(std::filesystem::exists(root_ + "/data/applications/orvo-url-handler.desktop"));
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"Orvo", nullptr, u"客户端"), ERROR_SUCCESS);
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"Orvo\\shell\\open\\command", nullptr, u"\"" + path + u"\" \"%1\""),
              ERROR_SUCCESS);
    std::string entry = readFile(root_ + "/data/applications/orvo-url-handler.desktop");
    // In the file the percent sign is doubled, because a single one starts a field code. The
    // dollar sign has two backslashes: one from quoting the argument, doubled by the escaping of
    // string values. "%1" has become %u.
    EXPECT_NE(entry.find("Exec=\"/opt/my suite/100%%\\\\$Varnel\" %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/orvo;\n"), std::string::npos);
    EXPECT_NE(entry.find("Name=客户端\n"), std::string::npos);
    std::string mime = readFile(root_ + "/config/mimeapps.list");
    EXPECT_NE(mime.find("[Default Applications]"), std::string::npos);
    EXPECT_NE(mime.find("x-scheme-handler/orvo=orvo-url-handler.desktop"), std::string::npos);
}
