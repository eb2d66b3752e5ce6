// Re-uploading the error papers that the teacher fixed.
#include "pipeline/uploaderrorpaper.h"

#include "uploadroadfixture.h"

using namespace uploadtest;
using standin::makeRoute;

namespace {

class UploadErrorPaperTest : public UploadRoadFixture {
protected:
    void SetUp() override
    {
        UploadRoadFixture::SetUp();
        uploader.setStore(manager.get());
    }
    void TearDown() override
    {
        // The uploader was given a plain pointer to the store, so its run ends before the base
        // fixture tears down.
        uploader.Stop();
        UploadRoadFixture::TearDown();
    }
    // A waiting row with an image file per entry of seeds (-1: a missing file).
    void addRow(int paperId, const std::string& studentId, const std::vector<int>& seeds,
                const std::string& separatorAtEnd = "")
    {
        std::string imgs;
        for (int seed : seeds) {
            std::string path = tmp + "/err_" + std::to_string(paperId) + "_" + std::to_string(seed) + ".jpg";
            // A seed of -1 still puts its path in the list but writes no file. The temporary
            // stream closes at the end of the statement, so the file is complete before a run
            // reads it.
            if (seed >= 0)
                std::ofstream(path, std::ios::binary) << imageBytes(seed);
            imgs += (imgs.empty() ? "" : ";") + path;
        }
        CppSQLite3Statement s = subjectDb(subject).compileStatement(
            "insert into upload_error (student_paper_id, ret_upload, student_code, student_id, "
            "student_name, imgs) values (:id, 0, :code, :sid, :name, :imgs)");
        s.bind(":id", paperId);
        s.bind(":code", "code" + studentId);
        s.bind(":sid", studentId);
        s.bind(":name", "王" + studentId);
        s.bind(":imgs", imgs + separatorAtEnd);
        s.execDML();
    }
    int rowState(int paperId)
    {
        return subjectDb(subject).execScalar(
            ("select ret_upload from upload_error where student_paper_id = " + std::to_string(paperId)).c_str());
    }
    std::string prefix(const std::string& studentId)
    {
        return std::string("orvo/upload-error-rs/") + kExam + "/" + kSchool + "/" + std::to_string(subject) + "/" +
            studentId + "/";
    }
    // Runs to the end message.
    void runToEnd()
    {
        // A failing ASSERT here leaves runToEnd alone, not the test that called it.
        ASSERT_EQ(uploader.Start(window.hwnd(), subject), 0);
        // The expected count grows by one per run: waiting for 1 again in a second run would
        // succeed at once on the first run's message.
        ASSERT_TRUE(window.waitForCount(WM_ERROR_PAPER_UPLOAD_END, ++ends));
    }

    const int subject = 401;
    RecordingWindow window;
    CUpLoadErrorPaper uploader;
    size_t ends = 0;
};

TEST_F(UploadErrorPaperTest, RowsGoToTheStoreAndServerInOrder)
{
    addRow(11, "s11", {1, 2}, ";");  // a list closed by ";" has no third image
    addRow(12, "s12", {3});
    runToEnd();

    for (int id : {11, 12})
        EXPECT_EQ(rowState(id), 2);
    std::string got;
    // Object names come from the place in the list, not from the local file: err_11_1.jpg is
    // stored as img_1.jpg.
    ASSERT_TRUE(server.upload(std::string("/") + kBucket + "/" + prefix("s11") + "img_1.jpg", got));
    EXPECT_EQ(got, imageBytes(1));
    ASSERT_TRUE(server.upload(std::string("/") + kBucket + "/" + prefix("s11") + "img_2.jpg", got));
    EXPECT_EQ(got, imageBytes(2));
    // Two images of paper 11 and one of paper 12; the closing separator added none.
    EXPECT_EQ(server.uploadedPaths().size(), 3u);

    auto posts = server.requestsTo(standin::kErrorPaperUploadPath);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].header("token"), "session-token");
    EXPECT_EQ(posts[0].param("subject_id"), std::to_string(subject));
    EXPECT_EQ(posts[0].param("json"),
              "{\"imgs\":[{\"key\":\"" + std::string(kUrlPrefix) + prefix("s11") +
                  "img_1.jpg\",\"name\":\"img_1.jpg\"},{\"key\":\"" + kUrlPrefix + prefix("s11") +
                  "img_2.jpg\",\"name\":\"img_2.jpg\"}],\"name\":\"王s11\",\"studentCode\":"
                  "\"codes11\",\"studentId\":\"s11\"}\n");

    std::vector<Received> got1105 = window.messages(WM_ERROR_PAPER_UPLOAD_PROGRESS);
    ASSERT_EQ(got1105.size(), 2u);
    EXPECT_EQ(got1105[0].lParam, 1);
    EXPECT_EQ(got1105[1].lParam, 2);
    EXPECT_EQ(int(got1105[1].wParam), subject);
    EXPECT_EQ(window.messages().back().msg, UINT(WM_ERROR_PAPER_UPLOAD_END));

    // The run stays recorded until Stop; then it can run again.
    addRow(13, "s13", {4});
    // The end message alone does not free the uploader: Start answers -2 even with row 13 waiting.
    EXPECT_EQ(uploader.Start(window.hwnd(), subject), -2);
    EXPECT_EQ(uploader.Stop(), 1);
    runToEnd();
    EXPECT_EQ(rowState(13), 2);
    EXPECT_EQ(window.messages(WM_ERROR_PAPER_UPLOAD_PROGRESS).back().lParam, 1)
        << "the count starts again with each run";
}

TEST_F(UploadErrorPaperTest, FailingRowsAreMarkedAndTheRunGoesOn)
{
    EXPECT_EQ(uploader.Start(window.hwnd(), subject), -3) << "no row waits";
    addRow(21, "s21", {5, -1});  // its second image is missing
    addRow(22, "s22", {6});      // refused by the server
    server.setRoute(makeRoute("POST", standin::kErrorPaperUploadPath, R"({"status":0,"message":"no"})"));
    runToEnd();
    EXPECT_EQ(rowState(21), 3);
    EXPECT_EQ(rowState(22), 3);
    EXPECT_EQ(server.requestsTo(standin::kErrorPaperUploadPath).size(), 1u)
        << "a row whose image failed is not described to the server";
    // Progress counts uploaded rows, so a run in which both rows fail sends none, though its end
    // message still comes.
    EXPECT_TRUE(window.messages(WM_ERROR_PAPER_UPLOAD_PROGRESS).empty());

    // A server error whose page says "success" is a failure all the same.
    uploader.Stop();
    addRow(23, "s23", {7});
    server.setRoute(makeRoute("POST", standin::kErrorPaperUploadPath, R"({"status":1})", 500));
    runToEnd();
    EXPECT_EQ(rowState(23), 3);
    EXPECT_TRUE(window.messages(WM_ERROR_PAPER_UPLOAD_PROGRESS).empty());
}

}  // namespace
