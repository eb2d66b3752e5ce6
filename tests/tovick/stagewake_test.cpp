// The stages of the scan road wake when work arrives: each keeps its idle
// period as an upper bound (here ten minutes, far beyond the waits below),
// but a paper queued for the result handler or handed to the student
// matcher is taken at once, and a stop ends the idle wait at once too.
#include "pipeline/librarysettings.h"
#include "pipeline/widetext.h"
#include "store/resulthandler.h"
#include "store/studentmatcher.h"
#include "waitfor.h"

#include "standinserver.h"
#include "storetestsupport.h"

#include <chrono>
#include <thread>

using namespace storetest;

namespace {

constexpr int kLongPeriodMs = 600000;

class StageWakeTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        shared = std::shared_ptr<CDataBaseHolderManager>(manager.get(), [](CDataBaseHolderManager*) {});
        batch = addBatch(4);
    }
    int papers() { return count(subjectDb(4), "select count(*) from student_paper"); }

    std::shared_ptr<CDataBaseHolderManager> shared;
    int batch = 0;
};

TEST_F(StageWakeTest, ResultHandlerTakesAPaperQueuedWhileItIdles)
{
    auto tasks = std::make_shared<CScanTaskManager>();
    auto matches = std::make_shared<CMatcherTaskManager>();
    subjectDb(4);
    CResultHandler handler(shared, tasks, matches);
    handler.setPausesForTest(kLongPeriodMs, kLongPeriodMs);
    ASSERT_TRUE(handler.Start());
    // It found the queue empty and idles now.
    ASSERT_TRUE(waitFor([&] { return tasks->waitingConsumers() == 1; }));

    SCAN_TASK task;
    task.subject = 4;
    task.folderId = batch;
    task.result = std::make_shared<paper_result>();
    task.result->status = PAPER_PAGES_WRONG;
    task.result->add_page("/scan/1.jpg", "/scan/1.jpg", -1, 0, 0);
    tasks->insertTast(task);
    EXPECT_TRUE(waitFor([&] { return papers() == 1; })) << "the paper waited for the idle period";
    ASSERT_TRUE(waitFor([&] { return tasks->waitingConsumers() == 1; }));
    handler.Stop();
    EXPECT_TRUE(handler.waitUntilIdle(60000)) << "the stop waited for the idle period";
}

TEST_F(StageWakeTest, StudentMatcherTakesTheNextBatchWithoutItsTurnPause)
{
    standin::StandInServer server;
    ASSERT_TRUE(server.start());
    server.setStudents({{"1001", "s1", "A", "C", 9, 1}, {"1002", "s2", "B", "C", 9, 2}});
    updateLibrarySettings([&](LibrarySettings& s) {
        s.serverUrl = localToWide(server.baseUrl());
        s.schoolId = L"9";
        s.examId = L"E1";
    });
    auto matches = std::make_shared<CMatcherTaskManager>();
    CStudentMatcher matcher(shared, matches);
    matcher.setPausesForTest(kLongPeriodMs, 0);
    auto handOver = [&](const std::string& code) {
        Paper p;
        p.folder = addBatch(4);
        p.state = 8;
        p.code = code;
        addPaper(subjectDb(4), p);
        MATCHER_TASK t;
        t.subject = 4;
        t.folderId = p.folder;
        t.status = 1;
        t.pending = 1;
        t.db = &subjectDb(4);
        t.lock = manager->getDataBaseHolder(4)->getLock();
        matches->updateTask(t);
    };
    handOver("1001");
    ASSERT_TRUE(matcher.Start());
    ASSERT_TRUE(waitFor([&] { return server.requestsTo("/api/get-student").size() == 1; }));
    // The first turn is over: the matcher pauses its period, unless work comes.
    handOver("1002");
    EXPECT_TRUE(waitFor([&] {
        return count(subjectDb(4), "select count(*) from student_paper where paper_state = 0") == 2;
    })) << "the second batch waited for the turn pause";
    matcher.Stop();
    EXPECT_TRUE(matcher.waitUntilIdle(60000)) << "the stop waited for the turn pause";
    matcher.StopAndWait();
    server.stop();
    updateLibrarySettings([](LibrarySettings& s) { s = LibrarySettings(); });
}

}  // namespace
