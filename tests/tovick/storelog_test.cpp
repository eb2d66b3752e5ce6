/*
 * Drives the log writer, the text helpers and the built-in template databases through their public
 * functions and checks what they return or leave on disk. The fixture tests work in a temporary
 * program folder, which is process-wide state: SetUp points the store at it before the body runs,
 * and TearDown resets it along with the injected process clock. The two plain text tests need
 * neither folder nor clock.
 */
#include "store/moduleresource.h"
#include "store/storelog.h"

#include "storetestsupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

using namespace storetest;

namespace {

class StoreLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmp = makeTempFolder();
        platform::setProgramFolder(tmp);
    }
    void TearDown() override
    {
        // The clock set by a test captures a local of its body by reference. That local is gone by
        // now, so the function must be dropped before anything logs again.
        storelog::setProcessClockForTest(nullptr);
        platform::setProgramFolder("");
        removeTree(tmp);
    }
    std::string tmp;
};

TEST_F(StoreLogTest, LinesCarryTheTimePrefixAndEndInCrLf)
{
    WriteLog("insertScanFile 01");
    WriteLog(-5);
    WriteLog(7u);
    WriteLog(123456L);
    WriteLog(std::string("上传文件数量"));

    std::vector<std::string> files = listFolder(tmp + "/wzq");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0], std::regex("[0-9]{14}log\\.txt"))) << files[0];
    EXPECT_EQ(GetLogFilePath(), tmp + "/wzq/" + files[0]);

    std::string log = readLog(tmp);
    // getline removes the \n and leaves the \r, so a full match proves CR LF. The dot does not
    // match \r, so the captured value cannot swallow it.
    std::regex line("\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\] (.*)\r");
    std::vector<std::string> values;
    std::stringstream ss(log);
    for (std::string l; std::getline(ss, l);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        values.push_back(m[1]);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"insertScanFile 01", "-5", "7", "123456", "上传文件数量"}));
}

TEST_F(StoreLogTest, StampRenewsOnlyAfterFiveHoursOfProcessTime)
{
    // Fixed process clock: the renewal is decided by it alone. The stamp has
    // one-second resolution, so the renewed name differs only when the wall
    // clock moved on too; wait for that before crossing the limit.
    int64_t now = 10'000'000'000;  // far beyond any real renewal time
    storelog::setProcessClockForTest([&now] { return now; });
    std::string first = GetLogFilePath();
    now += 60 * 1000;  // a minute later: same file
    EXPECT_EQ(GetLogFilePath(), first);
    now += 18000000 - 60 * 1000;  // exactly five hours after the renewal: not yet
    EXPECT_EQ(GetLogFilePath(), first);
    // Only the wall clock moves here. The unchanged path that follows shows that real time alone
    // does not renew the stamp.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(GetLogFilePath(), first);
    // Now 18,001,000 ms after the first call, past the limit of 18,000,000 that the equal case
    // above did not cross.
    now += 1000;  // five hours and one second
    std::string second = GetLogFilePath();
    EXPECT_NE(second, first);
    now += 1000;
    EXPECT_EQ(GetLogFilePath(), second);
}

TEST(StoreText, SplitStringKeepsEmptyPieces)
{
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    // n separators give n + 1 pieces: "/a.jpg;/b.jpg;" has two and yields a third, empty piece,
    // and empty text still yields one.
    std::vector<Case> cases = {
        {"", {""}},       {";", {"", ""}}, {"a;b", {"a", "b"}}, {"/a.jpg;/b.jpg;", {"/a.jpg", "/b.jpg", ""}},
        {"one", {"one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The entry already present must survive, since SplitString appends to the list.
        std::vector<std::string> list = {"before"};
        SplitString(c.text, ";", list);
        std::vector<std::string> expected = {"before"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(list, expected);
    }
}

TEST(StoreText, ConversionsPassValidTextThrough)
{
    for (std::string text : {"abc 123", "考号冲突", ""}) {
        EXPECT_EQ(AnsiToUtf8(text), text);
        EXPECT_EQ(Utf8ToAnsi(text), text);
    }
}

TEST_F(StoreLogTest, ResourcesAreTheTwoTemplateDatabases)
{
    for (int id : {IDR_DATABASE_FILE, IDR_DATABASE_RESULT}) {
        SCOPED_TRACE(id);
        // A null buffer asks for the size only; the second call copies that many bytes into a
        // buffer of this size.
        int size = ReadModuleResource("database", id, nullptr);
        ASSERT_GT(size, 0);
        EXPECT_EQ(size % 1024, 0);
        std::vector<char> bytes(size_t(size), 0);
        EXPECT_EQ(ReadModuleResource("database", id, bytes.data()), size);
        EXPECT_EQ(std::string(bytes.data(), 15), "SQLite format 3");
    }
    // Type and id must both match: an unknown id and a wrong type each give -1, so 0 is not the
    // failure value here.
    EXPECT_EQ(ReadModuleResource("database", 1006, nullptr), -1);
    EXPECT_EQ(ReadModuleResource("picture", IDR_DATABASE_FILE, nullptr), -1);

    EXPECT_EQ(ExtractResourceToFile("database", 1006, tmp + "/x.db3"), 0);
    EXPECT_FALSE(platform::fileExists(tmp + "/x.db3"));
    // Extraction reports 1 for success and 0 for failure, here because the target's folder does
    // not exist.
    EXPECT_EQ(ExtractResourceToFile("database", IDR_DATABASE_FILE, tmp + "/nofolder/x.db3"), 0);
    EXPECT_EQ(ExtractResourceToFile("database", IDR_DATABASE_FILE, tmp + "/f.db3"), 1);
    EXPECT_TRUE(platform::fileExists(tmp + "/f.db3"));
    EXPECT_FALSE(platform::fileExists(tmp + "/f.db3.part"));
}

}  // namespace
