// A second process on a store, for the tests that kill it or run it beside
// another: it opens the store on a root folder and runs one kind of work.
//
//   store_child <program folder> <root> import <subject> <folder> [<file size limit>]
//   store_child <program folder> <root> delete <subject> <batch> [<step to die at>]
//   store_child <program folder> <root> mixed <subject> <folder> <rounds>
//   store_child <program folder> <root> save <subject> <die at the n-th commit>
//     saves the subject's waiting batch as two-page papers, and dies right
//     after the n-th paper is committed, before its images are marked.
//
// It touches <program folder>/ready once the store is open, so that a test
// kills it only while it works. Exit 0 when everything returned success,
// 1 when an operation failed (an import: 10 plus its negated result), 2 on
// bad arguments. A file size limit makes every write past it fail, as a full
// disk does.
#include "store/databaseholdermanager.h"
#include "store/resulthandler.h"
#include "store/storetransaction.h"
#include "windowmessages.h"

#include "platform/system.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>

namespace {

int fail(const std::string& what, int result)
{
    std::fprintf(stderr, "store_child: %s returned %d\n", what.c_str(), result);
    return 1;
}

// A recognised paper with two pages of the scanner batch, saved by the
// result handler as recognition hands it over.
int savePaper(CResultHandler& handler, int subject, int folderId, int round)
{
    SCAN_TASK task;
    task.subject = subject;
    task.folderId = folderId;
    task.result = std::make_shared<paper_result>();
    task.result->status = 1;
    task.result->exam_number = "";  // an exception paper: reported and marked at once
    for (int page = 1; page <= 2; ++page) {
        std::string file = "/scan/" + std::to_string(page) + ".jpg";
        task.result->add_page(file, file, page, round * 2 + page, 0);
    }
    task.result->choice_answers.push_back(choice_answer{1, 0, "A"});
    return handler.SavePaper(task);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    platform::setProgramFolder(argv[1]);
    CDataBaseHolderManager manager;
    manager.setRootFolder(argv[2]);
    if (manager.init() != 0)
        return fail("init", -1);
    std::ofstream(std::string(argv[1]) + "/ready") << "ready";

    const std::string work = argv[3];
    const int subject = std::atoi(argv[4]);
    if (work == "import" && argc >= 6) {
        if (argc >= 7) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{rlim_t(std::atol(argv[6])), rlim_t(std::atol(argv[6]))};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        FILE_INFO_MSG request;
        request.file_path = argv[5];
        int r = manager.insertScanFile(subject, &request);
        if (r != 0)
            fail("insertScanFile", r);
        return r == 0 ? 0 : 10 - r;
    }
    if (work == "delete" && argc >= 6) {
        if (argc >= 7) {
            const std::string dieAt = argv[6];
            manager.setStepHookForTest([dieAt](const char* step) {
                if (dieAt == step)
                    std::raise(SIGKILL);
            });
        }
        int r = manager.deleteScanFile(subject, std::atoi(argv[5]), false);
        return r == 0 ? 0 : fail("deleteScanFile", r);
    }
    if (work == "save" && argc >= 6) {
        const int dieAt = std::atoi(argv[5]);
        std::shared_ptr<CDataBaseHolderManager> borrowed(&manager, [](CDataBaseHolderManager*) {});
        CResultHandler handler(borrowed, std::make_shared<CScanTaskManager>(), std::make_shared<CMatcherTaskManager>());
        int committed = 0;
        handler.setStepHookForTest([&](const char* step) {
            if (std::string(step) == "committed" && ++committed == dieAt)
                std::raise(SIGKILL);
        });
        std::vector<std::string> paths;
        int folderId = 0;
        if (manager.getFilesBySubject(subject, paths, folderId) <= 0)
            return fail("getFilesBySubject", -1);
        for (size_t i = 0; i + 1 < paths.size(); i += 2) {
            SCAN_TASK task;
            task.subject = subject;
            task.folderId = folderId;
            task.result = std::make_shared<paper_result>();
            task.result->status = 1;
            task.result->exam_number = "";  // an exception paper: its images are marked at once
            task.result->add_page(paths[i], paths[i], 1, int(i), 0);
            task.result->add_page(paths[i + 1], paths[i + 1], 2, int(i + 1), 0);
            const int r = handler.SavePaper(task);
            if (r != 0)
                return fail("SavePaper", r);
        }
        return 0;
    }
    if (work == "mixed" && argc >= 7) {
        const int rounds = std::atoi(argv[6]);
        // The manager outlives the handler, which only borrows it.
        std::shared_ptr<CDataBaseHolderManager> borrowed(&manager, [](CDataBaseHolderManager*) {});
        CResultHandler handler(borrowed, std::make_shared<CScanTaskManager>(), std::make_shared<CMatcherTaskManager>());
        int previous = 0;
        for (int round = 0; round < rounds; ++round) {
            FILE_INFO_MSG request;
            request.file_path = argv[5];
            int r = manager.insertScanFile(subject, &request);
            if (r != 0)
                return fail("insertScanFile", r);
            std::string created;
            int scanner = manager.insertFolder(subject, "/scan", created);
            if (scanner < 0)
                return fail("insertFolder", scanner);
            for (int page = 1; page <= 2; ++page) {
                r = manager.insertFile(scanner, "/scan/" + std::to_string(page) + ".jpg", page);
                if (r != 0)
                    return fail("insertFile", r);
            }
            r = savePaper(handler, subject, scanner, round);
            if (r != 0)
                return fail("SavePaper", r);
            std::vector<std::string> paths;
            int folderId = 0;
            r = manager.getFilesBySubject(subject, paths, folderId);
            if (r == STORE_FAILED)
                return fail("getFilesBySubject", r);
            r = manager.setFolderUploadState(request.folder_id, 0);
            if (r != 0)
                return fail("setFolderUploadState", r);
            // Every other round the scanner batch goes again, with its paper.
            if (previous) {
                r = manager.deleteScanFile(subject, previous, false);
                if (r != 0)
                    return fail("deleteScanFile", r);
                previous = 0;
            } else {
                previous = scanner;
            }
        }
        std::printf("done\n");
        return 0;
    }
    return 2;
}
