// The main road without a window, for machines without a display:
//
//   orvo-road SERVER_URL SHEETS_FOLDER [STORE_FOLDER]
//
// Against the marking server at SERVER_URL (the stand-in with the sample
// exam, and config.ini beside this program pointing at it) it does what the
// scanning window does: stores the launch values, loads the subject's
// template and questions through the template model into the logic library,
// imports the folder of scanned sheets as a batch, recognises it while
// uploading what is read (as the window does with automatic upload on),
// uploads the rest, and says what happened. STORE_FOLDER is where the stand-in keeps uploaded
// objects; given, they are counted. Exit code 0 when every step finished.
#include "logiclibrary.h"
#include "sampleexam.h"
#include "schemamodel.h"
#include "tovick.h"
#include "tovicklogiclibrary.h"

#include "platform/messages.h"
#include "platform/system.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

// What this program says; standard output itself is the engine's console,
// which repeats every line of the engine's logs.
FILE* report = stdout;

constexpr int kTemplateTimeoutMs = 60000;
constexpr int kStepTimeoutMs = 240000;

// The road's window: a receiver on this thread that counts the library's
// messages and frees the records posted with them, as the client does.
class RoadWindow {
public:
    RoadWindow()
    {
        queue_ = std::make_shared<platform::MessageQueue>();
        hwnd = platform::RegisterReceiver(queue_, [this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            handle(m, w, l);
            return 0;
        });
    }
    ~RoadWindow()
    {
        platform::DestroyReceiver(hwnd);
        queue_->processPending();
    }
    // Handles messages until done() holds; false after timeoutMs.
    bool waitFor(const std::function<bool()>& done, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            queue_->processPending();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            queue_->waitAndProcess(20);
        }
    }

    // The progress line: rewritten in place on a terminal, else repeated
    // every few seconds; the taken papers show before the first is read.
    void startProgress()
    {
        progressClock_.start();
        onTerminal_ = ::isatty(::fileno(report)) != 0;
    }
    void endProgress()
    {
        if (progressShown_)
            showProgress(true);
        if (onTerminal_ && progressShown_)
            std::fprintf(report, "\n");
        progressShown_ = false;
    }

    HWND hwnd = nullptr;
    std::map<UINT, int> counts;
    FILE_INFO_MSG imported;  // the batch, from WM_INSERTFILE_STOPED
    int papersTaken = 0, imagesRead = 0;
    int lastUploaded = 0, lastFailed = 0;
    int papersOk = 0;         // papers whose files passed the check
    bool paperReady = false;  // a paper passed since the upload was last started
    int alert = 0;            // the first alert that held recognition back

private:
    void showProgress(bool now)
    {
        if (!progressClock_.isValid())
            return;
        const qint64 at = progressClock_.elapsed();
        if (!now && !onTerminal_ && at - lastShown_ < 5000)
            return;
        lastShown_ = at;
        progressShown_ = true;
        std::fprintf(report, "%s  papers taken: %d, images read: %d of %d, papers uploaded: %d (%.1f s)%s",
                     onTerminal_ ? "\r" : "", papersTaken, imagesRead, imported.total, lastUploaded,
                     double(at) / 1000.0, onTerminal_ ? " " : "\n");
        std::fflush(report);
    }

    void handle(UINT m, WPARAM w, LPARAM l)
    {
        ++counts[m];
        switch (m) {
        case WM_INSERTFILE_STOPED:  // sent: the record stays the sender's
            imported = *reinterpret_cast<FILE_INFO_MSG*>(w);
            break;
        case WM_IDENTIFY_ALERT:
            if (w == IDENTIFY_ALERT_PAPER_OK) {
                ++papersOk;
                paperReady = true;
            } else if (alert == 0)
                alert = int(w);
            break;
        case WM_IDENTIFOR_BATCH_TAKEN: {
            std::unique_ptr<SCAN_FILE_PROGRESS> taken(takeRecord<SCAN_FILE_PROGRESS>(w));
            papersTaken += taken->count;
            if (counts[m] == 1)
                std::fprintf(report, "  first progress %.2f s after the start: %d papers (%ld images) taken\n",
                             double(progressClock_.elapsed()) / 1000.0, taken->count, long(l));
            showProgress(true);
            break;
        }
        case WM_IDENTIFOR_PAPER_SAVED: {
            std::unique_ptr<SCAN_FILE_PROGRESS> progress(takeRecord<SCAN_FILE_PROGRESS>(w));
            if (progress->count > imagesRead)
                imagesRead = progress->count;
            showProgress(false);
            break;
        }
        case WM_SCAN_ERROR_NOTICE: {
            std::unique_ptr<ScanNoticeInfo> notice(takeRecord<ScanNoticeInfo>(w));
            std::fprintf(report, "  notice: %s\n", notice->text);
            break;
        }
        case WM_STUDENT_MATCH_RESULT:
            delete takeRecord<FILE_UPLOAD_INFO>(w);
            break;
        case WM_SCANER_BATCH_BEGIN:
            delete takeRecord<FILE_INFO_MSG>(w);
            break;
        case WM_SCANER_PAGE_SAVED:
            delete takeRecord<SCANER_INFO_PROGRESS>(w);
            break;
        case WM_ERROR_STUDENTS_DOWNLOADED:
            delete takeRecord<ERROR_STUDENT_INFO>(w);
            break;
        case WM_IDENTIFOR_UPLOAD_TASK_PROGRESS: {
            // Sent while a batch uploads (the sender's record), posted at its end (ours).
            auto* task = reinterpret_cast<IMG_UPLOAD_TASK*>(w);
            if (task) {
                lastUploaded = task->uploaded;
                lastFailed = task->failed;
            }
            if (!InSendMessage())
                delete task;
            showProgress(false);
            break;
        }
        default:
            break;
        }
    }

    std::shared_ptr<platform::MessageQueue> queue_;
    QElapsedTimer progressClock_;
    qint64 lastShown_ = 0;
    bool onTerminal_ = false;
    bool progressShown_ = false;
};

int fail(const char* what)
{
    std::fprintf(stderr, "orvo-road: %s\n", what);
    return 1;
}

double seconds(const QElapsedTimer& clock)
{
    return double(clock.elapsed()) / 1000.0;
}

// Loads the exam's subject the way the scanning window does; false when the
// subject's template did not reach the logic library.
bool loadTemplate(SchemaModel& model, int subject)
{
    bool over = false;
    QObject::connect(&model, &SchemaModel::information, [](const QString& title, const QString& text) {
        std::fprintf(report, "  %s: %s\n", title.toUtf8().constData(), text.toUtf8().constData());
    });
    QObject::connect(&model, &SchemaModel::loadMubanOverAndSwitchView, [&] { over = true; });
    model.getKaoshiSubjectByexamID();
    QElapsedTimer clock;
    clock.start();
    while (!over && clock.elapsed() < kTemplateTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    for (const SubjectInfo& s : model.getSubjects())
        if (s.subject_id == subject && s.templateLoaded)
            return true;
    return false;
}

long countFiles(const std::string& folder)
{
    std::error_code ec;
    long n = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        n += it->is_regular_file(ec) ? 1 : 0;
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    platform::tuneAllocatorForScans();
    if (argc < 3) {
        std::fprintf(stderr, "usage: orvo-road SERVER_URL SHEETS_FOLDER [STORE_FOLDER]\n");
        return 2;
    }
    // The engine's console lines are in its logs already (logs/ beside the program).
    const int own = ::dup(STDOUT_FILENO);
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (own >= 0 && quiet >= 0 && ::dup2(quiet, STDOUT_FILENO) >= 0) {
        report = ::fdopen(own, "w");
        std::setvbuf(report, nullptr, _IOLBF, 0);
    }
    QCoreApplication app(argc, argv);
    const std::string server = argv[1];
    const std::string sheets = argv[2];
    const sampleexam::ExamIds ids;
    const int subject = ids.subjectId;
    QElapsedTimer clock;
    clock.start();

    if (!sampleexam::writeLaunchValues(ids, server, platform::configIniPath()))
        return fail("cannot write config.ini beside the program");
    QNetworkAccessManager network;
    TovickLogicLibrary tovick;
    SchemaModel model;
    model.setNetworkManager(&network);
    model.setLogicLibrary(&tovick);
    std::fprintf(report, "Loading the template of subject %d from %s\n", subject, server.c_str());
    if (!loadTemplate(model, subject))
        return fail("the subject's template did not load");
    int pages = 0;
    for (const SCHEMA& s : model.getSubjectSchemas())
        if (s.loadedSubjectId == subject)
            pages = int(s.pages.size());
    std::fprintf(report, "  template loaded: %d pages (%.1f s)\n", pages, seconds(clock));

    RoadWindow window;
    std::fprintf(report, "Importing %s\n", sheets.c_str());
    InsertScanFile(window.hwnd, subject, sheets);
    if (!window.waitFor([&] { return window.counts[WM_INSERTFILE_STOPED] > 0; }, kStepTimeoutMs))
        return fail("the folder import did not end");
    const int batch = window.imported.folder_id;
    std::fprintf(report, "  batch %d: %d images\n", batch, window.imported.total);
    if (batch <= 0 || window.imported.total <= 0)
        return fail("the folder was not taken as a batch");

    std::fprintf(report, "Recognising and uploading\n");
    // As the window with automatic upload on: papers go up while the rest
    // of the batch is read.
    SetUploadHwnd(window.hwnd);
    StartUploadSever();
    StartUploadPaper(subject);
    const double recognitionStart = seconds(clock);
    window.startProgress();
    SetScanHwnd(window.hwnd);
    if (!StartScanServer())
        return fail("the recognition service did not start");
    if (StartScan(subject, 0, 0) < 0)
        return fail("the subject's recognition was refused");
    if (!window.waitFor(
            [&] {
                // An upload run ends when it finds nothing more to send; a
                // paper read after that starts the next, as the window's
                // automatic upload does.
                if (window.paperReady && GetUploadPaperStatus(subject) == -1) {
                    window.paperReady = false;
                    StartUploadPaper(subject);
                }
                return window.alert != 0 ||
                    (window.counts[WM_IDENTIFOR_SUBJECT_END] > 0 && GetScanStatus(subject) == 0);
            },
            kStepTimeoutMs))
        return fail("recognition did not end");
    window.endProgress();
    if (window.alert != 0) {
        // 1 and 2: a paper's files did not match the template; 3 and 4: too
        // many papers of another subject or unreadable images.
        std::fprintf(report, "  recognition held back by alert %d\n", window.alert);
        return fail("recognition was held back");
    }
    std::vector<FILE_INFO> files;
    GetFilesInfo(subject, files);
    SUSSCESS_INFO normal;
    GetSusscessInfo(subject, batch, normal);
    const int exceptions = GetExceptionCount(subject);
    int imagesDone = 0;
    for (const FILE_INFO& f : files)
        if (f.folder_id == batch)
            imagesDone = f.done;
    const double recognitionEnd = seconds(clock);
    std::fprintf(report, "  %d images recognised: %d papers read cleanly, %d with exceptions (%.1f s, %.1f s of it)\n",
                 imagesDone, normal.count, exceptions, recognitionEnd, recognitionEnd - recognitionStart);

    // An upload run that found nothing ready while the batch was still read
    // has ended: the subject is queued again until every paper is sent.
    std::fprintf(report, "Uploading the rest\n");
    // A few rounds at most: a paper that fails stays counted as unsent.
    for (int round = 0; round < 5; ++round) {
        const int ends = window.counts[WM_IDENTIFOR_UPLOAD_SUBJECT_END];
        int unsent = 0;
        GetUnUploadPaperCountBySubject(subject, unsent);
        if (ends > 0 && unsent == 0 && GetUploadPaperStatus(subject) == -1)
            break;
        if (GetUploadPaperStatus(subject) == -1)
            StartUploadPaper(subject);
        if (!window.waitFor([&] { return window.counts[WM_IDENTIFOR_UPLOAD_SUBJECT_END] > ends; }, kStepTimeoutMs))
            return fail("the upload did not end");
    }
    window.endProgress();
    std::vector<FILE_UPLOAD_INFO> uploads;
    GetUpLoadFileInfo(subject, uploads);
    int uploaded = 0, failed = 0;
    for (const FILE_UPLOAD_INFO& u : uploads) {
        uploaded += u.uploaded;
        failed += u.failed;
    }
    const DATABASE_STATE state = GetPiciUploadState(subject, batch);
    const double uploadEnd = seconds(clock);
    std::fprintf(report, "  %d papers uploaded, %d failed; batch upload state %d (%.1f s, %.1f s after recognition)\n",
                 uploaded, failed, int(state), uploadEnd, uploadEnd - recognitionEnd);
    if (argc > 3)
        std::fprintf(report, "  objects in the store: %ld\n", countFiles(argv[3]));
    std::fprintf(report,
                 "Messages: %d papers passed the file check, %d paper progress, %d exception counts, "
                 "%d upload progress\n",
                 window.papersOk, window.counts[WM_IDENTIFOR_PAPER_SAVED], window.counts[WM_SCANNED_EXCEPTION],
                 window.counts[WM_IDENTIFOR_UPLOAD_TASK_PROGRESS]);

    StopScanServer();
    StopUploadSever();
    std::fprintf(report, "Done in %.1f s\n", seconds(clock));
    return state == DATABASE_UPLOADED && failed == 0 ? 0 : 1;
}
