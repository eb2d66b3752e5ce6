// The result and exception queries of the scan-result and exception pages.
#include "storetestsupport.h"

using namespace storetest;

namespace {

// All rows go into subject 2, so the queries below ask for that subject. The helpers supply the
// columns that a test does not care about.
class StoreQueryTest : public StoreFixture {
protected:
    // Returns the new paper's id. The default student "-1" stands for a paper without a student,
    // and each paper gets two pages.
    int paper(int folder, int state, const std::string& code = "", const std::string& student = "-1", int ret = 0)
    {
        Paper p;
        p.folder = folder;
        p.state = state;
        p.code = code;
        p.studentId = student;
        p.retUpload = ret;
        p.pages = 2;
        return addPaper(subjectDb(2), p);
    }
    void uploadError(int id, const std::string& imgs)
    {
        CppSQLite3Statement s = subjectDb(2).compileStatement(
            "insert into upload_error (student_paper_id, ret_upload, student_code, student_id, "
            "student_name, class_name, imgs, pages_count) values (:id, 0, 'c', 's', 'n', 'k', :imgs, 2)");
        s.bind(":id", id);
        s.bind(":imgs", imgs);
        s.execDML();
    }
    // Flattens each entry to {type, count, extra} so that whole lists can be compared in order,
    // and keeps the return value in lastResult for a separate check.
    std::vector<std::vector<int>> info()
    {
        std::vector<EXCEPTION_TYPE_INFO> list;
        lastResult = manager->getExceptionInfo(2, list);
        std::vector<std::vector<int>> out;
        for (const auto& l : list)
            out.push_back({l.type, l.count, l.extra});
        return out;
    }
    int lastResult = 0;
};

TEST_F(StoreQueryTest, ExceptionSummary)
{
    EXPECT_TRUE(info().empty());
    EXPECT_EQ(lastResult, 0);
    uploadError(900, "a;b");
    uploadError(901, "c");
    // With no exception papers, the two upload errors appear under type 1, and the return value
    // stays 0.
    EXPECT_EQ(info(), (std::vector<std::vector<int>>{{1, 2, 0}}));
    EXPECT_EQ(lastResult, 0);

    for (int i = 0; i < 3; ++i)
        paper(1, 1);
    for (int i = 0; i < 2; ++i)
        paper(1, 128);
    paper(1, 16);
    paper(1, 256 + 16);
    paper(1, 64, "1001", "s1");
    paper(1, 64, "1001", "s1");
    paper(1, 0, "1002", "s2");
    // The 128 line joins three papers of code 1, two of code 128 and the two upload errors: 3 + 2
    // + 2 = 7. The 256 + 16 paper counts under both codes. Five codes are read (1, 16, 64, 128,
    // 256) but four lines come out.
    EXPECT_EQ(info(), (std::vector<std::vector<int>>{{16, 2, 0}, {256, 1, 0}, {128, 7, 0}, {64, 2, 1}}));
    EXPECT_EQ(lastResult, 5) << "codes read, not lines";
    // Equal to the papers added with a non-zero state: 3 + 2 + 1 + 1 + 2.
    EXPECT_EQ(manager->getExceptionCount(2), 9);
}

TEST_F(StoreQueryTest, ScanResultListsAndPaging)
{
    std::string created;
    int batch = manager->insertFolder(2, "/scan", created);
    addStudent(subjectDb(2), "s1", "1001", "张三", "一班");
    int normal = paper(batch, 0, "1001", "s1");
    paper(batch, 16);
    std::vector<int> unrecognised;
    for (int i = 0; i < 12; ++i)
        unrecognised.push_back(paper(batch + 1, 1));
    int subjectWrong = paper(batch + 1, 512 + 16);
    uploadError(700, "x;y");

    std::vector<SCAN_RESULT_INFO> list;
    int total = -1;
    // The return value is the number of entries delivered for this page, while total counts the
    // matches over all pages.
    EXPECT_EQ(manager->getScanResult(2, batch, 0, 0, 10, list, total), 1);
    EXPECT_EQ(total, 1);
    EXPECT_EQ(list[0].student_paper_id, normal);
    EXPECT_EQ(list[0].name, "张三");
    EXPECT_EQ(list[0].grade_name, "一班");
    EXPECT_EQ(list[0].pages_count, 2);
    EXPECT_EQ(list[0].time, created);
    EXPECT_EQ(list[0].kind, 0);

    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        // Emptied so that front and back below belong to this page alone.
        list.clear();
        // Page 0 holds 10 papers plus the upload error, page 1 the remaining 2 plus the same
        // error. The total of 12 leaves the error out.
        EXPECT_EQ(manager->getScanResult(2, batch, 1, page, 10, list, total), page ? 3 : 11);
        EXPECT_EQ(total, 12);
        EXPECT_EQ(list.front().student_paper_id, unrecognised[page * 10]);
        EXPECT_EQ(list.front().kind, 1);
        EXPECT_EQ(list.front().name, "/img/" + std::to_string(unrecognised[page * 10]) + "_0.jpg");
        EXPECT_EQ(list.back().kind, 3) << "every hand-made paper, on every page";
        EXPECT_EQ(list.back().student_paper_id, 700);
    }

    list.clear();
    // Code 16 is found in the plain 16 paper and in the 512 + 16 one, though they lie in different
    // batches and batch 999 does not exist.
    EXPECT_EQ(manager->getScanResult(2, 999, 16, 0, 10, list, total), 2);
    EXPECT_EQ(total, 2) << "every batch";
    EXPECT_EQ(list[0].time, "") << "the batch only gives the time";
    EXPECT_EQ(list[0].kind, 0);
    list.clear();
    EXPECT_EQ(manager->getScanResult(2, batch, 512, 0, 10, list, total), 1);
    EXPECT_EQ(list[0].student_paper_id, subjectWrong);
    EXPECT_EQ(list[0].kind, 1);

    EXPECT_EQ(manager->getScanResultCount(2, batch, 0), 1);
    EXPECT_EQ(manager->getScanResultCount(2, batch, 16), 0) << "papers without a student are not counted";
}

TEST_F(StoreQueryTest, SearchByClassAndKey)
{
    std::string created;
    int batch = manager->insertFolder(2, "/scan", created);
    addStudent(subjectDb(2), "s1", "1001", "张三", "一班");
    addStudent(subjectDb(2), "s2", "2002", "李四", "二班");
    paper(batch, 0, "1001", "s1");
    paper(batch, 0, "2002", "s2");
    // Its non-zero upload value lets this exception paper into the search; the next one, still at
    // 0, stays out although "00" occurs in 4004.
    paper(batch, 16, "3003", "-1", 2);  // an exception paper already uploaded
    paper(batch, 16, "4004");           // not yet: left out
    struct Case {
        std::string klass, key;
        int found;
    } cases[] = {
        {"", "", 3},   {"一班", "", 1},   {"", "00", 3},  {"", "20", 1},
        {"", "李", 1}, {"二班", "张", 0}, {"", "1_0", 1}, {"", "%", 3},
    };
    // Class and key must both fit: 张三 is not in 二班, so that case finds none. The key may hit
    // number or name, and its wildcards stay active: "1_0" matches the "100" in 1001.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.klass + "/" + c.key);
        std::vector<SCAN_RESULT_INFO> list;
        int total = -1;
        EXPECT_EQ(manager->getScanedResultByKey(2, batch, c.klass, c.key, 0, 10, list, total), c.found);
        EXPECT_EQ(total, c.found);
    }
}

TEST_F(StoreQueryTest, ConflictGroupsImagesAndAnswers)
{
    addStudent(subjectDb(2), "s1", "1001", "张三", "一班");
    addStudent(subjectDb(2), "s9", "9009", "王五", "一班");
    int a = paper(1, 64, "1001", "s1");
    int b = paper(1, 0, "1001", "s1");
    paper(1, 64, "5005", "s9");  // matched by another number: an empty group
    paper(1, 64, "");
    std::vector<SCAN_KAOHAOCHONGTU_RESULT> groups;
    EXPECT_EQ(manager->getScanKaoHaoChongTuResult(2, groups), 0);
    // The paper with an empty number forms no group. The number 1001 also draws in b, whose own
    // state is 0.
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(groups[0].papers.size(), 2u);
    EXPECT_EQ(groups[0].papers[0].student_paper_id, a);
    EXPECT_EQ(groups[0].papers[1].student_paper_id, b);
    EXPECT_TRUE(groups[1].papers.empty());

    std::vector<std::string> images;
    EXPECT_EQ(manager->getImgesByException(2, 1024, images), -1);
    // Three papers have state 64, with two pages each; b is not among them.
    EXPECT_EQ(manager->getImgesByException(2, 64, images), 6);
    // Without this, index 1 below could be an image from the previous query.
    images.clear();
    EXPECT_EQ(manager->getPaperByID(2, b, images), 2);
    EXPECT_EQ(images[1], "/img/" + std::to_string(b) + "_1.jpg");
    EXPECT_EQ(manager->getPaperByID(2, 12345, images), 0);

    uploadError(700, "x.jpg;y.jpg;");
    std::vector<std::string> error;
    // The closing semicolon yields a third, empty piece, so the return value is one more than the
    // number of real images.
    EXPECT_EQ(manager->getErrorPaperByID(2, 700, error), 3);
    EXPECT_EQ(error, (std::vector<std::string>{"x.jpg", "y.jpg", ""}));
    EXPECT_EQ(manager->getErrorPaperByID(2, 701, error), 0);

    // Answers with a standard row only.
    subjectDb(2).execDML("insert into question_std (question_code, question_name, option_count, "
                         "question_type) values ('1', '第1题', 4, 1)");
    std::vector<KEGUANTI_INFO> answers;
    EXPECT_EQ(manager->getKeGuantiAnswerResultByPaperID(2, a, answers), 0);
    ASSERT_EQ(answers.size(), 1u);
    // The name and the option count come from the standard row, the answer from the paper's own
    // result.
    EXPECT_EQ(answers[0].question_name, "第1题");
    EXPECT_EQ(answers[0].answer, "A");
    EXPECT_EQ(answers[0].option_count, 4);
}

}  // namespace
