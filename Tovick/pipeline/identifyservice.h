#pragma once
// The scan side's root worker: checks the free space of the scan-data
// folder, then runs the identifier, the result handler and the student
// matcher until it is stopped, and stops them in order.
//
// Threads: Start, Stop and the forwarding calls run on the client's GUI
// thread; the steps on the service's own thread.
#include "pipeline/identifor.h"
#include "pipeline/iservice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CResultHandler;
class CStudentMatcher;

// Scanning needs at least this much free space on the scan-data volume.
constexpr uint64_t kScanFreeSpaceNeeded = uint64_t(1) << 31;

class CIdentifyService : public IService {
public:
    static std::shared_ptr<CIdentifyService> GetInstance();

    CIdentifyService();
    ~CIdentifyService() override;

    // Refused, with the notice 1091 to the scan window, when the free space
    // of the scan-data folder is unknown or below kScanFreeSpaceNeeded.
    bool Start() override;

    int setScanHwnd(HWND hwnd);
    int startScan(int subject, int mode, int sourceId);
    int pauseScan(int subject);
    int resumeScan(int subject);
    int stopScan(int subject);
    int getScanStatus(int subject);

    std::shared_ptr<CIdentifor> identifor() { return identifor_; }
    std::shared_ptr<CResultHandler> resultHandler() { return resultHandler_; }
    std::shared_ptr<CStudentMatcher> studentMatcher() { return studentMatcher_; }

    // Tests replace the free-space query: (folder, out free bytes) -> ok.
    static void setFreeSpaceQuery(std::function<bool(const std::string&, uint64_t&)> query);

protected:
    int OnStarting() override;
    int OnRunning() override;
    int OnStopping() override;

private:
    bool checkFreeSpace();
    static void waitIdle(IService& worker);

    std::shared_ptr<CIdentifor> identifor_;
    std::shared_ptr<CResultHandler> resultHandler_;
    std::shared_ptr<CStudentMatcher> studentMatcher_;
    std::atomic<HWND> scanWindow_{nullptr};
};
