// An upload killed at random points leaves nothing marked uploaded that did
// not reach the server and the object store, and the next run finishes it.
#include "pipeline/imguploader.h"
#include "pipeline/taskpool.h"
#include "platform/process.h"

#include "uploadroadfixture.h"

#include <csignal>
#include <random>
#include <set>

using namespace uploadtest;

namespace {

class UploadCrashTest : public UploadRoadFixture {
protected:
    std::string childProgram()
    {
        std::string self = platform::programPath();
        return self.substr(0, self.rfind('/')) + "/upload_child";
    }
    // Paper ids whose result the server has received.
    std::set<int> resultsAtServer()
    {
        std::set<int> ids;
        for (const auto& r : server.requestsTo(standin::kResultUploadPath))
            ids.insert(parseJson(r.param("json"))["studentPaperId"].asInt());
        return ids;
    }
};

TEST_F(UploadCrashTest, AKilledUploadMarksOnlyWhatArrived)
{
    const int subject = 370;
    const int papers = 60;  // more than three short runs can upload
    int batch = addBatch(subject);
    std::map<int, std::string> studentOf;
    for (int i = 0; i < papers; ++i) {
        std::string sid = "k" + std::to_string(i);
        studentOf[addReadyPaper(subject, batch, sid, {"1.jpg", "2.jpg", "3.jpg"})] = sid;
    }
    // Slow enough replies that a kill lands in the middle of the batch.
    server.setRoute(
        standin::makeRoute("POST", standin::kResultUploadPath, R"({"status":1})", 200, standin::kJsonType, 100));
    manager.reset();  // the child owns the store while it runs

    std::mt19937 random(20241217);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        int64_t pid =
            platform::startProcess(childProgram(), {program, root, server.baseUrl(), std::to_string(subject)});
        ASSERT_GT(pid, 0);
        Sleep(DWORD(std::uniform_int_distribution<int>(1000, 2500)(random)));
        kill(pid_t(pid), SIGKILL);
        EXPECT_EQ(platform::waitProcess(pid), 128 + SIGKILL) << "the child ran until killed";

        restart();
        CppSQLite3DB& db = subjectDb(subject);
        std::set<int> arrived = resultsAtServer();
        CppSQLite3Query q = db.execQuery("select student_paper_id, ret_upload, img_upload from student_paper");
        for (; !q.eof(); q.nextRow()) {
            int id = q.getIntField(0);
            int ret = q.getIntField(1);
            SCOPED_TRACE(id);
            EXPECT_NE(ret, 3) << "nothing failed here";
            if (ret != 2)
                continue;
            EXPECT_TRUE(arrived.count(id)) << "marked uploaded, but the server never got it";
            EXPECT_EQ(q.getIntField(2), 1);
            for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) {
                std::string content;
                EXPECT_TRUE(
                    server.upload(std::string("/") + kBucket + "/" + keyPrefix(subject, studentOf[id]) + name, content))
                    << name;
            }
        }
        int state = manager->getPiciUploadState(subject, batch);
        EXPECT_TRUE(state == 0 || state == 2 || state == 3) << state;
        manager.reset();
    }

    // The next run takes up the batch, also when it was left "uploading".
    restart();
    initCloud();
    int uploadedBeforeLastRun =
        subjectDb(subject).execScalar("select count(*) from student_paper where ret_upload = 2");
    server.setRoute(standin::makeRoute("POST", standin::kResultUploadPath, R"({"status":1})"));
    RecordingWindow window;
    CImgUploader uploader;
    uploader.setStore(manager.get());
    uploader.setHwnd(window.hwnd());
    ASSERT_TRUE(uploader.Start());
    TaskPool::GetInstance()->addTask(subject);
    ASSERT_TRUE(window.waitForCount(WM_IDENTIFOR_UPLOAD_SUBJECT_END, 1, 60000));
    EXPECT_EQ(subjectDb(subject).execScalar("select count(*) from student_paper where "
                                            "ret_upload = 2"),
              papers);
    EXPECT_EQ(resultsAtServer().size(), size_t(papers));
    EXPECT_EQ(manager->getPiciUploadState(subject, batch), 3);
    EXPECT_LT(uploadedBeforeLastRun, papers);
}

}  // namespace
