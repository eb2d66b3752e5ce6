// The upload bench: a batch of recognised papers (two page images and four
// crops each) uploaded by the scheduler and its worker to the stand-in
// marking server and object store on loopback.
//
//   upload_bench [--papers N] [--page-kb K] [--crop-kb K]
//
// Prints papers per second, peak memory, and where the time went: the
// image puts of each paper (the task pool's hand-out included), the result
// posts, and the rest (store, messages, scheduling). Not a test: nothing is
// judged against a figure here.
#include "pipeline/imguploader.h"
#include "pipeline/librarysettings.h"
#include "pipeline/taskpool.h"
#include "platform/system.h"
#include "store/databaseholdermanager.h"

#include "markingroutes.h"
#include "standinserver.h"
#include "ucloudsdk.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Widens byte by byte, which is right for ASCII only; it is used here for URLs.
std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// A repeatable pattern, so that every run uploads the same content.
std::string bytes(size_t size, int seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = char((i * 131 + size_t(seed) * 7) % 253);
    return s;
}

// The window of the bench: counts progress and waits for the subject's end.
struct BenchWindow {
    std::shared_ptr<platform::MessageQueue> queue;
    std::thread thread;
    HWND hwnd = nullptr;
    // Guards ended, the paper count and the two times, which the window's thread writes and main
    // reads.
    std::mutex lock;
    std::condition_variable cv;
    bool ended = false;
    int papers = 0;
    // Taken at the first and the last counted paper; the span between them leaves out the start-up
    // and the end of the run.
    Clock::time_point firstPaper, lastPaper;

    // The queue is created, given its receiver and run on one thread. The promise holds the
    // constructor back until queue and hwnd are set, so main never passes on an empty handle.
    BenchWindow()
    {
        std::promise<void> ready;
        thread = std::thread([this, &ready] {
            queue = std::make_shared<platform::MessageQueue>();
            hwnd = platform::RegisterReceiver(queue, [this](UINT m, WPARAM w, LPARAM) {
                std::lock_guard<std::mutex> guard(lock);
                if (m == WM_IDENTIFOR_UPLOAD_TASK_PROGRESS) {
                    // Progress comes in two forms under one message. A sent one counts a finished
                    // paper; a posted one carries a record in wParam that this receiver owns and
                    // has to delete.
                    if (InSendMessage()) {
                        if (papers++ == 0)
                            firstPaper = Clock::now();
                        lastPaper = Clock::now();
                    } else {
                        delete takeRecord<IMG_UPLOAD_TASK>(w);
                    }
                } else if (m == WM_IDENTIFOR_UPLOAD_SUBJECT_END) {
                    ended = true;
                    cv.notify_all();
                }
                return LRESULT(0);
            });
            ready.set_value();
            queue->run();
        });
        ready.get_future().wait();
    }
    // The receiver goes first so that no handler runs on a window being torn down, then the loop
    // is told to quit, and the thread is joined before the members it uses disappear.
    ~BenchWindow()
    {
        platform::DestroyReceiver(hwnd);
        queue->quit();
        thread.join();
    }
};

// The stand-in server program, started with a fresh upload folder and
// stopped (by its process id) when this ends.
struct StandInProcess {
    // Stays -1 until fork succeeds. The destructor tests for a positive value because kill with -1
    // would signal every process the user may signal.
    pid_t pid = -1;
    // 0 means that the server did not start or gave no usable address; main tests for this.
    int port = 0;
    std::string baseUrl;

    // Learns the address from the child itself: its standard output is a pipe, and the first line
    // it prints is taken as the base URL. The read blocks until that line or the end of the pipe.
    StandInProcess(const std::string& program, const std::string& uploads)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execl(program.c_str(), program.c_str(), "--uploads", uploads.c_str(), (char*)nullptr);
            // Reached only when execl fails. _exit skips the exit handlers and buffered output
            // inherited from the parent; the pipe then closes and the parent is left with port 0.
            _exit(127);
        }
        // While the parent held its own copy of the write end, a child that died early would never
        // produce an end of file, and fgets would wait forever.
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[256] = {0};
        if (in && std::fgets(line, sizeof line, in)) {
            baseUrl = line;
            while (!baseUrl.empty() && (baseUrl.back() == '\n' || baseUrl.back() == '\r'))
                baseUrl.pop_back();
            size_t colon = baseUrl.rfind(':');
            port = colon == std::string::npos ? 0 : std::atoi(baseUrl.c_str() + colon + 1);
        }
        if (in)
            fclose(in);
    }
    ~StandInProcess()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Waiting collects the child, so no zombie remains.
            waitpid(pid, nullptr, 0);
        }
    }
};

// Sums the elapsed milliseconds that follow each line ending in label.
double sumAfter(const std::string& log, const std::string& label)
{
    double total = 0;
    std::istringstream in(log);
    std::string line;
    bool next = false;
    while (std::getline(in, line)) {
        // The time stands on the line after the label, behind the first "] ": a line "[x] 12.5"
        // adds 12.5. A line without that mark adds nothing.
        if (next) {
            size_t pos = line.find("] ");
            if (pos != std::string::npos)
                total += std::atof(line.c_str() + pos + 2);
            next = false;
        }
        // The label may stand anywhere in the line, provided the line is longer than the label.
        // This test also runs on the line just read as a time.
        next = line.size() >= label.size() + 1 && line.find(label) != std::string::npos;
    }
    return total;
}

// Joins the files in whatever order readdir gives, which is enough for adding up times. A folder
// that cannot be opened gives an empty log, and the times then come out as 0.
std::string readLogs(const std::string& folder)
{
    std::string all;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream in(folder + "/" + e->d_name, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            all += ss.str();
        }
        closedir(d);
    }
    return all;
}

}  // namespace

int main(int argc, char** argv)
{
    int papers = 500;
    int pageKb = 300, cropKb = 25;
    // Options are read in pairs: one without a value at the end is ignored, and an unknown one is
    // skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--papers"))
            papers = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--page-kb"))
            pageKb = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--crop-kb"))
            cropKb = std::atoi(argv[i + 1]);
    }
    char tmpl[] = "/tmp/upload-bench.XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const std::string tmp = tmpl;
    const std::string binFolder = platform::programFolder();
    platform::makeFolders(tmp + "/prog");
    platform::makeFolders(tmp + "/data");
    platform::setProgramFolder(tmp + "/prog");

    // The stand-in runs as a process of its own, so that the peak memory
    // below is the library's (the stand-in keeps every request it got).
    StandInProcess server(binFolder + "/standin-server", tmp + "/objects");
    if (server.port <= 0) {
        std::fprintf(stderr, "upload bench: the stand-in server did not start\n");
        return 1;
    }
    set_upload_company(0);
    std::string host = "http://localhost:" + std::to_string(server.port);
    ufile_sdk_initialize({"bench-pub", "bench-priv", host.c_str(), "", 0, "ap-beijing", 0}, 0);
    updateLibrarySettings([&](LibrarySettings& s) {
        s.serverUrl = wide(server.baseUrl);
        s.uploadUrl = wide(server.baseUrl + standin::kResultUploadPath);
        s.examId = L"9001";
        s.schoolId = L"77";
        s.sessionId = L"bench";
        s.bucketName = "orvo-bench";
        s.objectUrlPrefix = "https://cdn.example.org/";
    });

    const int subject = 5;
    int batch = 0;
    CDataBaseHolderManager store;
    store.setRootFolder(tmp + "/data");
    if (store.init() != 0)
        return 1;
    {
        std::string created;
        batch = store.insertFolder(subject, tmp + "/scan", created);
        CppSQLite3DB& db = *store.getOrOpenDataBaseHolder(subject)->getDB();
        // One transaction for all the rows. Otherwise SQLite would commit each insert separately,
        // about 2000 times for 500 papers.
        db.execDML("begin");
        db.execDML("insert into question_std (question_code, question_type) values ('1', 1), "
                   "('2', 1), ('3', 2), ('4', 5)");
        const std::string page = bytes(size_t(pageKb) * 1024, 1);
        const std::string crop = bytes(size_t(cropKb) * 1024, 2);
        // Every paper gets a student, a folder of six images, one page row and four answers. The
        // folder name is 100000 + p, which the plain-thread loop further down builds again.
        for (int p = 0; p < papers; ++p) {
            std::string sid = std::to_string(100000 + p);
            std::string dir = tmp + "/scan/" + sid;
            platform::makeFolders(dir);
            for (const char* name : {"page_1.jpg", "page_2.jpg"})
                std::ofstream(dir + "/" + name, std::ios::binary) << page;
            for (int c = 1; c <= 4; ++c)
                std::ofstream(dir + "/crop_" + std::to_string(c) + ".jpg", std::ios::binary) << crop;
            CppSQLite3Statement s =
                db.compileStatement("insert into student (student_id, student_code, student_name, class_id) "
                                    "values (:sid, :sid, 'name', 3)");
            s.bind(":sid", sid);
            s.execDML();
            // ret_upload starts at 0; the count at the end looks for rows that have reached 2.
            CppSQLite3Statement sp =
                db.compileStatement("insert into student_paper (ret_upload, student_code, paper_state, student_id, "
                                    "file_name, score_total, folder_id, quekao_flag, picFlag) values "
                                    "(0, :sid, 0, :sid, :dir, 88, :batch, 0, '1')");
            sp.bind(":sid", sid);
            sp.bind(":dir", dir);
            sp.bind(":batch", batch);
            sp.execDML();
            // Must follow its insert directly, since the next insert on this connection replaces
            // the value. The same holds for the page id below.
            int paperId = db.execScalar("select last_insert_rowid()");
            CppSQLite3Statement pg =
                db.compileStatement("insert into page (identified, student_paper_id) values (1, :id)");
            pg.bind(":id", paperId);
            pg.execDML();
            int pageId = db.execScalar("select last_insert_rowid()");
            // The question codes and types match the four question_std rows inserted above.
            CppSQLite3Statement r =
                db.compileStatement("insert into result (page_id, type, answer, question_code) values "
                                    "(:p, 1, 'A', '1'), (:p, 1, 'C', '2'), (:p, 2, 'AB', '3'), (:p, 5, 'x', '4')");
            r.bind(":p", pageId);
            r.execDML();
        }
        db.execDML("commit");
    }

    double seconds = 0;
    double betweenPapers = 0;
    int uploaded = 0;
    {
        // Declared before the uploader and so destroyed after it: the window can still take
        // messages while the uploader shuts down.
        BenchWindow window;
        CImgUploader uploader;
        uploader.setStore(&store);
        uploader.setHwnd(window.hwnd);
        uploader.Start();
        auto start = Clock::now();
        TaskPool::GetInstance()->addTask(subject);
        {
            std::unique_lock<std::mutex> guard(window.lock);
            // The predicate covers an end message that arrives before the wait begins. There is no
            // time limit, so the bench runs until that message comes.
            window.cv.wait(guard, [&] { return window.ended; });
            uploaded = window.papers;
            betweenPapers = std::chrono::duration<double>(window.lastPaper - window.firstPaper).count();
        }
        seconds = secondsSince(start);
        // The worker has to be finished before the uploader and then the window leave this scope.
        uploader.StopAndWait();
    }
    struct rusage usage;
    // Taken before the plain-thread puts, so that they cannot raise the peak. The seeding of the
    // store above is included.
    getrusage(RUSAGE_SELF, &usage);

    // The same six puts of a paper on six plain threads, without the pool:
    // what the image puts cost on their own.
    const int rawPapers = std::min(papers, 20);
    auto rawStart = Clock::now();
    for (int p = 0; p < rawPapers; ++p) {
        std::string dir = tmp + "/scan/" + std::to_string(100000 + p);
        std::vector<std::thread> puts;
        // name is captured by value because it changes with the loop; dir can be a reference
        // because the threads are joined before it goes out of scope.
        for (const char* name : {"page_1.jpg", "page_2.jpg", "crop_1.jpg", "crop_2.jpg", "crop_3.jpg", "crop_4.jpg"})
            puts.emplace_back(
                [&dir, name] { putCloudFile("orvo-bench", std::string("raw/") + name, dir + "/" + name); });
        for (std::thread& t : puts)
            t.join();
    }
    double rawMs = rawPapers ? secondsSince(rawStart) * 1000 / rawPapers : 0;

    std::string log = readLogs(tmp + "/prog/wzq");
    // The labels must match the log text exactly; otherwise the sum is silently 0 and the time
    // shows up under the rest.
    double putMs = sumAfter(log, "ucloud上传：");
    double postMs = sumAfter(log, "接口上传：");
    // n papers have n - 1 gaps: 500 papers spread over 49.9 s give 0.1 s each. A single paper has
    // no gap and gives 0.
    double perPaper = uploaded > 1 ? betweenPapers / (uploaded - 1) : 0;
    std::printf("upload bench: %d papers x 6 images (pages %d KB, crops %d KB)\n", uploaded, pageKb, cropKb);
    std::printf("  whole run      %8.2f s  %7.1f papers/s (scheduler start-up and end included)\n", seconds,
                uploaded / seconds);
    std::printf("  paper to paper %8.1f ms %7.1f papers/s\n", perPaper * 1000, perPaper > 0 ? 1 / perPaper : 0);
    std::printf("  image puts     %8.1f ms per paper (pool hand-out and the six puts)\n",
                uploaded ? putMs / uploaded : 0);
    std::printf("    of which puts %8.1f ms per paper (the same six puts on plain threads)\n", rawMs);
    std::printf("  result posts   %8.1f ms per paper\n", uploaded ? postMs / uploaded : 0);
    // What remains of the paper-to-paper time: 100 ms with 60 ms of puts and 15 ms of posts leaves
    // 25 ms. This adds up only as far as papers do not overlap.
    std::printf("  rest           %8.1f ms per paper (store, log, messages)\n",
                uploaded ? perPaper * 1000 - (putMs + postMs) / uploaded : 0);
    // Linux gives ru_maxrss in kilobytes, hence the division by 1024.
    std::printf("  peak memory    %8.1f MB\n", usage.ru_maxrss / 1024.0);

    // Asks the store and not the window's count, so the exit code is 0 only if every paper was
    // also recorded as uploaded.
    int stored = store.getOrOpenDataBaseHolder(subject)->getDB()->execScalar(
        "select count(*) from student_paper where ret_upload = 2");
    std::printf("  papers uploaded %7d of %d\n", stored, papers);
    ufile_sdk_cleanup();
    std::system(("rm -rf '" + tmp + "'").c_str());
    return stored == papers ? 0 : 1;
}
