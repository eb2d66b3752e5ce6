// Store bench: a subject of saved papers (10,000 unless given), about 15 %
// of them with exceptions, then the time of a save and of each listing and
// counting query the client's pages run, and of the upload lists.
//   store_bench [papers] [folder to keep the store in]
// Prints one line per measurement: the median and the slowest of its runs.
#include "pipeline/librarysettings.h"
#include "store/databaseholdermanager.h"
#include "store/resulthandler.h"
#include "store/storetransaction.h"

#include "platform/system.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes the times by value because it sorts them, and needs at least one. With 21 runs the median
// is element 10; with an even count it is the upper of the two middle values. Despite its name,
// floorMs is an upper limit: a median below it prints "ok", and the maximum is shown but not
// judged.
void report(const char* name, std::vector<double> times, double floorMs)
{
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("%-42s median %8.3f ms  max %8.3f ms  %s\n", name, median, times.back(),
                median < floorMs ? "ok" : "OVER");
}

// Times each run on its own, so one slow run, such as a first one with cold caches, shows up in
// the maximum without shifting the median. Whatever the callback does besides the query, such as
// building or clearing its lists, is part of the time.
void time(const char* name, int runs, double floorMs, const std::function<void()>& call)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto begin = Clock::now();
        call();
        times.push_back(ms(Clock::now() - begin));
    }
    report(name, times, floorMs);
}

}  // namespace

int main(int argc, char** argv)
{
    // Must be at least 1, because the save report and the choice of the middle batch both index
    // into lists filled per paper. The lookup of paper 1001 further down has a row to find from
    // 1001 papers on.
    const int papers = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::string folder = argc > 2 ? argv[2] : std::string();
    if (folder.empty()) {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a string literal.
        char tmpl[] = "/tmp/storebench.XXXXXX";
        folder = mkdtemp(tmpl);
    }
    platform::setProgramFolder(folder);
    auto manager = std::make_shared<CDataBaseHolderManager>();
    manager->setRootFolder(folder);
    if (manager->init() != 0)
        return 1;
    const int subject = 7;
    CDataBaseHolder* holder = manager->getOrOpenDataBaseHolder(subject);
    CppSQLite3DB& db = *holder->getDB();
    updateLibrarySettings([](LibrarySettings& s) { s.fillErrorLimit = 3; });

    auto tasks = std::make_shared<CScanTaskManager>();
    auto matches = std::make_shared<CMatcherTaskManager>();
    // The handler is not started: SavePaper is called directly on this thread, so a save is
    // measured without queueing or waking a worker.
    CResultHandler handler(manager, tasks, matches);
    // The fixed seed gives the same mix of papers on every run, which keeps results comparable.
    std::mt19937 random(12);
    std::vector<int> batches;
    std::vector<double> saves;
    for (int i = 0; i < papers; ++i) {
        // Starts a batch every 500 papers, 20 for the default 10,000. Paper 0 opens the first, so
        // batches.back() is valid from the start.
        if (i % 500 == 0) {
            std::string created;
            batches.push_back(manager->insertFolder(subject, folder + "/scan", created));
        }
        SCAN_TASK task;
        task.subject = subject;
        task.folderId = batches.back();
        task.result = std::make_shared<paper_result>();
        paper_result& r = *task.result;
        // Splits the papers by percentage: 0-2 get status -3, 3-4 get -5, 5-8 an empty exam number
        // and 9-12 three "-1" answers. That makes about 13 % with something wrong; the rest are
        // ordinary.
        const int kind = int(random() % 100);
        r.status = kind < 3 ? -3 : kind < 5 ? -5 : 1;
        r.exam_number = kind >= 5 && kind < 9 ? "" : std::to_string(100000 + i);
        r.paper_folder = folder + "/out/" + std::to_string(i) + "/";
        for (int p = 0; p < 2; ++p) {
            std::string file = folder + "/scan/" + std::to_string(i) + "_" + std::to_string(p) + ".jpg";
            // The fourth value numbers the images across the whole run: paper 3 gets 6 and 7.
            r.add_page(file, file, p + 1, 2 * i + p, 0);
        }
        // In the kinds 9-12 questions 1 to 3 are answered "-1", as many as the fillErrorLimit of 3
        // set above.
        for (int q = 1; q <= 20; ++q)
            r.choice_answers.push_back(choice_answer{q, 0, kind >= 9 && kind < 13 && q <= 3 ? "-1" : "A"});
        for (int q = 21; q <= 25; ++q)
            r.judge_answers[q] = 1;
        r.fill_in_crops = {{26, "26"}, {27, "27"}};
        r.other_crops = {{28, "28"}, {29, "29"}};
        // The clock starts after the paper is built, so only the save is counted.
        auto begin = Clock::now();
        handler.SavePaper(task);
        saves.push_back(ms(Clock::now() - begin));
    }
    report("save one paper (5 ms floor)", saves, 5);

    // What the student matcher would have done: students for the valid
    // numbers, and a few exam-number conflicts.
    {
        // The lock is declared before the transaction, so it is released after the transaction
        // object is gone. The statements below depend on their order, since each selects by the
        // state the earlier ones left.
        std::lock_guard<std::recursive_mutex> lock(*holder->getLock());
        CStoreTransaction transaction(db);
        db.execDML("insert into student (student_id, student_code, class_name, school_id, grade_name, "
                   "student_name, class_id, score_total, class_name_f, grade_name_f, student_name_f) "
                   "select 's' || student_code, student_code, '班' || (student_paper_id % 30), 1, "
                   "'班' || (student_paper_id % 30), '学生' || student_code, 1, 0, "
                   "'班' || (student_paper_id % 30), '班' || (student_paper_id % 30), '学生' || student_code "
                   "from student_paper where (paper_state & 8) <> 0");
        // Has to follow the insert, which finds its papers by bit 8. Subtracting 8 clears just
        // that bit, as the condition guarantees that it is set.
        db.execDML("update student_paper set student_id = 's' || student_code, "
                   "paper_state = paper_state - 8 where (paper_state & 8) <> 0");
        // Gives every 200th paper that is clean by now the same student, which creates the
        // conflict group. Run before the previous update, it would miss papers still carrying bit
        // 8.
        db.execDML("update student_paper set paper_state = paper_state | 64, student_id = 's100000' "
                   "where student_paper_id % 200 = 0 and paper_state = 0");
        db.execDML("update student_paper set ret_upload = 2 where student_paper_id % 3 = 0 and paper_state = 0");
        // Picks papers 1, 1001, 2001 and so on; 1001 is the one getErrorPaperByID reads later.
        db.execDML("insert into upload_error (student_paper_id, ret_upload, student_code, student_id, "
                   "student_name, class_name, imgs, pages_count) select student_paper_id, 0, student_code, "
                   "student_id, 'x', 'y', 'a.jpg;b.jpg', 2 from student_paper where student_paper_id % 1000 = 1");
        db.execDML("insert into question_std (question_code, question_name, question_type, option_count) "
                   "select question_code, '题' || question_code, 1, 4 from result where student_paper_id = 1 "
                   "and type = 4");
        transaction.commit();
    }
    // SQLite yields 1 or 0 for a comparison, so the sum counts the papers whose state is not 0.
    CppSQLite3Query share = db.execQuery("select count(*), sum(paper_state <> 0) from student_paper");
    std::printf("papers %d, with exceptions %d, result rows %d\n", share.getIntField(0), share.getIntField(1),
                db.execScalar("select count(*) from result"));
    // Closes the statement before the timings, since a query that has not run to its end can keep
    // a read transaction open.
    share.finalize();

    // With 20 batches this is the eleventh, papers 5001 to 5500, so the listings don't work at
    // either edge of the table.
    const int mid = batches[batches.size() / 2];
    const int paper = papers / 2;
    const int runs = 21;
    std::vector<SCAN_RESULT_INFO> results;
    std::vector<UPLOAD_DETAILED> uploads;
    std::vector<std::string> texts;
    int total = 0;
    time("getExceptionInfo", runs, 50, [&] {
        std::vector<EXCEPTION_TYPE_INFO> list;
        manager->getExceptionInfo(subject, list);
    });
    time("getExceptionCount", runs, 50, [&] { manager->getExceptionCount(subject); });
    // The masks differ in how much they match. For 64 the middle batch holds at most two papers,
    // 5200 and 5400, so the requested page lies beyond the matches.
    for (int mask : {0, 1, 16, 256, 512, 64}) {
        std::string name = "getScanResult mask " + std::to_string(mask) + ", page 5 of 20";
        time(name.c_str(), runs, 50, [&] {
            results.clear();
            manager->getScanResult(subject, mid, mask, 5, 20, results, total);
        });
        name = "getScanResultCount mask " + std::to_string(mask);
        time(name.c_str(), runs, 50, [&] { manager->getScanResultCount(subject, mid, mask); });
    }
    // The class comes from the id % 30 rule above: paper 5013 falls in 班3 and, if its number is
    // valid, has exam number 105012.
    time("getScanedResultByKey class and key", runs, 50, [&] {
        results.clear();
        manager->getScanedResultByKey(subject, mid, "班3", "12", 0, 20, results, total);
    });
    time("getScanedResultByKey whole batch", runs, 50, [&] {
        results.clear();
        manager->getScanedResultByKey(subject, mid, "", "", 3, 20, results, total);
    });
    time("getScanKaoHaoChongTuResult", runs, 50, [&] {
        std::vector<SCAN_KAOHAOCHONGTU_RESULT> groups;
        manager->getScanKaoHaoChongTuResult(subject, groups);
    });
    // Exception code 4 is passed as its state bit, 1 << 4 = 16.
    time("getImgesByException code 4", runs, 50, [&] {
        texts.clear();
        manager->getImgesByException(subject, 16, texts);
    });
    time("getPaperByID", runs, 50, [&] {
        texts.clear();
        manager->getPaperByID(subject, paper, texts);
    });
    time("getErrorPaperByID", runs, 50, [&] {
        texts.clear();
        manager->getErrorPaperByID(subject, 1001, texts);
    });
    time("getKeGuantiAnswerResultByPaperID", runs, 50, [&] {
        std::vector<KEGUANTI_INFO> list;
        manager->getKeGuantiAnswerResultByPaperID(subject, paper, list);
    });
    time("getUpLoadFileInfo (upload list)", runs, 50, [&] {
        std::vector<FILE_UPLOAD_INFO> list;
        manager->getUpLoadFileInfo(subject, list);
    });
    time("GetUploadRusultByKeyAndFolderID", runs, 50, [&] {
        uploads.clear();
        manager->GetUploadRusultByKeyAndFolderID(subject, mid, "全部", "", 2, 20, uploads, total);
    });
    // About a third of the clean papers were marked with ret_upload 2, near 2,900 of 10,000, so
    // page 10 is still full.
    time("getUploadSuccessByKey", runs, 50, [&] {
        uploads.clear();
        manager->getUploadSuccessByKey(subject, "", "", 10, 20, uploads, total);
    });
    time("getUnUploadPaperCountBySubject", runs, 50, [&] {
        int count = 0;
        manager->getUnUploadPaperCountBySubject(subject, count);
    });
    std::printf("store kept in %s\n", folder.c_str());
    return 0;
}
