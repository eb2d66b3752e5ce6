/*
 * Writes the registry keys of a URL protocol on a detached thread and reports the outcome to a
 * window by message. SetRegExe packs its arguments into a request and starts the thread, which
 * calls registerProtocol and sends back its result. registerProtocol writes the values one after
 * another through setValue.
 */
#include "pipeline/urlprotocol.h"
#include "tovick.h"

#include "pipeline/librarythreads.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "store/storelog.h"
#include "windowmessages.h"

#include <memory>

namespace {

struct RegistrationRequest {
    std::string clientPath;
    HWND notify;
};

// One registry step: open or create `key` below HKEY_CLASSES_ROOT and set
// one string value (empty name: the key's default value).
bool setValue(const char16_t* key, const char16_t* name, const std::u16string& data, bool flush = false)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key, &handle) != ERROR_SUCCESS)
        return false;
    // The size counts the closing NUL, as REG_SZ data needs: a text of 4 units is written as (4 +
    // 1) * 2 = 10 bytes.
    LONG rc = RegSetValueExW(handle, name, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             DWORD((data.size() + 1) * sizeof(char16_t)));
    if (rc == ERROR_SUCCESS && flush)
        rc = RegFlushKey(handle);
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS;
}

void registrationThread(const RegistrationRequest& request)
{
    Sleep(100);
    int result = urlprotocol::registerProtocol(request.clientPath);
    if (result != 0)
        WriteLog("error : url protocol registration failed! path:" + request.clientPath);
    SendMessage(request.notify, WM_URL_PROTOCOL_REGISTERED, WPARAM(intptr_t(result)), 0);
}

}  // namespace

namespace urlprotocol {

int registerProtocol(const std::string& clientPath)
{
    const std::u16string path = platform::utf8ToUtf16(AnsiToUtf8(clientPath));
    // The && chain ends at the first failure, and values written before it stay. The inner quotes
    // keep a path with spaces in one piece, and %1 receives the launch URL.
    const bool done = setValue(u"Orvo", u"URL Protocol", path, true) && setValue(u"Orvo", nullptr, u"客户端") &&
        setValue(u"Orvo\\DefaultIcon", nullptr, path + u",1") &&
        setValue(u"Orvo\\shell\\open\\command", nullptr, u"\"" + path + u"\" \"%1\"");
    return done ? 0 : -1;
}

}  // namespace urlprotocol

int SetRegExe(HWND notify, std::string clientPath)
{
    try {
        // The lambda shares ownership of the request, which therefore outlives this call.
        auto request = std::make_shared<RegistrationRequest>(RegistrationRequest{std::move(clientPath), notify});
        librarythreads::startDetached([request] { registrationThread(*request); });
    } catch (const std::exception& e) {
        // A thread that cannot start still owes the launcher its answer.
        WriteLog(std::string("error : url protocol registration not started: ") + e.what());
        SendMessage(notify, WM_URL_PROTOCOL_REGISTERED, WPARAM(intptr_t(-1)), 0);
    }
    return 0;
}
