// The road killed while it recognises and uploads at once: after the restart
// every paper of the batch is recognised once and uploaded once, none lost,
// none doubled.
#include "platform/process.h"

#include "scanroadfixture.h"
#include "uploadroadfixture.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using namespace uploadtest;

namespace {

constexpr int kSubject = 41;
constexpr int kPapers = 24;
// The longest a child may take to read and send the whole batch: a bound for
// a hang only, far beyond a sanitized build on a loaded machine.
constexpr int kChildMs = 1200000;

class RoadCrashTest : public UploadRoadFixture {
protected:
    int64_t startChild(const char* how)
    {
        return platform::startProcess(
            ROADKILL_CHILD, {program, root, server.baseUrl(), std::to_string(kSubject), tmp + "/sheets", how});
    }
    // Result uploads the server has received, by paper id.
    std::map<int, std::vector<std::string>> resultsAtServer()
    {
        std::map<int, std::vector<std::string>> byPaper;
        for (const auto& r : server.requestsTo(standin::kResultUploadPath)) {
            const Json::Value json = parseJson(r.param("json"));
            byPaper[json["studentPaperId"].asInt()].push_back(json["studentCode"].asString());
        }
        return byPaper;
    }
    // The server knows every paper's student.
    void knowStudents(const std::vector<scanroad::RoadPaper>& papers)
    {
        std::string data;
        int id = 500;
        for (const scanroad::RoadPaper& p : papers)
            data += std::string(data.empty() ? "" : ",") + "{\"student_card\":\"" + p.examNumber +
                "\",\"student_id\":\"" + std::to_string(++id) +
                "\",\"student_name\":\"S\",\"class_name\":\"C1\",\"school_id\":1,\"class_id\":7}";
        server.setRoute(standin::makeRoute("POST", "/api/get-student", "{\"status\":1,\"data\":[" + data + "]}"));
    }
    // The sheets in a folder of their own, the students known, no fill
    // exceptions, and slow result replies, so that uploads are in flight
    // while papers are read; the child then owns the store.
    scanroad::RoadBatch prepareRoad()
    {
        // The template's own images stay out of the folder the road takes.
        scanroad::RoadBatch batch = scanroad::makeRoadBatch(tmp + "/gen", kPapers, {});
        std::filesystem::create_directories(tmp + "/sheets");
        for (const std::string& image : batch.images)
            std::filesystem::rename(image, tmp + "/sheets/" + std::filesystem::path(image).filename().string());
        knowStudents(batch.papers);
        // Blank choices are not what this test is about: no fill exceptions.
        std::ofstream(program + "/config.ini") << "[GLOBAL]\nlimiterror=1000\n";
        server.setRoute(
            standin::makeRoute("POST", standin::kResultUploadPath, R"({"status":1})", 200, standin::kJsonType, 300));
        manager.reset();
        return batch;
    }
};

TEST_F(RoadCrashTest, KilledWhileRecognisingAndUploadingEveryPaperEndsOnceInTheStoreAndOnceAtTheServer)
{
    // The child holds recognition while a few read papers wait for the
    // slow replies, so the kills land with papers read but not sent, and
    // papers not yet read, however fast the engine reads.
    const scanroad::RoadBatch batch = prepareRoad();

    // Killed twice in the middle: once a few papers have reached the
    // server, and again a few papers later.
    int kills = 0;
    for (const size_t arrivedBeforeKill : {size_t(2), size_t(6)}) {
        SCOPED_TRACE(arrivedBeforeKill);
        const int64_t pid = startChild(kills == 0 ? "import" : "resume");
        ASSERT_GT(pid, 0);
        bool ended = false;
        for (int i = 0; i < 6000 && !ended; ++i) {
            if (server.requestsTo(standin::kResultUploadPath).size() >= arrivedBeforeKill)
                break;
            ended = ::kill(pid_t(pid), 0) != 0;
            Sleep(20);
        }
        ::kill(pid_t(pid), SIGKILL);
        EXPECT_EQ(platform::waitProcess(pid, 60000), 128 + SIGKILL) << "the child ran until killed";
        ++kills;

        // What survived: the papers stored so far are each stored once, and
        // a paper marked uploaded did reach the server.
        restart();
        CppSQLite3DB& db = subjectDb(kSubject);
        EXPECT_EQ(db.execScalar("select count(*) from student_paper"),
                  db.execScalar("select count(distinct student_code) from student_paper"));
        const auto arrived = resultsAtServer();
        CppSQLite3Query q = db.execQuery("select student_paper_id from student_paper where ret_upload = 2");
        for (; !q.eof(); q.nextRow())
            EXPECT_TRUE(arrived.count(q.getIntField(0))) << "marked uploaded, but the server never got it";
        const int stored = db.execScalar("select count(*) from student_paper");
        EXPECT_LT(stored, kPapers) << "the kill came after the whole batch was read";
        std::printf("kill %d: %d papers stored, %d marked uploaded, %zu papers at the server\n", kills, stored,
                    db.execScalar("select count(*) from student_paper where ret_upload = 2"), arrived.size());
        manager.reset();
    }

    // The next start takes up the rest of the batch and of the upload.
    const int64_t pid = startChild("resume");
    ASSERT_GT(pid, 0);
    ASSERT_EQ(platform::waitProcess(pid, kChildMs), 0) << "the last run ends with every paper sent";

    restart();
    CppSQLite3DB& db = subjectDb(kSubject);
    // Recognised once each: one stored paper per sheet of the batch, under
    // its own exam number, and every image of the batch consumed.
    std::set<std::string> expected;
    for (const scanroad::RoadPaper& p : batch.papers)
        expected.insert(p.examNumber);
    std::multiset<std::string> stored;
    std::map<std::string, int> paperOf;
    CppSQLite3Query q =
        db.execQuery("select student_paper_id, student_code, ret_upload, paper_state, student_id from student_paper");
    for (; !q.eof(); q.nextRow()) {
        stored.insert(q.getStringField(1));
        paperOf[q.getStringField(1)] = q.getIntField(0);
        EXPECT_EQ(q.getIntField(2), 2) << q.getStringField(1) << " uploaded; state " << q.getIntField(3) << ", student "
                                       << q.getStringField(4);
    }
    EXPECT_EQ(stored, std::multiset<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(manager->getDB()->execScalar("select count(*) from file where state = 2"), 2 * kPapers);

    // Uploaded once each: the server holds one paper per exam number, the one
    // the store holds. A result the server got just before a kill, and whose
    // mark the kill lost, is sent again under the same paper, no new paper.
    const auto arrived = resultsAtServer();
    EXPECT_EQ(arrived.size(), size_t(kPapers));
    size_t results = 0;
    for (const auto& [paper, codes] : arrived) {
        results += codes.size();
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), 1u) << "paper " << paper;
        EXPECT_EQ(paperOf[codes.front()], paper) << codes.front() << " is sent as the paper the store holds";
    }
    EXPECT_LE(results, size_t(kPapers + kills)) << "at most the paper in flight at each kill is sent again";
    std::printf("after the restart: %zu papers stored, %zu at the server in %zu result uploads\n", stored.size(),
                arrived.size(), results);
    EXPECT_EQ(manager->getPiciUploadState(kSubject, manager->getDB()->execScalar("select max(folder_id) from folder")),
              3);
}

// A program that returns from main while the library recognises and
// uploads ends cleanly: the library stops its threads before the end of the
// process destroys what they use (else the heap is corrupted: an abort or a
// segmentation fault, or AddressSanitizer's report and exit code). Nothing
// is lost either: the next start sends every paper once.
TEST_F(RoadCrashTest, ReturningFromMainWhileRecognisingAndUploadingEndsCleanly)
{
    prepareRoad();
    for (const char* how : {"exit-held", "exit-running"}) {
        SCOPED_TRACE(how);
        const int64_t pid = startChild(how);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(platform::waitProcess(pid, kChildMs), 0) << "the child returned from main and ended cleanly";
    }
    const int64_t pid = startChild("resume");
    ASSERT_GT(pid, 0);
    ASSERT_EQ(platform::waitProcess(pid, kChildMs), 0) << "the next start sends every paper";
    const auto arrived = resultsAtServer();
    EXPECT_EQ(arrived.size(), size_t(kPapers));
    for (const auto& [paper, codes] : arrived)
        EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), 1u) << "paper " << paper;
}

}  // namespace
