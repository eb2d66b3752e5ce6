// The manager: start-up, holders on first use, the clean-up of papers left
// waiting for their match, the failure rule, shut-down, and what the
// write-ahead journal and the locks guarantee under crashes and threads.
#include "store/moduleresource.h"
#include "store/storetransaction.h"

#include "storetestsupport.h"

#include <atomic>
#include <csignal>
#include <fstream>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace storetest;

namespace {

class StoreManagerTest : public StoreFixture {};

TEST_F(StoreManagerTest, StartUpWithoutBatchesOpensNoSubject)
{
    // The fixture has already started the manager. The journal's two side files exist because the
    // connection to file.db3 is still open.
    EXPECT_TRUE(platform::fileExists(root + "/file.db3"));
    EXPECT_EQ(listFolder(root).size(), 3u) << "file.db3 with its -wal and -shm files only";
    EXPECT_EQ(manager->getDataBaseHolder(5), nullptr);

    // One process-wide manager, however many threads ask first.
    std::vector<std::shared_ptr<CDataBaseHolderManager>> seen(4);
    std::vector<std::thread> threads;
    // Each thread writes its own slot of a vector sized beforehand, so the slots need no lock;
    // they are read after the joins.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = CDataBaseHolderManager::GetInstance(); });
    for (auto& t : threads)
        t.join();
    for (auto& m : seen)
        EXPECT_EQ(m.get(), seen[0].get());
}

TEST_F(StoreManagerTest, HoldersOpenOnFirstUseAndCloseInOrderAtShutDown)
{
    // getDataBaseHolder only looks a subject up and gives null if it is not open, while
    // getOrOpenDataBaseHolder creates the holder and afterwards returns the same pointer.
    EXPECT_EQ(manager->getDataBaseHolder(7), nullptr);
    CDataBaseHolder* seven = manager->getOrOpenDataBaseHolder(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(manager->getDataBaseHolder(7), seven);
    EXPECT_EQ(manager->getOrOpenDataBaseHolder(7), seven);

    // Added as 9, then 3, so the closing order checked below follows the subject number and not
    // the order of insertion.
    addBatch(9);
    addBatch(3);
    restart();
    // Subjects with a batch are opened at start-up; subject 7 has none.
    EXPECT_NE(manager->getDataBaseHolder(3), nullptr);
    EXPECT_NE(manager->getDataBaseHolder(9), nullptr);
    EXPECT_EQ(manager->getDataBaseHolder(7), nullptr);

    // The log grows by appending, so cutting off its earlier length leaves just the lines of this
    // shut-down. Closing lines from an earlier run cannot be matched by mistake.
    const std::string before = readLog(program);
    manager->shutdown();
    std::string log = readLog(program).substr(before.size());
    size_t s3 = log.find("closed result.db3 of subject 3");
    size_t s9 = log.find("closed result.db3 of subject 9");
    size_t file = log.find("closed file.db3");
    // Presence is asserted before order because npos is the largest size_t: a missing line would
    // otherwise pass as the later one.
    ASSERT_NE(s3, std::string::npos) << log;
    ASSERT_NE(s9, std::string::npos) << log;
    ASSERT_NE(file, std::string::npos) << log;
    EXPECT_LT(s3, s9);
    EXPECT_LT(s9, file);
    EXPECT_EQ(manager->getDataBaseHolder(3), nullptr);
    // The last connection to close folds the journal back into the file.
    for (const char* f : {"/file.db3-wal", "/3/result.db3-wal", "/9/result.db3-wal"})
        EXPECT_FALSE(platform::fileExists(root + f)) << f;
    // After shut-down nothing opens again.
    EXPECT_EQ(manager->getOrOpenDataBaseHolder(11), nullptr);
    int count = 0;
    EXPECT_EQ(manager->getUnUploadPaperCountBySubject(11, count), STORE_FAILED);
}

TEST_F(StoreManagerTest, StartUpRemovesOnlyPapersWaitingForTheirMatch)
{
    addBatch(4);
    CppSQLite3DB& db = subjectDb(4);
    std::vector<int> kept, removed;
    // Only a state of exactly 8 is removed; 8 + 16 has the same bit but is kept. Two of the six
    // papers go, and four stay: 0, 24, 16 and 64.
    for (int state : {8, 0, 8 + 16, 8, 16, 64}) {
        Paper p;
        p.state = state;
        p.pages = 2;
        (state == 8 ? removed : kept).push_back(addPaper(db, p));
    }
    restart();
    // Fetched again after the restart, because db refers to the connection of the run before it.
    CppSQLite3DB& after = subjectDb(4);
    EXPECT_EQ(count(after, "select count(*) from student_paper"), int(kept.size()));
    for (int id : removed) {
        SCOPED_TRACE(id);
        std::string where = " where student_paper_id = " + std::to_string(id);
        // The paper's rows in the child tables must go with it, or they would be left pointing at
        // an id that no longer exists.
        EXPECT_EQ(count(after, "select count(*) from student_paper" + where), 0);
        EXPECT_EQ(count(after, "select count(*) from page" + where), 0);
        EXPECT_EQ(count(after, "select count(*) from result" + where), 0);
        EXPECT_EQ(count(after, "select count(*) from exception" + where), 0);
    }
    // Four kept papers of two pages make 8 page rows and 4 result rows, so the clean-up took
    // nothing from the others.
    EXPECT_EQ(count(after, "select count(*) from page"), 2 * int(kept.size()));
    EXPECT_EQ(count(after, "select count(*) from result"), int(kept.size()));
    // 8+16 keeps its code-4 row, 16 its code-4 row, 64 its code-6 row.
    EXPECT_EQ(count(after, "select count(*) from exception"), 3);
}

TEST_F(StoreManagerTest, ManyThreadsAskingForOneNewSubjectShareOneHolder)
{
    std::vector<CDataBaseHolder*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = manager->getOrOpenDataBaseHolder(20); });
    for (auto& t : threads)
        t.join();
    // Checked first, since eight null pointers would also compare equal.
    ASSERT_NE(seen[0], nullptr);
    for (CDataBaseHolder* h : seen)
        EXPECT_EQ(h, seen[0]);
}

TEST_F(StoreManagerTest, ASubjectThatCannotBeOpenedStaysOutAndIsRetried)
{
    // A plain file where the subject folder belongs: neither the folder nor
    // the database can be made.
    std::ofstream(root + "/30") << "not a folder";
    // An arbitrary start value: still finding 123 after the failure shows that the output is left
    // untouched, so callers must look at the return value before using it.
    int count = 123;
    EXPECT_EQ(manager->getUnUploadPaperCountBySubject(30, count), STORE_FAILED);
    EXPECT_EQ(count, 123);
    EXPECT_EQ(manager->getDataBaseHolder(30), nullptr);
    EXPECT_NE(readLog(program).find("getUnUploadPaperCountBySubject failed"), std::string::npos);

    std::remove((root + "/30").c_str());
    // The same call works once the obstacle is gone, so a failed open is not remembered. The
    // return value 0 is the status; the number of papers comes back in count.
    EXPECT_EQ(manager->getUnUploadPaperCountBySubject(30, count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_NE(manager->getDataBaseHolder(30), nullptr);
}

TEST_F(StoreManagerTest, StartUpFailsWithoutItsRootAndOperationsReportFailure)
{
    // Replaces the fixture's manager with one whose root does not exist. Operations after the
    // failed init must return STORE_FAILED instead of using a database that is not open.
    manager = std::make_unique<CDataBaseHolderManager>();
    manager->setRootFolder(root + "/missing");
    EXPECT_EQ(manager->init(), -1);
    std::vector<FILE_INFO> list;
    EXPECT_EQ(manager->getFilesInfo(1, list), STORE_FAILED);
    std::string created;
    EXPECT_EQ(manager->insertFolder(1, "/x", created), STORE_FAILED);
    EXPECT_NE(readLog(program).find("Database not open"), std::string::npos);
}

TEST_F(StoreManagerTest, AFailedStatementRollsBackAndReleasesTheLock)
{
    int batch = addBatch(5);
    CppSQLite3DB& db = subjectDb(5);
    Paper p;
    p.folder = batch;
    p.state = 16;
    int paper = addPaper(db, p);
    // The last of the paper's deletes fails.
    db.execDML("create trigger keep before delete on student_paper "
               "begin select raise(abort, 'paper is kept'); end");

    // raise(abort) undoes only the failing statement and leaves the transaction open. The
    // exception and page rows deleted before it come back only if the operation itself rolls back.
    EXPECT_EQ(manager->deleteScanFile(5, batch, false), STORE_FAILED);
    std::string where = " where student_paper_id = " + std::to_string(paper);
    EXPECT_EQ(count(db, "select count(*) from student_paper" + where), 1);
    EXPECT_EQ(count(db, "select count(*) from exception" + where), 1) << "rolled back";
    EXPECT_EQ(count(db, "select count(*) from page" + where), 1) << "rolled back";
    EXPECT_NE(readLog(program).find("deleteScanFile failed"), std::string::npos);
    // SQLite's autocommit flag is non-zero when no transaction is open. A transaction left behind
    // would swallow the writes of the next caller on this connection.
    EXPECT_FALSE(sqlite3_get_autocommit(db.handle()) == 0) << "no transaction left open";

    bool locked = false;
    // The attempt has to come from another thread: the mutex is recursive, so try_lock on this
    // thread would succeed even if the operation still held it.
    std::thread other([&] {
        auto* lock = manager->getDataBaseHolder(5)->getLock();
        locked = lock->try_lock();
        if (locked)
            lock->unlock();
    });
    other.join();
    EXPECT_TRUE(locked) << "the holder's lock was released";
}

TEST_F(StoreManagerTest, AnOperationInsideACallersTransactionUndoesOnlyItsOwnPart)
{
    int batch = addBatch(6);
    CDataBaseHolder* holder = manager->getOrOpenDataBaseHolder(6);
    ASSERT_NE(holder, nullptr);
    CppSQLite3DB& db = *holder->getDB();
    Paper p;
    p.folder = batch;
    p.state = 64;
    addPaper(db, p);
    db.execDML("create trigger keep before delete on student_paper "
               "begin select raise(abort, 'paper is kept'); end");

    // A worker that holds the subject's lock in a transaction of its own
    // calls the operation on the same thread.
    std::lock_guard<std::recursive_mutex> lock(*holder->getLock());
    // Declared after the lock guard and so destroyed before it: the transaction ends while the
    // subject is still locked, and no other thread can slip into it.
    CStoreTransaction outer(db);
    Paper mine;
    mine.folder = 99;
    addPaper(db, mine);
    // The recursive lock lets this thread enter again. SQLite refuses a BEGIN inside an open
    // transaction, and a full rollback would also drop the caller's insert, so the operation has
    // to undo a narrower part.
    EXPECT_EQ(manager->deleteScanFile(6, batch, true), STORE_FAILED);
    EXPECT_EQ(count(db, "select count(*) from exception"), 1) << "its own deletes undone";
    EXPECT_EQ(count(db, "select count(*) from student_paper where folder_id = 99"), 1)
        << "the caller's insert is still there";
    outer.commit();
    // The paper that the trigger protected and the caller's own insert: both are there after the
    // outer commit.
    EXPECT_EQ(count(db, "select count(*) from student_paper"), 2);
}

TEST_F(StoreManagerTest, TwoThreadsWritingToOneSubjectLoseNoRow)
{
    const int perThread = 150;
    CDataBaseHolder* holder = manager->getOrOpenDataBaseHolder(40);
    ASSERT_NE(holder, nullptr);
    // Besides the threads that share the holder, two more write through
    // connections of their own, as another process would: they wait on the
    // busy timeout instead of failing with "database is locked".
    std::atomic<int> failures{0};
    std::vector<std::string> errors;
    std::mutex errorsLock;
    auto viaHolder = [&](int folder) {
        for (int i = 0; i < perThread; ++i) {
            try {
                // A SQLite transaction belongs to the connection, not to the thread. Threads
                // sharing the holder must keep the lock from begin to commit, or one would write
                // into, or commit, the other's transaction.
                std::lock_guard<std::recursive_mutex> lock(*holder->getLock());
                CStoreTransaction t(*holder->getDB());
                Paper p;
                p.folder = folder;
                p.pages = 3;
                addPaper(*holder->getDB(), p);
                t.commit();
            } catch (const CppSQLite3Exception& e) {
                ++failures;
                // The counter is atomic, but the vector is not, so adding a message needs the
                // mutex.
                std::lock_guard<std::mutex> l(errorsLock);
                errors.push_back(e.errorMessage());
            }
        }
    };
    // No mutex is taken here, as the connection is local to its thread; SQLite's file locks alone
    // keep these writers apart. Store errors are caught inside because an exception leaving a
    // thread function would end the whole process.
    auto ownConnection = [&](int folder) {
        CppSQLite3DB db;
        try {
            CDataBaseHolder::openStoreDatabase(db, root + "/40/result.db3", IDR_DATABASE_RESULT);
        } catch (const CppSQLite3Exception& e) {
            ++failures;
            return;
        }
        for (int i = 0; i < perThread; ++i) {
            try {
                CStoreTransaction t(db);
                Paper p;
                p.folder = folder;
                p.pages = 3;
                addPaper(db, p);
                t.commit();
            } catch (const CppSQLite3Exception& e) {
                ++failures;
                std::lock_guard<std::mutex> l(errorsLock);
                errors.push_back(e.errorMessage());
            }
        }
    };
    std::thread a(viaHolder, 1), b(viaHolder, 2), c(ownConnection, 3), d(ownConnection, 4);
    a.join();
    b.join();
    c.join();
    d.join();
    // A failed open raises the counter without storing a message, so errors can be empty even when
    // failures is not 0.
    EXPECT_EQ(failures.load(), 0) << (errors.empty() ? "" : errors[0]);
    CppSQLite3DB& db = *holder->getDB();
    for (int folder = 1; folder <= 4; ++folder)
        EXPECT_EQ(count(db, "select count(*) from student_paper where folder_id = " + std::to_string(folder)),
                  perThread);
    // 4 writers × 150 papers × 3 pages = 1800 page rows.
    EXPECT_EQ(count(db, "select count(*) from page"), 4 * perThread * 3);
    // 600 different ids: two papers given the same id would lower this number even with the page
    // total intact.
    EXPECT_EQ(count(db, "select count(distinct student_paper_id) from page"), 4 * perThread);
}

// The child writes papers in a loop and reports each committed id through the
// pipe; then it starts one large transaction, big enough to spill out of the
// page cache, reports -1 and goes on writing until it is killed.
[[noreturn]] void writeUntilKilled(const std::string& path, int out)
{
    try {
        CppSQLite3DB db;
        CDataBaseHolder::openStoreDatabase(db, path, IDR_DATABASE_RESULT);
        // With room for about ten pages, SQLite must write uncommitted pages to the journal early.
        // The kill then leaves unfinished data on disk, which recovery has to ignore.
        db.execDML("pragma cache_size = 10");
        for (int i = 0; i < 40; ++i) {
            CStoreTransaction t(db);
            Paper p;
            p.pages = 4;
            p.uploadInfo = std::string(300, 'c');
            int id = addPaper(db, p);
            t.commit();
            // Reported only after the commit: in the reverse order the parent could expect a paper
            // that was never stored. _exit skips the exit handlers and stdio buffers that the fork
            // copied from the test process.
            if (write(out, &id, sizeof id) != sizeof id)
                _exit(3);
        }
        CStoreTransaction t(db);
        for (int i = 0;; ++i) {
            Paper p;
            p.pages = 4;
            p.uploadInfo = std::string(600, 'u');
            addPaper(db, p);
            // By now 301 papers are written and none is committed. The loop has no end, so the
            // kill arrives with this transaction still open.
            if (i == 300) {
                int mid = -1;
                if (write(out, &mid, sizeof mid) != sizeof mid)
                    _exit(3);
            }
        }
    } catch (...) {
        // Paper ids are positive, which leaves -1 for the middle of the transaction and -2 for any
        // exception.
        int failed = -2;
        if (write(out, &failed, sizeof failed) != sizeof failed)
            _exit(4);
    }
    _exit(2);
}

TEST_F(StoreManagerTest, AProcessKilledInsideATransactionLeavesEveryCommittedPaper)
{
    ASSERT_NE(manager->getOrOpenDataBaseHolder(50), nullptr);
    // Closing before the fork also matters because an open SQLite connection must not be carried
    // into a child process.
    manager->shutdown();  // the child is the only writer
    const std::string path = root + "/50/result.db3";

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        writeUntilKilled(path, fds[1]);
    }
    // The parent has to close its copy of the write end. Otherwise the read loop would wait
    // forever if the child ended early, as end of file comes only when no writer is left.
    close(fds[1]);
    std::vector<int> committed;
    int value = 0;
    bool midTransaction = false;
    while (read(fds[0], &value, sizeof value) == sizeof value) {
        if (value == -1) {
            midTransaction = true;
            break;
        }
        ASSERT_NE(value, -2) << "the child could not write";
        committed.push_back(value);
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(midTransaction);
    // Confirms that the signal ended the child; one that had left through _exit would have exited
    // normally.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(committed.size(), 40u);

    // The first connection to open the file after the kill recovers the journal up to its last
    // commit.
    restart();
    CDataBaseHolder* holder = manager->getOrOpenDataBaseHolder(50);
    ASSERT_NE(holder, nullptr);
    CppSQLite3DB& db = *holder->getDB();
    CppSQLite3Query check = db.execQuery("pragma integrity_check");
    EXPECT_STREQ(check.getStringField(0), "ok");
    // Exactly 40: the 301 or more papers of the unfinished transaction have left no row.
    EXPECT_EQ(count(db, "select count(*) from student_paper"), 40);
    for (int id : committed) {
        std::string where = " where student_paper_id = " + std::to_string(id);
        EXPECT_EQ(count(db, "select count(*) from student_paper" + where), 1) << id;
        EXPECT_EQ(count(db, "select count(*) from page" + where), 4) << id;
    }
    // And it takes new papers.
    Paper p;
    // New ids continue above the last committed one.
    EXPECT_GT(addPaper(db, p), committed.back());
}

}  // namespace
