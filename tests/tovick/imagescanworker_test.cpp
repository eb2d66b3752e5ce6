// The image scan worker and its engine callbacks, driven by the identifier
// over batches of the store, with an engine of the test's own that hands
// back scripted papers.
#include "identiforfixture.h"
#include "pipeline/imagescanworker.h"
#include "pipeline/mytemplatemanager.h"
#include "pipeline/recognitionflags.h"
#include "pipeline/scantaskmanager.h"
#include "pipeline/separatethreadtwainfeeder.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace {

constexpr int kSubject = 5;

struct FakePaper {
    int status = 1;
    std::vector<std::string> files{"img_1.jpg", "img_2.jpg"};
};

struct FakeEngine {
    std::vector<FakePaper> papers;
    std::vector<std::string> images;  // what the engine was handed
    int32_t result = 0;
    int statusAsked = 0;
};

FakeEngine& fake()
{
    static FakeEngine e;
    return e;
}

// The stored-batch call: asks the status before the batch and each paper
// (waiting while paused), then hands each scripted paper back.
int32_t fakeProcessing(void* context, const std::string& batchId, const std::string& root,
                       const std::vector<template_page>&, const std::vector<std::string>& images,
                       batch_status_callback status, paper_result_callback result)
{
    FakeEngine& e = fake();
    e.images = images;
    for (size_t i = 0; i <= e.papers.size(); ++i) {
        int s;
        while ((s = status(context, &batchId)) == 1) {
            ++e.statusAsked;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ++e.statusAsked;
        if (s == -1)
            return -2;
        if (i == e.papers.size())
            break;
        const std::string folder = root + "/fake/" + std::to_string(i + 1) + "/";
        platform::makeFolders(folder);
        for (const std::string& f : e.papers[i].files)
            std::ofstream(folder + f) << "x";
        paper_result r;
        r.context = context;
        r.paper_folder = folder;
        r.paper_number = int(i) + 1;
        r.status = e.papers[i].status;
        result(&r);
    }
    return e.result;
}

int32_t fakeScanner(void*, const std::string&, const std::string&, const std::vector<template_page>&,
                    next_image_callback, paper_result_callback)
{
    return 0;
}

class ScanWorkerTest : public storetest::IdentiforFixture {
protected:
    void SetUp() override
    {
        storetest::IdentiforFixture::SetUp();
        CScanTaskManager::GetInstance()->setBatchHold(false);
        recognitionFlags().alertArmed = false;
        ClearRecognitionCounters();
        fake() = FakeEngine();
        identifor.worker().setEngine(&fakeProcessing, &fakeScanner);
        useSubject(kSubject);
    }
    // Each case works on a subject of its own, so that the batches of an
    // earlier case (never saved here) do not come back.
    void useSubject(int s)
    {
        subject = s;
        ASSERT_NE(store->getOrOpenDataBaseHolder(s), nullptr);
        // Two template pages; every paper folder must hold both page images.
        // One image of a kind that is not checked: the list must not be empty.
        std::vector<CQtImgeInfo> none(1);
        CMyTemplateManager::GetInstance()->LoadTemplate(s, MY_MATCHER_TASK(2), 2, none);
    }
    void startSubject()
    {
        ASSERT_EQ(identifor.StartScanBySubject(subject, 0, 0), 0);
        if (identifor.state() == SERVICE_IDLE) {
            ASSERT_TRUE(identifor.Start());
        }
    }

    // A stored batch of `images` files; its folder id.
    int importBatch(int images) { return storeBatch(subject, "import" + std::to_string(++imports), images, 1001); }

    // Takes what the callbacks queued: papers (copies freed) and batch ends.
    struct Queued {
        std::vector<int> paperStatuses;
        std::vector<int> endStatuses;
    };
    Queued drain()
    {
        Queued q;
        SCAN_TASK entry;
        while (CScanTaskManager::GetInstance()->getTask(entry)) {
            if (entry.result) {
                q.paperStatuses.push_back(entry.result->status);
            } else {
                q.endStatuses.push_back(entry.status);
            }
        }
        return q;
    }
    // Drains the queue until the worker has released its subject.
    Queued runBatch()
    {
        Queued all;
        EXPECT_TRUE(log.waitFor([&] {
            Queued q = drain();
            all.paperStatuses.insert(all.paperStatuses.end(), q.paperStatuses.begin(), q.paperStatuses.end());
            all.endStatuses.insert(all.endStatuses.end(), q.endStatuses.begin(), q.endStatuses.end());
            return !all.endStatuses.empty() && identifor.worker().status() == SCAN_WORKER_FREE;
        }));
        return all;
    }
    std::vector<std::pair<WPARAM, LPARAM>> alerts()
    {
        std::vector<std::pair<WPARAM, LPARAM>> out;
        for (const auto& r : log.only(WM_IDENTIFY_ALERT))
            out.push_back({r.wParam, r.lParam});
        return out;
    }

    int imports = 0;
    int subject = kSubject;
};

std::vector<FakePaper> papers(std::initializer_list<int> statuses)
{
    std::vector<FakePaper> out;
    for (int s : statuses)
        out.push_back(FakePaper{s});
    return out;
}

}  // namespace

// Each paper is queued for the result handler; a checked paper gets alert 0
// and marks its batch for upload; the batch ends with its end entry; the
// subject is handed over again for its next batch, and ends with 1089 when
// none is left.
TEST_F(ScanWorkerTest, StoredBatchesAreRecognisedOneAfterAnother)
{
    const int first = importBatch(4);
    fake().papers = papers({1, -3});
    startSubject();
    Queued q = runBatch();
    EXPECT_EQ(q.paperStatuses, (std::vector<int>{1, -3}));
    EXPECT_EQ(q.endStatuses, std::vector<int>{1});
    EXPECT_EQ(fake().images.size(), 4u);
    EXPECT_EQ(alerts(), (std::vector<std::pair<WPARAM, LPARAM>>{{0, 0}}));
    EXPECT_EQ(store->getPiciUploadState(kSubject, first), 2);

    // The papers are saved (the result handler's part) and the student
    // matcher lets the subject go; with no batch left it ends.
    store->getDB()->execDML(("update file set state=2 where folder_id=" + std::to_string(first)).c_str());
    identifor.removePendingId(kSubject);
    // (1089 goes out just before the subject is unregistered.)
    ASSERT_TRUE(log.waitFor(
        [&] { return log.count(WM_IDENTIFOR_SUBJECT_END) == 1 && identifor.getScanStatus(kSubject) == 0; }));
    EXPECT_EQ(log.only(WM_IDENTIFOR_SUBJECT_END)[0].wParam, WPARAM(kSubject));
}

// Exception papers early in a batch: the third arms the alert, the next
// paper carries it out (alert 3 or 4 with the batch, the stored subject
// paused, the result handler held). A later paper without alert lifts the
// hold; a batch that ends held drops its queued papers and ends the subject
// with 1089. The same papers later in a batch raise nothing.
TEST_F(ScanWorkerTest, EarlyExceptionPapersPauseTheSubject)
{
    struct Case {
        const char* name;
        std::vector<FakePaper> script;
        WPARAM code;    // 0: no alert
        bool endsHeld;  // the batch ends while held
    } cases[] = {
        {"subject exceptions, the batch goes on", papers({-5, 1, -5, -5, 1, 1}), 3, false},
        {"image exceptions, the batch ends held", papers({-3, -4, -2, 1}), 4, true},
        {"third exception is the sixth paper", papers({1, 1, 1, -5, -5, -5, 1}), 0, false},
    };
    int s = kSubject;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.seen.clear();
        useSubject(++s);
        const int folder = importBatch(2 * int(c.script.size()));
        fake() = FakeEngine();
        fake().papers = c.script;
        startSubject();
        if (c.code) {
            // The subject is paused before the alert is posted: wait for both.
            std::vector<std::pair<WPARAM, LPARAM>> raised;
            ASSERT_TRUE(log.waitFor([&] {
                raised.clear();
                for (auto a : alerts())
                    if (a.first != 0)
                        raised.push_back(a);
                return identifor.getScanStatus(s) == 2 && !raised.empty();
            }));
            ASSERT_EQ(raised.size(), 1u);
            EXPECT_EQ(raised[0], std::make_pair(c.code, LPARAM(folder)));
            EXPECT_TRUE(CScanTaskManager::GetInstance()->batchHold());
            // The teacher resumes: the batch goes on to its end.
            identifor.resumeScanBySubject(s);
        }
        if (c.endsHeld) {
            ASSERT_TRUE(log.waitFor([&] {
                return log.count(WM_IDENTIFOR_SUBJECT_END) == 1 && identifor.worker().status() == SCAN_WORKER_FREE;
            }));
            EXPECT_EQ(log.only(WM_IDENTIFOR_SUBJECT_END)[0].lParam, 0);
            EXPECT_TRUE(drain().paperStatuses.empty());
            EXPECT_FALSE(CScanTaskManager::GetInstance()->batchHold());
        } else {
            Queued q = runBatch();
            EXPECT_EQ(q.endStatuses, std::vector<int>{1});
            EXPECT_EQ(q.paperStatuses.size(), c.script.size());
            EXPECT_EQ(log.count(WM_IDENTIFOR_SUBJECT_END), 0);
        }
        identifor.stopScanBySubject(s);
    }
}

// A checked paper whose files do not match the template stops the subject
// with alert 2 (a name missing) or 1 (one file too many) and is not queued.
TEST_F(ScanWorkerTest, PaperFileChecksStopTheSubject)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        WPARAM code;
    } cases[] = {
        {"page image missing", {"img_1.jpg"}, 2},
        {"one JPEG too many", {"img_1.jpg", "img_2.JPG", "extra.jpg"}, 1},
    };
    int s = kSubject;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.seen.clear();
        useSubject(++s);
        importBatch(2);
        fake() = FakeEngine();
        fake().papers = {FakePaper{1, c.files}};
        startSubject();
        ASSERT_TRUE(log.waitFor([&] {
            return log.count(WM_IDENTIFOR_SUBJECT_END) == 1 && identifor.worker().status() == SCAN_WORKER_FREE;
        }));
        EXPECT_EQ(alerts(), (std::vector<std::pair<WPARAM, LPARAM>>{{c.code, 0}}));
        EXPECT_EQ(identifor.getScanStatus(s), 0);
        EXPECT_TRUE(drain().paperStatuses.empty());
        EXPECT_FALSE(CScanTaskManager::GetInstance()->batchHold());
    }
}

// A batch deleted while it is recognised ends through the status callback.
TEST_F(ScanWorkerTest, DeletedBatchEndsTheEngineCall)
{
    const int folder = importBatch(2);
    fake().papers = papers({1});
    ASSERT_EQ(store->deleteScanFile(kSubject, folder, true), 0);
    ScanBatchContext context;
    context.subject = kSubject;
    context.folderId = folder;
    context.worker = &identifor.worker();
    const std::string id = std::to_string(kSubject);
    EXPECT_EQ(CImageScanWorker::get_process_status(&context, &id), -1);
    Queued q = drain();
    EXPECT_TRUE(q.paperStatuses.empty());
    EXPECT_EQ(q.endStatuses, std::vector<int>{0});
}

// The scanner batch's page source, case by case.
TEST_F(ScanWorkerTest, NextImageFollowsTheSubjectAndTheFeeder)
{
    auto feeder = CSeparateThreadTwainFeeder::GetInstance();
    feeder->clearPages();
    ScanBatchContext context;
    context.subject = kSubject;
    context.worker = &identifor.worker();
    context.mode = 1;
    char buffer[260];
    auto next = [&] { return CImageScanWorker::getScanerImage(&context, buffer, sizeof buffer); };
    ASSERT_EQ(identifor.StartScanBySubject(kSubject, 1, 0), 0);

    recognitionFlags().scannerBatchOpen = true;
    EXPECT_EQ(next(), 0) << "no page yet, the batch is open";
    identifor.pauseScanBySubject(kSubject);
    EXPECT_EQ(next(), 0) << "paused";
    identifor.resumeScanBySubject(kSubject);
    recognitionFlags().scannerBatchOpen = false;
    EXPECT_EQ(next(), -1) << "scanner given up and idle";
    recognitionFlags().scannerBatchOpen = true;
    identifor.stopScanBySubject(kSubject);
    EXPECT_EQ(next(), -1) << "subject stopped";
    recognitionFlags().scannerBatchOpen = false;
}
