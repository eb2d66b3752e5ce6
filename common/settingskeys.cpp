/*
 * Defines the ini keys with their defaults and turns the text of the ini files into usable
 * settings. A key object carries section, name and defaults; the readers hand these to the
 * platform layer together with the file the caller names. The higher readers build on that:
 * network limits replace unusable numbers, cloud settings start from a provider's defaults and let
 * the file override them, and folders written as Windows paths are mapped into the user's data
 * folder. No value read is kept here, so each call asks the platform layer again.
 */
#include "settingskeys.h"

#include "platform/profile.h"
#include "platform/system.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace settings {

// Deployment defaults. They name no secret; a site overrides them in config.ini.
namespace {
const char* const kLoopbackReportTask = "http://127.0.0.1:8080/reportTask";
}

namespace GLOBAL {
// This address also steers the cloud settings: readCloudSettings derives the test variant from its
// text, so changing it can change the default bucket and region.
const Key server_url{"GLOBAL", "server_url", "", kLoopbackReportTask};
const Key server_url_update{"GLOBAL", "server_url_update", "", "http://127.0.0.1:8080/update"};
const Key original_client_version{"GLOBAL", "original_client_version", "", "1.4.1"};
const Key client_version{"GLOBAL", "client_version", "", ""};
const Key update_public_key{"GLOBAL", "update_public_key", "", ""};
const Key limiterror{"GLOBAL", "limiterror", "", "3"};
const Key mubanPath{"GLOBAL", "mubanPath", "D://OrvoMuban", "D://OrvoMuban"};
const Key circumstance{"GLOBAL", "circumstance", "", ""};
const Key bucket_name{"GLOBAL", "bucket_name", "", ""};
const Key ucloud_domain{"GLOBAL", "ucloud_domain", "", ""};
}  // namespace GLOBAL
namespace USER {
const Key YunService{"USER", "YunService", "QQYUN", "QQYUN"};
}
namespace UCLOUD {
const Key public_key{"UCLOUD", "public_key", "", ""};
const Key private_key{"UCLOUD", "private_key", "", ""};
const Key bucket_host{"UCLOUD", "bucket_host", "", ""};
const Key file_host{"UCLOUD", "file_host", "", ""};
const Key region{"UCLOUD", "region", "", ""};
const Key appid{"UCLOUD", "appid", "", ""};
}  // namespace UCLOUD
namespace SESSIONID {
const Key session_id{"SESSIONID", "session_id", "", ""};
const Key user_id{"SESSIONID", "user_id", "", ""};
const Key ID{"SESSIONID", "ID", "", ""};
const Key JSESSIONID{"SESSIONID", "JSESSIONID", "", ""};
const Key SIG{"SESSIONID", "SIG", "", ""};
const Key TIME{"SESSIONID", "TIME", "", ""};
}  // namespace SESSIONID
namespace paperInfo {
const Key exam_id{"paperInfo", "exam_id", "", ""};
}
namespace scanAnswerCard {
const Key school_id{"scanAnswerCard", "school_id", "", ""};
const Key subject_id{"scanAnswerCard", "subject_id", "", ""};
const Key uploadUrl{"scanAnswerCard", "uploadUrl", "", ""};
}  // namespace scanAnswerCard
namespace createTemplate {
const Key subject_id{"createTemplate", "subject_id", "", ""};
const Key templateID{"createTemplate", "templateID", "", ""};
}  // namespace createTemplate
namespace system {
const Key datikaDir{"system", "datikaDir", "", ""};
}
namespace threadPool {
const Key minNumOfThread{"threadPool", "minNumOfThread", "2", "2"};
const Key maxNumOfThread{"threadPool", "maxNumOfThread", "100", "100"};
}  // namespace threadPool
namespace server {
const Key address{"server", "address", "http://127.0.0.1:8080/tessaly", "http://127.0.0.1:8080/tessaly"};
const Key address_login{"server", "address_login", "http://127.0.0.1:8080/user", "http://127.0.0.1:8080/user"};
const Key address_quorvex{"server", "address_quorvex", "http://127.0.0.1:8080/Quorvex",
                          "http://127.0.0.1:8080/Quorvex"};
}  // namespace server
namespace network {
// Seconds one request of the logic library may take in all.
const Key requestDeadline{"network", "requestDeadline", "120", "120"};
// Bytes a second under which a request that stays that slow for
// lowSpeedTime seconds is given up.
const Key lowSpeedLimit{"network", "lowSpeedLimit", "100", "100"};
const Key lowSpeedTime{"network", "lowSpeedTime", "30", "30"};
}  // namespace network
namespace client {
const Key versionNum{"client", "versionNum", "0.1.75.0", "0.1.75.0"};
}

// These two repeat the defaults of server_url_update and original_client_version above as separate
// literals, so a change to one side does not reach the other.
const char* const kUpdaterServerUrlUpdate = "http://127.0.0.1:8080/update";
const char* const kUpdaterOriginalClientVersion = "1.4.1";

// Built on the first call and then shared by reference. The pointers stay valid because the keys
// live as long as the program. A key added above does not appear here by itself; the userConfig
// and paperInfoIni keys below are not part of the list.
const std::vector<const Key*>& configKeys()
{
    static const std::vector<const Key*> keys = {
        &GLOBAL::server_url,
        &GLOBAL::server_url_update,
        &GLOBAL::original_client_version,
        &GLOBAL::client_version,
        &GLOBAL::update_public_key,
        &GLOBAL::limiterror,
        &GLOBAL::mubanPath,
        &GLOBAL::circumstance,
        &GLOBAL::bucket_name,
        &GLOBAL::ucloud_domain,
        &USER::YunService,
        &UCLOUD::public_key,
        &UCLOUD::private_key,
        &UCLOUD::bucket_host,
        &UCLOUD::file_host,
        &UCLOUD::region,
        &UCLOUD::appid,
        &SESSIONID::session_id,
        &SESSIONID::user_id,
        &SESSIONID::ID,
        &SESSIONID::JSESSIONID,
        &SESSIONID::SIG,
        &SESSIONID::TIME,
        &paperInfo::exam_id,
        &scanAnswerCard::school_id,
        &scanAnswerCard::subject_id,
        &scanAnswerCard::uploadUrl,
        &createTemplate::subject_id,
        &createTemplate::templateID,
        &system::datikaDir,
        &threadPool::minNumOfThread,
        &threadPool::maxNumOfThread,
        &server::address,
        &server::address_login,
        &server::address_quorvex,
        &client::versionNum,
        &network::requestDeadline,
        &network::lowSpeedLimit,
        &network::lowSpeedTime,
    };
    return keys;
}

namespace userConfig {
const Key scan_data_dir{"app", "scan_data_dir", "", ""};
}
namespace paperInfoIni {
const Key refer_width_150dpi{"cutImg", "refer_width_150dpi", "", ""};
const Key refer_width_200dpi{"cutImg", "refer_width_200dpi", "", ""};
const Key refer_width_300dpi{"cutImg", "refer_width_300dpi", "", ""};
const Key refer_width_400dpi{"cutImg", "refer_width_400dpi", "", ""};
const Key paper_str{"paperinfo", "paper_str", "", ""};
}  // namespace paperInfoIni

std::string configPath()
{
    return platform::configIniPath();
}

std::string paperInfoPath()
{
    return platform::programFolder() + "/paperInfo.ini";
}

std::string readProfile(const Key& key, const std::string& file)
{
    return platform::profileString(file, key.section, key.name, key.profileDefault);
}

// The 0 counts only for a key with an empty profile default; otherwise the overload below replaces
// it.
int readProfileInt(const Key& key, const std::string& file)
{
    return readProfileInt(key, 0, file);
}

// The key's own default beats the caller's: for maxNumOfThread "100" replaces whatever
// defaultValue was passed. The caller's number is used only where the key's default is null or
// empty.
int readProfileInt(const Key& key, int defaultValue, const std::string& file)
{
    if (key.profileDefault && *key.profileDefault)
        defaultValue = std::atoi(key.profileDefault);
    return platform::profileInt(file, key.section, key.name, defaultValue);
}

// XDG_DATA_HOME counts only as an absolute path; an empty or relative one is passed over for HOME.
// With HOME missing or empty too, the result is /tmp/.local/share. The folder is not created here.
std::string userDataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share";
}

// Maps a path with a drive letter into the user's data folder and returns any other path
// unchanged. The letter itself is dropped, so C: and D: paths with the same rest end up in the
// same place. With HOME=/home/u and no XDG_DATA_HOME, D:\a\\b becomes /home/u/.local/share/a/b,
// and D: alone becomes the data folder itself.
std::string localFolder(const std::string& windowsPath)
{
    // "D:", then any run of separators, then the rest.
    if (windowsPath.size() < 2 || windowsPath[1] != ':' || !std::isalpha((unsigned char)windowsPath[0]))
        return windowsPath;
    size_t rest = windowsPath.find_first_not_of("/\\", 2);
    std::string tail = rest == std::string::npos ? std::string() : windowsPath.substr(rest);
    // Backslashes are turned first, so that the next line sees a mixed run such as \/ as two
    // slashes and shortens it to one. Its predicate matches slashes only, so doubled letters stay.
    std::replace(tail.begin(), tail.end(), '\\', '/');
    tail.erase(std::unique(tail.begin(), tail.end(), [](char a, char b) { return a == '/' && b == '/'; }), tail.end());
    return userDataFolder() + (tail.empty() ? "" : "/" + tail);
}

std::string templateRoot(const std::string& file)
{
    const std::string fallback = localFolder(GLOBAL::mubanPath.qtDefault);
    // Read with an empty default instead of the key's own, so that a missing entry can be told
    // from a set one and leads to the fallback.
    const std::string set = platform::profileString(file, GLOBAL::mubanPath.section, GLOBAL::mubanPath.name, "");
    if (set.empty())
        return fallback;
    const std::string path = localFolder(set);
    // A configured path that does not exist yet is ignored in favour of the fallback, not created.
    if (!platform::fileExists(path) && !platform::folderExists(path))
        return fallback;
    return path + "OrvoMuban";
}

bool writeProfile(const Key& key, const std::string& value, const std::string& file)
{
    return platform::writeProfileString(file, key.section, key.name, value);
}

namespace {

// Gives a number above zero whatever the file holds: a zero, a negative value or a read that
// throws all end in the key's default. A requestDeadline of -5 thus gives 120. The default is not
// checked again, so keys used here need a positive number as theirs.
int positiveProfileInt(const Key& key, const std::string& file)
{
    int value = 0;
    try {
        value = readProfileInt(key, file);
    } catch (...) {
    }
    return value > 0 ? value : std::atoi(key.profileDefault);
}

}  // namespace

NetworkLimits readNetworkLimits(const std::string& file)
{
    NetworkLimits limits;
    limits.deadlineSeconds = positiveProfileInt(network::requestDeadline, file);
    limits.lowSpeedBytes = positiveProfileInt(network::lowSpeedLimit, file);
    limits.lowSpeedSeconds = positiveProfileInt(network::lowSpeedTime, file);
    return limits;
}

// Searches the whole address, path included, and minds upper and lower case: "test" matches
// anywhere, "TEST" does not.
bool isTestVariant(const std::string& serverUrl)
{
    return serverUrl.find("test") != std::string::npos || serverUrl.find("dev") != std::string::npos;
}

// Only the exact text "UCLOUD" selects UFile; the default "QQYUN", an empty value and any other
// spelling all select Cos.
CloudProvider providerOf(const std::string& yunService)
{
    return yunService == "UCLOUD" ? CloudProvider::UFile : CloudProvider::Cos;
}

// The later fields are put together from the earlier ones, so the order of assignments matters in
// both branches. For Cos, the region goes into bucketHost, and bucketName and bucketHost into
// domain: the test variant gives a domain that starts with orvo-scan-test.cos.ap-shanghai.
CloudSettings cloudDefaults(CloudProvider provider, bool testVariant)
{
    CloudSettings s;
    s.provider = provider;
    s.testVariant = testVariant;
    if (provider == CloudProvider::UFile) {
        s.bucketName = testVariant ? "orvo-scan-test" : "orvo-scan";
        s.bucketHost = "api.ucloud.cn";
        s.fileHost = "cn-sh2.ufileos.com";
        s.domain = s.bucketName + "." + s.fileHost;
        s.region = "ap-shanghai";
    } else {
        s.region = testVariant ? "ap-shanghai" : "ap-beijing";
        s.bucketName = testVariant ? "orvo-scan-test" : "orvo-scan";
        s.fileHost = "myqcloud.com";
        s.bucketHost = "cos." + s.region + ".myqcloud.com";
        s.domain = s.bucketName + "." + s.bucketHost;
    }
    return s;
}

CloudSettings readCloudSettings(const std::string& file)
{
    std::string serverUrl = readProfile(GLOBAL::server_url, file);
    std::string yun = readProfile(USER::YunService, file);
    // Provider and variant have to be known first, as they choose the defaults that the file's
    // entries then replace one by one.
    CloudSettings s = cloudDefaults(providerOf(yun), isTestVariant(serverUrl));
    // An empty or missing entry leaves the default in place. Nothing is derived again after an
    // override: setting bucket_name alone keeps the domain built from the default bucket, so
    // ucloud_domain needs an entry of its own.
    auto over = [&](const Key& key, std::string& field) {
        std::string v = platform::profileString(file, key.section, key.name, "");
        if (!v.empty())
            field = v;
    };
    over(GLOBAL::bucket_name, s.bucketName);
    over(GLOBAL::ucloud_domain, s.domain);
    over(UCLOUD::bucket_host, s.bucketHost);
    over(UCLOUD::file_host, s.fileHost);
    over(UCLOUD::region, s.region);
    s.publicKey = readProfile(UCLOUD::public_key, file);
    s.privateKey = readProfile(UCLOUD::private_key, file);
    std::string appid = readProfile(UCLOUD::appid, file);
    // strtoull stops at the first character that is no digit, so text without a leading number
    // gives 0, the same as no appid at all.
    s.appId = appid.empty() ? 0ULL : std::strtoull(appid.c_str(), nullptr, 10);
    return s;
}

}  // namespace settings
