// A helper process for the road crash test: the headless road through the
// library's exports, recognising a folder batch while it uploads what is read
// (as the window does with automatic upload on), until it is killed or done.
//
//   roadkill_child <program folder> <store folder> <server base URL> <subject> <sheets folder> <how>
//
// how: "import" takes the folder as a new batch first; "resume" goes on with
// the batches the store holds, as the next start of the program does. Exit 0
// when every paper of the subject is recognised and uploaded, 1 when a step
// failed or timed out; what it found and left goes to the standard error.
// "exit-held" (after importing the folder) and "exit-running" (going on with
// the stored batches) return from main, without stopping anything, once a
// paper has been sent: with recognition held while read papers wait for the
// upload, or with it running. Exit 0 then says the process ended cleanly.
#include "tovick.h"

#include "markingroutes.h"
#include "pipeline/identifyservice.h"
#include "pipeline/librarysettings.h"
#include "pipeline/widetext.h"
#include "platform/system.h"
#include "roadcrops.h"
#include "scanmessagelog.h"
#include "scanroadfixture.h"
#include "store/databaseholdermanager.h"

#include "ucloudsdk.h"
#include "uploadtestvalues.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A bound for a hang only: a sanitized build on a loaded machine reads a
// page in seconds.
constexpr int kStepTimeoutMs = 900000;
// Read papers that may wait for the upload before recognition is held.
constexpr int kPapersReadAhead = 3;

int failed(const char* what)
{
    std::fprintf(stderr, "roadkill_child: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7)
        return 2;
    const std::string program = argv[1];
    const std::string store = argv[2];
    const std::string base = argv[3];
    const int subject = std::atoi(argv[4]);
    const std::string sheets = argv[5];
    const std::string how = argv[6];
    const bool returnMidway = how == "exit-held" || how == "exit-running";
    const bool import = how == "import" || how == "exit-held";
    FILE* said = stderr;

    platform::setProgramFolder(program);
    using namespace uploadtest;
    set_upload_company(0);
    const std::string host = "http://localhost:" + base.substr(base.rfind(':') + 1);
    ufile_sdk_initialize({kCloudPublicKey, kCloudPrivateKey, host.c_str(), "", 0, "ap-beijing", 0}, 0);
    updateLibrarySettings([&](LibrarySettings& s) {
        s.serverUrl = utf8ToWide(base);
        s.uploadUrl = utf8ToWide(base + standin::kResultUploadPath);
        s.clientFolder = utf8ToWide(program);
        s.dataRoot = utf8ToWide(store);
        s.examId = utf8ToWide(kExam);
        s.examFolder = utf8ToWide(store);
        s.schoolId = utf8ToWide(kSchool);
        s.sessionId = L"session-token";
        s.bucketName = kBucket;
        s.objectUrlPrefix = kUrlPrefix;
        s.fillErrorLimit = 1000;
    });
    auto manager = CDataBaseHolderManager::GetInstance();
    manager->setRootFolder(store);
    if (manager->init() != 0 || !manager->getOrOpenDataBaseHolder(subject))
        return failed("the store did not open");
    CIdentifyService::setFreeSpaceQuery([](const std::string&, uint64_t& bytes) {
        bytes = kScanFreeSpaceNeeded;
        return true;
    });
    // The template, made again the same way each run; the crops every
    // recognised paper holds.
    platform::makeFolders(program + "/template");
    const std::vector<sheetgen::template_sheet> sheetsMade =
        scanroad::roadTemplates("Mathematics", program + "/template");
    std::vector<CQtImgeInfo> crops = scanroad::writtenCrops(sheetsMade);
    const std::vector<template_page> pages = sheetgen::pages_of(sheetsMade);
    if (LoadTemplate(subject, pages, int(pages.size()), crops) != 0)
        return failed("LoadTemplate");
    std::vector<MY_SCHEMA_QUESTION> questions(1);
    questions[0].number = 1;
    questions[0].answer_std = "A";
    questions[0].score_full = 2;
    questions[0].question_type = 1;
    if (SaveQuestionStd(321, subject, "321", 0, "123456", questions) != 0)
        return failed("SaveQuestionStd");
    // The start-up of the client: a batch left "uploading" by a killed run
    // is taken up again.
    ResetUploadingStatus({subject});

    scantest::ScanMessageLog log;
    if (import) {
        InsertScanFile(log.hwnd, subject, sheets);
        if (!log.waitFor([&] { return log.count(WM_INSERTFILE_STOPED) > 0; }, kStepTimeoutMs))
            return failed("the folder import did not end");
    }
    std::vector<FILE_INFO> files;
    GetFilesInfo(subject, files);
    for (const FILE_INFO& f : files)
        std::fprintf(said, "roadkill_child: batch %d: %d of %d images done, state %d\n", f.folder_id, f.done, f.total,
                     f.state);
    SetUploadHwnd(log.hwnd);
    StartUploadSever();
    StartUploadPaper(subject);
    SetScanHwnd(log.hwnd);
    if (!StartScanServer() || StartScan(subject, 0, 0) < 0)
        return failed("recognition did not start");
    // Every paper that passes its check, and every paper matched to its
    // student, asks for an upload run, as the window's automatic upload does:
    // one asked for while a run is under way follows that run, which may have
    // looked for its last batch before the paper was ready.
    size_t looked = 0;
    bool asked = false;
    auto uploadWhatIsRead = [&] {
        for (; looked < log.seen.size(); ++looked) {
            const scantest::Received& m = log.seen[looked];
            if ((m.msg == WM_IDENTIFY_ALERT && m.wParam == IDENTIFY_ALERT_PAPER_OK) || m.msg == WM_PAPER_STATE_CHANGED)
                asked = true;
        }
        if (asked && GetUploadPaperStatus(subject) == -1) {
            asked = false;
            StartUploadPaper(subject);
        }
    };
    // Recognition is held while a few read papers wait for the upload, as a
    // teacher pausing it would: however fast the engine reads, a kill after
    // a few papers reached the server finds papers read but not sent and
    // papers not read yet.
    bool held = false;
    auto keepPace = [&] {
        if (how == "exit-running")
            return;
        int waiting = 0;
        GetUnUploadPaperCountBySubject(subject, waiting);
        if (!held && waiting >= kPapersReadAhead) {
            PauseScan(subject);
            held = true;
        } else if (held && waiting < kPapersReadAhead) {
            ResumeScan(subject);
            held = false;
        }
    };
    if (returnMidway) {
        // Leaving main with everything running is the test: the library's
        // exit hook must stop its threads before the objects they use go.
        if (!log.waitFor(
                [&] {
                    uploadWhatIsRead();
                    keepPace();
                    return log.count(WM_IDENTIFOR_UPLOAD_TASK_PROGRESS) > 0 && GetScanStatus(subject) != 0 &&
                        GetUploadPaperStatus(subject) != -1 && (held || how == "exit-running");
                },
                kStepTimeoutMs))
            return failed("recognition and upload did not both run");
        std::fprintf(said, "roadkill_child: returning from main while recognition %s and the upload runs\n",
                     held ? "is held" : "runs");
        return 0;
    }
    if (!log.waitFor(
            [&] {
                uploadWhatIsRead();
                keepPace();
                return log.count(WM_IDENTIFOR_SUBJECT_END) > 0 && GetScanStatus(subject) == 0;
            },
            kStepTimeoutMs))
        return failed("recognition did not end");
    for (int round = 0; round < 5; ++round) {
        const int ends = log.count(WM_IDENTIFOR_UPLOAD_SUBJECT_END);
        int unsent = 0;
        GetUnUploadPaperCountBySubject(subject, unsent);
        if (unsent == 0 && GetUploadPaperStatus(subject) == -1)
            break;
        if (GetUploadPaperStatus(subject) == -1)
            StartUploadPaper(subject);
        if (!log.waitFor([&] { return log.count(WM_IDENTIFOR_UPLOAD_SUBJECT_END) > ends; }, kStepTimeoutMs))
            return failed("the upload did not end");
    }
    int unsent = -1;
    GetUnUploadPaperCountBySubject(subject, unsent);
    std::fprintf(said, "roadkill_child: %d papers left unsent; %d taken, %d saved, %d alerts, %d notices\n", unsent,
                 log.count(WM_IDENTIFOR_BATCH_TAKEN), log.count(WM_IDENTIFOR_PAPER_SAVED), log.count(WM_IDENTIFY_ALERT),
                 log.count(WM_SCAN_ERROR_NOTICE));
    for (const scantest::Received& r : log.only(WM_SCAN_ERROR_NOTICE))
        std::fprintf(said, "  notice: %s\n", r.text.c_str());
    StopScanServer();
    StopUploadSever();
    return unsent == 0 ? 0 : 1;
}
