// Downloading the students with error papers from the marking server.
#include "pipeline/downloaderrorstudent.h"

#include "markingroutes.h"
#include "standinserver.h"
#include "storetestsupport.h"
#include "uploadtestsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace standin;
using uploadtest::Received;
using uploadtest::RecordingWindow;

namespace {

// A file that can't be opened reads as an empty string, so comparing it with an expected image
// fails rather than throws.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives 3006 bytes: a JPEG start, 3000 bytes of pattern and the end marker. The second pattern
// byte is the seed itself, so seeds below 256 give different images and a mix-up between files
// shows.
std::string jpegLike(int seed)
{
    std::string bytes = "\xFF\xD8\xFF\xE0";
    for (int i = 0; i < 3000; ++i)
        bytes += char((i * seed) & 0xFF);  // zero bytes included
    return bytes + "\xFF\xD9";
}

// Runs the real worker against a loopback server and records the window messages it sends. A test
// sets the routes first, then starts the worker, and waits for it to be idle before TearDown
// removes the folder it writes to.
class DownloadErrorStudentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmp = storetest::makeTempFolder();
        save = tmp + "/save";
        platform::makeFolders(save);
        // The server is started before its base URL goes to the worker. If it can't start, the
        // test body is not run.
        ASSERT_TRUE(server.start());
        addUploadRoutes(server);
        worker.setHwnd(window.hwnd());
        worker.setExamInfo("E7", 3, "S9");
        worker.setDownloadInfo(save, server.baseUrl(), "tok");
    }
    void TearDown() override { storetest::removeTree(tmp); }

    // Serves an image at /img/<name>; returns its URL.
    std::string image(const std::string& name, const std::string& bytes)
    {
        // The name here is only the server's; the file name on disk comes from the list entry.
        server.setRoute(makeRoute("GET", "/img/" + name, bytes, 200, "image/jpeg"));
        return server.baseUrl() + "/img/" + name;
    }
    // A later call replaces the answer, which the tests that start the worker more than once rely
    // on.
    void list(const std::string& body) { server.setRoute(makeRoute("POST", kErrorStudentListPath, body)); }
    // Runs the worker to its end message.
    std::vector<Received> run()
    {
        // Waits for the first end message the window ever got, so it suits one run per test. The
        // idle wait follows because the message alone does not show that the worker has finished.
        EXPECT_TRUE(worker.Start());
        EXPECT_TRUE(window.waitForCount(WM_ERROR_STUDENTS_DOWNLOAD_END, 1));
        EXPECT_TRUE(worker.waitUntilIdle(5000));
        return window.messages();
    }

    // Members are destroyed in reverse order: the worker goes first, while the window and server
    // it uses still exist.
    std::string tmp, save;
    StandInServer server;
    RecordingWindow window;
    CDownLoadErrorStudent worker;
};

TEST_F(DownloadErrorStudentTest, StudentsLandInTheirFoldersAndBadOnesAreSkipped)
{
    // Nothing is expected to listen on this port, so the connection fails.
    const std::string unreachable = "http://127.0.0.1:1/img/x.jpg";
    // Each entry is code, name, id and images. The good students stand first and last, so a
    // failure in between must not end the run. One failed image drops the whole student: 502 is
    // not reported although its first image can be fetched.
    std::vector<ErrorStudent> students = {
        {"1001",
         "张三",
         "501",
         {{image("a1.jpg", jpegLike(3)), "p1.jpg"},
          {image("a2.jpg", jpegLike(5)), "p2.jpg"},
          {image("a3.jpg", jpegLike(7)), "p3.jpg"}}},
        {"1002", "second image fails", "502", {{image("b1.jpg", jpegLike(9)), "p1.jpg"}, {unreachable, "p2.jpg"}}},
        {"1003", "escaping image name", "503", {{image("c1.jpg", "x"), "../../escape.jpg"}}},
        {"1004", "escaping student id", "../504", {{image("d1.jpg", "x"), "p1.jpg"}}},
        {"1005", "empty body", "505", {{image("e1.jpg", ""), "p1.jpg"}}},
        {"1006", "李四", "506", {{image("f1.jpg", jpegLike(11)), "only.jpg"}}},
    };
    // The list is edited as text: the number goes in right after the first bracket, ahead of
    // student 501.
    std::string body = errorStudentListBody(students);
    // An element that is not a text is skipped as well.
    body.insert(body.find("[") + 1, "17,");
    list(body);

    std::vector<Received> got = run();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().msg, UINT(WM_ERROR_STUDENTS_DOWNLOAD_END));
    std::vector<Received> done = window.messages(WM_ERROR_STUDENTS_DOWNLOADED);
    // Only 501 and 506 are reported, in the order of the list.
    ASSERT_EQ(done.size(), 2u);

    const ERROR_STUDENT_INFO& a = done[0].student;
    EXPECT_EQ(a.studentId, "501");
    EXPECT_EQ(a.studentCode, "1001");
    EXPECT_EQ(a.name, "张三");
    ASSERT_EQ(a.images.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.images[i].name, "p" + std::to_string(i + 1) + ".jpg");
        EXPECT_EQ(a.images[i].path, save + "/501/" + a.images[i].name);
        // The key is the URL the image was fetched from.
        EXPECT_EQ(a.images[i].key, students[0].imgs[i].key);
        // The seeds 3, 5 and 7 follow from i = 0, 1 and 2, so each file must hold its own image.
        EXPECT_EQ(readFile(a.images[i].path), jpegLike(3 + 2 * i));
    }
    EXPECT_EQ(done[1].student.studentId, "506");
    EXPECT_EQ(done[1].student.images.at(0).path, save + "/506/only.jpg");

    // From save/503 the image name leads to escape.jpg beside the save folder, and the id ../504
    // leads to a folder there. The checks inside save rule out that the dots were merely dropped.
    EXPECT_FALSE(platform::fileExists(tmp + "/escape.jpg"));
    EXPECT_FALSE(platform::fileExists(save + "/escape.jpg"));
    EXPECT_FALSE(platform::folderExists(tmp + "/504"));
    EXPECT_FALSE(platform::folderExists(save + "/504"));

    // One request serves the whole run; its values are those given to setExamInfo and
    // setDownloadInfo.
    auto requests = server.requestsTo(kErrorStudentListPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param("school_id"), "S9");
    EXPECT_EQ(requests[0].param("subject_id"), "3");
    EXPECT_EQ(requests[0].param("exam_id"), "E7");
    EXPECT_EQ(requests[0].header("token"), "tok");
}

// A downloaded paper is a student's pages: its folder and images are the
// user's alone, whatever the umask.
TEST_F(DownloadErrorStudentTest, DownloadedPagesAreTheUsersAlone)
{
    list(
        errorStudentListBody({{"1001",
                               "张三",
                               "501",
                               {{image("a1.jpg", jpegLike(3)), "p1.jpg"}, {image("a2.jpg", jpegLike(5)), "p2.jpg"}}}}));
    // With this umask, files and folders made with default modes would be readable by others, so
    // the worker has to narrow them itself. The umask belongs to the whole process and therefore
    // reaches the worker's thread; it is put back after the run.
    const mode_t umaskBefore = ::umask(022);
    run();
    ::umask(umaskBefore);
    ASSERT_EQ(window.messages(WM_ERROR_STUDENTS_DOWNLOADED).size(), 1u);
    for (const char* name : {"/501", "/501/p1.jpg", "/501/p2.jpg"}) {
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(::stat((save + name).c_str(), &st), 0);
        // The mask keeps the group and other bits: 0700 gives 0, while 0755 would give 055.
        EXPECT_EQ(st.st_mode & 077, 0u);
    }
}

TEST_F(DownloadErrorStudentTest, ARefusedOrEmptyListEndsAtOnce)
{
    struct Case {
        const char* name;
        std::string body;
        Mode mode;
    };
    // Two cases do carry a student, so it is the status or the failing server that must stop the
    // run, not an empty list.
    const std::vector<Case> cases = {
        {"empty list", errorStudentListBody({}), Mode::Normal},
        {"status 0", errorStudentListBody({{"1", "n", "1", {}}}, 0), Mode::Normal},
        {"not json", "<html>", Mode::Normal},
        {"server failing", errorStudentListBody({{"1", "n", "1", {}}}), Mode::Fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list(c.body);
        server.setMode(c.mode);
        // Messages pile up over the cases, so each case is judged by how many it adds: exactly
        // one, with no student reported.
        size_t before = window.messages().size();
        EXPECT_TRUE(worker.Start());
        EXPECT_TRUE(window.waitForCount(WM_ERROR_STUDENTS_DOWNLOAD_END,
                                        window.messages(WM_ERROR_STUDENTS_DOWNLOAD_END).size() + 1));
        EXPECT_TRUE(worker.waitUntilIdle(5000));
        std::vector<Received> got = window.messages();
        ASSERT_EQ(got.size(), before + 1) << "only the end message";
    }
}

TEST_F(DownloadErrorStudentTest, StopEndsTheDownloadBetweenStudents)
{
    std::vector<ErrorStudent> students;
    for (int i = 0; i < 8; ++i) {
        std::string name = "s" + std::to_string(i) + ".jpg";
        server.setRoute(makeRoute("GET", "/img/" + name, jpegLike(i + 1), 200, "image/jpeg", 300));
        students.push_back(
            {std::to_string(i), "n", std::to_string(600 + i), {{server.baseUrl() + "/img/" + name, "p.jpg"}}});
    }
    list(errorStudentListBody(students));
    ASSERT_TRUE(worker.Start());
    // Stopping only after the first student has arrived makes sure the run is under way.
    ASSERT_TRUE(window.waitForCount(WM_ERROR_STUDENTS_DOWNLOADED, 1));
    EXPECT_TRUE(worker.Stop());
    ASSERT_TRUE(window.waitForCount(WM_ERROR_STUDENTS_DOWNLOAD_END, 1));
    EXPECT_TRUE(worker.waitUntilIdle(5000));
    // No exact number is expected, as a student already being fetched may still be completed. An
    // end message comes after a stop too.
    EXPECT_LT(window.messages(WM_ERROR_STUDENTS_DOWNLOADED).size(), students.size());
    // It can run again: the list is asked for anew.
    list(errorStudentListBody({}));
    EXPECT_TRUE(worker.Start());
    // The count includes the end message of the stopped run, so 2 means that the second run ended
    // as well.
    EXPECT_TRUE(window.waitForCount(WM_ERROR_STUDENTS_DOWNLOAD_END, 2));
    EXPECT_EQ(server.requestsTo(kErrorStudentListPath).size(), 2u);
}

}  // namespace
