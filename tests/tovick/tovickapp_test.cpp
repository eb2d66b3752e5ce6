#include "pipeline/librarysettings.h"
#include "pipeline/tovickapp.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "store/databaseholdermanager.h"
#include "store/storelog.h"
#include "tovick.h"
#include "ucloudsdk.h"

#include "standinserver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// A program folder, a client folder and a data root of their own.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tovick-start-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
        for (const char* sub : {"/prog", "/client", "/data"})
            ASSERT_EQ(::mkdir((root + sub).c_str(), 0755), 0);
        platform::setProgramFolder(root + "/prog");
        programIni = root + "/prog/config.ini";
        clientIni = root + "/client/config.ini";
        ASSERT_EQ(
            SetConfig("http://127.0.0.1:1/reportTask", "http://127.0.0.1:1/upload", root + "/client", root + "/data"),
            0);
    }
    // The kit's configuration and the program folder outlive the fixture object, so both are reset
    // here; otherwise the next test would start with this one's keys and a folder that has been
    // deleted.
    void TearDown() override
    {
        ufile_sdk_cleanup();
        platform::setProgramFolder("");
        std::string cmd = "rm -rf '" + root + "'";
        (void)std::system(cmd.c_str());
    }
    // A null value removes the key, which is how the "key missing" rows are made.
    void program(const char* section, const char* key, const char* value)
    {
        WritePrivateProfileString(section, key, value, programIni.c_str());
    }
    std::string root, programIni, clientIni;
};

bool isDir(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST_F(StartUp, CloudProfileChoice)
{
    struct Case {
        const char* name;
        const char* yun;  // nullptr: key missing
        const char* serverUrl;
        int company;
        const char* region;
        const char* bucket;
    };
    // Stays set for every row: the company 1 rows expect it as their bucket, while the company 0
    // rows must ignore it and get a built-in name.
    program("UCLOUD", "bucket_host", "orvo-cos-1250000000");
    // Neighbouring rows differ in one detail. "ucloud" instead of "UCLOUD" already gives company
    // 1, and "/devtools/x" moves the region to ap-shanghai while "/Dev" leaves it at ap-beijing,
    // so both comparisons heed case.
    std::vector<Case> cases = {
        {"UCLOUD exactly", "UCLOUD", "https://marking.example/api", 0, "ap-shanghai", "orvo-scan"},
        {"UFile test server", "UCLOUD", "https://test.marking.example/api", 0, "ap-shanghai", "orvo-scan-test"},
        {"lower case", "ucloud", "https://marking.example/api", 1, "ap-beijing", "orvo-cos-1250000000"},
        {"empty value", "", "https://marking.example/api", 1, "ap-beijing", "orvo-cos-1250000000"},
        {"missing key", nullptr, "https://marking.example/api", 1, "ap-beijing", "orvo-cos-1250000000"},
        {"devtools path", "QQYUN", "https://marking.example/devtools/x", 1, "ap-shanghai", "orvo-cos-1250000000"},
        {"Dev is not dev", "QQYUN", "https://marking.example/Dev", 1, "ap-beijing", "orvo-cos-1250000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ini file is kept between rows, so both keys are rewritten each time; the null row
        // also has to clear the empty value left by the row before it.
        program("USER", "YunService", c.yun);
        program("GLOBAL", "server_url", c.serverUrl);
        CloudProfile p = readCloudProfile(programIni);
        EXPECT_EQ(p.company, c.company);
        EXPECT_EQ(p.region, c.region);
        EXPECT_EQ(p.bucketName, c.bucket);
    }
    // Set keys win over the defaults.
    program("USER", "YunService", "UCLOUD");
    program("GLOBAL", "bucket_name", "school-bucket");
    program("UCLOUD", "region", "cn-bj");
    program("GLOBAL", "ucloud_domain", "https://files.example/");
    CloudProfile p = readCloudProfile(programIni);
    EXPECT_EQ(p.bucketName, "school-bucket");
    EXPECT_EQ(p.region, "cn-bj");
    EXPECT_EQ(p.objectUrlPrefix, "https://files.example/");
}

TEST_F(StartUp, InitQuilletSetsUpTheExamAndTheCloudKit)
{
    standin::StandInServer store;
    ASSERT_TRUE(store.start());
    store.setCloudKeys("pub-1", "priv-1");
    std::string host = "http://localhost:" + std::to_string(store.port());
    WritePrivateProfileString("scanAnswerCard", "school_id", "4401", clientIni.c_str());
    WritePrivateProfileString("SESSIONID", "session_id", "sessABC123", clientIni.c_str());
    program("UCLOUD", "public_key", "pub-1");
    program("UCLOUD", "private_key", "priv-1");
    program("UCLOUD", "file_host", host.c_str());
    program("GLOBAL", "ucloud_domain", "https://files.example/");
    std::string image = root + "/page.jpg";
    std::ofstream(image) << "JPEG";

    struct Case {
        const char* yun;
        const char* appid;
        const char* bucketHost;
        std::string storedBucket;
    };
    // In the first round bucket_host plays no part in the bucket name. In the second the object
    // must land under bucket_host and appid joined by a dash: "orvo-cos" and "1250000000" give
    // "orvo-cos-1250000000".
    for (Case c : {Case{"UCLOUD", "", "api.ucloud.example", "orvo-scan"},
                   Case{"QQYUN", "1250000000", "orvo-cos", "orvo-cos-1250000000"}}) {
        SCOPED_TRACE(c.yun);
        program("USER", "YunService", c.yun);
        program("UCLOUD", "appid", c.appid);
        program("UCLOUD", "bucket_host", c.bucketHost);
        ASSERT_EQ(InitQuillet("7301"), 0);

        LibrarySettings s = librarySettings();
        EXPECT_EQ(s.examId, L"7301");
        std::string folder = root + "/data/7301";
        // Widening byte by byte is right only because the temporary path is plain ASCII.
        EXPECT_EQ(s.examFolder, std::wstring(folder.begin(), folder.end()));
        EXPECT_EQ(s.schoolId, L"4401");
        EXPECT_EQ(s.sessionId, L"sessABC123");
        // This is the first argument SetUp gave to SetConfig; the test writes no server_url to the
        // ini.
        EXPECT_EQ(s.serverUrl, L"http://127.0.0.1:1/reportTask");
        EXPECT_EQ(s.objectUrlPrefix, "https://files.example/");
        EXPECT_TRUE(isDir(root + "/data/7301"));
        EXPECT_EQ(CDataBaseHolderManager::GetInstance()->rootFolder(), root + "/data/7301");

        // The kit now puts where the callers will: the settings' bucket.
        ufile_error e = ufile_put_file_by_filepath(s.bucketName.c_str(), "orvo/upload-rs/k.jpg", "", image.c_str());
        EXPECT_EQ(e.code, 200) << e.message;
        std::string stored;
        EXPECT_TRUE(store.upload("/" + c.storedBucket + "/orvo/upload-rs/k.jpg", stored));
    }

    // An existing exam folder is used as it is.
    std::ofstream(root + "/data/7301/keep.txt") << "x";
    ASSERT_EQ(InitQuillet("7301"), 0);
    EXPECT_TRUE(platform::fileExists(root + "/data/7301/keep.txt"));

    // An appid that is no number leaves the kit without a configuration.
    program("UCLOUD", "appid", "12ab");
    // The exam setup still reports success; the bad appid shows only at the next put. Since the
    // rounds above had configured the kit, the error also proves that the old configuration is
    // gone.
    EXPECT_EQ(InitQuillet("7301"), 0);
    EXPECT_EQ(ufile_put_file_by_filepath("orvo-cos", "k.jpg", "", image.c_str()).code, UFILE_ERROR_NOT_INITIALIZED);
}

TEST_F(StartUp, IdsThatAreNotPlainNamesAreRefused)
{
    // The id becomes a folder name under the data root, so "../7301" would end up beside "data",
    // which the isDir check on root + "/7301" rules out.
    for (std::string id : std::vector<std::string>{"", ".", "..", "../7301", "a/b", "a\\b", "a\nb"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(InitQuillet(id), -1);
    }
    // The exam id is now a good one, so only the school id from the client's ini can cause the
    // refusal.
    WritePrivateProfileString("scanAnswerCard", "school_id", "../../x", clientIni.c_str());
    EXPECT_EQ(InitQuillet("7301"), -1);
    EXPECT_FALSE(isDir(root + "/7301"));
    EXPECT_FALSE(isDir(root + "/data/7301"));  // refused before anything was made
}

TEST_F(StartUp, FillErrorLimitAndScanType)
{
    struct Case {
        const char* value;  // nullptr: key missing
        int limit;
    };
    // Leading digits count and the rest is dropped: "7x" gives 7, "abc" has none and gives 0, and
    // only a missing key gives the default 3.
    for (Case c : {Case{nullptr, 3}, Case{"5", 5}, Case{"abc", 0}, Case{"7x", 7}}) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        program("GLOBAL", "limiterror", c.value);
        EXPECT_EQ(refreshFillErrorLimit(), c.limit);
        EXPECT_EQ(fillErrorLimit(), c.limit);
        EXPECT_EQ(librarySettings().fillErrorLimit, c.limit);
    }

    EXPECT_EQ(SetScanType(DIRECTION_REVERSED), 0);
    EXPECT_EQ(librarySettings().scanDirection, DIRECTION_REVERSED);
    std::ifstream log(GetLogFilePath());
    std::stringstream text;
    text << log.rdbuf();
    // Searching the whole text lets the log hold other lines too; the bracket before and the CRLF
    // after pin each match to a complete entry.
    EXPECT_NE(text.str().find("] SetScanType\r\n"), std::string::npos);
    EXPECT_NE(text.str().find("] 1\r\n"), std::string::npos);
}
