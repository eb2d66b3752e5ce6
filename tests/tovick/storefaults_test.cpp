// The store under hostile input: a batch deleted under the wrong subject, a
// second exam in one process, texts that could not be read back as given,
// import paths that name no folder, and the permissions of what it writes.
#include "store/cppsqlite3.h"
#include "store/databaseholdermanager.h"
#include "store/storelog.h"
#include "tovick.h"

#include "storetestsupport.h"

#include <sys/stat.h>

using namespace storetest;

namespace {

class StoreFaultsTest : public StoreFixture {
protected:
    // A folder of count small image files.
    std::string imageFolder(const std::string& name, int count)
    {
        const std::string folder = tmp + "/" + name;
        platform::makeFolders(folder);
        for (int i = 0; i < count; ++i)
            std::ofstream(folder + "/p" + std::to_string(i) + ".jpg", std::ios::binary) << fakeJpeg("page");
        return folder;
    }
    int batchCount() { return manager->getDB()->execScalar("select count(*) from folder"); }
};

int modeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// A batch asked to be deleted under another subject is refused, and keeps its
// row and its papers; under its own subject it goes.
TEST_F(StoreFaultsTest, DeletingABatchOfAnotherSubjectIsRefused)
{
    const int batch = addBatch(4);
    for (int i = 0; i < 3; ++i) {
        Paper p;
        p.folder = batch;
        addPaper(subjectDb(4), p);
    }
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced" : "not forced");
        EXPECT_EQ(manager->deleteScanFile(5, batch, force), STORE_FAILED);
        EXPECT_EQ(batchCount(), 1);
        EXPECT_EQ(count(subjectDb(4), "select count(*) from student_paper"), 3);
    }
    EXPECT_EQ(manager->deleteScanFile(4, batch, false), 0);
    EXPECT_EQ(batchCount(), 0);
    EXPECT_EQ(count(subjectDb(4), "select count(*) from student_paper"), 0);
}

// A second exam set up in the same process works on its own databases: an
// import after it is recorded in the second exam's file.db3, beside its copies.
TEST_F(StoreFaultsTest, SecondExamOpensItsOwnStore)
{
    const std::string first = root;
    FILE_INFO_MSG one;
    one.file_path = imageFolder("one", 2);
    ASSERT_EQ(manager->insertScanFile(3, &one), 0);

    const std::string second = tmp + "/exam2";
    platform::makeFolders(second);
    manager->setRootFolder(second);
    ASSERT_EQ(manager->init(), 0);
    FILE_INFO_MSG two;
    two.file_path = imageFolder("two", 3);
    ASSERT_EQ(manager->insertScanFile(3, &two), 0);
    EXPECT_EQ(two.total, 3);
    CppSQLite3Query q = manager->getDB()->execQuery("select file_path_name from file");
    int rows = 0;
    for (; !q.eof(); q.nextRow(), ++rows)
        EXPECT_EQ(std::string(q.getStringField(0)).rfind(second + "/3/", 0), 0u) << q.getStringField(0);
    EXPECT_EQ(rows, 3);
    ASSERT_NE(manager->getOrOpenDataBaseHolder(3), nullptr);
    EXPECT_TRUE(platform::fileExists(second + "/3/result.db3"));

    // The first exam's store holds only its own batch.
    manager->setRootFolder(first);
    ASSERT_EQ(manager->init(), 0);
    EXPECT_EQ(batchCount(), 1);
    EXPECT_EQ(manager->getDB()->execScalar("select total from folder"), 2);
}

// What is stored is read back exactly as given, or refused whole: an image
// list with ";" in a path, a text with a NUL byte.
TEST_F(StoreFaultsTest, TextsReadBackAsGivenOrAreRefused)
{
    const int batch = addBatch(4);
    Paper p;
    p.folder = batch;
    p.pages = 2;
    const int paper = addPaper(subjectDb(4), p);
    subjectDb(4).execDML(
        ("insert into upload_error (student_paper_id, imgs) values (" + std::to_string(paper) + ", '/a.jpg;/b.jpg')")
            .c_str());

    std::vector<std::string> good = {"/scans/first page.jpg", "/scans/二.jpg"};
    ASSERT_EQ(manager->setErrorPaperByID(4, paper, good), 0);
    std::vector<std::string> back;
    EXPECT_EQ(manager->getErrorPaperByID(4, paper, back), 2);
    EXPECT_EQ(back, good);

    std::vector<std::string> split = {"/scans/a;b.jpg", "/scans/c.jpg"};
    EXPECT_EQ(manager->setErrorPaperByID(4, paper, split), STORE_FIX_FAILED);
    back.clear();
    manager->getErrorPaperByID(4, paper, back);
    EXPECT_EQ(back, good) << "nothing of the refused list stored";

    const std::string withNul("s\0x", 3);
    EXPECT_NE(manager->UpdatePaperStudent(4, paper, withNul, "1001", "name", 1, "class"), 0);
    EXPECT_EQ(count(subjectDb(4), "select count(*) from student_paper where student_id = 's'"), 0);
}

// Import paths that name no folder that could be recorded as given make no
// batch at all, instead of an empty one that stays listed.
TEST_F(StoreFaultsTest, ImportOfNoFolderMakesNoBatch)
{
    const std::string notUtf8 = tmp + "/scans\xff";
    platform::makeFolders(notUtf8);
    std::ofstream(notUtf8 + "/p.jpg", std::ios::binary) << fakeJpeg("page");
    std::ofstream(tmp + "/plain.jpg", std::ios::binary) << fakeJpeg("page");
    // The result says which: a name that cannot be recorded as given, or no
    // folder of that name.
    struct Case {
        const char* name;
        std::string path;
        int result;
    } cases[] = {
        {"not UTF-8", notUtf8, INSERT_FILE_NAME_REFUSED},
        {"a NUL byte", imageFolder("nul", 1) + std::string("\0/x", 3), INSERT_FILE_NAME_REFUSED},
        {"missing", tmp + "/missing", INSERT_FILE_NO_FOLDER},
        {"a file", tmp + "/plain.jpg", INSERT_FILE_NO_FOLDER},
        {"empty", "", INSERT_FILE_NAME_REFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FILE_INFO_MSG request;
        request.file_path = c.path;
        EXPECT_EQ(manager->insertScanFile(2, &request), c.result);
        EXPECT_EQ(batchCount(), 0);
        std::vector<FILE_INFO> listed;
        manager->getFilesInfo(2, listed);
        EXPECT_TRUE(listed.empty());
    }
    // No work folder is left behind either.
    for (const std::string& name : listFolder(root + "/2"))
        EXPECT_EQ(name.rfind("result.db3", 0), 0u) << name;
}

// An exam id that is not valid UTF-8 would be converted on its way to the
// exam's folder, so that two such ids share one folder: it is refused.
TEST_F(StoreFaultsTest, ExamIdThatIsNotUtf8IsRefused)
{
    EXPECT_EQ(InitQuillet("exam\xff"), -1);
    EXPECT_EQ(InitQuillet("exam\xfe"), -1);
}

// The databases, the copies, the log and their folders hold students' names
// and answers: they are private to the user whatever the umask.
TEST_F(StoreFaultsTest, FilesArePrivateToTheUser)
{
    const mode_t previous = ::umask(022);
    manager.reset();
    root = tmp + "/fresh";
    platform::makeFolders(root);
    restart();
    FILE_INFO_MSG request;
    request.file_path = imageFolder("private", 1);
    ASSERT_EQ(manager->insertScanFile(7, &request), 0);
    WriteLog("a line");
    ::umask(previous);

    std::vector<std::string> copies;
    CppSQLite3Query q = manager->getDB()->execQuery("select file_path_name from file");
    for (; !q.eof(); q.nextRow())
        copies.emplace_back(q.getStringField(0));
    ASSERT_EQ(copies.size(), 1u);
    struct Case {
        std::string path;
        int mode;
    } cases[] = {
        {root + "/file.db3", 0600},
        {root + "/7", 0700},
        {root + "/7/result.db3", 0600},
        {copies[0].substr(0, copies[0].rfind('/')), 0700},
        {copies[0], 0600},
        {program + "/wzq", 0700},
        {GetLogFilePath(), 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(modeOf(c.path), c.mode);
    }
}

// Closing a connection while a statement of it lives gives the connection up
// all the same and says so; the statement can still be finalised.
TEST(CppSQLite3Close, ClosesWithAStatementAlive)
{
    const std::string folder = makeTempFolder();
    CppSQLite3DB db;
    db.open((folder + "/t.db3").c_str());
    db.execDML("create table t (a)");
    {
        CppSQLite3Statement stmt = db.compileStatement("select a from t");
        EXPECT_THROW(db.close(), CppSQLite3Exception);
        EXPECT_FALSE(db.isOpen());
    }
    EXPECT_NO_THROW(db.close());
    db.open((folder + "/t.db3").c_str());
    EXPECT_EQ(db.execScalar("select count(*) from t"), 0);
    db.close();
    removeTree(folder);
}

}  // namespace
