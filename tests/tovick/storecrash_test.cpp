// Faults injected into the store: a process killed in the middle of a folder
// import or a batch deletion, two processes working on one store, a full
// disk and unusable image files. After a restart (the start-up clean-up),
// what survived is counted.
#include "store/storetransaction.h"
#include "windowmessages.h"

#include "storetestsupport.h"

#include "platform/process.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace storetest;
namespace fs = std::filesystem;

namespace {

class StoreCrashTest : public StoreFixture {
protected:
    void writeImages(const std::string& folder, int count, size_t bytes)
    {
        platform::makeFolders(folder);
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "/scan_%04d.JPG", i);
            std::ofstream(folder + name, std::ios::binary) << fakeJpeg(std::string(bytes, char('a' + i % 26)));
        }
    }

    // Starts the helper process on this store; returns its pid once the
    // store is open in it.
    int64_t startChild(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {program, root};
        all.insert(all.end(), args.begin(), args.end());
        return startReadyChild(STORE_CHILD, program, all);
    }

    // Runs the child to its end; its exit code, and how long it worked.
    int runChild(const std::vector<std::string>& args, double* seconds = nullptr)
    {
        auto begin = std::chrono::steady_clock::now();
        int64_t pid = startChild(args);
        int code = platform::waitProcess(pid, 120000);
        if (seconds)
            *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        return code;
    }

    // Kills the child after `delay` seconds of work.
    void killChildAfter(const std::vector<std::string>& args, double delay)
    {
        int64_t pid = startChild(args);
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        ::kill(pid_t(pid), SIGKILL);
        platform::waitProcess(pid, 60000);
    }

    struct Batch {
        int subject, state, total;
        std::string work;
        int files = 0;
    };
    std::map<int, Batch> batches()
    {
        std::map<int, Batch> out;
        CppSQLite3Query q = manager->getDB()->execQuery(
            "select folder_id, subject, state, total, temp_path, "
            "(select count(*) from file f where f.folder_id = folder.folder_id) from folder");
        for (; !q.eof(); q.nextRow())
            out[q.getIntField(0)] =
                Batch{q.getIntField(1), q.getIntField(2), q.getIntField(3), q.getStringField(4), q.getIntField(5)};
        return out;
    }
    // Papers per batch of a subject.
    std::map<int, int> papersByBatch(int subject)
    {
        std::map<int, int> out;
        CppSQLite3Query q =
            subjectDb(subject).execQuery("select folder_id, count(*) from student_paper group by folder_id");
        for (; !q.eof(); q.nextRow())
            out[q.getIntField(0)] = q.getIntField(1);
        return out;
    }

    // What must hold after any crash and a restart: no batch half deleted,
    // every imported batch with all its files copied in full, no work folder
    // but those of recorded batches, and no paper without its batch.
    void expectStoreWhole(int subject, size_t imageBytes)
    {
        std::map<int, Batch> all = batches();
        std::set<std::string> works;
        for (const auto& entry : all) {
            SCOPED_TRACE("batch " + std::to_string(entry.first));
            const Batch& b = entry.second;
            EXPECT_NE(b.state, FOLDER_DELETING);
            EXPECT_EQ(b.files, b.total);
            if (b.work.empty())
                continue;
            works.insert(b.work);
            CppSQLite3Statement files =
                manager->getDB()->compileStatement("select file_path_name from file where folder_id = :id");
            files.bind(":id", entry.first);
            for (CppSQLite3Query q = files.execQuery(); !q.eof(); q.nextRow())
                EXPECT_EQ(fs::file_size(q.getStringField(0)), imageBytes + 6) << q.getStringField(0);
        }
        std::error_code ec;
        for (fs::directory_iterator it(root + "/" + std::to_string(subject), ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->is_directory()) {
                EXPECT_TRUE(works.count(it->path().string()))
                    << "left behind: " << it->path() << " holding " << listFolder(it->path().string()).size()
                    << " files, mark: " << platform::fileExists(it->path().string() + "/.importing")
                    << platform::fileExists(it->path().string() + "/.importing.new");
            }
        }
        for (const auto& papers : papersByBatch(subject))
            EXPECT_TRUE(all.count(papers.first)) << papers.second << " papers without batch " << papers.first;
    }

    std::mt19937 random{20261217};
};

// Killed at random points of an import of 120 images, 25 times: after each
// restart every batch is there with all its files or not at all.
TEST_F(StoreCrashTest, KilledImportLeavesWholeBatchesOnly)
{
    const size_t bytes = 12000;
    writeImages(tmp + "/src", 120, bytes);
    const std::vector<std::string> import = {"import", "4", tmp + "/src"};
    double full = 0;
    ASSERT_EQ(runChild(import, &full), 0);
    std::uniform_real_distribution<double> when(0.0, full);
    for (int kill = 0; kill < 25; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        killChildAfter(import, when(random));
        restart();
        expectStoreWhole(4, bytes);
        std::vector<std::string> paths;
        int folderId = 0;
        // Each batch handed to recognition is whole.
        while (manager->getFilesBySubject(4, paths, folderId) > 0) {
            EXPECT_EQ(paths.size(), 120u);
            paths.clear();
            manager->openReUploadPaper(4, folderId);
        }
    }
    EXPECT_GE(batches().size(), 1u);
}

// Killed during a batch deletion, at random points and between each two of
// its steps: the batch stays whole or goes whole; other papers stay.
TEST_F(StoreCrashTest, KilledDeletionIsFinishedAtStartUp)
{
    const int subject = 5;
    int kept = addBatch(subject);
    for (int i = 0; i < 10; ++i) {
        Paper p;
        p.folder = kept;
        p.code = "k" + std::to_string(i);
        addPaper(subjectDb(subject), p);
    }

    auto makeDoomed = [&] {
        int batch = addBatch(subject);
        for (int i = 0; i < 3; ++i)
            manager->insertFile(batch, "/scan/" + std::to_string(i) + ".jpg", i + 1);
        CppSQLite3DB& db = subjectDb(subject);
        CStoreTransaction transaction(db);
        for (int i = 0; i < 40; ++i) {
            Paper p;
            p.folder = batch;
            p.state = 16;
            p.code = std::to_string(i);
            p.pages = 2;
            addPaper(db, p);
        }
        transaction.commit();
        return batch;
    };
    auto expectAllOrNothing = [&](int batch) {
        std::map<int, Batch> all = batches();
        int papers = papersByBatch(subject)[batch];
        if (all.count(batch)) {
            EXPECT_EQ(papers, 40);
            EXPECT_EQ(all[batch].files, 3);
        } else {
            EXPECT_EQ(papers, 0);
        }
        EXPECT_EQ(papersByBatch(subject)[kept], 10);
        expectStoreWhole(subject, 0);
    };

    double full = 0;
    ASSERT_EQ(runChild({"delete", std::to_string(subject), std::to_string(makeDoomed())}, &full), 0);
    std::uniform_real_distribution<double> when(0.0, full);
    for (int kill = 0; kill < 25; ++kill) {
        SCOPED_TRACE("random kill " + std::to_string(kill));
        int batch = makeDoomed();
        killChildAfter({"delete", std::to_string(subject), std::to_string(batch)}, when(random));
        restart();
        expectAllOrNothing(batch);
    }

    struct Case {
        const char* step;
        int papersLeft;  // seen before the restart
    } cases[] = {{"deleteScanFile marked", 40}, {"deleteScanFile papers", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        int batch = makeDoomed();
        EXPECT_EQ(runChild({"delete", std::to_string(subject), std::to_string(batch), c.step}), 128 + SIGKILL);
        EXPECT_EQ(batches()[batch].state, FOLDER_DELETING) << "marked, not yet gone";
        EXPECT_EQ(papersByBatch(subject)[batch], c.papersLeft);
        EXPECT_FALSE(manager->isFolderExist(batch));
        std::vector<std::string> paths;
        int folderId = 0;
        manager->getFilesBySubject(subject, paths, folderId);
        EXPECT_NE(folderId, batch) << "a batch being deleted is never handed out";
        restart();
        EXPECT_EQ(batches().count(batch), 0u);
        expectAllOrNothing(batch);
    }
}

// Two processes import, record scanned pages, save papers and delete batches
// on one store for 300 rounds each: nothing fails on a lock and nothing is
// lost or half done.
TEST_F(StoreCrashTest, TwoProcessesShareOneStore)
{
    const size_t bytes = 2000;
    writeImages(tmp + "/src", 3, bytes);
    const std::vector<std::string> mixed = {"mixed", "7", tmp + "/src", "300"};
    int64_t first = startChild(mixed);
    int64_t second = startChild(mixed);
    EXPECT_EQ(platform::waitProcess(first, 120000), 0);
    EXPECT_EQ(platform::waitProcess(second, 120000), 0);
    const std::string log = readLog(program);
    for (const char* why : {"cannot make a work folder", "insertScanFile stopped", " failed: "}) {
        const size_t at = log.find(why);
        EXPECT_EQ(at, std::string::npos) << log.substr(at == std::string::npos ? 0 : at, 300);
    }
    const size_t locked = log.find("database is locked");
    EXPECT_EQ(locked, std::string::npos) << log.substr(locked == std::string::npos ? 0 : locked - 200, 300);

    restart();
    expectStoreWhole(7, bytes);
    int imports = 0, scanners = 0;
    for (const auto& entry : batches()) {
        if (entry.second.work.empty()) {
            ++scanners;
            EXPECT_EQ(entry.second.files, 2);
        } else {
            ++imports;
            EXPECT_EQ(entry.second.files, 3);
        }
    }
    EXPECT_EQ(imports, 600);
    EXPECT_EQ(scanners, 300) << "each process deleted every other of its scanner batches";
    int papers = 0;
    for (const auto& entry : papersByBatch(7)) {
        EXPECT_EQ(entry.second, 1);
        papers += entry.second;
    }
    EXPECT_EQ(papers, 300);
}

// An import larger than the free space fails cleanly and leaves nothing;
// the store goes on working afterwards.
TEST_F(StoreCrashTest, ImportOnAFullDiskLeavesNothingBehind)
{
    writeImages(tmp + "/src", 12, 100000);
    // A real small file system where the test may mount one; otherwise a
    // file size limit fails the writes the same way.
    const std::string small = tmp + "/small";
    platform::makeFolders(small);
    const bool mounted = ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=600k") == 0;
    std::vector<std::string> import = {"import", "3", tmp + "/src"};
    if (mounted) {
        manager.reset();
        root = small;
        restart();
    } else {
        import.push_back("60000");  // below one image
    }
    auto workFolders = [&] {
        int n = 0;
        std::error_code ec;
        for (fs::directory_iterator it(root + "/3", ec), end; !ec && it != end; it.increment(ec))
            n += it->is_directory();
        return n;
    };
    EXPECT_EQ(runChild(import), 10 - STORE_COPY_FAILED);
    restart();
    EXPECT_TRUE(batches().empty());
    EXPECT_EQ(workFolders(), 0) << "no work folder left";
    EXPECT_NE(readLog(program).find("the copy could not be written"), std::string::npos);

    // What fits goes in.
    fs::remove_all(tmp + "/src");
    writeImages(tmp + "/src", 2, 100000);
    import.resize(3);
    EXPECT_EQ(runChild(import), 0);
    restart();
    EXPECT_EQ(batches().size(), 1u);
    EXPECT_EQ(workFolders(), 1);
    manager.reset();
    if (mounted)
        ::umount(small.c_str());
}

// Broken, empty and cut-short images are recorded with their batch and
// logged, and only the good ones are handed to recognition.
TEST_F(StoreCrashTest, UnusableImagesAreRecordedButNotRecognised)
{
    const std::string src = tmp + "/mixed";
    platform::makeFolders(src);
    struct Case {
        const char* name;
        std::string bytes;
        bool usable;
    } cases[] = {
        {"a_good.JPG", fakeJpeg("scan"), true},
        {"b_empty.JPG", "", false},
        {"c_text.JPG", "this is no image at all", false},
        {"d_cut.JPG", fakeJpeg(std::string(5000, 'x')).substr(0, 3000), false},
        {"e_padded.JPG", fakeJpeg("scan") + std::string(100, '\0'), true},
        {"f_good.tif", fakeTiff("page"), true},
        {"g_png.tif", std::string("\x89PNG\r\n\x1a\n", 8) + "x", true},
    };
    std::vector<std::string> usable;
    for (const Case& c : cases)
        std::ofstream(src + "/" + c.name, std::ios::binary) << c.bytes;

    FILE_INFO_MSG request;
    request.file_path = src;
    ASSERT_EQ(manager->insertScanFile(2, &request), 0);
    EXPECT_EQ(request.total, 7);

    std::map<std::string, int> states;
    CppSQLite3Query q = manager->getDB()->execQuery("select file_path_name, state from file");
    for (; !q.eof(); q.nextRow())
        states[fs::path(q.getStringField(0)).filename().string()] = q.getIntField(1);
    const std::string log = readLog(program);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(states[c.name], c.usable ? FILE_WAITING : FILE_UNUSABLE);
        EXPECT_EQ(log.find("unusable image, not recognised: " + src + "/" + c.name) == std::string::npos, c.usable);
        if (c.usable)
            usable.push_back(c.name);
    }
    std::vector<std::string> paths;
    int folderId = 0;
    EXPECT_EQ(manager->getFilesBySubject(2, paths, folderId), 4);
    std::vector<std::string> handed;
    for (const std::string& p : paths)
        handed.push_back(fs::path(p).filename().string());
    std::sort(usable.begin(), usable.end());
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(handed, usable);
}

// Killed right after a paper is committed and before its images are marked,
// at the first, a middle and the last paper of a batch of 10: after the
// restart no image of a stored paper waits to be read again, so the next run
// saves exactly the papers that are missing and no paper twice.
TEST_F(StoreCrashTest, KilledBetweenPaperAndImageMarksSavesNoPaperTwice)
{
    for (int dieAt : {1, 5, 10}) {
        SCOPED_TRACE("killed after paper " + std::to_string(dieAt));
        const int subject = 10 + dieAt;  // a batch of its own per case
        const std::string src = tmp + "/pairs" + std::to_string(dieAt);
        writeImages(src, 20, 64);
        FILE_INFO_MSG request;
        request.file_path = src;
        ASSERT_EQ(manager->insertScanFile(subject, &request), 0);
        manager.reset();
        EXPECT_EQ(runChild({"save", std::to_string(subject), std::to_string(dieAt)}), 128 + SIGKILL);
        restart();
        std::vector<std::string> waiting;
        int folderId = 0;
        EXPECT_EQ(manager->getFilesBySubject(subject, waiting, folderId), 20 - 2 * dieAt);
        EXPECT_EQ(folderId, request.folder_id);
        // The next run saves the rest.
        manager.reset();
        EXPECT_EQ(runChild({"save", std::to_string(subject), "0"}), dieAt == 10 ? 1 : 0);
        restart();
        CppSQLite3Statement papers =
            subjectDb(subject).compileStatement("select count(*), count(distinct p.img_path) from student_paper s "
                                                "join page p on p.student_paper_id = s.student_paper_id "
                                                "where s.folder_id = :folder");
        papers.bind(":folder", request.folder_id);
        CppSQLite3Query q = papers.execQuery();
        EXPECT_EQ(q.getIntField(0), 20) << "pages of stored papers";
        EXPECT_EQ(q.getIntField(1), 20) << "each image in one paper only";
        EXPECT_EQ(
            subjectDb(subject).execScalar(
                ("select count(*) from student_paper where folder_id = " + std::to_string(request.folder_id)).c_str()),
            10);
    }
}

// Special files named like images: a FIFO (opening it would wait for a
// writer for ever), a link to /dev/zero (endless) and a sparse file larger
// than any page. The import ends, copies only regular files (a link only when
// it leads to one) and records the oversized one unusable without its bytes.
TEST_F(StoreCrashTest, ImportTakesOnlyRegularFilesOfBoundedSize)
{
    const std::string src = tmp + "/special";
    platform::makeFolders(src);
    std::ofstream(src + "/a_good.jpg", std::ios::binary) << fakeJpeg("scan");
    ASSERT_EQ(::mkfifo((src + "/b_fifo.jpg").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (src + "/c_zero.jpg").c_str()), 0);
    ASSERT_EQ(::symlink((src + "/a_good.jpg").c_str(), (src + "/d_link.jpg").c_str()), 0);
    {
        std::ofstream big(src + "/e_big.jpg", std::ios::binary);
        big << fakeJpeg("x");
    }
    ASSERT_EQ(::truncate((src + "/e_big.jpg").c_str(), off_t(65) << 20), 0);

    // In a child, so that an import that hangs cannot hang the tests.
    const int64_t pid = startChild({"import", "8", src});
    const int code = platform::waitProcess(pid, 60000);
    if (code == -2) {
        ::kill(pid_t(pid), SIGKILL);
        platform::waitProcess(pid, 10000);
        FAIL() << "the import did not end";
    }
    EXPECT_EQ(code, 0);
    restart();
    std::map<std::string, std::pair<int, uintmax_t>> files;  // name -> state, size
    CppSQLite3Query q = manager->getDB()->execQuery("select file_path_name, state from file");
    for (; !q.eof(); q.nextRow())
        files[fs::path(q.getStringField(0)).filename().string()] = {q.getIntField(1),
                                                                    fs::file_size(q.getStringField(0))};
    const std::map<std::string, std::pair<int, uintmax_t>> expected = {
        {"a_good.jpg", {FILE_WAITING, 10}},
        {"d_link.jpg", {FILE_WAITING, 10}},
        {"e_big.jpg", {FILE_UNUSABLE, 0}},
    };
    EXPECT_EQ(files, expected);
}

// A root folder whose name is not valid UTF-8: the databases are written and
// opened under the same name.
TEST_F(StoreCrashTest, RootFolderWithAnyBytes)
{
    manager.reset();
    root = tmp + "/data\xff\xfe";
    ASSERT_TRUE(platform::makeFolders(root));
    restart();
    EXPECT_TRUE(platform::fileExists(root + "/file.db3"));
    EXPECT_EQ(addBatch(3), 1);
    ASSERT_NE(manager->getOrOpenDataBaseHolder(3), nullptr);
    EXPECT_TRUE(platform::fileExists(root + "/3/result.db3"));
    EXPECT_EQ(listFolder(tmp).size(), 3u) << "no second, converted folder";
}

}  // namespace
