// Times one commit of a paper of 3 sheet pages with 10 blocks (a fill-in of
// 2, a worked answer of 3, an essay of 4, an optional sub-question of 1)
// against the stand-in: cutting, encoding, the uploads, the post and the
// second request.
// Not a test: run it by hand; it prints the median of five commits.
#include "correctioncommitter.h"
#include "correctiontestenv.h"
#include "manualshibieyichang.h"
#include "qapplicationconfig.h"
#include "shellglobals.h"

#include <QElapsedTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

class CorrectionBench : public CorrectionEnv {};

TEST_F(CorrectionBench, CommitOfThreePagesAndTenBlocks)
{
    const QStringList sheets = writeSheets(programFolder() + "/sheets", 3);
    manualshibieyichang page;
    CorrectionCommitter committer({bucketName, objectUrlPrefix, {}}, manager);
    page.setCommitter(&committer);
    page.setTimuInfo(sampleQuestions());
    page.addErrorPaper(paperOf("a", "1", "st1", sheets));
    page.handleItem(0);
    std::vector<TimuHandleInfo>& e = page.timuList(0);
    const auto add = [&](int entry, int count, int sub = 0) {
        for (int i = 0; i < count; ++i)
            e[entry].addCutBlock(entry, i % 3, QRect(40, 60 + 200 * i, 700, 180), sub);
    };
    add(3, 2);
    add(4, 3);
    add(5, 4);
    e[6].subTimus[0].chosen = true;
    add(6, 1);
    std::vector<qint64> times;
    for (int run = 0; run < 5; ++run) {
        const size_t before = server.requestsTo(kHandledPath).size();
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(page.commit());
        ASSERT_TRUE(runUntil([&] { return server.requestsTo(kHandledPath).size() > before; }));
        times.push_back(clock.elapsed());
        ASSERT_TRUE(runUntil([&] { return page.findChild<QToolButton*>("toolButton_commit")->isEnabled(); }));
    }
    std::sort(times.begin(), times.end());
    std::printf("commit of 3 pages, 10 blocks: median %lld ms (min %lld, max %lld)\n", static_cast<long long>(times[2]),
                static_cast<long long>(times[0]), static_cast<long long>(times[4]));
}
