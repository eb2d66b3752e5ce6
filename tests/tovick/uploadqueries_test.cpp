// What the upload road reads from and writes to the store's databases.
#include "pipeline/uploadqueries.h"

#include "storetestsupport.h"

using namespace storetest;

namespace {

// Checks the queries of the upload road on real databases: which papers of a batch count, which
// are ready, what an outcome writes, and which batch comes next. Paper queries run on the database
// of subject 4, batch queries on the store's own one that lists the folders. Tests seed rows by
// state and result, where ret_upload 0 waits, 2 is uploaded and 3 failed, and follow a paper or
// batch through selection, recording and a second selection.
class UploadQueriesTest : public StoreFixture {
protected:
    int paper(int folder, int state, int ret, const std::string& sid = "s1", int quekao = 0)
    {
        Paper p;
        p.folder = folder;
        p.state = state;
        p.retUpload = ret;
        p.studentId = sid;
        p.code = "c-" + sid;
        p.quekao = quekao;
        return addPaper(db(), p);
    }
    CppSQLite3DB& db() { return subjectDb(subject); }
    const int subject = 4;
};

TEST_F(UploadQueriesTest, BatchCountsTakeExceptionPapersOnceTheyHaveAResult)
{
    addStudent(db(), "s1", "c-s1", "n", "k");
    struct Row {
        int state, ret, copies;
    };
    // Normal papers by result, exception papers (16, 512) by result, one
    // unrecognised paper (1) already uploaded, one waiting for its match (8).
    const std::vector<Row> rows = {{0, 0, 3},   {0, 2, 4},  {0, 3, 2}, {16, 2, 1},
                                   {512, 3, 2}, {16, 0, 5}, {1, 2, 1}, {8, 0, 1}};
    for (const Row& r : rows)
        for (int i = 0; i < r.copies; ++i)
            paper(1, r.state, r.ret);
    paper(2, 0, 2);  // another batch
    UploadCounts c = uploadqueries::countBatch(db(), 1);
    // Twelve: the nine normal papers and the three exception papers with a result. The five
    // waiting ones of state 16, the one of state 8 and the one of state 1 are left out.
    EXPECT_EQ(c.total, 3 + 4 + 2 + 1 + 2);
    // 1016 is the sum of the bits 8 to 512. The uploaded paper of state 1 is counted here though
    // not in the total.
    EXPECT_EQ(c.uploaded, 4 + 1 + 1) << "bit 1 alone is not an exception bit of 1016";
    EXPECT_EQ(c.failed, 2 + 2);
}

TEST_F(UploadQueriesTest, SelectionTakesReadyPapersWithAStudentAThousandAtATime)
{
    addStudent(db(), "s1", "c-s1", "张三", "k");
    addStudent(db(), "s1", "c-s1", "张三 again", "k");  // listed twice: the paper goes once
    // Class id 2^33 does not fit in 32 bits. Student s2 is added afterwards and keeps its own
    // class.
    db().execDML("update student set class_id = 8589934592");
    addStudent(db(), "s2", "c-s2", "李四", "k");
    // One transaction for the thousand inserts; otherwise SQLite would commit each by itself,
    // which is slow.
    db().execDML("begin");
    for (int i = 0; i < kUploadPapersPerRun + 1; ++i)
        paper(1, 0, 0, i % 2 ? "s1" : "s2");
    // These five follow the ready papers, so the first selection could miss them by its limit
    // alone; the second, which must return one row, proves they are filtered out.
    int uploaded = paper(1, 0, 2);
    int failed = paper(1, 0, 3);
    int exception = paper(1, 16, 0);
    int noStudent = paper(1, 0, 0, "-1");
    int otherBatch = paper(2, 0, 0);
    db().execDML("commit");

    std::vector<UploadPaperRow> rows = uploadqueries::selectPapers(db(), 1);
    ASSERT_EQ(rows.size(), size_t(kUploadPapersPerRun));
    // Strictly rising ids also show that the doubled listing of s1 gives no paper twice.
    for (size_t i = 1; i < rows.size(); ++i)
        ASSERT_LT(rows[i - 1].paperId, rows[i].paperId);
    for (const UploadPaperRow& r : rows)
        for (int id : {uploaded, failed, exception, noStudent, otherBatch})
            ASSERT_NE(r.paperId, id);
    EXPECT_EQ(rows[1].studentId, "s1");
    EXPECT_EQ(rows[1].studentName, "张三");
    EXPECT_EQ(rows[1].classId, 8589934592LL);
    EXPECT_EQ(rows[1].studentCode, "c-s1");
    EXPECT_TRUE(uploadqueries::hasPapersToUpload(db(), 1));

    for (const UploadPaperRow& r : rows)
        uploadqueries::recordOutcome(db(), r.paperId, true, "成功", true);
    rows = uploadqueries::selectPapers(db(), 1);
    ASSERT_EQ(rows.size(), 1u) << "the 1001st paper is left for the next run";
    uploadqueries::recordOutcome(db(), rows[0].paperId, false, "x", false);
    EXPECT_FALSE(uploadqueries::hasPapersToUpload(db(), 1));
}

TEST_F(UploadQueriesTest, OutcomeSetsResultInfoAndImageFlag)
{
    int a = paper(1, 0, 0);
    int b = paper(1, 0, 0);
    int c = paper(1, 0, 0);
    uploadqueries::recordOutcome(db(), a, true, "成功", true);
    // Images may have arrived although the paper failed, so the image flag is separate from the
    // result. The quote and the SQL words must come back as plain text.
    uploadqueries::recordOutcome(db(), b, false, "学生'); drop table student; --", true);
    uploadqueries::recordOutcome(db(), c, false, ":查找图片失败", false);
    struct Expect {
        int id, ret, img;
        std::string info;
    };
    for (const Expect& e : std::vector<Expect>{
             {a, 2, 1, "成功"}, {b, 3, 1, "学生'); drop table student; --"}, {c, 3, 0, ":查找图片失败"}}) {
        SCOPED_TRACE(e.id);
        CppSQLite3Query q = db().execQuery(("select ret_upload, img_upload, upload_info from student_paper where "
                                            "student_paper_id = " +
                                            std::to_string(e.id))
                                               .c_str());
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(q.getIntField(0), e.ret);
        EXPECT_EQ(q.getIntField(1), e.img);
        EXPECT_EQ(std::string(q.getStringField(2)), e.info);
    }
}

TEST_F(UploadQueriesTest, ImageFolderNeedsCodeAndIdOfOnePaper)
{
    int a = paper(1, 0, 0, "s'1");
    int b = paper(1, 0, 0, "s2");
    db().execDML("update student_paper set file_name = '/out/' || student_paper_id");
    std::string folder;
    EXPECT_TRUE(uploadqueries::findImageFolder(db(), "c-s'1", a, folder));
    EXPECT_EQ(folder, "/out/" + std::to_string(a));
    EXPECT_FALSE(uploadqueries::findImageFolder(db(), "c-s'1", b, folder));
    // Pasted into the statement text, this code could make the condition true; taken as a value it
    // matches no paper.
    EXPECT_FALSE(uploadqueries::findImageFolder(db(), "' or 1=1 --", a, folder));
}

TEST_F(UploadQueriesTest, AnswersHaveAStandardAndKeepResultOrder)
{
    int p = paper(1, 0, 0);  // seeds one result row '1' of type 4
    // The type comes from the result row and questionType from the standard, so question 1 reads 4
    // and 3. The row 'no std' has no entry here and is dropped.
    db().execDML("insert into question_std (question_code, question_type) values ('1', 3), ('2', 1)");
    int page = db().execScalar(("select page_id from page where student_paper_id = " + std::to_string(p)).c_str());
    for (const char* row : {"(:page, 1, 'B', '2')", "(:page, 5, 'x', 'no std')"}) {
        CppSQLite3Statement s = db().compileStatement(
            (std::string("insert into result (page_id, type, answer, question_code) values ") + row).c_str());
        s.bind(":page", page);
        s.execDML();
    }
    paper(1, 0, 0);  // another paper's answers stay out
    uploadqueries::AnswerQuery query(db());
    for (int round = 0; round < 2; ++round) {  // bound again for each paper
        std::vector<UploadAnswerRow> rows = query.answers(p);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].questionCode, "1");
        EXPECT_EQ(rows[0].type, 4);
        EXPECT_EQ(rows[0].questionType, 3);
        EXPECT_EQ(rows[1].questionCode, "2");
        EXPECT_EQ(rows[1].answer, "B");
        EXPECT_EQ(rows[1].questionType, 1);
    }
    EXPECT_TRUE(query.answers(p + 100).empty());
}

TEST_F(UploadQueriesTest, NextBatchIsTheSubjectsFirstNotUploadedOrInterrupted)
{
    int done = addBatch(subject, 3);
    int interrupted = addBatch(subject, 2);
    int fresh = addBatch(subject, 0);
    addBatch(subject + 1, 0);
    CppSQLite3DB& fileDb = *manager->getDB();
    manager->getDB()->execDML("update folder set temp_path = '/work/' || folder_id");
    int id = 0;
    std::string path;
    ASSERT_TRUE(uploadqueries::nextBatch(fileDb, subject, id, path));
    // State 2 is a batch left in the middle of uploading; it comes before the fresh one, and the
    // batch in state 3 is passed over.
    EXPECT_EQ(id, interrupted);
    EXPECT_EQ(path, "/work/" + std::to_string(interrupted));
    uploadqueries::setBatchUploadState(fileDb, interrupted, 3);
    ASSERT_TRUE(uploadqueries::nextBatch(fileDb, subject, id, path));
    EXPECT_EQ(id, fresh);
    uploadqueries::setBatchUploadState(fileDb, fresh, 3);
    // The other subject still has a batch in state 0, which must not be offered here.
    EXPECT_FALSE(uploadqueries::nextBatch(fileDb, subject, id, path));
    EXPECT_EQ(manager->getPiciUploadState(subject, done), 3);
}

}  // namespace
