// Exports that command the scan side: scanner sources, the identification
// service and its per-subject commands, and the folder import.
#include "tovick.h"

#include "pipeline/exportcall.h"
#include "pipeline/identifyservice.h"
#include "pipeline/librarysettings.h"
#include "pipeline/librarythreads.h"
#include "pipeline/recognitionflags.h"
#include "pipeline/separatethreadtwainfeeder.h"
#include "platform/system.h"
#include "store/databaseholdermanager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// One call on the process's identification service, holding it for the call.
template <typename Result, typename Call>
Result serviceCall(const char* name, Result failure, Call&& call)
{
    return exportCall(name, failure, [&] {
        std::shared_ptr<CIdentifyService> service = CIdentifyService::GetInstance();
        return call(*service);
    });
}

template <typename Result, typename Call>
Result feederCall(const char* name, Result failure, Call&& call)
{
    return exportCall(name, failure, [&] {
        std::shared_ptr<CSeparateThreadTwainFeeder> feeder = CSeparateThreadTwainFeeder::GetInstance();
        return call(*feeder);
    });
}

// How long StopScanServer waits for the scanner session to end.
constexpr int kScannerCloseMs = 20000;

// Tells the window that the import has ended (the request's batch fields
// say how), then frees the request: the window may read it only while it
// handles the message.
void reportImport(std::unique_ptr<INSERT_FILE_REQUEST> request, int result)
{
    if (!request->hwnd)
        return;
    SendMessage(request->hwnd, WM_INSERTFILE_STOPED, reinterpret_cast<WPARAM>(request.get()), LPARAM(result));
    WriteLog("SendMessage FunInsertScanFile");
}

// The import thread: registers the folder as a batch, then reports.
void importThread(INSERT_FILE_REQUEST* owned)
{
    std::unique_ptr<INSERT_FILE_REQUEST> request(owned);
    const int result = exportCall("InsertScanFile", int(INSERT_FILE_FAILED), [&] {
        Sleep(100);
        std::shared_ptr<CDataBaseHolderManager> store = CDataBaseHolderManager::GetInstance();
        return store->insertScanFile(request->subject, request.get());
    });
    exportCall("InsertScanFile", 0, [&] {
        reportImport(std::move(request), result);
        return 0;
    });
}

}  // namespace

int GetScannerList(std::vector<SCANNER_INFO>& list)
{
    return feederCall("GetScannerList", 1, [&](CSeparateThreadTwainFeeder& f) { return f.GetScannerList(list); });
}

int ShowScannerSetting(unsigned int sourceId)
{
    return feederCall("ShowScannerSetting", 0,
                      [&](CSeparateThreadTwainFeeder& f) { return f.ShowScannerSetting(sourceId); });
}

bool StartScanServer()
{
    return serviceCall("StartScanServer", false, [](CIdentifyService& s) {
        WriteLog("StartScanServer start");
        return s.Start();
    });
}

bool StopScanServer()
{
    const bool stopped = serviceCall("StopScanServer", false, [](CIdentifyService& s) { return s.Stop(); });
    // The scanner layer is closed here, while every backend is still whole,
    // never from the feeder's static destructor at the end of the process.
    feederCall("StopScanServer", false, [](CSeparateThreadTwainFeeder& f) {
        if (!f.shutdownScanner(kScannerCloseMs))
            WriteLog("StopScanServer: the scanner session did not end; the scanner stays open");
        return true;
    });
    return stopped;
}

int SetScanHwnd(HWND hwnd)
{
    return serviceCall("SetScanHwnd", 1, [&](CIdentifyService& s) {
        s.setScanHwnd(hwnd);
        return 1;
    });
}

int StartScan(int subject, int mode, int sourceId)
{
    return serviceCall("StartScan", -1, [&](CIdentifyService& s) {
        refreshFillErrorLimit();
        return s.startScan(subject, mode, sourceId);
    });
}

int PauseScan(int subject)
{
    return serviceCall("PauseScan", 0, [&](CIdentifyService& s) {
        s.pauseScan(subject);
        return 0;
    });
}

int ResumeScan(int subject)
{
    return serviceCall("ResumeScan", 0, [&](CIdentifyService& s) {
        s.resumeScan(subject);
        return 0;
    });
}

int StopScan(int subject)
{
    return serviceCall("StopScan", 0, [&](CIdentifyService& s) {
        s.stopScan(subject);
        return 0;
    });
}

int GetScanStatus(int subject)
{
    return serviceCall("GetScanStatus", 0, [&](CIdentifyService& s) { return s.getScanStatus(subject); });
}

int ContineScaner()
{
    return feederCall("ContineScaner", 0, [](CSeparateThreadTwainFeeder& f) {
        f.continueScanning();
        return 0;
    });
}

int GiveUpScaner()
{
    recognitionFlags().scannerBatchOpen = false;
    return 0;
}

int InsertScanFile(HWND notify, int subject, std::string folder)
{
    return exportCall("InsertScanFile", 0, [&] {
        WriteLog("InsertScanFile start");
        auto request = std::make_unique<INSERT_FILE_REQUEST>();
        request->file_path = std::move(folder);
        request->upload_state = 0;
        request->subject = subject;
        request->hwnd = notify;
        try {
            INSERT_FILE_REQUEST* handedOver = request.get();
            librarythreads::startDetached([handedOver] { importThread(handedOver); });
            request.release();
        } catch (const std::exception& e) {
            // The window waits for the end of the import: it still hears of
            // it, with no batch registered.
            WriteLog(std::string("InsertScanFile: import not started: ") + e.what());
            reportImport(std::move(request), INSERT_FILE_FAILED);
        }
        return 0;
    });
}
