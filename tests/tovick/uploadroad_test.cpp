// The upload road end to end: the scheduler and its worker against the
// stand-in marking server and object store, on a real store.
#include "imguploadmanager.h"
#include "pipeline/httpsession.h"
#include "pipeline/imguploader.h"
#include "pipeline/taskpool.h"

#include "uploadroadfixture.h"

using namespace uploadtest;
using standin::makeRoute;

namespace {

// Runs whole uploads: a subject put in the task pool is taken by the scheduler, which hands its
// batches to one worker that puts the images, posts the results and records the outcome in the
// store. The window receives one sent progress message per uploaded paper, a posted one at the end
// of a batch, and the end of the subject. Tests queue subjects, wait for those messages and then
// compare the store, the server's requests and the messages. The task pool and the HTTP time-outs
// outlive a test, so TearDown restores both.
class UploadRoadTest : public UploadRoadFixture {
protected:
    void SetUp() override
    {
        UploadRoadFixture::SetUp();
        uploader = std::make_unique<CImgUploader>();
        uploader->setStore(manager.get());
        uploader->setHwnd(window.hwnd());
    }
    void TearDown() override
    {
        // The scheduler goes first: it was given a plain pointer to the store and could otherwise
        // still take subjects while the queue is emptied.
        uploader.reset();
        // The task pool is shared by the whole process, so a subject left by a failed test could
        // be picked up by the next one. Removal repeats until the state is -1, which means not
        // queued.
        for (int s : queued)
            while (TaskPool::GetInstance()->getTaskState(s) != -1)
                TaskPool::GetInstance()->removeTask(s);
        // These defaults are static as well, and the stalling case shortens them.
        HttpSession::setDefaultTimeouts(0, 0);
        UploadRoadFixture::TearDown();
    }
    void queue(int subject)
    {
        queued.push_back(subject);
        TaskPool::GetInstance()->addTask(subject);
    }
    // Uploads the subject's batches until the scheduler says it is done.
    void uploadAll(int subject)
    {
        // Counted before queueing, so that in a second call the end message of the first does not
        // end the wait.
        size_t ends = endsOf(subject, window.messages());
        // A second call finds the scheduler running and just queues the subject again.
        if (!uploader->hasThread()) {
            ASSERT_TRUE(uploader->Start());
        }
        queue(subject);
        ASSERT_TRUE(
            window.waitFor([&](const std::vector<Received>& all) { return endsOf(subject, all) > ends; }, 60000));
    }
    static size_t endsOf(int subject, const std::vector<Received>& all)
    {
        size_t n = 0;
        for (const Received& r : all)
            n += r.msg == WM_IDENTIFOR_UPLOAD_SUBJECT_END && int(r.wParam) == subject;
        return n;
    }
    // The sent flag separates the progress after a paper from the one posted at the end of a
    // batch; both use the same message.
    std::vector<Received> progressOf(int subject, bool sent)
    {
        std::vector<Received> out;
        for (const Received& r : window.messages(WM_IDENTIFOR_UPLOAD_TASK_PROGRESS))
            if (r.progress.subject == subject && r.sent == sent)
                out.push_back(r);
        return out;
    }
    std::string objectKeyOfUpload(const std::string& path)
    {
        return path.substr(std::string("/").size() + std::string(kBucket).size() + 1);
    }

    RecordingWindow window;
    std::unique_ptr<CImgUploader> uploader;
    std::vector<int> queued;
};

TEST_F(UploadRoadTest, ABatchOfTwentyPapersReachesTheStoreAndTheServer)
{
    const int subject = 301;
    int batch = addBatch(subject);
    std::vector<int> papers;
    for (int i = 0; i < 20; ++i)
        papers.push_back(addReadyPaper(subject, batch, std::to_string(7000 + i)));
    int absent = addReadyPaper(subject, batch, "7999", {}, 1);
    int exception = addReadyPaper(subject, batch, "7998");
    subjectDb(subject).execDML(
        ("update student_paper set paper_state = 16 where student_paper_id = " + std::to_string(exception)).c_str());

    uploadAll(subject);

    EXPECT_EQ(manager->getPiciUploadState(subject, batch), 3);
    // Every page image under its key, with its bytes.
    std::vector<std::string> puts = server.uploadedPaths();
    // Twenty papers with two images; the absent student and the exception paper put none.
    EXPECT_EQ(puts.size(), 40u);
    for (size_t i = 0; i < papers.size(); ++i) {
        SCOPED_TRACE(i);
        std::string sid = std::to_string(7000 + i);
        for (const char* name : {"1.jpg", "2.JPG"}) {
            std::string got;
            ASSERT_TRUE(server.upload(std::string("/") + kBucket + "/" + keyPrefix(subject, sid) + name, got));
            // The seed is the paper id times ten, plus one for the second image, so a file stored
            // under another paper's key would show.
            EXPECT_EQ(got, imageBytes(papers[i] * 10 + (name[0] == '1' ? 0 : 1)));
        }
        EXPECT_EQ(paperInt(subject, papers[i], "ret_upload"), 2);
        EXPECT_EQ(paperInt(subject, papers[i], "img_upload"), 1);
        EXPECT_EQ(paperText(subject, papers[i], "upload_info"), "成功");
    }
    // Still waiting, yet the batch above reads 3: an exception paper does not hold its batch open.
    EXPECT_EQ(paperInt(subject, exception, "ret_upload"), 0);

    // Every result with URLs made of the public prefix and the key.
    auto results = server.requestsTo(standin::kResultUploadPath);
    ASSERT_EQ(results.size(), 20u);
    for (const auto& r : results) {
        EXPECT_EQ(r.param("school_id"), kSchool);
        EXPECT_EQ(r.param("subject_id"), std::to_string(subject));
        EXPECT_EQ(r.param("exam_id"), kExam);
        EXPECT_EQ(r.header("token"), "session-token");
        Json::Value json = parseJson(r.param("json"));
        std::string sid = json["studentId"].asString();
        EXPECT_EQ(json["paperId"].asString(), kExam);
        EXPECT_EQ(json["studentCode"].asString(), "c" + sid);
        EXPECT_EQ(json["clazzId"].asString(), "7");
        EXPECT_EQ(json["questionList"].size(), 1u);
        ASSERT_EQ(json["imgList"].size(), 2u);
        for (const Json::Value& img : json["imgList"])
            EXPECT_EQ(img["key"].asString(), kUrlPrefix + keyPrefix(subject, sid) + img["name"].asString());
    }
    // The absent student is reported on its own path, with no image.
    auto absents = server.requestsTo(standin::kMissExamPath);
    ASSERT_EQ(absents.size(), 1u);
    EXPECT_EQ(absents[0].body,
              "school_id=" + std::string(kSchool) + "&subject_id=" + std::to_string(subject) + "&exam_id=" + kExam +
                  "&student_id=7999");
    EXPECT_EQ(paperInt(subject, absent, "ret_upload"), 2);

    // Messages in order: one sent progress per paper, then the posted end of
    // the batch, then the end of the subject.
    std::vector<Received> sent = progressOf(subject, true);
    ASSERT_EQ(sent.size(), 21u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].progress.uploaded, int(i) + 1);
        EXPECT_EQ(sent[i].progress.failed, 0);
        EXPECT_EQ(sent[i].progress.total, 21) << "the exception paper counts once it has a result";
        EXPECT_EQ(sent[i].progress.upload_task_id, batch);
    }
    std::vector<Received> posted = progressOf(subject, false);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].progress.uploaded, 21);
    EXPECT_EQ(posted[0].progress.total, 21);
    // State-change messages are left out because they may come between the others; the last two of
    // the rest must be the batch's and the subject's end.
    std::vector<UINT> order;
    for (const Received& r : window.messages())
        if (r.msg != WM_PAPER_STATE_CHANGED)
            order.push_back(r.msg);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[order.size() - 2], UINT(WM_IDENTIFOR_UPLOAD_TASK_PROGRESS));
    EXPECT_EQ(order.back(), UINT(WM_IDENTIFOR_UPLOAD_SUBJECT_END));
    EXPECT_EQ(window.messages(WM_PAPER_STATE_CHANGED).size(), 21u);
    // -1 means not queued: the scheduler dropped the subject when it was done.
    EXPECT_EQ(TaskPool::GetInstance()->getTaskState(subject), -1);
}

enum class Break { OneImage, Refused, NamesAnObject, Stalls, SessionExpired, ErrorStatus, Floods };

// Pairs a fault with the trace it must leave in the store: whom it hits and the text in
// upload_info.
struct FailureCase {
    const char* name;
    Break what;
    bool allFail;      // every paper fails, else only the victim
    std::string info;  // upload_info of a failed paper
};

// Found by GoogleTest when it prints the parameter; without it a failure would show the struct's
// raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class UploadFailureTest : public UploadRoadTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    // Sets the fault before the upload starts. Apart from the image case, which touches the
    // victim's second image alone, the faults replace the reply to posted results and so hit all
    // three papers.
    void breakRoad(Break what, int subject, const std::string& victim)
    {
        const char* path = standin::kResultUploadPath;
        switch (what) {
        case Break::OneImage:
            server.setRoute(makeRoute("PUT", "/" + keyPrefix(subject, victim) + "2.JPG", "{}", 500));
            break;
        case Break::Refused:
            server.setRoute(makeRoute("POST", path, R"({"status":0,"message":"考生不存在"})"));
            break;
        case Break::NamesAnObject:
            server.setRoute(makeRoute("POST", path, R"({"status":1,"data":{"object":"imgList"}})"));
            break;
        case Break::Stalls:
            // The reply comes (if ever: the server's stop ends the wait) long
            // after the time-out, on any machine.
            HttpSession::setDefaultTimeouts(2000, 300);
            server.setRoute(makeRoute("POST", path, R"({"status":1})", 200, standin::kJsonType, 600000));
            break;
        case Break::SessionExpired:
            // No status at all, so the whole reply becomes the recorded reason.
            server.setRoute(makeRoute("POST", path, R"({"session":false})"));
            break;
        case Break::ErrorStatus:
            // Only a 2xx reply can say a paper was taken, whatever its body.
            server.setRoute(makeRoute("POST", path, R"({"status":1})", 500));
            break;
        // 3 << 20 is 3,145,728 characters of message; upload_info gets a fixed text for it, not
        // the reply.
        case Break::Floods:
            // Neither the store nor the log takes a reply of this size.
            server.setRoute(
                makeRoute("POST", path, "{\"status\":0,\"message\":\"" + std::string(3 << 20, 'x') + "\"}"));
            break;
        }
    }
};

// Two runs of one batch: the first with the fault, the second after the papers and the batch are
// reopened. The first must mark no more papers than the fault hit, and the second must need no new
// batch or uploader.
TEST_P(UploadFailureTest, MarksOnlyWhatFailedAndASecondRunUploadsIt)
{
    const FailureCase& c = GetParam();
    const int subject = 311;
    int batch = addBatch(subject);
    std::vector<int> papers;
    for (int i = 0; i < 3; ++i)
        papers.push_back(addReadyPaper(subject, batch, std::to_string(subject * 10 + i)));
    // The middle of three students: 311 * 10 + 1 gives 3111, index 1 below.
    std::string victim = std::to_string(subject * 10 + 1);
    breakRoad(c.what, subject, victim);

    uploadAll(subject);
    // State 3 means worked through: the batch reads 3 even when all three papers failed.
    EXPECT_EQ(manager->getPiciUploadState(subject, batch), 3);
    for (size_t i = 0; i < papers.size(); ++i) {
        SCOPED_TRACE(i);
        bool failed = c.allFail || i == 1;
        EXPECT_EQ(paperInt(subject, papers[i], "ret_upload"), failed ? 3 : 2);
        EXPECT_EQ(paperText(subject, papers[i], "upload_info"), failed ? c.info : "成功");
    }
    std::vector<Received> posted = progressOf(subject, false);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].progress.failed, c.allFail ? 3 : 1);
    EXPECT_EQ(posted[0].progress.uploaded, c.allFail ? 0 : 2);
    if (c.what == Break::Stalls) {
        // No reply came: nothing to keep beside the log, the cause is recorded.
        EXPECT_EQ(storetest::listFolder(uploadDiagnosticFolder()).size(), 0u);
    }

    // The teacher asks for the failed papers again, once the road is mended.
    HttpSession::setDefaultTimeouts(0, 0);
    // Puts the normal replies back. The route for the victim's image is one of its own, so it is
    // removed separately.
    standin::addUploadRoutes(server);
    server.removeRoute("PUT", "/" + keyPrefix(subject, victim) + "2.JPG");
    // Both marks must go back: selection takes papers with 0, and a batch at 3 is passed over, so
    // either step alone would upload nothing.
    subjectDb(subject).execDML("update student_paper set ret_upload = 0 where ret_upload = 3");
    manager->setFolderUploadState(batch, 0);
    uploadAll(subject);
    for (int id : papers)
        EXPECT_EQ(paperInt(subject, id, "ret_upload"), 2);
    EXPECT_EQ(manager->getPiciUploadState(subject, batch), 3);
}

// The names become part of the test names, where GoogleTest takes letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Road, UploadFailureTest,
    ::testing::Values(FailureCase{"ObjectStoreRefusesOneImage", Break::OneImage, false, ":上传图片失败"},
                      FailureCase{"ServerRefuses", Break::Refused, true, "考生不存在"},
                      FailureCase{"ServerNamesAnObject", Break::NamesAnObject, true,
                                  R"({"status":1,"data":{"object":"imgList"}})"},
                      FailureCase{"ServerStalls", Break::Stalls, true, "服务器响应超时"},
                      FailureCase{"ServerErrorStatus", Break::ErrorStatus, true, "HTTP 500"},
                      FailureCase{"ServerFloods", Break::Floods, true, "服务器回复过长"},
                      FailureCase{"SessionExpired", Break::SessionExpired, true, R"({"session":false})"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(UploadRoadTest, AThousandPapersAtATimeTheRestInTheNextRun)
{
    const int subject = 330;
    int batch = addBatch(subject);
    // 1001 absent students (no images to put), seeded in one statement each.
    CppSQLite3DB& db = subjectDb(subject);
    CppSQLite3Statement papers =
        db.compileStatement("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1001) "
                            "insert into student_paper (ret_upload, student_code, paper_state, student_id, "
                            "folder_id, quekao_flag) select 0, 'c' || i, 0, 's' || i, :batch, 1 from n");
    papers.bind(":batch", batch);
    papers.execDML();
    // Lists a student for each paper, because selection wants a paper with a student.
    db.execDML("insert into student (student_id, student_name, class_id) "
               "select student_id, 'n', 1 from student_paper");
    uploadAll(subject);
    EXPECT_EQ(server.requestsTo(standin::kMissExamPath).size(), 1001u);
    EXPECT_EQ(manager->getPiciUploadState(subject, batch), 3);
    // The first run of 1000 left the batch unfinished (no end-of-batch
    // progress); the second run finished it.
    std::vector<Received> posted = progressOf(subject, false);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].progress.uploaded, 1001);
    std::string log = storetest::readLog(program);
    // Positions start again with each run: the first run reaches 1000 and the last paper opens the
    // second, so 1001 never appears.
    EXPECT_NE(log.find("上传位置1000"), std::string::npos);
    EXPECT_EQ(log.find("上传位置1001"), std::string::npos);
}

}  // namespace

namespace {

// Uses the facade with its own uploader in place of the fixture's one, which is never started
// here. It walks through pause, resume, stop of the scheduler, restart and stop of one subject,
// and each part builds on the queue and store state left by the one before.
TEST_F(UploadRoadTest, PauseResumeAndStopAcrossTwoSubjects)
{
    std::shared_ptr<CImgUploadManager> facade = CImgUploadManager::GetInstance();
    facade->GetImgUploader()->setStore(manager.get());
    EXPECT_EQ(facade->SetHandlerWndForImg(window.hwnd()), 0);
    const int a = 341, b = 342;
    int batchA = addBatch(a), batchB = addBatch(b);
    for (int i = 0; i < 5; ++i)
        addReadyPaper(a, batchA, "a" + std::to_string(i));
    for (int i = 0; i < 5; ++i)
        addReadyPaper(b, batchB, "b" + std::to_string(i));
    // A reply takes 250 ms, so five papers need over a second and a pause or stop can land between
    // them.
    server.setRoute(makeRoute("POST", standin::kResultUploadPath, R"({"status":1})", 200, standin::kJsonType, 250));
    auto sentOf = [&](int subject) { return progressOf(subject, true).size(); };
    auto waitSent = [&](int subject, size_t n) {
        return window.waitFor([&](const std::vector<Received>& all) {
            size_t k = 0;
            for (const Received& r : all)
                k += r.msg == WM_IDENTIFOR_UPLOAD_TASK_PROGRESS && r.progress.subject == subject;
            return k >= n;
        });
    };

    for (int s : {998, 999}) {
        EXPECT_EQ(facade->PauseUploadePaperImg(s), 1) << "not queued";
        EXPECT_EQ(facade->ResumeUploadePaperImg(s), 1);
        // The status is -1 for a subject not queued, 1 for a paused one and 0 for one waiting or
        // running.
        EXPECT_EQ(facade->GetUploadePaperImgStatus(s), -1);
    }
    EXPECT_EQ(facade->StartUploadePaperSever(), 0);
    // The facade fills the task pool itself, so the subjects are noted here for TearDown to clear.
    queued = {a, b};
    EXPECT_EQ(facade->StartUploadePaperImg(a), 0);
    EXPECT_EQ(facade->StartUploadePaperImg(b), 0);

    // Pausing a lets the paper in flight finish, then nothing moves.
    ASSERT_TRUE(waitSent(a, 1));
    EXPECT_EQ(facade->PauseUploadePaperImg(a), 0);
    // Read after the pause returned: a paper already posted may still add one.
    size_t atPause = sentOf(a);
    EXPECT_EQ(facade->GetUploadePaperImgStatus(a), 1);
    // Far longer than one 250 ms reply, so the paper in flight is done; the second wait then shows
    // that no other has started.
    Sleep(3000);
    size_t settled = sentOf(a);
    EXPECT_LE(settled, atPause + 1) << "at most the paper in flight";
    Sleep(1500);
    EXPECT_EQ(sentOf(a), settled);
    EXPECT_EQ(sentOf(b), 0u) << "the one worker waits on the paused subject";
    IMG_UPLOAD_TASK current;
    EXPECT_EQ(facade->GetCurrentUploadTaskInfo(current), 1);
    // b's batch was found and waits for the worker.
    EXPECT_EQ(current.subject, b);
    EXPECT_EQ(current.upload_task_id, batchB);

    // Resumed, a finishes and is dropped from the queue; b follows.
    EXPECT_EQ(facade->ResumeUploadePaperImg(a), 0);
    EXPECT_EQ(facade->GetUploadePaperImgStatus(a), 0);
    ASSERT_TRUE(window.waitFor([&](const std::vector<Received>& all) { return endsOf(a, all) == 1; }));
    EXPECT_EQ(facade->GetUploadePaperImgStatus(a), -1);
    EXPECT_EQ(manager->getPiciUploadState(a, batchA), 3);

    // Stopping the scheduler in the middle of b's batch leaves the batch not
    // uploaded with its remaining papers waiting; b stays queued.
    ASSERT_TRUE(waitSent(b, 1));
    EXPECT_EQ(facade->StopUploadePaperSever(), 0);
    // The states below are read once the worker has left its paper, or they could change under the
    // test.
    ASSERT_TRUE(facade->GetImgUploader()->waitUntilIdle(10000));
    EXPECT_EQ(facade->GetImgUploader()->worker().state(), 0);
    // An orderly stop puts the batch back to 0; 2 would mean it was cut off in the middle.
    EXPECT_EQ(manager->getPiciUploadState(b, batchB), 0);
    int waiting = subjectDb(b).execScalar("select count(*) from student_paper where ret_upload = 0");
    EXPECT_GT(waiting, 0);
    // The five papers are either waiting or uploaded: the stop marks none as failed.
    EXPECT_EQ(subjectDb(b).execScalar("select count(*) from student_paper where ret_upload = 2"), 5 - waiting);
    // b is still queued, so the restart needs no new StartUploadePaperImg.
    EXPECT_EQ(facade->GetUploadePaperImgStatus(b), 0);

    // Started again, it takes b up where it stopped.
    server.setRoute(makeRoute("POST", standin::kResultUploadPath, R"({"status":1})"));
    EXPECT_EQ(facade->StartUploadePaperSever(), 0);
    ASSERT_TRUE(window.waitFor([&](const std::vector<Received>& all) { return endsOf(b, all) == 1; }));
    EXPECT_EQ(manager->getPiciUploadState(b, batchB), 3);
    EXPECT_EQ(server.requestsTo(standin::kResultUploadPath).size(), 10u) << "no paper twice";

    // Stopping a subject in the middle of its batch leaves it for later.
    int batchB2 = addBatch(b);
    for (int i = 0; i < 4; ++i)
        addReadyPaper(b, batchB2, "b2" + std::to_string(i));
    server.setRoute(makeRoute("POST", standin::kResultUploadPath, R"({"status":1})", 200, standin::kJsonType, 250));
    size_t before = sentOf(b);
    EXPECT_EQ(facade->StartUploadePaperImg(b), 0);
    ASSERT_TRUE(waitSent(b, before + 1));
    EXPECT_EQ(facade->StopUploadePaperImg(b), 0);
    EXPECT_EQ(facade->GetUploadePaperImgStatus(b), -1);
    // Waits up to 1000 times 10 ms for the worker alone, since the scheduler has not been stopped
    // here.
    for (int i = 0; i < 1000 && facade->GetImgUploader()->worker().step() != 0; ++i)
        Sleep(10);
    EXPECT_EQ(facade->GetImgUploader()->worker().step(), 0) << "the worker left the batch";
    EXPECT_EQ(manager->getPiciUploadState(b, batchB2), 0);
    EXPECT_GT(subjectDb(b).execScalar(
                  ("select count(*) from student_paper where ret_upload = 0 and folder_id = " + std::to_string(batchB2))
                      .c_str()),
              0);
    EXPECT_EQ(endsOf(b, window.messages()), 1u) << "a stopped subject is not announced as done";
    EXPECT_EQ(facade->StopUploadePaperSever(), 0);
    EXPECT_TRUE(facade->GetImgUploader()->waitUntilIdle(10000));
    // The window ends with the test, so the facade gives up its handle.
    facade->SetHandlerWndForImg(nullptr);
}

// Two faults at different steps: e1 has a folder without images, and e2 has no student code, which
// the folder lookup needs. Neither stops the batch, and e3 after them goes through.
TEST_F(UploadRoadTest, PapersWithoutImagesFailOnTheirOwnAndSendNoProgress)
{
    const int subject = 360;
    int batch = addBatch(subject);
    int emptyFolder = addReadyPaper(subject, batch, "e1", {});
    int noCode = addReadyPaper(subject, batch, "e2");
    subjectDb(subject).execDML(("update student_paper set student_code = null where "
                                "student_paper_id = " +
                                std::to_string(noCode))
                                   .c_str());
    int fine = addReadyPaper(subject, batch, "e3");
    uploadAll(subject);
    EXPECT_EQ(paperText(subject, emptyFolder, "upload_info"), ":上传图片失败");
    EXPECT_EQ(paperText(subject, noCode, "upload_info"), ":查找图片失败");
    EXPECT_EQ(paperInt(subject, emptyFolder, "ret_upload"), 3);
    EXPECT_EQ(paperInt(subject, noCode, "ret_upload"), 3);
    EXPECT_EQ(paperInt(subject, fine, "ret_upload"), 2);
    EXPECT_EQ(server.requestsTo(standin::kResultUploadPath).size(), 1u);
    // The uploaded paper alone sends progress; the two failures appear in the posted end of the
    // batch.
    EXPECT_EQ(progressOf(subject, true).size(), 1u);
    std::vector<Received> posted = progressOf(subject, false);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].progress.failed, 2);
    EXPECT_EQ(posted[0].progress.uploaded, 1);
}

TEST_F(UploadRoadTest, BatchesWithNothingLeftEndAtOnce)
{
    // -1 before a batch has been taken.
    EXPECT_EQ(uploader->currentTask().upload_task_id, -1);
    const int subject = 350;
    addBatch(subject, 3);  // uploaded: not taken again
    // Nothing ready: one paper uploaded before, one waiting for its exception fix.
    int idle = addBatch(subject);
    // One paper at 2 and one exception paper still at 0 leave nothing to select; the second also
    // stays out of the total, which is therefore 1.
    int done = addReadyPaper(subject, idle, "n1");
    int exception = addReadyPaper(subject, idle, "n2");
    subjectDb(subject).execDML(
        ("update student_paper set ret_upload = 2 where student_paper_id = " + std::to_string(done)).c_str());
    subjectDb(subject).execDML(("update student_paper set paper_state = 32 where "
                                "student_paper_id = " +
                                std::to_string(exception))
                                   .c_str());
    uploadAll(subject);
    EXPECT_EQ(manager->getPiciUploadState(subject, idle), 3);
    // No request of any kind: an idle batch is closed without talking to the server.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(progressOf(subject, true).empty());
    std::vector<Received> posted = progressOf(subject, false);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].progress.upload_task_id, idle);
    EXPECT_EQ(posted[0].progress.total, 1);
    EXPECT_EQ(posted[0].progress.uploaded, 1);
    EXPECT_EQ(TaskPool::GetInstance()->getTaskState(subject), -1);
    // The last batch stays readable as the current task after its end.
    EXPECT_EQ(uploader->currentTask().upload_task_id, idle);
}

// A paper that becomes ready just as a run has found nothing left of its batch
// (its student matched, or a fix committed, while the batch still reads as
// uploading, so that nobody reopens it) is uploaded all the same: the batch
// is marked uploaded only when no ready paper is left after the mark.
TEST_F(UploadRoadTest, APaperReadyAsTheRunEndsIsNotLeftInAClosedBatch)
{
    const int subject = 360;
    const int batch = addBatch(subject);
    const int first = addReadyPaper(subject, batch, "r1");
    int late = 0;
    // Runs when the worker has found nothing left in a batch, the moment the late paper must slip
    // into. It is set before uploadAll starts the scheduler.
    uploader->worker().setBatchDoneHookForTest([&](int folderId) {
        // Acts once: the batch ends a second time after the late paper, and another paper then
        // would keep it open.
        if (late || folderId != batch)
            return;
        {
            // The subject's lock is released at the end of this block, before the batches are
            // reopened.
            auto lock = lockSubject(subject);
            late = addReadyPaper(subject, batch, "r2");
        }
        // What the matcher does after committing: a batch marked uploaded is
        // reopened; this one is still marked as uploading.
        manager->reopenUnsentBatches(subject, batch);
    });
    uploadAll(subject);
    ASSERT_NE(late, 0);
    EXPECT_EQ(paperInt(subject, first, "ret_upload"), 2);
    EXPECT_EQ(paperInt(subject, late, "ret_upload"), 2) << "the late paper reached the server";
    // One post per paper: the extra round did not send r1 again.
    EXPECT_EQ(server.requestsTo(standin::kResultUploadPath).size(), 2u);
    EXPECT_EQ(manager->getPiciUploadState(subject, batch), DATABASE_UPLOADED);
}

}  // namespace
