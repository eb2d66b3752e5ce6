// The logic library as the client uses it: this program links the shared
// library and includes nothing of it but its public header, so a missing or
// hidden export fails the link. It drives the whole road through the exports:
// configuration, template hand-over, folder import, recognition of generated
// answer sheets, queries, a fix and the upload, against the stand-in server.
#include "tovick.h"

#include "markingroutes.h"
#include "roadcrops.h"
#include "scanroadfixture.h"
#include "standinserver.h"
#include "waituntil.h"

#include "platform/profile.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

constexpr int kSubject = 5;
constexpr const char* kExam = "9001";

// One message as the client's window saw it, with what its record said.
struct Seen {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool sent = false;
    FILE_INFO_MSG batch;   // 1085
    IMG_UPLOAD_TASK task;  // 1093
};

// The client's window: a receiver on a GUI-like thread of its own that keeps
// every message and frees the records handed to it, as the client does.
class ClientWindow {
public:
    ClientWindow()
    {
        std::promise<void> ready;
        thread_ = std::thread([this, &ready] {
            queue_ = std::make_shared<platform::MessageQueue>();
            hwnd_ = platform::RegisterReceiver(queue_, [this](UINT m, WPARAM w, LPARAM l) {
                handle(m, w, l);
                return LRESULT(0);
            });
            ready.set_value();
            queue_->run();
        });
        ready.get_future().wait();
    }
    ~ClientWindow()
    {
        platform::DestroyReceiver(hwnd_);
        queue_->quit();
        thread_.join();
    }
    HWND hwnd() const { return hwnd_; }

    std::vector<Seen> of(UINT msg)
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<Seen> out;
        for (const Seen& s : seen_)
            if (s.msg == msg)
                out.push_back(s);
        return out;
    }
    // Waits until pred holds (checked after each message and every 100 ms).
    bool waitFor(const std::function<bool()>& pred, int timeoutMs)
    {
        return testwait::waitUntil(pred, timeoutMs, [&] {
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait_for(guard, std::chrono::milliseconds(100));
        });
    }

private:
    void handle(UINT msg, WPARAM w, LPARAM l)
    {
        Seen s;
        s.msg = msg;
        s.wParam = w;
        s.lParam = l;
        s.sent = InSendMessage() != FALSE;
        switch (msg) {
        case WM_INSERTFILE_STOPED:  // the sender's request, read while handling
            s.batch = *reinterpret_cast<INSERT_FILE_REQUEST*>(w);
            break;
        case WM_IDENTIFOR_UPLOAD_TASK_PROGRESS:
            s.task = *reinterpret_cast<IMG_UPLOAD_TASK*>(w);
            if (!s.sent)
                delete takeRecord<IMG_UPLOAD_TASK>(w);
            break;
        case WM_IDENTIFOR_PAPER_SAVED:
        case WM_IDENTIFOR_BATCH_TAKEN:
            delete takeRecord<SCAN_FILE_PROGRESS>(w);
            break;
        case WM_SCAN_ERROR_NOTICE:
            delete takeRecord<ScanNoticeInfo>(w);
            break;
        case WM_SCANER_BATCH_BEGIN:
            delete takeRecord<FILE_INFO_MSG>(w);
            break;
        case WM_STUDENT_MATCH_RESULT:
            delete takeRecord<FILE_UPLOAD_INFO>(w);
            break;
        case WM_SCANER_PAGE_SAVED:
            delete takeRecord<SCANER_INFO_PROGRESS>(w);
            break;
        case WM_ERROR_STUDENTS_DOWNLOADED:
            delete takeRecord<ERROR_STUDENT_INFO>(w);
            break;
        default:
            break;
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            seen_.push_back(s);
        }
        changed_.notify_all();
    }

    std::thread thread_;
    std::shared_ptr<platform::MessageQueue> queue_;
    HWND hwnd_ = nullptr;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
};

// A program folder with the library settings, a client folder with the
// launch values, a data root, a SANE configuration without scanners, and the
// stand-in marking server and object store. One per process, as the
// library's state is.
class ClientInterface : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char tmpl[] = "/tmp/tovick-interface-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        tmp = tmpl;
        for (const char* sub : {"/prog", "/client", "/data", "/sane"})
            platform::makeFolders(tmp + sub);
        std::ofstream(tmp + "/sane/dll.conf") << "";
        ::setenv("SANE_CONFIG_DIR", (tmp + "/sane").c_str(), 1);
        platform::setProgramFolder(tmp + "/prog");

        server = new standin::StandInServer();
        ASSERT_TRUE(server->start());
        standin::addUploadRoutes(*server);
        server->setCloudKeys("pub-1", "priv-1");
        const std::string program = tmp + "/prog/config.ini";
        const std::string host = "http://localhost:" + std::to_string(server->port());
        WritePrivateProfileString("USER", "YunService", "UCLOUD", program.c_str());
        WritePrivateProfileString("UCLOUD", "public_key", "pub-1", program.c_str());
        WritePrivateProfileString("UCLOUD", "private_key", "priv-1", program.c_str());
        WritePrivateProfileString("UCLOUD", "file_host", host.c_str(), program.c_str());
        WritePrivateProfileString("UCLOUD", "bucket_host", "api.ucloud.example", program.c_str());
        WritePrivateProfileString("GLOBAL", "bucket_name", "orvo-scan", program.c_str());
        const std::string client = tmp + "/client/config.ini";
        WritePrivateProfileString("scanAnswerCard", "school_id", "1", client.c_str());
        WritePrivateProfileString("SESSIONID", "session_id", "sess-1", client.c_str());
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
        platform::setProgramFolder("");
        (void)std::system(("rm -rf '" + tmp + "'").c_str());
    }

    static std::string tmp;
    static standin::StandInServer* server;
};

std::string ClientInterface::tmp;
standin::StandInServer* ClientInterface::server = nullptr;

}  // namespace

// Before the start-up: the store answers with its failure and leaves the
// caller's lists alone; scanning needs a template; nothing is queued.
TEST_F(ClientInterface, BeforeStartUp)
{
    std::vector<FILE_INFO> files(1);
    EXPECT_LT(GetFilesInfo(kSubject, files), 0);
    EXPECT_EQ(files.size(), 1u);
    std::vector<SCAN_RESULT_INFO> rows(2);
    int total = 77;
    EXPECT_LT(GetScanResult(kSubject, 1, 0, 0, 20, rows, total), 0);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_LT(IgnorePaper(kSubject, 1), 0);
    // No subject database is made without the exam's folder (it would land
    // at the root of the file system, and be used later).
    EXPECT_FALSE(platform::fileExists("/" + std::to_string(kSubject) + "/result.db3"));

    EXPECT_EQ(StartScan(kSubject, 0, 0), -2);
    EXPECT_EQ(GetScanStatus(kSubject), 0) << "a refused start registers nothing";
    EXPECT_EQ(GetUploadPaperStatus(kSubject), -1);

    std::vector<SCANNER_INFO> scanners;
    EXPECT_EQ(GetScannerList(scanners), 1) << "no source: the count plus one";
    EXPECT_TRUE(scanners.empty());
}

TEST_F(ClientInterface, ImportRecogniseQueryFixAndUpload)
{
    ClientWindow window;
    // Two papers; the server knows the student of the first only.
    const scanroad::RoadBatch batch = scanroad::makeRoadBatch(tmp + "/sheets", 2, {});
    std::vector<standin::Student> students;
    for (size_t i = 0; i + 1 < batch.papers.size(); ++i)
        students.push_back({batch.papers[i].examNumber, std::to_string(100 + i), "S", "C1", 1, 7});
    server->setStudents(students);

    // Template hand-over, in the client's order.
    ASSERT_EQ(
        SetConfig(server->baseUrl(), server->baseUrl() + standin::kResultUploadPath, tmp + "/client", tmp + "/data"),
        0);
    ASSERT_EQ(InitQuillet(kExam), 0);
    EXPECT_EQ(SetScanType(DIRECTION_STORED), 0);
    EXPECT_EQ(ResetUploadingStatus({kSubject}), 0);
    std::vector<MY_SCHEMA_QUESTION> questions(1);
    questions[0].number = 1;
    questions[0].answer_std = "A";
    questions[0].score_full = 2;
    questions[0].question_type = 1;
    EXPECT_EQ(SaveQuestionStd(std::atol(kExam), kSubject, "123", 0, "123456", questions), 0);
    // The crops every recognised paper must hold: one per written question.
    std::vector<CQtImgeInfo> images = scanroad::writtenCrops(batch.sheets);
    EXPECT_EQ(LoadTemplate(kSubject, batch.pages, int(batch.pages.size()), images), 0);

    // The folder import: the window hears of the registered batch while the
    // request is still the library's; without a window the import happens all
    // the same, unheard.
    ASSERT_EQ(InsertScanFile(window.hwnd(), kSubject, tmp + "/sheets"), 0);
    ASSERT_TRUE(window.waitFor([&] { return !window.of(WM_INSERTFILE_STOPED).empty(); }, 20000));
    const Seen imported = window.of(WM_INSERTFILE_STOPED)[0];
    EXPECT_TRUE(imported.sent);
    EXPECT_EQ(imported.lParam, INSERT_FILE_RECORDED);
    EXPECT_EQ(imported.batch.subject, kSubject);
    EXPECT_GT(imported.batch.folder_id, 0);
    EXPECT_EQ(imported.batch.total, int(batch.images.size()));
    platform::makeFolders(tmp + "/empty");
    ASSERT_EQ(InsertScanFile(nullptr, kSubject + 1, tmp + "/empty"), 0);
    std::vector<FILE_INFO> files;
    ASSERT_TRUE(window.waitFor(
        [&] {
            files.clear();
            return GetFilesInfo(kSubject + 1, files) >= 0 && !files.empty();
        },
        20000));
    EXPECT_EQ(window.of(WM_INSERTFILE_STOPED).size(), 1u);
    // A folder whose name is not text is refused, and the window is told why.
    ASSERT_EQ(InsertScanFile(window.hwnd(), kSubject, tmp + "/sheets\xff"), 0);
    ASSERT_TRUE(window.waitFor([&] { return window.of(WM_INSERTFILE_STOPED).size() == 2; }, 20000));
    EXPECT_EQ(window.of(WM_INSERTFILE_STOPED)[1].lParam, INSERT_FILE_NAME_REFUSED);
    EXPECT_EQ(window.of(WM_INSERTFILE_STOPED)[1].batch.folder_id, 0);

    // Recognition of the stored batch.
    EXPECT_EQ(SetScanHwnd(window.hwnd()), 1);
    ASSERT_TRUE(StartScanServer());
    ASSERT_EQ(StartScan(kSubject, 0, 0), 0);
    EXPECT_EQ(StartScan(kSubject, 0, 0), -1);
    EXPECT_NE(GetScanStatus(kSubject), 0);
    ASSERT_TRUE(window.waitFor([&] { return !window.of(WM_IDENTIFOR_SUBJECT_END).empty(); }, 300000));
    // The matcher settles the valid exam numbers against the server.
    std::vector<SCAN_RESULT_INFO> normal;
    int total = 0;
    EXPECT_TRUE(window.waitFor(
        [&] {
            normal.clear();
            return GetScanResult(kSubject, imported.batch.folder_id, 0, 0, 20, normal, total) == 1 &&
                GetExceptionCount(kSubject) == 1;
        },
        60000));
    EXPECT_EQ(total, 1);
    ASSERT_EQ(normal.size(), 1u);
    EXPECT_EQ(normal[0].student_code, batch.papers[0].examNumber);

    // The exception list and a fix: the paper of the unknown student is
    // dropped.
    EXPECT_EQ(GetExceptionCount(kSubject), 1);
    std::vector<EXCEPTION_TYPE_INFO> kinds;
    EXPECT_GE(GetExceptionInfo(kSubject, kinds), 1);
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0].type, EXCEPTION_KAOHAO_NOT_FOUND);
    std::vector<SCAN_RESULT_INFO> unknown;
    GetScanResult(kSubject, 0, EXCEPTION_KAOHAO_NOT_FOUND, 0, 20, unknown, total);
    ASSERT_EQ(unknown.size(), 1u);
    std::vector<std::string> pages;
    EXPECT_EQ(GetPaperByID(kSubject, unknown[0].student_paper_id, pages), 2);
    EXPECT_EQ(IgnorePaper(kSubject, unknown[0].student_paper_id), 0);
    EXPECT_EQ(IgnorePaper(kSubject, unknown[0].student_paper_id), -1);
    EXPECT_EQ(GetExceptionCount(kSubject), 0);

    // Upload of the normal paper, with its progress.
    int waiting = 0;
    EXPECT_EQ(GetUnUploadPaperCountBySubject(kSubject, waiting), 0);
    EXPECT_EQ(waiting, 1);
    EXPECT_EQ(SetUploadHwnd(window.hwnd()), 0);
    EXPECT_EQ(StartUploadSever(), 0);
    EXPECT_EQ(StartUploadPaper(kSubject), 0);
    EXPECT_NE(GetUploadPaperStatus(kSubject), -1);
    ASSERT_TRUE(window.waitFor([&] { return !window.of(WM_IDENTIFOR_UPLOAD_SUBJECT_END).empty(); }, 60000));
    const std::vector<Seen> progress = window.of(WM_IDENTIFOR_UPLOAD_TASK_PROGRESS);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().task.uploaded, 1);
    EXPECT_EQ(progress.back().task.failed, 0);
    std::vector<FILE_UPLOAD_INFO> counts;
    GetUpLoadFileInfo(kSubject, counts);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].folder_id, imported.batch.folder_id);
    EXPECT_EQ(counts[0].uploaded, 1);
    EXPECT_EQ(counts[0].failed, 0);
    std::vector<UPLOAD_DETAILED> uploaded;
    EXPECT_EQ(GetUploadRusultByFolderID(kSubject, imported.batch.folder_id, 0, 20, uploaded, total), 1);
    EXPECT_EQ(server->requestsTo(standin::kResultUploadPath).size(), 1u);

    // Nothing waits for the hand-made re-upload.
    EXPECT_EQ(StartUpLoadPaper(window.hwnd(), kSubject), -3);

    EXPECT_EQ(StopUploadSever(), 0);
    EXPECT_EQ(StopScan(kSubject), 0);
    EXPECT_EQ(GetScanStatus(kSubject), 0);
    EXPECT_TRUE(StopScanServer());
}
