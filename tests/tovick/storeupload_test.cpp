// Upload lists and batch counts.
#include "storetestsupport.h"

using namespace storetest;

namespace {

// Seeds papers with chosen exception states and upload results, then checks the counts, class
// names and paged lists the manager derives from them. Most tests follow one path: addBatch
// creates a batch, paper() writes into it through the subject's own connection, and a manager
// query is compared by id, order and total. The manager and its scratch root come from the fixture
// and are new for each test, so the expected numbers depend only on the rows seeded in that test.
class StoreUploadTest : public StoreFixture {
protected:
    // Opens the subject's store if it is not open yet and returns the new paper's id. state is a
    // bit mask: 16 sets bit 4, for which addPaper also writes an exception row of type 4.
    int paper(int folder, int state, int ret, const std::string& sid = "-1", const std::string& code = "",
              int quekao = 0)
    {
        Paper p;
        p.folder = folder;
        p.state = state;
        p.retUpload = ret;
        p.studentId = sid;
        p.code = code;
        p.quekao = quekao;
        // Ties the text to the upload result, so a row read back with "info2" must come from a
        // paper with ret 2.
        p.uploadInfo = "info" + std::to_string(ret);
        return addPaper(subjectDb(subject), p);
    }
    // Keeps the order of the list, so comparing ids checks sorting and paging as well as
    // membership.
    std::vector<int> ids(const std::vector<UPLOAD_DETAILED>& list)
    {
        std::vector<int> out;
        for (const auto& d : list)
            out.push_back(d.student_paper_id);
        return out;
    }
    const int subject = 21;
};

TEST_F(StoreUploadTest, BatchUploadCountsTakeExceptionPapersOnceTheyHaveAResult)
{
    int batch = addBatch(subject, DATABASE_UPLOADING);
    int other = addBatch(subject);
    // Ten papers without exceptions: four with result 2, one with 3 and five with 0.
    for (int i = 0; i < 10; ++i)
        paper(batch, 0, i < 4 ? 2 : i == 4 ? 3 : 0);
    // An exception paper with a result enters the figures, making uploaded 4 + 1 = 5 and total 10
    // + 1 = 11. The next one has result 0 and stays out, or the total would be 12.
    paper(batch, 16, 2);
    paper(batch, 16, 0);
    // Only bit 1, uploaded: counted as uploaded but not in the total.
    paper(other, 1, 2);
    paper(other, 8, 0);  // waiting for its match: not counted
    paper(other, 0, 3);

    std::vector<FILE_UPLOAD_INFO> list(1);  // appended after what is there
    // The return value counts the batches added by this call, 2, and not the size of the list,
    // which is 3 with the entry already there.
    EXPECT_EQ(manager->getUpLoadFileInfo(subject, list), 2);
    ASSERT_EQ(list.size(), 3u);
    struct Expect {
        int id, total, uploaded, failed, uploadState;
    };
    // For the second batch the total of 1 is the paper with result 3, which is also the one
    // failure; the uploaded paper is the one with only bit 1. Its upload state is 0 because
    // addBatch was given none.
    std::vector<Expect> expected = {{batch, 11, 5, 1, DATABASE_UPLOADING}, {other, 1, 1, 1, 0}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const FILE_UPLOAD_INFO& got = list[i + 1];
        EXPECT_EQ(got.folder_id, expected[i].id);
        EXPECT_EQ(got.total, expected[i].total);
        EXPECT_EQ(got.uploaded, expected[i].uploaded);
        EXPECT_EQ(got.failed, expected[i].failed);
        EXPECT_EQ(got.upload_state, expected[i].uploadState);
        EXPECT_EQ(got.file_path, root + "/scan");
    }
    EXPECT_NE(readLog(program).find("上传文件数量"), std::string::npos);

    SUSSCESS_INFO info;
    EXPECT_EQ(manager->getSusscessInfo(subject, batch, info), 0);
    EXPECT_EQ(info.upload_state, DATABASE_UPLOADING);
    // Matches the ten papers with state 0; the two with state 16 are not in it.
    EXPECT_EQ(info.count, 10);

    // The start value shows that the count is assigned: adding 7 to -7 would give 0.
    int count = -7;
    EXPECT_EQ(manager->getUnUploadPaperCountBySubject(subject, count), 0);
    EXPECT_EQ(count, 7) << "normal papers not uploaded (5) or failed (1 + 1)";
}

TEST_F(StoreUploadTest, ASubjectNobodyOpenedIsOnlyLookedUp)
{
    // The batch is recorded without opening the subject's own store, which is the situation this
    // test needs.
    int batch = addBatch(70, DATABASE_UPLOADED);
    std::vector<FILE_UPLOAD_INFO> list;
    EXPECT_EQ(manager->getUpLoadFileInfo(70, list), 0);
    EXPECT_TRUE(list.empty());
    SUSSCESS_INFO info;
    // A non-zero start shows that the call resets the count when the subject is not open. The
    // state comes back as -1 although the batch is stored as DATABASE_UPLOADED.
    info.count = 5;
    EXPECT_EQ(manager->getSusscessInfo(70, batch, info), 0);
    EXPECT_EQ(info.upload_state, -1);
    EXPECT_EQ(info.count, 0);
    // Still null after both queries, so neither of them opened the subject as a side effect.
    EXPECT_EQ(manager->getDataBaseHolder(70), nullptr);
    EXPECT_EQ(manager->getUpLoadFileInfo(71, list), 0) << "no batch at all";
}

TEST_F(StoreUploadTest, ClassNameListsLeaveOutPapersWithoutAStudent)
{
    int batch = addBatch(subject);
    CppSQLite3DB& db = subjectDb(subject);
    addStudent(db, "1", "1001", "甲", "一班");
    addStudent(db, "2", "1002", "乙", "二班");
    addStudent(db, "3", "1003", "丙", "一班");
    // A student with an empty class name: the paper is uploaded, yet neither list may gain an
    // empty entry.
    addStudent(db, "4", "1004", "丁", "");
    paper(batch, 0, 0, "1");
    paper(batch, 0, 2, "2");
    paper(batch, 0, 0, "3");
    paper(batch, 0, 2, "4");
    paper(batch, 0, 2, "-1");
    paper(batch, 16, 2, "9");
    // Puts 一班 into the subject-wide list of uploaded classes. In the first batch both papers of
    // that class have result 0, so without this one only 二班 would be found.
    paper(addBatch(subject), 0, 2, "3");

    std::vector<std::string> names = {"x"};
    // The batch list takes classes whatever the upload result and names 一班 once for its two
    // papers. The 2 returned leaves out the "x" that was there before.
    EXPECT_EQ(manager->getUploadClassNameListByFolderID(subject, batch, names), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"x", "一班", "二班"}));
    names.clear();
    EXPECT_EQ(manager->getUploadSussceeClassNameList(subject, names), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"一班", "二班"}));
}

TEST_F(StoreUploadTest, PagedListsOfUploadedPapers)
{
    int batch = addBatch(subject);
    CppSQLite3DB& db = subjectDb(subject);
    addStudent(db, "1", "1001", "甲", "一班");
    std::vector<int> uploaded;
    for (int i = 0; i < 5; ++i)
        uploaded.push_back(paper(batch, 0, 2, "1", "100" + std::to_string(i), i % 2));
    int exceptionUploaded = paper(batch, 16, 3, "1", "777");
    paper(batch, 16, 0);
    int notUploaded = paper(batch, 0, 0, "1", "888");

    std::vector<UPLOAD_DETAILED> list;
    int total = 0;
    // Pages count from 0, so page 1 of size 2 skips two papers and returns the third and fourth.
    // The total covers all pages: five papers with result 2, without the exception paper whose
    // result is 3.
    EXPECT_EQ(manager->getUploadRusult(subject, 1, 2, list, total), 2);
    EXPECT_EQ(total, 5);
    EXPECT_EQ(ids(list), (std::vector<int>{uploaded[2], uploaded[3]}));
    EXPECT_EQ(list[0].student_name, "甲");
    // addStudent stores the class name as the grade name too, hence the same text here.
    EXPECT_EQ(list[0].grade_name, "一班");
    EXPECT_EQ(list[0].pages_count, 1);
    EXPECT_EQ(list[0].student_code, "") << "not filled by this list";
    EXPECT_EQ(list[0].ret_upload, 0) << "not filled by this list";

    list.clear();
    // The five uploaded papers and the one not uploaded yet; both exception papers are missing,
    // even the one with a result.
    EXPECT_EQ(manager->getUploadRusultByFolderID(subject, batch, 0, 100, list, total), 6);
    EXPECT_EQ(total, 6);
    EXPECT_EQ(list.back().student_paper_id, notUploaded);
    EXPECT_EQ(list[0].scan_time, "2024-01-01 08:00:00");
    EXPECT_EQ(list[0].upload_info, "info2");

    // The whole batch: normal papers and exception papers with a result.
    for (const std::string klass : {"全部", ""}) {
        SCOPED_TRACE(klass);
        list.clear();
        // "全部" and the empty name both mean no class filter here. The exception paper with result
        // 3 now joins the six, while the one with result 0 stays out.
        EXPECT_EQ(manager->GetUploadRusultByKeyAndFolderID(subject, batch, klass, "", 0, 100, list, total), 7);
        EXPECT_EQ(total, 7);
        std::vector<int> expected = uploaded;
        expected.push_back(exceptionUploaded);
        expected.push_back(notUploaded);
        EXPECT_EQ(ids(list), expected);
        // The paper at index 1 was seeded with 1 % 2 = 1, and index 5 is the exception paper,
        // which shows its own result and exam number.
        EXPECT_EQ(list[1].quekao_flag, 1);
        EXPECT_EQ(list[5].ret_upload, 3);
        EXPECT_EQ(list[5].student_code, "777");
    }
    std::string log = readLog(program);
    EXPECT_NE(log.find("GetUploadRusultByKeyAndFolderID 开始"), std::string::npos);
    EXPECT_NE(log.find("GetUploadRusultByKeyAndFolderID 结束"), std::string::npos);

    list.clear();
    EXPECT_EQ(manager->getUploadSuccessByKey(subject, "全部", "", 0, 100, list, total), 0);
    EXPECT_EQ(total, 0) << "no class bears that name";
    EXPECT_EQ(manager->getUploadSuccessByKey(subject, "一班", "", 0, 100, list, total), 5);
    EXPECT_EQ(list[1].quekao_flag, 0) << "left 0 by this list";
    EXPECT_EQ(list[1].student_code, "1001");
}

TEST_F(StoreUploadTest, NamesAndSearchKeysAreBoundNotPasted)
{
    int batch = addBatch(subject);
    CppSQLite3DB& db = subjectDb(subject);
    // Quotes of both kinds, a statement end and a comment start: pasted into SQL, this name would
    // break the statement or run the DROP.
    const std::string trickyName = "O'Brien \"Jr\"; DROP TABLE student; --";
    const std::string trickyClass = "1'班 OR '1'='1";
    addStudent(db, "1", "1001", trickyName, trickyClass);
    addStudent(db, "2", "1002", "100%_done", "二班");
    addStudent(db, "3", "1003", "plain", "三班");
    // The exam numbers carry a quote and an underscore of their own, because the key is searched
    // in them as well as in the student's name.
    int tricky = paper(batch, 0, 2, "1", "A'1");
    int percent = paper(batch, 0, 2, "2", "B_2");
    int plain = paper(batch, 0, 2, "3", "C-3");

    struct Case {
        std::string className, key;
        std::vector<int> found;
    };
    // "%_" needs at least one character and would match everyone, so the class narrows it to one
    // paper. "0%_d" finds "100%_done": a 0, any run of characters, one character, then d.
    std::vector<Case> cases = {
        {"", "O'Brien", {tricky}},
        {"", "\"Jr\"; DROP", {tricky}},
        {"", "' OR '1'='1", {}},
        {"", "'; delete from student_paper; --", {}},
        {"", "A'1", {tricky}},
        {trickyClass, "", {tricky}},
        {"' OR 1=1 --", "", {}},
        {"二班", "%_", {percent}},
        // "%" and "_" keep their LIKE meaning, as the search box always offered.
        {"", "%", {tricky, percent, plain}},
        {"", "_", {tricky, percent, plain}},
        {"", "0%_d", {percent}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className + " | " + c.key);
        std::vector<UPLOAD_DETAILED> list;
        int total = -1;
        EXPECT_EQ(manager->getUploadSuccessByKey(subject, c.className, c.key, 0, 50, list, total), int(c.found.size()));
        EXPECT_EQ(total, int(c.found.size()));
        EXPECT_EQ(ids(list), c.found);
        list.clear();
        // Gives the same papers as the subject-wide search, because all three are uploaded and lie
        // in this one batch.
        EXPECT_EQ(manager->GetUploadRusultByKeyAndFolderID(subject, batch, c.className, c.key, 0, 50, list, total),
                  int(c.found.size()));
        EXPECT_EQ(ids(list), c.found);
        // This search takes no class name, so the cases that filter by class do not apply to it.
        if (c.className.empty()) {
            list.clear();
            EXPECT_EQ(manager->getUploadRusultByKey(subject, c.key, 0, 50, list, total), int(c.found.size()));
            EXPECT_EQ(ids(list), c.found);
        }
    }
    std::vector<UPLOAD_DETAILED> list;
    int total = 0;
    manager->getUploadSuccessByKey(subject, trickyClass, "", 0, 50, list, total);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].student_name, trickyName);
    // Both tables still hold their three rows, so none of the statements inside the names and keys
    // was executed.
    EXPECT_EQ(count(db, "select count(*) from student"), 3);
    EXPECT_EQ(count(db, "select count(*) from student_paper"), 3);
    // The empty key of the plain search still filters: a paper with no
    // student and no exam number is not found.
    paper(batch, 0, 2, "-1", "");
    list.clear();
    EXPECT_EQ(manager->getUploadRusultByKey(subject, "", 0, 50, list, total), 4)
        << "the paper's exam number is '' (not NULL), so it matches";
    // LIKE on NULL is not true, and a paper without a student has no name to match either, so the
    // count falls from 4 to 3.
    db.execDML("update student_paper set student_code = null where student_code = ''");
    list.clear();
    EXPECT_EQ(manager->getUploadRusultByKey(subject, "", 0, 50, list, total), 3);
}

// A key or class name that is not valid UTF-8 could only be compared in its
// converted form, which every other invalid text shares: it finds nothing,
// neither the names stored from other invalid texts nor anything else.
TEST_F(StoreUploadTest, KeysThatAreNotTextFindNothing)
{
    int batch = addBatch(subject);
    CppSQLite3DB& db = subjectDb(subject);
    // Names given as invalid text are stored converted.
    const int a = paper(batch, 16, 0);
    const int b = paper(batch, 16, 0);
    ASSERT_EQ(manager->UpdatePaperStudent(subject, a, "sa", "1001", "\xff\xfe", 1, "\xfd班"), 0);
    ASSERT_EQ(manager->UpdatePaperStudent(subject, b, "sb", "1002", "\xc3", 1, "\xfc班"), 0);
    // Both papers were seeded with result 0; setting 2 makes them eligible for the lists of
    // uploaded papers, so an empty result below comes from the key.
    db.execDML("update student_paper set ret_upload = 2");
    struct Case {
        std::string className, key;
        size_t found;
    } cases[] = {
        {"", "\xfe", 0}, {"", "\xc3", 0}, {"\xfd班", "", 0}, {"", "100", 2}, {"", std::string("1\0", 2), 0},
    };
    // The key "100" is the control: it matches exam numbers 1001 and 1002 and proves the rows can
    // be found. The last key is built with an explicit length to keep its zero byte; cut down to
    // "1" it would match both.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className + " | " + c.key);
        std::vector<UPLOAD_DETAILED> list;
        int total = -1;
        manager->getUploadSuccessByKey(subject, c.className, c.key, 0, 50, list, total);
        EXPECT_EQ(list.size(), c.found);
        EXPECT_EQ(total, int(c.found));
        list.clear();
        manager->GetUploadRusultByKeyAndFolderID(subject, batch, c.className, c.key, 0, 50, list, total);
        EXPECT_EQ(list.size(), c.found);
        std::vector<SCAN_RESULT_INFO> scanned;
        // The list of scanned papers has to treat such keys the same way as the lists of uploaded
        // ones.
        manager->getScanedResultByKey(subject, batch, c.className, c.key, 0, 50, scanned, total);
        EXPECT_EQ(scanned.size(), c.found);
        if (c.className.empty()) {
            list.clear();
            manager->getUploadRusultByKey(subject, c.key, 0, 50, list, total);
            EXPECT_EQ(list.size(), c.found);
        }
    }
}

TEST_F(StoreUploadTest, NextFailedUploadRow)
{
    int paperId = 11;
    std::string sid = "s", code = "c", name = "n";
    std::vector<std::string> imgs = {"before"};
    // With no failed row the call returns -1 and leaves every output argument as it was.
    EXPECT_EQ(manager->getNextUploadError(subject, paperId, sid, code, name, imgs), -1);
    EXPECT_EQ(paperId, 11);
    EXPECT_EQ(imgs, std::vector<std::string>{"before"});

    CppSQLite3DB& db = subjectDb(subject);
    // Result 2 makes the search pass over this row, although its id is the lower one; the next row
    // has result 0 and is returned.
    db.execDML("insert into upload_error values (5, 2, '1001', 'S1', '甲', '一班', '/a.jpg', 1)");
    db.execDML("insert into upload_error values (6, 0, '1002', 'S2', '乙', '二班', "
               "'/b.jpg;/c.jpg;', 2)");
    EXPECT_EQ(manager->getNextUploadError(subject, paperId, sid, code, name, imgs), 0);
    // The id passed in was 11 and row 6 is still found, so the incoming value does not act as a
    // lower bound.
    EXPECT_EQ(paperId, 6);
    EXPECT_EQ(sid, "S2");
    EXPECT_EQ(code, "1002");
    EXPECT_EQ(name, "乙");
    // The stored paths are split at each semicolon and appended. The one at the end of
    // '/b.jpg;/c.jpg;' yields a last empty entry, so two paths give three elements.
    EXPECT_EQ(imgs, (std::vector<std::string>{"before", "/b.jpg", "/c.jpg", ""}));
}

}  // namespace
