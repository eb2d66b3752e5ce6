#include "markingroutes.h"
#include "standinserver.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using standin::Mode;
using standin::Route;
using standin::StandInServer;

class StandIn : public ::testing::Test {
protected:
    // start() without arguments asks for port 0, so test runs side by side do not compete for a
    // port. A fatal failure here makes GoogleTest skip the test body.
    void SetUp() override { ASSERT_TRUE(server.start()); }
    // Each call builds a separate client, so a timeout set on one does not carry over to another.
    // The port is known once start() has succeeded.
    httplib::Client client() { return httplib::Client("127.0.0.1", server.port()); }
    StandInServer server;
};

TEST_F(StandIn, ServesRouteAndRecordsRequest)
{
    Route r;
    r.method = "POST";
    r.path = "/api/get-student";
    r.body = "{\"code\":0,\"data\":[]}";
    server.setRoute(r);
    EXPECT_GT(server.port(), 0);

    auto c = client();
    httplib::Headers h{{"token", "abc123"}};
    // One field travels in the query and two in the form body, to show that both end up in the
    // same params map.
    auto res = c.Post("/api/get-student?examId=7", h, "subjectId=3&schoolId=9", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, r.body);

    auto got = server.requestsTo("/api/get-student");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    // The header was sent as "token"; asking for "TOKEN" proves that the lookup ignores case.
    EXPECT_EQ(got[0].header("TOKEN"), "abc123");
    EXPECT_EQ(got[0].param("examId"), "7");
    EXPECT_EQ(got[0].param("subjectId"), "3");
    EXPECT_EQ(got[0].body, "subjectId=3&schoolId=9");

    auto missing = c.Get("/api/nothing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_F(StandIn, StoresUploadsAndRefusesEscapingPaths)
{
    auto c = client();
    auto res = c.Put("/bucket/orvo/upload-rs/1/2/3/4/scaner_0000001.jpg", std::string("JPEGDATA"), "image/jpeg");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    std::string content;
    ASSERT_TRUE(server.upload("/bucket/orvo/upload-rs/1/2/3/4/scaner_0000001.jpg", content));
    EXPECT_EQ(content, "JPEGDATA");
    EXPECT_EQ(server.uploadedPaths().size(), 1u);
    auto back = c.Get("/bucket/orvo/upload-rs/1/2/3/4/scaner_0000001.jpg");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->body, "JPEGDATA");

    // The first ".." cancels "bucket" and the second climbs above the upload folder. Any status
    // but 200 passes, so the exact refusal code may change freely.
    auto bad = c.Put("/bucket/../../etc/x", std::string("x"), "text/plain");
    ASSERT_TRUE(bad);
    EXPECT_NE(bad->status, 200);
}

TEST_F(StandIn, FailStallAndExpiredSession)
{
    Route r;
    r.method = "GET";
    r.path = "/ping";
    r.body = "pong";
    server.setRoute(r);
    auto c = client();

    server.setMode(Mode::Fail);
    auto res = c.Get("/ping");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);

    server.setMode(Mode::SessionExpired);
    res = c.Get("/ping");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "{\"session\":false}");

    server.setMode(Mode::Stall, 5000);
    c.set_read_timeout(0, 200000);  // 200 ms: the stalled answer never comes in time
    res = c.Get("/ping");
    EXPECT_FALSE(res);

    server.setMode(Mode::Normal);
    // The first client still has its 200 ms read timeout, so the return to normal is checked with
    // a new one.
    auto c2 = client();
    res = c2.Get("/ping");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "pong");
    // One request each under Fail, SessionExpired, Stall and Normal: the stalled one counts too,
    // although its client gave up before any answer.
    EXPECT_EQ(server.requestsTo("/ping").size(), 4u);
}

TEST_F(StandIn, RecordsMultipartFieldsAlsoWithoutLineEndAfterClosing)
{
    const std::string b = "---------------------------7b4a6d158c9";
    // The body ends right after the closing "--", with no CRLF behind it; a parser that insists on
    // that line end would lose the fields.
    std::string body = "--" + b + "\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"a\":1}\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"exam_id\"\r\n\r\n345\r\n" + "--" + b + "--";
    auto c = client();
    auto res = c.Post("/api/up", body, ("multipart/form-data; boundary=" + b).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);  // no route, but the request was read and recorded
    auto got = server.requestsTo("/api/up");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].param("json"), "{\"a\":1}");
    EXPECT_EQ(got[0].param("exam_id"), "345");
}

// The client's "上传成功列表" page: the results posted for the exam and
// subject it asks for, each student once per post, text escaped.
TEST_F(StandIn, UploadListPageShowsThePostedResultsOfTheExamAndSubject)
{
    standin::addUploadRoutes(server);
    auto c = client();
    auto post = [&](const std::string& exam, const std::string& subject, const std::string& code) {
        // The code is pasted into the JSON unescaped, so codes passed to this helper must not
        // contain quotes or backslashes.
        const std::string json = "{\"studentCode\":\"" + code + "\",\"studentId\":\"s-" + code +
            "\",\"imgList\":[{\"key\":\"a\"},{\"key\":\"b\"}],\"questionList\":[]}";
        httplib::Params form{{"exam_id", exam}, {"subject_id", subject}, {"json", json}};
        ASSERT_EQ(c.Post(standin::kResultUploadPath, form)->status, 200);
    };
    post("E1", "3", "1001");
    post("E1", "3", "1002<b>");
    post("E1", "4", "2001");
    post("E2", "3", "3001");
    auto page = c.Get("/api/upload-list?exam_id=E1&school_id=9&token=T&subject_id=3");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
    EXPECT_NE(page->body.find("上传成功列表"), std::string::npos);
    // Of the four posts, 1001 and 1002<b> match exam E1 with subject 3; 2001 differs in subject
    // and 3001 in exam, which leaves 2.
    EXPECT_NE(page->body.find("<b id=\"count\">2</b>"), std::string::npos) << page->body;
    EXPECT_NE(page->body.find("1001"), std::string::npos);
    EXPECT_NE(page->body.find("1002&lt;b&gt;"), std::string::npos);
    EXPECT_EQ(page->body.find("2001"), std::string::npos);
    EXPECT_EQ(page->body.find("3001"), std::string::npos);
}

// Fifty uploads at once, as a paper's parallel puts come and more: every one
// connects at its first attempt (a connection dropped from a full backlog is
// tried again only after a second, past this connect bound) and lands in the
// store's folder; the request records keep none of their bytes.
TEST_F(StandIn, FiftyParallelUploadsAllLandAtTheFirstAttempt)
{
    constexpr int kUploads = 50;
    const std::string sheet(200 * 1024, 's');
    // Sized before the threads start, so each thread writes its own element without a lock and
    // nothing reallocates.
    std::vector<int> status(kUploads, 0);
    std::mutex lock;
    std::condition_variable go;
    int waiting = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < kUploads; ++i) {
        // The index is captured by value because the loop goes on changing it; everything else is
        // shared by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", server.port());
            c.set_connection_timeout(0, 900000);
            {
                std::unique_lock<std::mutex> l(lock);
                // A start gate: 49 threads sleep until the fiftieth raises the count to 50 and
                // wakes them. The predicate covers spurious wakeups and lets the last thread pass
                // straight through.
                if (++waiting == kUploads)
                    go.notify_all();
                go.wait(l, [&] { return waiting == kUploads; });
            }
            auto res = c.Put(("/bucket/sitting/" + std::to_string(i) + ".jpg").c_str(), sheet, "image/jpeg");
            // -1 marks a request that got no response at all, such as a failed connect, apart from
            // an HTTP error status.
            status[i] = res ? res->status : -1;
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kUploads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(status[i], 200);
        std::string content;
        ASSERT_TRUE(server.upload("/bucket/sitting/" + std::to_string(i) + ".jpg", content));
        EXPECT_EQ(content, sheet);
    }
    for (const auto& r : server.requests())
        EXPECT_TRUE(r.body.empty()) << r.path;
}
