#pragma once
// The exception pages on the real logic library and store: the library is
// configured once per process on a scratch data root, each test takes a
// subject of its own, and papers are seeded into that subject's result
// database the way the saving of a recognised paper leaves them, with real
// page images on disk.
#include "scantestenv.h"
#include "storetestsupport.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class ScanMainWnd;
class yichangHandlePage;
class yichangMainPage;

class ExceptionEnv : public ScanTestEnv {
protected:
    void SetUp() override;
    void TearDown() override;

    // Moves the test on to a fresh subject with an empty store.
    void useNewSubject();
    // The subject's result database (opened beside the library's own
    // connection; both run in WAL mode).
    CppSQLite3DB& db();
    // A paper with `pages` real images; returns its id.
    int seed(int state, int pages = 1, const std::string& code = std::string(), const std::string& studentId = "-1",
             int retUpload = 0);
    // A duplicate group: a student with `papers` papers flagged 64.
    std::vector<int> seedConflict(const std::string& code, int papers, int uploaded = -1);
    // A merged paper made of new kind-1 papers; returns the merged id.
    int seedMerged(const std::string& studentId, const std::string& code, int papers = 2);
    // Writes an image file (a page with its name printed on it).
    QString writeImage(const QString& name, int width = 320, int height = 440);
    std::vector<std::string> pagesOf(int paperId);

    // A mode-0 window on the real library whose model holds this test's
    // subject; the summary card is built for it.
    std::unique_ptr<ScanMainWnd> openWindow();
    yichangMainPage* summary(ScanMainWnd& window);
    yichangHandlePage* handling(ScanMainWnd& window);
    // Lets deferred deletions and queued calls run.
    static void settle();

    int subject = 0;
    QString imageFolder;
    // The library's data root for this test.
    QString storeRoot;

private:
    std::unique_ptr<CppSQLite3DB> db_;
};

// The exception pages with three students the marking server knows, two of
// them in one class with names alike.
class KnownStudentsEnv : public ExceptionEnv {
protected:
    void SetUp() override;
};
