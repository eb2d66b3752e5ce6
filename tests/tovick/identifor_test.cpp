// The identifier's registry of subjects: registration results, the scan
// status the client reads, and one subject at a time for the worker.
#include "identiforfixture.h"
#include "pipeline/mytemplatemanager.h"
#include "pipeline/scantaskmanager.h"

#include <fstream>
#include <mutex>

namespace {

// The engine of this test records which batch it was handed and hands back
// one good paper per two images.
std::mutex g_lock;
std::vector<int> g_batches;

int32_t recordingEngine(void* context, const std::string& batchId, const std::string& root,
                        const std::vector<template_page>&, const std::vector<std::string>& images,
                        batch_status_callback status, paper_result_callback result)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_batches.push_back(std::atoi(batchId.c_str()));
    }
    if (status(context, &batchId) == -1)
        return -2;
    return images.empty() ? -1 : 0;
}

int32_t noScanner(void*, const std::string&, const std::string&, const std::vector<template_page>&, next_image_callback,
                  paper_result_callback)
{
    return 0;
}

class IdentiforTest : public storetest::IdentiforFixture {
protected:
    void SetUp() override
    {
        storetest::IdentiforFixture::SetUp();
        identifor.worker().setEngine(&recordingEngine, &noScanner);
        g_batches.clear();
    }
    void loadTemplate(int subject)
    {
        // One image of a kind that is not checked: the list must not be empty.
        std::vector<CQtImgeInfo> none(1);
        CMyTemplateManager::GetInstance()->LoadTemplate(subject, MY_MATCHER_TASK(1), 0, none);
    }
    int importBatch(int subject) { return storeBatch(subject, "import" + std::to_string(subject), 1, 1); }
    std::vector<int> batches()
    {
        std::lock_guard<std::mutex> guard(g_lock);
        return g_batches;
    }
};

}  // namespace

TEST_F(IdentiforTest, RegistrationAndStatus)
{
    EXPECT_EQ(identifor.StartScanBySubject(31, 0, 0), -2) << "no template";
    EXPECT_EQ(identifor.getScanStatus(31), 0);
    loadTemplate(31);
    EXPECT_EQ(identifor.StartScanBySubject(31, 0, 0), 0);
    EXPECT_EQ(identifor.StartScanBySubject(31, 0, 0), -1) << "already registered";
    EXPECT_EQ(identifor.getScanStatus(31), 1);
    identifor.pauseScanBySubject(31);
    EXPECT_EQ(identifor.getScanStatus(31), 2);
    identifor.resumeScanBySubject(31);
    EXPECT_EQ(identifor.getScanStatus(31), 1);

    // A full result queue holds the running subject back until it is emptied.
    auto tasks = CScanTaskManager::GetInstance();
    SCAN_TASK task;
    task.subject = 31;
    for (int i = 0; i < 22; ++i)
        tasks->insertTast(task);
    EXPECT_EQ(identifor.getScanStatus(31), 2);
    while (tasks->getTask(task)) {
    }
    EXPECT_EQ(identifor.getScanStatus(31), 1);

    identifor.stopScanBySubject(31);
    EXPECT_EQ(identifor.getScanStatus(31), 0);
    EXPECT_EQ(tasks->getState(31), -1);
}

// A second subject waits while the first is in progress, and is handed over
// once the student matcher has let the first go.
TEST_F(IdentiforTest, OneSubjectAtATime)
{
    int firstBatch = 0;
    for (int s : {41, 42}) {
        loadTemplate(s);
        const int folder = importBatch(s);
        if (!firstBatch)
            firstBatch = folder;
        ASSERT_EQ(identifor.StartScanBySubject(s, 0, 0), 0);
    }
    ASSERT_TRUE(identifor.Start());
    // The first subject's end-of-batch entry; the result handler's part is
    // to take it and save the batch.
    SCAN_TASK end;
    ASSERT_TRUE(log.waitFor([&] { return CScanTaskManager::GetInstance()->getTask(end); }));
    EXPECT_EQ(end.subject, 41);
    EXPECT_EQ(end.status, 1);
    store->getDB()->execDML(("update file set state=2 where folder_id=" + std::to_string(firstBatch)).c_str());
    ASSERT_TRUE(log.waitFor([&] { return identifor.worker().status() == SCAN_WORKER_FREE; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(batches(), std::vector<int>{41});

    // The student matcher lets the first subject go: it has no batch left and
    // ends (1089), and the second one is handed over.
    identifor.removePendingId(41);
    ASSERT_TRUE(log.waitFor([&] { return batches().size() == 2; }, 10000));
    EXPECT_EQ(batches(), (std::vector<int>{41, 42}));
    ASSERT_EQ(log.count(WM_IDENTIFOR_SUBJECT_END), 1);
    EXPECT_EQ(log.only(WM_IDENTIFOR_SUBJECT_END)[0].wParam, WPARAM(41));
}
