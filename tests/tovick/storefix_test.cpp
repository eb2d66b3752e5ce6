// Exception fixes, upload resets and the question standard, with their result
// codes and what they leave in both databases.
#include "pipeline/librarysettings.h"
#include "pipeline/widetext.h"

#include "markingroutes.h"
#include "standinserver.h"
#include "storetestsupport.h"

using namespace storetest;

namespace {

// Every test starts with one batch of subject 2 already marked uploaded (3), so a fix that reopens
// it shows up as a change of that number. Papers live in the subject's database and batches behind
// the manager, which is why the tests check a fix on both sides: row() for the paper,
// uploadState() for the batch.
class StoreFixTest : public StoreFixture {
protected:
    // The base set-up runs first, because the batch is written into the store it prepares.
    void SetUp() override
    {
        StoreFixture::SetUp();
        batch = addBatch(2, DATABASE_UPLOADED);
    }
    CppSQLite3DB& db() { return subjectDb(2); }
    // A folder of 0 means the fixture's batch, since a default argument cannot name a member. Each
    // paper gets two pages, and the merge and image tests count on that number. A student of "-1"
    // marks a paper without a student.
    int paper(int state, const std::string& code = "", const std::string& student = "-1", int ret = 0, int folder = 0)
    {
        Paper p;
        p.folder = folder ? folder : batch;
        p.state = state;
        p.code = code;
        p.studentId = student;
        p.retUpload = ret;
        p.pages = 2;
        return addPaper(db(), p);
    }
    // "state:codes" of a paper, or "gone".
    std::string row(int id)
    {
        // The exception types are joined in order without a separator, so state 256 with rows 8
        // and 9 reads "256:89", and state 16 with row 4 reads "16:4". Without coalesce, a paper
        // that has no exception rows would turn the whole text into null, because || with null
        // gives null.
        CppSQLite3Statement s = db().compileStatement(
            "select paper_state || ':' || coalesce((select group_concat(exception_type, '') from "
            "(select exception_type from exception e where e.student_paper_id = p.student_paper_id "
            "order by exception_type)), '') from student_paper p where student_paper_id = :id");
        s.bind(":id", id);
        CppSQLite3Query q = s.execQuery();
        // Both branches are plain character pointers. The returned string copies the text before
        // the query and its statement are destroyed.
        return q.eof() ? "gone" : q.getStringField(0);
    }
    int uploadState(int folder = 0) { return manager->getPiciUploadState(2, folder ? folder : batch); }
    // Takes any query that yields one number, not just counts. Some tests read a ret_upload or a
    // full_score through it.
    int n(const std::string& sql) { return count(db(), sql); }
    static std::string ids(int id) { return std::to_string(id); }
    int batch = 0;
};

// The fixes that clear one kind of exception: result, the paper afterwards,
// and the batch's upload state (3 untouched, 0 reset, 2 for upload).
TEST_F(StoreFixTest, ClearingFixes)
{
    // The fix takes the paper's id as an argument because the table is built before any paper
    // exists. The cases come in pairs where a fix depends on a bit: once with the bit set, once
    // without it, where the call must fail and leave both paper and batch alone.
    struct Case {
        const char* name;
        int state;
        std::function<int(CDataBaseHolderManager&, int)> fix;
        int result;
        std::string after;
        int uploadState;
    } cases[] = {
        {"fill error", 256 + 16, [](CDataBaseHolderManager& m, int id) { return m.deleteUnAnswerError(2, id); }, 0,
         "16:4", 0},
        {"fill error absent", 16, [](CDataBaseHolderManager& m, int id) { return m.deleteUnAnswerError(2, id); }, -1,
         "16:4", 3},
        {"subject error", 512 + 8, [](CDataBaseHolderManager& m, int id) { return m.deleteSubjectError(2, id); }, 0,
         "8:", 0},
        {"subject error absent", 8, [](CDataBaseHolderManager& m, int id) { return m.deleteSubjectError(2, id); }, -1,
         "8:", 3},
        {"accept as is", 16 + 256 + 512, [](CDataBaseHolderManager& m, int id) { return m.setSussecssStudent(2, id); },
         0, "256:89", 2},
        {"accept conflict", 64 + 32, [](CDataBaseHolderManager& m, int id) { return m.setSussecssStudent(2, id); }, 0,
         "0:", 2},
        {"answers without fill error", 16,
         [](CDataBaseHolderManager& m, int id) {
             return m.setKeGuantiAnswerResultByPaperID(2, id, {KEGUANTI_INFO{"1", "", "B", 4, 1}});
         },
         -2, "16:4", 3},
        {"answers of a paper that is gone", 256,
         [](CDataBaseHolderManager& m, int id) {
             // Adding 1000 gives an id that no paper here has. The state check still reads the
             // real paper, to show that it was not touched instead.
             return m.setKeGuantiAnswerResultByPaperID(2, id + 1000, {KEGUANTI_INFO{"1", "", "B", 4, 1}});
         },
         -2, "256:8", 3},
        {"answers with fill error", 256,
         [](CDataBaseHolderManager& m, int id) {
             return m.setKeGuantiAnswerResultByPaperID(2, id, {KEGUANTI_INFO{"1", "", "B", 4, 1}});
         },
         0, "0:", 0},
        {"ignore", 1, [](CDataBaseHolderManager& m, int id) { return m.ignorePaper(2, id); }, 0, "gone", 3},
        {"ignore missing", 1, [](CDataBaseHolderManager& m, int id) { return m.ignorePaper(2, id + 1000); }, -1, "1:0",
         3},
    };
    // Papers of earlier cases stay in the database, so each case looks only at the id it has just
    // made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have left the batch at 0 or 2. Without this line an expected 3 would
        // fail, and an expected 0 could be left over from the case before.
        manager->setFolderUploadState(batch, DATABASE_UPLOADED);
        int id = paper(c.state);
        EXPECT_EQ(c.fix(*manager, id), c.result);
        EXPECT_EQ(row(id), c.after);
        EXPECT_EQ(uploadState(), c.uploadState);
    }
    // Corrected answers land on the paper's rows when the fill error was there.
    EXPECT_EQ(n("select count(*) from result where answer = 'B'"), 1);
    // Counts answer rows whose paper no longer exists. The "ignore" case deleted a paper above, so
    // a delete that forgot the result table would leave rows here.
    EXPECT_EQ(n("select count(*) from result where result_id not in (select result_id from result r "
                "join student_paper p on p.student_paper_id = r.student_paper_id)"),
              0)
        << "an ignored paper takes its rows with it";
}

TEST_F(StoreFixTest, IgnoreListsAndConflicts)
{
    int a = paper(1), b = paper(1);
    // Paper 77 exists in upload_error alone, the table that holds merged papers, and has no row in
    // student_paper.
    db().execDML("insert into upload_error (student_paper_id, ret_upload) values (77, 0)");
    EXPECT_EQ(manager->ignorePaperList(2, {}), -1);
    // A list in which no id is found fails just as an empty one does.
    EXPECT_EQ(manager->ignorePaperList(2, {4040}), -1);
    // One list may mix both kinds of paper: a is removed from student_paper and 77 from
    // upload_error.
    EXPECT_EQ(manager->ignorePaperList(2, {a, 77}), 0);
    EXPECT_EQ(row(a), "gone");
    EXPECT_EQ(n("select count(*) from upload_error"), 0);
    EXPECT_EQ(row(b), "1:0");

    // Both papers carry the conflict bit 64 for the same student and number. The kept one also has
    // ret_upload 3, a failed upload, so that the reset to 0 can be seen below.
    int keep = paper(64, "1001", "s1", 3), drop = paper(64, "1001", "s1");
    // The first list is kept and the second deleted. Paper b is in the keep list without being in
    // conflict, which is accepted and changes nothing about it.
    EXPECT_EQ(manager->conflictPaperDo(2, {keep, b}, {drop}), 0);
    // The kept paper is settled: it lists under no exception any more, and
    // its batch is reopened so that it goes up again.
    EXPECT_EQ(row(keep), "0:") << "the bit goes, with its conflict rows";
    EXPECT_EQ(n("select ret_upload from student_paper where student_paper_id = " + std::to_string(keep)), 0);
    EXPECT_EQ(row(b), "1:0") << "a paper without the bit keeps its state";
    EXPECT_EQ(row(drop), "gone");
    EXPECT_EQ(uploadState(), 0) << "the batch is reopened";
}

TEST_F(StoreFixTest, GiveAPaperItsStudent)
{
    // This paper is normal and already belongs to s1, so giving the same student to a second paper
    // must produce a conflict.
    int other = paper(0, "1001", "s1");
    addStudent(db(), "s1", "1001", "张三", "一班");
    int unread = paper(16, "");
    EXPECT_EQ(manager->UpdatePaperStudent(2, 9999, "s1", "1001", "张三", 9, "一班"), -1);
    EXPECT_EQ(manager->UpdatePaperStudent(2, other, "s1", "1001", "张三", 9, "一班"), -2)
        << "the number it has already";
    // The student is assigned even though the call returns -4: the unread bit 16 gives way to the
    // conflict bit 64, and the paper that was normal until now gets 64 as well, so that both are
    // listed for a decision.
    EXPECT_EQ(manager->UpdatePaperStudent(2, unread, "s1", "1001", "张三", 9, "一班"), -4);
    EXPECT_EQ(row(unread), "64:6");
    EXPECT_EQ(row(other), "64:6");
    EXPECT_EQ(uploadState(), 3) << "no reset with a conflict";

    // Two bits, 32 + 256 = 288. Giving the paper its student clears 32 but not the fill error, so
    // 256 with row 8 remains. The batch is reset even so.
    int fresh = paper(32 + 256, "7");
    EXPECT_EQ(manager->UpdatePaperStudent(2, fresh, "s7", "7007", "王五", 9, "三班"), 0);
    EXPECT_EQ(row(fresh), "256:8");
    EXPECT_EQ(uploadState(), 0);
    // Student s7 was not added beforehand, so the join finds a row only if the call itself created
    // the student. The number must be the new 7007 and not the 7 the paper was made with.
    CppSQLite3Query q =
        db().execQuery("select p.student_code, s.student_name_f, s.class_id is null, "
                       "(select answer from result r where r.student_paper_id = p.student_paper_id and type = 3) "
                       "from student_paper p join student s on s.student_id = p.student_id where p.student_id = 's7'");
    // Stops the test when there is no row, since the field reads below need one.
    ASSERT_FALSE(q.eof());
    EXPECT_STREQ(q.getStringField(0), "7007");
    EXPECT_STREQ(q.getStringField(1), "王五");
    EXPECT_EQ(q.getIntField(2), 1);
}

TEST_F(StoreFixTest, ReplaceAPaperOfTheStudent)
{
    // Three starting points: a paper already sent (ret_upload 2), a newer one of the same student
    // in conflict with it, and one with a different number that has no rival.
    int uploaded = paper(0, "1001", "s1", 2);
    int newer = paper(64 + 256, "1001", "s1");
    int lone = paper(16 + 32, "2002");
    struct Case {
        const char* name;
        int paper;
        std::string code;
        int other;
        int result;
    } refusals[] = {
        {"same ids", newer, "1001", newer, -9},
        {"no paper", 9999, "1001", 0, -1},
        {"other number", newer, "1002", 0, -2},
        {"already uploaded", uploaded, "1001", 0, -3},
        {"no other paper", newer, "1001", 9999, -4},
        {"other's number differs", newer, "1001", lone, -5},
        {"uploaded one waits", lone, "2002", 0, 0},
        {"other not uploaded", newer, "1001", lone, -5},
        {"taken by an uploaded paper", newer, "1001", 0, -7},
    };
    // The cases run in order on the same papers. "uploaded one waits" is no refusal: with 0 for
    // the other paper it settles lone, and the check after the loop relies on that. Moving it
    // changes what the later cases start from.
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        // The last argument names the paper to be replaced, and 0 means there is none. With 0 the
        // call still looks for rivals itself, which is how newer gets -7 for the uploaded paper of
        // number 1001.
        EXPECT_EQ(manager->ReplacePaperStudent(2, c.paper, c.code, c.other), c.result);
    }
    EXPECT_EQ(row(lone), "0:") << "every bit goes without another paper";
    // Adds an unsent paper without exceptions under number 2002; lone is one too by now. The rival
    // is therefore not an uploaded paper, and the answer is -8 instead of -7.
    int normalTwin = paper(0, "2002");
    int lone2 = paper(16, "2002");
    EXPECT_EQ(manager->ReplacePaperStudent(2, lone2, "2002", 0), -8) << "a normal paper waits with it";
    (void)normalTwin;
    // Settling lone was a success that can have reopened the batch. It is closed again so that the
    // final 0 proves the effect of this replacement.
    manager->setFolderUploadState(batch, DATABASE_UPLOADED);
    // Naming the uploaded paper turns the -7 from above into a success: the old paper is deleted
    // and the new one loses its conflict bit, 64 + 256 becoming 256.
    EXPECT_EQ(manager->ReplacePaperStudent(2, newer, "1001", uploaded), 0);
    EXPECT_EQ(row(uploaded), "gone");
    EXPECT_EQ(row(newer), "256:8") << "the fill error and its row stay";
    EXPECT_EQ(uploadState(), 0);
}

TEST_F(StoreFixTest, MergePapersIntoOneHandMadePaper)
{
    int a = paper(16), b = paper(128);
    // An empty student id is refused before anything is merged, so the next call can still use
    // both papers.
    EXPECT_EQ(manager->mergePapersToStudent(2, {a, b}, "", "1001", "张三", "一班"), -2);
    EXPECT_EQ(manager->mergePapersToStudent(2, {a, b}, "s1", "1001", "张三", "一班"), 0);
    EXPECT_EQ(row(a), "gone");
    EXPECT_EQ(row(b), "gone");
    CppSQLite3Query q = db().execQuery("select student_paper_id, imgs, pages_count from upload_error");
    // The merged paper takes over the id of the first paper in the list, so later calls address it
    // by that id.
    EXPECT_EQ(q.getIntField(0), a);
    // The images keep the order of the list and, within a paper, of its pages, joined by ";". Two
    // papers of two pages make the 4 in pages_count.
    EXPECT_EQ(std::string(q.getStringField(1)),
              "/img/" + std::to_string(a) + "_0.jpg;/img/" + std::to_string(a) + "_1.jpg;/img/" + std::to_string(b) +
                  "_0.jpg;/img/" + std::to_string(b) + "_1.jpg");
    EXPECT_EQ(q.getIntField(2), 4);
    int c = paper(16);
    // Student s1 has a merged paper from the call above, and a second merge for s1 is refused even
    // under a different number.
    EXPECT_EQ(manager->mergePapersToStudent(2, {c}, "s1", "9", "张三", "一班"), -1);
    EXPECT_EQ(row(c), "16:4") << "the paper stays";
    // Ids that name no stored paper, and papers without pages, merge nothing.
    EXPECT_EQ(manager->mergePapersToStudent(2, {c, 4040}, "s2", "2002", "李四", "一班"), -3);
    // Takes the pages away and leaves the paper row, so the second -3 comes from having no images
    // and not from an unknown id.
    db().execDML(("delete from page where student_paper_id = " + std::to_string(c)).c_str());
    EXPECT_EQ(manager->mergePapersToStudent(2, {c}, "s2", "2002", "李四", "一班"), -3);
    EXPECT_EQ(row(c), "16:4");
    EXPECT_EQ(n("select count(*) from upload_error"), 1);
    EXPECT_EQ(manager->setSussecssStudent(2, 4040), -1);
}

TEST_F(StoreFixTest, UploadResetsAndHandMadeImages)
{
    // One paper whose upload failed (3) and which has an exception, and one that was sent (2). The
    // reset of the whole batch must pick out the first.
    int failed = paper(16, "1", "-1", 3), done = paper(0, "2", "-1", 2);
    EXPECT_EQ(manager->reUploadAllPaperImg(2, batch), 0);
    // Reads two columns in one number: untouched the paper would give 3 * 10 + 16 = 46, and 0 is
    // reached only when both the upload result and the exception state are cleared.
    EXPECT_EQ(
        n("select ret_upload * 10 + paper_state from student_paper where student_paper_id = " + std::to_string(failed)),
        0);
    // The papers go up again with their batch, whether or not the client
    // reopens it afterwards.
    EXPECT_EQ(uploadState(), 0);
    // Closes the batch again, so that the 0 after the single paper's reset is not the one left by
    // the batch reset.
    manager->setFolderUploadState(batch, DATABASE_UPLOADED);
    EXPECT_EQ(n("select ret_upload from student_paper where student_paper_id = " + std::to_string(done)), 2);
    // Asked for by id, a paper that was sent is reset too, unlike in the reset of the whole batch.
    EXPECT_EQ(manager->reUploadPaperImg(2, done), 0);
    EXPECT_EQ(n("select ret_upload from student_paper where student_paper_id = " + std::to_string(done)), 0);
    EXPECT_EQ(uploadState(), 0);
    manager->setFolderUploadState(batch, DATABASE_UPLOADED);

    // Two batches caught in the middle of an upload, in different subjects, show that the reset
    // keeps to the subjects it is given.
    int uploading = addBatch(2, DATABASE_UPLOADING), other = addBatch(5, DATABASE_UPLOADING);
    // An empty list means no subject, not all of them: it succeeds and changes nothing.
    EXPECT_EQ(manager->resetUploadingStatus({}), 0);
    EXPECT_EQ(manager->getPiciUploadState(2, uploading), 2);
    EXPECT_EQ(manager->resetUploadingStatus({2}), 0);
    EXPECT_EQ(manager->getPiciUploadState(2, uploading), 0);
    EXPECT_EQ(manager->getPiciUploadState(5, other), 2);
    // Subject 2 was reset, yet the fixture's batch stays at 3, because only batches that were
    // uploading go back to 0.
    EXPECT_EQ(uploadState(), 3);

    // The same id now stands in both tables: as a paper with two page rows and as a merged paper.
    // This lets one call be checked in both places.
    db().execDML(
        ("insert into upload_error (student_paper_id, ret_upload, imgs) values (" + std::to_string(failed) + ", 0, '')")
            .c_str());
    // Three names for a paper with two pages: the merged row stores the full list, while only the
    // two existing page rows get a new path and the third name adds no page.
    EXPECT_EQ(manager->setErrorPaperByID(2, failed, {"n0.jpg", "n1.jpg", "n2.jpg"}), 0);
    EXPECT_EQ(n("select count(*) from upload_error where imgs = 'n0.jpg;n1.jpg;n2.jpg'"), 1);
    // In LIKE the underscore stands for exactly one character, so n0.jpg and n1.jpg both match.
    EXPECT_EQ(n("select count(*) from page where img_path = img_oldpath and img_path like 'n_.jpg'"), 2);
    EXPECT_EQ(manager->setUploadErrorState(2, failed, 2), 0);
    EXPECT_EQ(n("select ret_upload from upload_error"), 2);
}

// Withdrawing an uploaded paper: only a reply of status 0 deletes it.
TEST_F(StoreFixTest, WithdrawAnUploadedPaper)
{
    standin::StandInServer server;
    ASSERT_TRUE(server.start());
    // These settings belong to the library and not to the manager, so they must be in place before
    // the first withdrawal. The server's address, the exam id and the session id all turn up again
    // in the request checked at the end.
    updateLibrarySettings([&](LibrarySettings& s) {
        s.serverUrl = localToWide(server.baseUrl());
        s.examId = L"E1";
        s.sessionId = L"tok";
    });
    int id = paper(0, "1001", "s1", 2);
    // The codes tell how far the reply could be used: -2 for a failed request or a body that is
    // not JSON, -3 for JSON without a usable status, -4 for a status other than 0. The last case
    // has a good body under HTTP 500 and still counts as failed.
    struct Case {
        const char* name;
        int status;
        std::string body;
        int result;
    } cases[] = {
        {"not JSON", 200, "<html/>", -2},
        {"no status", 200, "{\"msg\":1}", -3},
        {"null status", 200, "{\"status\":null}", -3},
        {"refused", 200, "{\"status\":1}", -4},
        {"server error", 502, "", -2},
        {"server error saying it withdrew", 500, "{\"status\":0}", -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The route is set anew for each case on the same path, so the server gives this case's
        // reply.
        server.setRoute(standin::makeRoute("POST", "/api/del-student-rs", c.body, c.status));
        EXPECT_EQ(manager->removeUploadByID(2, id), c.result);
        // The paper must outlive every failed reply, also because the next case withdraws the same
        // one.
        EXPECT_NE(row(id), "gone");
    }
    // With the test's own route gone, the server falls back on its built-in answer, which accepts
    // the withdrawal.
    server.removeRoute("POST", "/api/del-student-rs");
    EXPECT_EQ(manager->removeUploadByID(2, 9999), -1);
    EXPECT_EQ(manager->removeUploadByID(2, id), 0);
    EXPECT_EQ(row(id), "gone");
    // The accepted withdrawal is the last request made, hence back(). Its student id was not
    // passed in by the caller but comes from the stored paper.
    auto requests = server.requestsTo("/api/del-student-rs");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().param("student_id"), "s1");
    EXPECT_EQ(requests.back().param("subject_id"), "2");
    EXPECT_EQ(requests.back().param("exam_id"), "E1");
    EXPECT_EQ(requests.back().header("token"), "tok");
}

// The standard is replaced as a whole, and a failure keeps the old one.
TEST_F(StoreFixTest, QuestionStandard)
{
    std::vector<MY_SCHEMA_QUESTION> questions(3);
    float scores[] = {2, 2, 6};
    for (int i = 0; i < 3; ++i) {
        questions[i].number = i + 1;
        // The name is a fixed array, so the write is bounded by its size.
        std::snprintf(questions[i].name, sizeof(questions[i].name), "第%d题", i + 1);
        questions[i].score_full = scores[i];
        questions[i].answer_std = "A";
    }
    // The same standard is saved twice. If the second call added to the first, there would be 6
    // questions and 2 exams instead of 3 and 1.
    EXPECT_EQ(manager->saveQuestionStd(11, 2, "期中", 3, "数学", questions), 0);
    EXPECT_EQ(manager->saveQuestionStd(11, 2, "期中", 3, "数学", questions), 0);
    EXPECT_EQ(n("select count(*) from question_std"), 3);
    EXPECT_EQ(n("select count(*) from exam"), 1);
    // The full score is not passed in; it is the sum of the questions, 2 + 2 + 6 = 10.
    EXPECT_EQ(n("select full_score from exam"), 10);
    EXPECT_EQ(n("select count(*) from question_std where question_name = '第3题' and score_full = 6"), 1);

    // A failure inside: a trigger refuses the exam row.
    db().execDML("create trigger refuse before insert on exam begin select raise(abort, 'full'); end");
    // With a single question in the new standard, the count tells the two apart: 3 means the old
    // one survived, 1 would mean it was replaced.
    questions.resize(1);
    EXPECT_EQ(manager->saveQuestionStd(12, 2, "期末", 3, "数学", questions), STORE_FIX_FAILED);
    EXPECT_EQ(n("select count(*) from question_std"), 3) << "the old standard stays";
    EXPECT_EQ(n("select count(*) from exam where exam_name = '期中'"), 1);
}

// A paper settled is a paper sent: every fix that leaves a paper ready puts
// its batch back in the uploader's way, start-up reopens what a crash left
// closed, and a fix asked of nothing (a paper or batch that is not there, a
// batch of another subject, a paper that needs no fix) is refused instead of
// answered with success.

// Every fix that leaves its paper ready (no exception left, not sent) puts the
// paper's batch, marked uploaded before, back where the uploader takes it.
TEST_F(StoreFixTest, AFixThatSettlesAPaperReopensItsBatch)
{
    // The papers below need students that exist, because a ready paper without a student does not
    // go up.
    addStudent(db(), "s1", "1001", "张三", "一班");
    addStudent(db(), "s5", "5005", "赵六", "一班");
    struct Case {
        const char* name;
        int state;
        std::string code, student;
        int ret;
        std::function<int(CDataBaseHolderManager&, int)> fix;
        std::string after;
    } cases[] = {
        {"conflict kept", 64, "1001", "s1", 0,
         [](CDataBaseHolderManager& m, int id) {
             // Nothing has to be deleted to settle a conflict: the keep list alone is enough.
             std::vector<int> keep{id}, none;
             return m.conflictPaperDo(2, keep, none);
         },
         "0:"},
        {"conflict kept, uploaded before", 64, "1001", "s1", 2,
         [](CDataBaseHolderManager& m, int id) {
             // Here the kept paper had been sent already (2). It returns to 0 as well, so it is
             // sent a second time.
             std::vector<int> keep{id}, none;
             return m.conflictPaperDo(2, keep, none);
         },
         "0:"},
        {"re-upload of one paper", 0, "5005", "s5", 3,
         [](CDataBaseHolderManager& m, int id) { return m.reUploadPaperImg(2, id); }, "0:"},
        {"re-upload of the batch", 0, "5005", "s5", 3,
         [this](CDataBaseHolderManager& m, int) { return m.reUploadAllPaperImg(2, batch); }, "0:"},
        {"accepted as it is", 32, "5005", "s5", 0,
         [](CDataBaseHolderManager& m, int id) { return m.setSussecssStudent(2, id); }, "0:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two cases use the same student and number, and the batch reset works on every paper of
        // the batch, so papers left from an earlier case would mix in. The exception rows go too:
        // they are tied to paper ids, which may be handed out again once the table is empty.
        db().execDML("delete from student_paper");
        db().execDML("delete from exception");
        manager->setFolderUploadState(batch, DATABASE_UPLOADED);
        const int id = paper(c.state, c.code, c.student, c.ret);
        EXPECT_EQ(c.fix(*manager, id), 0);
        EXPECT_EQ(row(id), c.after);
        EXPECT_EQ(n("select ret_upload from student_paper where student_paper_id = " + ids(id)), 0);
        // Tests for "not uploaded any more" and not for one value, because accepting a paper sets
        // the batch to 2 while the other fixes set it to 0.
        EXPECT_NE(uploadState(), DATABASE_UPLOADED) << "the uploader takes the batch again";
    }
}

// Refusals: the fix is asked of something that is not there, or of a paper
// that needs no such fix. Nothing changes, and the caller is told.
TEST_F(StoreFixTest, AFixOfNothingIsRefused)
{
    const int other = addBatch(5, DATABASE_UPLOADED);
    addStudent(db(), "s1", "1001", "张三", "一班");
    const int fill = paper(256);
    // Gives the paper one stored answer, to question 7, so that a list naming 7 and 99 is half
    // right.
    db().execDML(("insert into result (page_id, type, answer, score, question_code, score_paper, question_state, "
                  "student_paper_id) values (0, 4, 'A', 0, '7', 0, 0, " +
                  ids(fill) + ")")
                     .c_str());
    // One paper for each reason to refuse: this one has no exception, the next has one but was
    // sent already. The two after them could be fixed and must come through unharmed when named
    // together with a wrong id.
    const int normal = paper(0, "1001", "s1");
    const int uploaded = paper(16, "", "-1", 2);
    const int unread = paper(16);
    const int conflict = paper(64, "1001", "s1");
    struct Case {
        const char* name;
        std::function<int(CDataBaseHolderManager&)> fix;
        int result;
    } cases[] = {
        {"merged paper that is not there", [](CDataBaseHolderManager& m) { return m.ignoreErrorPaper(2, 4040); }, -1},
        {"images of a paper that is not there",
         [](CDataBaseHolderManager& m) { return m.setErrorPaperByID(2, 4040, {"/a.jpg"}); }, -1},
        {"re-upload of a paper that is not there",
         [](CDataBaseHolderManager& m) { return m.reUploadPaperImg(2, 4040); }, -1},
        {"re-upload of a batch that is not there",
         [](CDataBaseHolderManager& m) { return m.reUploadAllPaperImg(2, 4040); }, -1},
        {"re-upload of another subject's batch",
         [other](CDataBaseHolderManager& m) { return m.reUploadAllPaperImg(2, other); }, -1},
        {"reopening a batch that is not there", [](CDataBaseHolderManager& m) { return m.openReUploadPaper(2, 4040); },
         -1},
        {"reopening another subject's batch",
         [other](CDataBaseHolderManager& m) { return m.openReUploadPaper(2, other); }, -1},
        {"conflict of a paper that is not there",
         [conflict](CDataBaseHolderManager& m) {
             // The kept paper exists and is in conflict, but the one to delete does not. The whole
             // call is refused, so the conflict must still be there after the loop.
             std::vector<int> keep{conflict}, remove{4040};
             return m.conflictPaperDo(2, keep, remove);
         },
         -1},
        {"conflict without a paper",
         [](CDataBaseHolderManager& m) {
             std::vector<int> none;
             return m.conflictPaperDo(2, none, none);
         },
         -1},
        {"conflict keeping and deleting one paper",
         [conflict](CDataBaseHolderManager& m) {
             // Keeping and deleting the same paper contradicts itself and has its own code, -2,
             // apart from the -1 for a missing paper.
             std::vector<int> both{conflict};
             return m.conflictPaperDo(2, both, both);
         },
         -2},
        {"merging a normal paper",
         [normal, unread](CDataBaseHolderManager& m) {
             // One paper that needs no fix spoils the whole merge: unread could be merged, but
             // stays as it was.
             return m.mergePapersToStudent(2, {unread, normal}, "s9", "9009", "王五", "一班");
         },
         -4},
        {"merging an uploaded paper",
         [uploaded](CDataBaseHolderManager& m) {
             return m.mergePapersToStudent(2, {uploaded}, "s9", "9009", "王五", "一班");
         },
         -4},
        {"no corrected answer",
         [fill](CDataBaseHolderManager& m) { return m.setKeGuantiAnswerResultByPaperID(2, fill, {}); }, -3},
        {"an answer to a question the paper lacks",
         [fill](CDataBaseHolderManager& m) {
             // Question 7 has a row and 99 has none. Neither answer may be written, which the
             // count of answers other than 'A' checks after the loop.
             return m.setKeGuantiAnswerResultByPaperID(
                 2, fill, {KEGUANTI_INFO{"7", "", "B", 4, 1}, KEGUANTI_INFO{"99", "", "C", 4, 1}});
         },
         -3},
    };
    // All refusals run against the same papers and the states are compared once at the end. That
    // works because no case may change anything, and a single one that does makes a check below
    // fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fix(*manager), c.result);
    }
    EXPECT_EQ(row(fill), "256:8") << "the fill exception stays without its answers";
    EXPECT_EQ(n("select count(*) from result where answer <> 'A'"), 0);
    EXPECT_EQ(row(normal), "0:");
    EXPECT_EQ(row(uploaded), "16:4");
    EXPECT_EQ(row(unread), "16:4");
    EXPECT_EQ(row(conflict), "64:6");
    EXPECT_EQ(n("select count(*) from upload_error"), 0);
    EXPECT_EQ(uploadState(), DATABASE_UPLOADED);
    EXPECT_EQ(manager->getPiciUploadState(5, other), DATABASE_UPLOADED) << "another subject's batch stays closed";

    // The same calls on what is there do their work.
    EXPECT_EQ(manager->setKeGuantiAnswerResultByPaperID(2, fill, {KEGUANTI_INFO{"7", "", "B", 4, 1}}), 0);
    EXPECT_EQ(row(fill), "0:");
    // The same batch was refused above under subject 2 and opens under its own subject 5.
    EXPECT_EQ(manager->openReUploadPaper(5, other), 0);
    EXPECT_EQ(manager->getPiciUploadState(5, other), DATABASE_NOT_UPLOADED);
    EXPECT_EQ(manager->mergePapersToStudent(2, {unread}, "s9", "9009", "王五", "一班"), 0);
    // The merged paper took over the id of unread, so this id now finds a row in upload_error,
    // where 4040 found none.
    EXPECT_EQ(manager->setErrorPaperByID(2, unread, {"/a.jpg"}), 0) << "the merged paper's images";
    EXPECT_EQ(manager->ignoreErrorPaper(2, unread), 0);
}

// A merge is one step: the merged paper and the end of its papers come
// together, or (a store error half way) not at all.
TEST_F(StoreFixTest, AMergeIsOneStep)
{
    const int a = paper(1), b = paper(128);
    // Lets the merge begin and then fail as soon as it deletes a page. Unless everything ran in
    // one transaction, the merged row or one of the papers would show the half-done work.
    db().execDML("create trigger refuse before delete on page begin select raise(abort, 'disk full'); end");
    EXPECT_EQ(manager->mergePapersToStudent(2, {a, b}, "s1", "1001", "张三", "一班"), STORE_FIX_FAILED);
    EXPECT_EQ(n("select count(*) from upload_error"), 0);
    EXPECT_EQ(row(a), "1:0");
    EXPECT_EQ(row(b), "128:7");
    db().execDML("drop trigger refuse");
    // The same call goes through once the trigger is dropped, so the failure left neither changed
    // papers nor an open transaction behind.
    EXPECT_EQ(manager->mergePapersToStudent(2, {a, b}, "s1", "1001", "张三", "一班"), 0);
    EXPECT_EQ(n("select count(*) from upload_error"), 1);
    EXPECT_EQ(row(a), "gone");
    EXPECT_EQ(row(b), "gone");
}

// A crash between a fix's commit and the reopening of its batch leaves a
// ready paper in a batch marked uploaded: the next start reopens every such
// batch and leaves the others as they were.
TEST_F(StoreFixTest, StartUpReopensBatchesHoldingUnsentPapers)
{
    addStudent(db(), "s1", "1001", "张三", "一班");
    addStudent(db(), "s2", "1002", "李四", "一班");
    // Each batch holds one paper that differs in a single respect from the ready, unsent one in
    // the fixture's batch: sent, with an exception, failed, or without a student. Only the
    // fixture's batch may be reopened.
    const int sent = addBatch(2, DATABASE_UPLOADED);
    const int excepted = addBatch(2, DATABASE_UPLOADED);
    const int failed = addBatch(2, DATABASE_UPLOADED);
    const int elsewhere = addBatch(3, DATABASE_UPLOADED);
    paper(0, "1001", "s1", 0);  // in `batch`: ready, not sent
    paper(0, "1002", "s2", 2, sent);
    paper(256, "1002", "s2", 0, excepted);
    paper(0, "1002", "s2", 3, failed);
    // Left at its defaults except for the folder, and stored in subject 3, so the start-up check
    // is seen to look into more than one subject.
    Paper other;
    other.folder = elsewhere;
    addPaper(subjectDb(3), other);  // ready but without a student: it cannot go
    // All papers must be stored before this, since the reopening happens while the store starts.
    restart();
    EXPECT_EQ(uploadState(batch), DATABASE_NOT_UPLOADED);
    EXPECT_EQ(uploadState(sent), DATABASE_UPLOADED);
    EXPECT_EQ(uploadState(excepted), DATABASE_UPLOADED);
    EXPECT_EQ(uploadState(failed), DATABASE_UPLOADED) << "a failed paper waits for the teacher's re-upload";
    EXPECT_EQ(manager->getPiciUploadState(3, elsewhere), DATABASE_UPLOADED);
    // The number in the log line confirms the states above: of the four batches of subject 2,
    // exactly one was reopened.
    EXPECT_NE(readLog(program).find("reopened 1 batches holding unsent papers of subject 2"), std::string::npos);
}

}  // namespace
