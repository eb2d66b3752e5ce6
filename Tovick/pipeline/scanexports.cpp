// Exports that command the scan side: scanner sources, the identification
// service and its per-subject commands, and the folder import.
#include "tovick.h"

#include "pipeline/exportcall.h"
#include "pipeline/identifyservice.h"
#include "pipeline/librarysettings.h"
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

// How long the end of the process waits for the scan side's threads.
constexpr int kExitWaitMs = 20000;

// At the end of the process the static objects (the store, the task lists,
// the engine's caches) are destroyed in the reverse order of their creation,
// and those first used during a batch go before the service's own destructor
// would stop its threads, which still use them: the heap is corrupted. The
// calls that come just before a client ends (StopScan, StopScanServer)
// register this hook, which runs before every object created up to then is
// destroyed: it stops the scanner, the image scan worker and the service and
// waits for their threads. Threads that do not end in time must not run on
// freed memory: the process then ends at once.
void stopScanThreadsAtExit()
{
    // Registered once per start (see below): the latest registration runs
    // first and stops everything; the earlier ones run after the objects made
    // since were destroyed, and must not reach for them again.
    static std::atomic<bool> stopped{false};
    if (stopped.exchange(true))
        return;
    try {
        std::shared_ptr<CIdentifyService> service = CIdentifyService::GetInstance();
        std::shared_ptr<CSeparateThreadTwainFeeder> feeder = CSeparateThreadTwainFeeder::GetInstance();
        IService& worker = service->identifor()->worker();
        feeder->Stop();
        worker.Stop();
        service->Stop();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitWaitMs);
        for (IService* s : {static_cast<IService*>(service.get()), &worker, static_cast<IService*>(feeder.get())}) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (!s->waitUntilIdle(int(std::max<long long>(0, left.count())))) {
                WriteLog("scan threads still running at exit: the process ends at once");
                std::_Exit(EXIT_SUCCESS);
            }
        }
    } catch (...) {
        WriteLog("scan threads not stopped at exit: the process ends at once");
        std::_Exit(EXIT_SUCCESS);
    }
}

// Registered anew on each call, so that the hook runs before the objects
// created since the last one are destroyed.
void stopScanThreadsBeforeExit()
{
    // The objects the hook stops are made first, so that they are destroyed
    // after it runs: the end of a process destroys in reverse order of making
    // and registering.
    try {
        CIdentifyService::GetInstance();
        CSeparateThreadTwainFeeder::GetInstance();
    } catch (...) {
        WriteLog("scan threads: the services could not be made before the exit hook");
    }
    std::atexit(stopScanThreadsAtExit);
}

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
    const bool stopped = serviceCall("StopScanServer", false, [](CIdentifyService& s) {
        stopScanThreadsBeforeExit();
        return s.Stop();
    });
    // The scanner layer is closed here, while every backend is still whole,
    // never from the feeder's static destructor at the end of the process.
    feederCall("StopScanServer", false, [](CSeparateThreadTwainFeeder& f) {
        if (!f.shutdownScanner(kExitWaitMs))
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
        stopScanThreadsBeforeExit();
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
            std::thread(importThread, request.get()).detach();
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
