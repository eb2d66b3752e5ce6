// Where the exception pages spend their time: loading a subject's exception
// papers into the handling page (initData) and exporting page images into a
// zip file. A program, not a timed test:
//   exceptions_bench [--papers N] [--pages M]
// prints the milliseconds of each (defaults 2000 papers, 500 pages).
#include "exceptionenv.h"

#include "scanlogic.h"
#include "tiantuyichanghandle.h"
#include "weishibielistwidget.h"
#include "yichanghandlepage.h"
#include "yichangsubjectitem.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Defaults that main replaces before the test starts, so the body can read them as plain numbers.
int papers = 2000;
int pages = 500;

class Bench : public ExceptionEnv {};

// Running as a gtest case is what gives the program the fixture's configured library and fresh
// subject. The seeding stays outside the timed stretches; each figure covers the call between a
// clock start and its elapsed().
TEST_F(Bench, LoadAndExport)
{
    // Papers of every list kind, stored in one transaction (their images are
    // not read while loading; only the first paper is shown).
    db().execDML("begin");
    const int kinds[] = {1, 512, 16, 32, 256};
    for (int i = 0; i < papers; ++i) {
        storetest::Paper paper;
        paper.state = kinds[i % 5];
        // Papers of state 32 get a code of their own, such as "93" for i = 3; the other states
        // have none. With the default of 2000 papers each of the five states gets 400.
        paper.code = paper.state == 32 ? "9" + std::to_string(i) : std::string();
        storetest::addPaper(db(), paper);
    }
    db().execDML("commit");

    // Declared before the page and the panel, which receive it as a raw pointer, so it is
    // destroyed after them.
    auto logic = makeTovickScanLogic();
    yichangHandlePage page;
    page.setScanLogic(logic.get());
    page.resize(1220, 716);
    QElapsedTimer clock;
    clock.start();
    page.initData(subject, 1);
    const qint64 loadMs = clock.elapsed();
    std::printf("initData on %d exception papers: %lld ms\n", papers, static_cast<long long>(loadMs));
    clock.restart();
    // Repeats a query for each seeded state without any widgets. Set against the initData figure,
    // this shows how much of the loading time is the store's share.
    for (long state : {1, 512, 16, 32, 256}) {
        std::vector<SCAN_RESULT_INFO> list;
        int total = 0;
        logic->GetScanResult(subject, 0, state, 0, 9999, list, total);
    }
    std::printf("  of which the store's five queries: %lld ms\n", static_cast<long long>(clock.elapsed()));
    {
        // A fifth of the papers is the size of one list in the page above, 400 rows by default.
        std::vector<SCAN_RESULT_INFO> rows(papers / 5);
        for (auto& r : rows) {
            r.kind = 2;
            r.name = "name";
        }
        weishibieListWidget list;
        list.resize(200, 600);
        clock.restart();
        list.setPapers(rows);
        std::printf("  a list of %d image-exception rows: %lld ms\n", papers / 5,
                    static_cast<long long>(clock.elapsed()));
        clock.restart();
        // The second fill differs from the first in that the list already holds rows which must
        // give way.
        list.setPapers(rows);
        std::printf("  the same list refilled: %lld ms\n", static_cast<long long>(clock.elapsed()));
    }

    {
        // A fill-exception paper of 100 objective questions, as its panel
        // loads it.
        const int paper = seed(256);
        // Clears the results that came with the seeded paper, so the panel is left with the 100
        // rows added below.
        db().execDML(("delete from result where student_paper_id = " + std::to_string(paper)).c_str());
        // One transaction for all 200 inserts; otherwise each would be committed on its own and
        // the setup would take far longer.
        db().execDML("begin");
        for (int q = 1; q <= 100; ++q) {
            const std::string code = std::to_string(q);
            db().execDML(("insert into question_std (question_code, question_name, question_type, option_count) "
                          "values ('" +
                          code + "', '" + code + "', 1, 4)")
                             .c_str());
            db().execDML(("insert into result (page_id, type, answer, score, question_code, score_paper, "
                          "question_state, student_paper_id) values (0, 4, 'A', 0, '" +
                          code + "', 0, 0, " + std::to_string(paper) + ")")
                             .c_str());
        }
        db().execDML("commit");
        tiantuYichangHandle panel;
        panel.setScanLogic(logic.get());
        panel.resize(300, 700);
        clock.restart();
        panel.loadPaper(subject, paper, 0);
        std::printf("a fill-exception paper of %zu questions: %lld ms\n", panel.answers().size(),
                    static_cast<long long>(clock.elapsed()));
    }
    const QString image = writeImage("page.jpg", 1240, 1754);
    std::vector<std::string> paths;
    for (int i = 0; i < pages; ++i) {
        // The number is padded to seven digits, so page 12 is scaner_0000012.jpg. One drawn image
        // is copied under many names, which spares drawing hundreds of pages and still gives the
        // export separate files to read.
        const QString copy = imageFolder + QString("/scaner_%1.jpg").arg(i, 7, 10, QChar('0'));
        QFile::copy(image, copy);
        paths.push_back(copy.toStdString());
    }
    // The copies are equal in size, so one file's size times the page count is the input volume.
    // The product is computed in 64 bits.
    const qint64 bytes = QFile(image).size() * pages;
    clock.restart();
    const QString problems = yichangSubjectItem::exportImages(paths, data.path() + "/bench.zip", "bench");
    const qint64 exportMs = clock.elapsed();
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
    // A run too short to measure gives 0 ms, and the rate is then printed as 0.0 instead of
    // dividing by zero.
    std::printf("export of %d pages (%.1f MB): %lld ms, %.1f pages/s\n", pages, bytes / 1048576.0,
                static_cast<long long>(exportMs), exportMs > 0 ? pages * 1000.0 / exportMs : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // gtest has already removed its own flags from argv at this point. The bound i + 1 < argc
    // guarantees that a value follows the option, so an option standing last is ignored and its
    // default stays.
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--papers"))
            papers = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--pages"))
            pages = std::atoi(argv[++i]);
    }
    return RUN_ALL_TESTS();
}
