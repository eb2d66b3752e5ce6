/*
 * Sets up the library's process-wide state. A static object makes the application object at load;
 * later SetConfig stores the addresses and folders, and InitQuillet builds on them to read the ini
 * files, configure cloud storage and open the exam's store. SetConfig has to come first, because
 * InitQuillet takes the client folder and the data root from the shared library settings. The
 * exports catch what their work throws, so that it does not reach the client as an exception.
 */
#include "pipeline/tovickapp.h"
#include "tovick.h"

#include "pipeline/librarysettings.h"
#include "pipeline/widetext.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "settingskeys.h"
#include "store/databaseholdermanager.h"
#include "store/storelog.h"
#include "ucloudsdk.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sys/stat.h>
#include <vector>

CTovickApp::CTovickApp()
{
    useMainWindowMapping(kMainWindowMappingName);
}

CTovickApp::~CTovickApp()
{
    // A reader in mainWindowHandle holds this lock while it copies from the block, so the block is
    // not unmapped under it.
    std::lock_guard<std::mutex> guard(lock_);
    mainWindowMapping_.reset();
}

bool CTovickApp::useMainWindowMapping(const std::string& name)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The new object is constructed before the old one is released, so a throwing constructor
    // leaves the old block and mapped_ in step. When create fails the object stays, and mapped_
    // being false keeps readers away from it.
    mainWindowMapping_.reset(new platform::NamedSharedMemory(name));
    mapped_ = mainWindowMapping_->create(kMainWindowMappingSize);
    return mapped_;
}

HWND CTovickApp::mainWindowHandle() const
{
    std::lock_guard<std::mutex> guard(lock_);
    const void* view = mapped_ ? mainWindowMapping_->data() : nullptr;
    if (!view)
        return nullptr;
    // Four bytes, as a 32-bit window handle is stored; our handles fit.
    uint32_t value = 0;
    // Copied instead of read through a cast pointer, so neither alignment nor aliasing matters. A
    // fresh block holds zeros and therefore gives a null handle.
    std::memcpy(&value, view, sizeof(value));
    return reinterpret_cast<HWND>(uintptr_t(value));
}

CTovickApp& tovickApp()
{
    // Made on first use so that no other static of the library can see it
    // before its construction; lives until the library unloads.
    static CTovickApp app;
    return app;
}

namespace {
// Created at library load, as the application object is.
struct LoadTime {
    // The call is made for its side effect: it constructs the function's static during load, so
    // the named block exists before the client calls an export.
    LoadTime() { tovickApp(); }
} loadTime;
}  // namespace

namespace {

std::string readText(const settings::Key& key, const char* defaultValue, DWORD size, const std::string& file)
{
    // The buffer starts zeroed and the text is taken up to the first zero, so a call that writes
    // nothing gives an empty string. The terminator takes one of the size bytes: 128 leaves room
    // for 127.
    std::vector<char> buffer(size, '\0');
    GetPrivateProfileString(key.section, key.name, defaultValue, buffer.data(), size, file.c_str());
    return buffer.data();
}

}  // namespace

CloudProfile readCloudProfile(const std::string& file)
{
    using namespace settings;
    CloudProfile p;
    std::string yun = readText(USER::YunService, USER::YunService.profileDefault, 128, file);
    std::string serverUrl = readText(GLOBAL::server_url, GLOBAL::server_url.profileDefault, 512, file);
    // The provider and the test variant are worked out before the other keys, since both choose
    // defaults further down.
    bool test = isTestVariant(serverUrl);
    CloudProvider provider = providerOf(yun);
    p.company = provider == CloudProvider::UFile ? 0 : 1;
    p.publicKey = readText(UCLOUD::public_key, "", 512, file);
    p.privateKey = readText(UCLOUD::private_key, "", 512, file);
    p.bucketHost = readText(UCLOUD::bucket_host, "", 512, file);
    p.fileHost = readText(UCLOUD::file_host, "", 512, file);
    // The condition groups as (UFile or test). Only COS with a server address that is not a test
    // variant defaults to ap-beijing; a region in the file overrides either default.
    const char* region = provider == CloudProvider::UFile || test ? "ap-shanghai" : "ap-beijing";
    p.region = readText(UCLOUD::region, region, 512, file);
    p.appid = readText(UCLOUD::appid, "", 512, file);
    // COS uses the bucket host as its bucket name, so bucketHost must have been read by now, and
    // the bucket_name key is not consulted for it.
    if (provider == CloudProvider::UFile)
        p.bucketName = readText(GLOBAL::bucket_name, cloudDefaults(provider, test).bucketName.c_str(), 512, file);
    else
        p.bucketName = p.bucketHost;
    p.objectUrlPrefix = readText(GLOBAL::ucloud_domain, "", 512, file);
    return p;
}

namespace {

// A signed 64-bit decimal; empty is 0. False for anything else.
bool parseAppId(const std::string& text, long long& value)
{
    value = 0;
    if (text.empty())
        return true;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number fail.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    // Three failures are told apart from a number: overflow by errno, no digits by end not moving,
    // and a tail by the character at end. "12a" stops at the "a" and is refused; "-5" passes, and
    // so does " 12", as strtoll skips leading blanks.
    return errno == 0 && end != text.c_str() && *end == '\0';
}

// Both ids are checked before anything is changed, so a refusal leaves the settings, the cloud
// configuration and the disk as they were. Otherwise the result is the store's own from init.
int initQuillet(const std::string& examIdText)
{
    LibrarySettings current = librarySettings();
    // Not valid text, the id would be converted on its way to the exam's
    // folder, and two such exams would share one.
    if (!isPlainName(examIdText) || platform::localToUtf8(examIdText) != examIdText) {
        WriteLog("InitQuillet: exam id refused: not a plain name");
        return -1;
    }
    std::string clientIni = wideToLocal(current.clientFolder) + "/config.ini";
    std::string schoolId = readText(settings::scanAnswerCard::school_id, "", 512, clientIni);
    std::string sessionId = readText(settings::SESSIONID::session_id, "", 512, clientIni);
    // An empty school id is accepted, unlike an empty exam id; only one that is present has to be
    // a plain name.
    if (!schoolId.empty() && (!isPlainName(schoolId) || platform::localToUtf8(schoolId) != schoolId)) {
        WriteLog("InitQuillet: school id refused: not a plain name");
        return -1;
    }

    std::wstring examId = localToWide(examIdText);
    std::wstring examFolder = current.dataRoot + L"/" + examId;
    std::string examFolderText = wideToLocal(examFolder);
    // One level: the data root must exist. A failure shows in the store's result.
    ::mkdir(examFolderText.c_str(), 0700);

    CloudProfile cloud = readCloudProfile(settings::configPath());
    long long appid = 0;
    // A bad appid costs only the cloud storage: the exam is still opened. An empty one parses as 0
    // and goes on to initialisation.
    if (parseAppId(cloud.appid, appid)) {
        set_upload_company(cloud.company);
        // config only points into cloud's strings, so cloud must stay alive and unchanged while
        // config is in use.
        ufile_config config{cloud.publicKey.c_str(),
                            cloud.privateKey.c_str(),
                            cloud.fileHost.c_str(),
                            cloud.bucketHost.c_str(),
                            appid,
                            cloud.region.c_str(),
                            0};
        ufile_sdk_initialize(config, 0);
    } else {
        // Nor does an earlier configuration stay in use.
        ufile_sdk_cleanup();
        WriteLog("InitQuillet: [UCLOUD] appid is not a decimal number; cloud storage not initialised");
    }

    // Done in one update and before the store opens; the new exam's values stay in the settings
    // even if init then reports a failure.
    updateLibrarySettings([&](LibrarySettings& s) {
        s.examId = examId;
        s.examFolder = examFolder;
        s.schoolId = localToWide(schoolId);
        s.sessionId = localToWide(sessionId);
        s.bucketName = cloud.bucketName;
        s.objectUrlPrefix = cloud.objectUrlPrefix;
    });

    auto store = CDataBaseHolderManager::GetInstance();
    store->setRootFolder(examFolderText);
    return store->init();
}

}  // namespace

bool isPlainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The bytes are compared as unsigned: with a signed char the bytes of a UTF-8 letter would be
    // negative and fall under the control character test.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

int SetConfig(std::string serverUrl, std::string uploadUrl, std::string clientFolder, std::string dataRoot)
{
    try {
        updateLibrarySettings([&](LibrarySettings& s) {
            s.serverUrl = localToWide(serverUrl);
            s.uploadUrl = localToWide(uploadUrl);
            s.clientFolder = localToWide(clientFolder);
            s.dataRoot = localToWide(dataRoot);
        });
        return 0;
    } catch (...) {
        return -1;
    }
}

int InitQuillet(std::string examId)
{
    try {
        return initQuillet(examId);
    } catch (const std::exception& e) {
        WriteLog(std::string("InitQuillet failed: ") + e.what());
    } catch (...) {
        WriteLog("InitQuillet failed");
    }
    return -1;
}

// Returns 0 even when the update throws, so the result does not tell the client whether the
// direction was stored.
int SetScanType(DIRECTION_TYPE direction)
{
    try {
        WriteLog("SetScanType");
        WriteLog(int(direction));
    } catch (...) {
        // A log that cannot be written does not keep the page order from being stored.
    }
    try {
        updateLibrarySettings([&](LibrarySettings& s) { s.scanDirection = direction; });
    } catch (...) {
    }
    return 0;
}
