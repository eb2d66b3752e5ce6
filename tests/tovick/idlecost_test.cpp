// An idle library, as a client with its scanning window open and nothing to
// do has it (the scan service with its children, the upload scheduler with
// its worker, the task pool), waits on its work: its threads neither wake
// every few milliseconds nor write log lines about nothing.
#include "pipeline/identifyservice.h"
#include "pipeline/imguploader.h"
#include "pipeline/taskpool.h"
#include "scanmessagelog.h"
#include "store/resulthandler.h"
#include "store/studentmatcher.h"

#include "uploadroadfixture.h"

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sys/resource.h>
#include <thread>

using namespace uploadtest;

namespace {

// The voluntary context switches of each thread of this process: a thread
// that sleeps and wakes in a loop adds one per turn.
std::map<std::string, long> switchesByThread()
{
    std::map<std::string, long> out;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return out;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream status(std::string("/proc/self/task/") + e->d_name + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                out[e->d_name] = std::stol(line.substr(line.find(':') + 1));
    }
    closedir(dir);
    return out;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wake-ups of the threads alive at both readings.
long wakeUpsBetween(const std::map<std::string, long>& before, const std::map<std::string, long>& after)
{
    long sum = 0;
    for (const auto& [thread, count] : after) {
        auto it = before.find(thread);
        if (it != before.end())
            sum += count - it->second;
    }
    return sum;
}

class IdleCostTest : public UploadRoadFixture {};

TEST_F(IdleCostTest, AnIdleLibraryNeitherSpinsNorLogs)
{
    // The service's stages use the process's task lists: nothing another
    // test left there (papers of stores gone) is this idle library's work.
    CScanTaskManager::GetInstance()->clearTasks();
    MATCHER_TASK left;
    while (CMatcherTaskManager::GetInstance()->getTask(left)) {
    }
    CIdentifyService::setFreeSpaceQuery([](const std::string&, uint64_t& bytes) {
        bytes = kScanFreeSpaceNeeded;
        return true;
    });
    scantest::ScanMessageLog log;
    CIdentifyService service;
    service.setScanHwnd(log.hwnd);
    CImgUploader uploader;
    uploader.setStore(manager.get());
    uploader.setHwnd(log.hwnd);
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(uploader.Start());
    // A subject queued for upload with nothing to send: the scheduler looks,
    // says so, and idles.
    const int subject = 5;
    TaskPool::GetInstance()->addTask(subject);
    ASSERT_TRUE(log.waitFor(
        [&] {
            return log.count(WM_IDENTIFOR_UPLOAD_SUBJECT_END) == 1 && service.identifor()->state() == SERVICE_RUNNING &&
                service.resultHandler()->state() == SERVICE_RUNNING &&
                service.studentMatcher()->state() == SERVICE_RUNNING &&
                service.identifor()->worker().state() == SERVICE_RUNNING &&
                uploader.worker().state() == SERVICE_RUNNING;
        },
        60000));
    // A paused worker idles too.
    ASSERT_TRUE(service.resultHandler()->Pause());
    ASSERT_TRUE(log.waitFor([&] { return service.resultHandler()->state() == SERVICE_PAUSED; }, 60000));

    // Idling for three seconds: the turns of the few periodic waits (each of
    // a second or more, the result handler's of 300 ms) are a few dozen
    // wake-ups at most on any machine; a loop that sleeps 10 ms makes
    // hundreds. A loaded machine only makes fewer.
    // A thread that spins without sleeping wakes nobody but burns a core:
    // the library's threads all together use far less than half a second
    // of processor time in the three seconds.
    const size_t logBefore = storetest::readLog(program).size();
    const auto before = switchesByThread();
    const double cpuBefore = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double cpu = processCpuSeconds() - cpuBefore;
    const long wakeUps = wakeUpsBetween(before, switchesByThread());
    const size_t logAfter = storetest::readLog(program).size();
    std::printf("idle library: %ld wake-ups, %.3f s of processor time and %zu log bytes in 3 s\n", wakeUps, cpu,
                logAfter - logBefore);
    EXPECT_LT(wakeUps, 100);
    EXPECT_LT(cpu, 0.5);
    EXPECT_EQ(logAfter, logBefore) << storetest::readLog(program).substr(logBefore, 2000);

    uploader.StopAndWait();
    service.Stop();
    EXPECT_TRUE(service.waitUntilIdle(60000));
    CIdentifyService::setFreeSpaceQuery(nullptr);
}

}  // namespace
