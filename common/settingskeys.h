#pragma once
// The one table of the suite's settings keys: config.ini beside the programs,
// the per-user config.ini and paperInfo.ini. Every reader takes its key and
// default from here, and re-reads the file at each use (no cache): the client
// hands launch values to the logic library through this file.
//
// Two kinds of reader read one key with different defaults: Qt code through
// QSettings (qtDefault) and the logic library and updater through the profile
// functions (profileDefault). Values that cross between the two are plain
// ASCII, because QSettings escapes anything else.
//
// No secret is built in: an unset cloud access key reads as empty text.
#include <string>
#include <vector>

namespace settings {

struct Key {
    const char* section;
    const char* name;
    const char* qtDefault;       // default of QSettings readers
    const char* profileDefault;  // default of profile-function readers

    // "/SECTION/name", the form QSettings readers use.
    std::string path() const { return std::string("/") + section + "/" + name; }
};

namespace GLOBAL {
extern const Key server_url;
extern const Key server_url_update;
extern const Key original_client_version;
extern const Key client_version;
// Ours: the Ed25519 public key (base64 of its 32 bytes) that update packages
// must be signed with; empty: the server signs nothing.
extern const Key update_public_key;
extern const Key limiterror;
extern const Key mubanPath;
extern const Key circumstance;
extern const Key bucket_name;
extern const Key ucloud_domain;
}  // namespace GLOBAL
namespace USER {
extern const Key YunService;
}
namespace UCLOUD {
extern const Key public_key;
extern const Key private_key;
extern const Key bucket_host;
extern const Key file_host;
extern const Key region;
extern const Key appid;
}  // namespace UCLOUD
namespace SESSIONID {
extern const Key session_id;
extern const Key user_id;
extern const Key ID;
extern const Key JSESSIONID;
extern const Key SIG;
extern const Key TIME;
}  // namespace SESSIONID
namespace paperInfo {
extern const Key exam_id;
}
namespace scanAnswerCard {
extern const Key school_id;
extern const Key subject_id;
extern const Key uploadUrl;
}  // namespace scanAnswerCard
namespace createTemplate {
extern const Key subject_id;
extern const Key templateID;
}  // namespace createTemplate
namespace system {
extern const Key datikaDir;
}
namespace threadPool {
extern const Key minNumOfThread;
extern const Key maxNumOfThread;
}  // namespace threadPool
namespace server {
extern const Key address;
extern const Key address_login;
extern const Key address_quorvex;
}  // namespace server
namespace network {
extern const Key requestDeadline;
extern const Key lowSpeedLimit;
extern const Key lowSpeedTime;
}  // namespace network
namespace client {
extern const Key versionNum;
}

// Defaults the updater uses where it differs from the client.
extern const char* const kUpdaterServerUrlUpdate;
extern const char* const kUpdaterOriginalClientVersion;

// Every key of config.ini, in table order.
const std::vector<const Key*>& configKeys();

// The per-user config.ini and paperInfo.ini.
namespace userConfig {
extern const Key scan_data_dir;  // [app] scan_data_dir; default computed by its reader
}
namespace paperInfoIni {
extern const Key refer_width_150dpi;
extern const Key refer_width_200dpi;
extern const Key refer_width_300dpi;
extern const Key refer_width_400dpi;
extern const Key paper_str;
}  // namespace paperInfoIni

// ---- Reading config.ini through the profile functions ----------------------

// config.ini in the program's folder.
std::string configPath();
// paperInfo.ini in the program's folder.
std::string paperInfoPath();
// The key's value, or its profile default when unset.
std::string readProfile(const Key& key, const std::string& file = configPath());
// The key's value as an integer; when unset, its profile default (0 when the
// table gives none).
int readProfileInt(const Key& key, const std::string& file = configPath());
// The same for a caller with a fallback of its own: the fallback applies only
// to keys without a profile default, so every reader of a key gets the one
// default of the table.
int readProfileInt(const Key& key, int defaultValue, const std::string& file = configPath());

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share), where the
// folders that the Windows build keeps on a drive of their own live here.
std::string userDataFolder();
// A Windows drive path of the table ("D://OrvoMuban") as it lands here: the
// same folder name under userDataFolder(). Other paths are returned as given.
std::string localFolder(const std::string& windowsPath);
// The folder that holds every downloaded template, from [GLOBAL] mubanPath at
// each use: unset or naming nothing that exists, the default folder; an
// existing path, that path followed directly by "OrvoMuban".
std::string templateRoot(const std::string& file = configPath());
bool writeProfile(const Key& key, const std::string& value, const std::string& file = configPath());

// The limits of every transfer of the suite (the logic library's requests,
// the cloud kit's puts, the client's correction report): a transfer that
// takes longer than deadlineSeconds in all, or moves fewer than lowSpeedBytes
// a second for lowSpeedSeconds, is given up. From [network]; a value that is
// unset or not a positive number takes its default.
struct NetworkLimits {
    int deadlineSeconds = 0;
    int lowSpeedBytes = 0;
    int lowSpeedSeconds = 0;
};
NetworkLimits readNetworkLimits(const std::string& file = configPath());

// ---- Cloud storage ---------------------------------------------------------

enum class CloudProvider { UFile = 0, Cos = 1 };

// The cloud settings as every reader resolves them: [USER] YunService picks
// the provider ("UCLOUD" is UFile, anything else COS, unset "QQYUN"), and
// "test" or "dev" anywhere in [GLOBAL] server_url picks the test variant of
// the deployment defaults. Set keys always win over defaults.
struct CloudSettings {
    CloudProvider provider = CloudProvider::Cos;
    bool testVariant = false;
    std::string publicKey;
    std::string privateKey;
    std::string bucketName;
    std::string bucketHost;
    std::string fileHost;
    std::string domain;
    std::string region;
    unsigned long long appId = 0;
};

bool isTestVariant(const std::string& serverUrl);
CloudProvider providerOf(const std::string& yunService);
// The built-in deployment defaults of a provider and variant (no secrets).
CloudSettings cloudDefaults(CloudProvider provider, bool testVariant);
CloudSettings readCloudSettings(const std::string& file = configPath());

}  // namespace settings
