// A teacher's fixes killed in the middle: at the step named (a paper settled
// and its batch not yet reopened; a merged paper written and its papers not
// yet deleted) and at random moments. After each kill the program starts
// again and uploads, and what reaches the stand-in server is counted: every
// paper the store holds as settled arrives once, as the store holds it, and
// no paper arrives both on its own and merged.
#include "pipeline/imguploader.h"
#include "pipeline/taskpool.h"
#include "pipeline/uploaderrorpaper.h"
#include "platform/process.h"
#include "store/storelog.h"

#include "uploadroadfixture.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <thread>

using namespace uploadtest;

namespace {

constexpr int kSubject = 61;
// Papers seeded per kind (the pair kinds seed this many pairs).
constexpr int kPerKind = 3;

const char* const kKinds[] = {"update", "replace",  "answers",  "subject", "fill",
                              "accept", "reupload", "conflict", "merge"};

// How many times a round's fixes reach the step the child may die at.
int stepsOf(const std::string& kinds, const std::string& step)
{
    int n = 0;
    for (const char* kind : kKinds) {
        if (("," + kinds + ",").find("," + std::string(kind) + ",") == std::string::npos)
            continue;
        const std::string k = kind;
        if (step == "merge inserted")
            n += k == "merge" ? kPerKind : 0;
        else
            n += k == "merge" ? 0 : kPerKind;
    }
    return n;
}

class FixCrashTest : public UploadRoadFixture {
protected:
    void TearDown() override
    {
        while (TaskPool::GetInstance()->getTaskState(kSubject) != -1)
            TaskPool::GetInstance()->removeTask(kSubject);
        UploadRoadFixture::TearDown();
    }

    // A fresh store holding kPerKind papers of every kind, each paper (each
    // pair) in a batch of its own that an earlier upload run closed, so that
    // every fix is the one that must reopen its batch.
    void seedRound()
    {
        manager.reset();
        root = tmp + "/round" + std::to_string(++round_);
        platform::makeFolders(root);
        restart();
        initCloud();
        CppSQLite3DB& db = subjectDb(kSubject);
        db.execDML("insert into question_std (question_code, question_type) values ('1', 2)");
        int n = 0;
        int batch = 0;
        auto add = [&](const std::string& kind, int state, const std::string& code, const std::string& student,
                       int ret = 0) {
            // The second of a pair joins the first's batch.
            if (kind.find(":drop") == std::string::npos && kind.find(":second") == std::string::npos)
                batch = addBatch(kSubject, DATABASE_UPLOADED);
            if (student != "-1" &&
                db.execScalar(("select count(*) from student where student_id = '" + student + "'").c_str()) == 0)
                storetest::addStudent(db, student, code, "学生" + student, "一班");
            storetest::Paper p;
            p.folder = batch;
            p.state = state;
            p.code = code;
            p.studentId = student;
            p.retUpload = ret;
            p.pages = 2;
            const int id = storetest::addPaper(db, p);
            const std::string dir = root + "/papers/" + std::to_string(id);
            platform::makeFolders(dir);
            for (int page = 0; page < 2; ++page) {
                const std::string image = dir + "/" + std::to_string(page + 1) + ".jpg";
                std::ofstream(image, std::ios::binary) << imageBytes(id * 10 + page);
                CppSQLite3Statement s = db.compileStatement(
                    "update page set img_path = :p, img_oldpath = :p where student_paper_id = :id and "
                    "page_index = :i");
                s.bind(":p", image);
                s.bind(":id", id);
                s.bind(":i", page);
                s.execDML();
            }
            CppSQLite3Statement s = db.compileStatement(
                "update student_paper set paper_code = :kind, file_name = :dir where student_paper_id = :id");
            s.bind(":kind", kind);
            s.bind(":dir", dir);
            s.bind(":id", id);
            s.execDML();
            return id;
        };
        for (int i = 0; i < kPerKind; ++i) {
            const std::string k = std::to_string(++n);
            add("update", 16, "", "-1");
            add("replace", 64, "R" + k, "sr" + k);
            add("answers", 256, "A" + k, "sa" + k);
            add("subject", 512, "B" + k, "sb" + k);
            add("fill", 256, "F" + k, "sf" + k);
            add("accept", 64 + 32, "C" + k, "sc" + k);
            add("reupload", 0, "U" + k, "sq" + k, 3);
            add("conflict:keep", 64, "K" + k, "sk" + k);
            add("conflict:drop", 64, "K" + k, "sk" + k);
            add("merge:first", 1, "", "-1");
            add("merge:second", 128, "", "-1");
        }
        manager.reset();  // the child owns the store while it runs
    }

    int64_t startChild(const std::string& kinds, const std::string& step = "", int nth = 0)
    {
        std::vector<std::string> args = {program, root, std::to_string(kSubject), kinds};
        if (!step.empty()) {
            args.push_back(step);
            args.push_back(std::to_string(nth));
        }
        return storetest::startReadyChild(FIX_CHILD, program, args);
    }

    // The next start of the program, then one upload of every batch and of
    // the merged papers; true when both ended.
    bool restartAndUpload()
    {
        restart();
        initCloud();
        server.clearRequests();
        RecordingWindow window;
        CImgUploader uploader;
        uploader.setStore(manager.get());
        uploader.setHwnd(window.hwnd());
        if (!uploader.Start())
            return false;
        TaskPool::GetInstance()->addTask(kSubject);
        bool ended = window.waitForCount(WM_IDENTIFOR_UPLOAD_SUBJECT_END, 1, 60000);
        CUpLoadErrorPaper merged;
        merged.setStore(manager.get());
        const int started = merged.Start(window.hwnd(), kSubject);
        if (started == 0)
            ended = window.waitForCount(WM_ERROR_PAPER_UPLOAD_END, 1, 60000) && ended;
        else
            ended = ended && started == -3;
        merged.Stop();
        return ended;
    }

    // What must hold after the later run; the number of failed checks, each
    // reported.
    int checkDelivered(const std::string& what)
    {
        int failed = 0;
        auto expect = [&](bool holds, const std::string& why) {
            if (!holds) {
                ADD_FAILURE() << what << ": " << why;
                ++failed;
            }
        };
        CppSQLite3DB& db = subjectDb(kSubject);
        std::map<int, std::vector<Json::Value>> results;
        for (const auto& r : server.requestsTo(standin::kResultUploadPath)) {
            const Json::Value json = parseJson(r.param("json"));
            results[json["studentPaperId"].asInt()].push_back(json);
        }
        std::multiset<std::string> students;  // every student the server got a paper of
        CppSQLite3Query q =
            db.execQuery("select p.student_paper_id, p.paper_state, p.ret_upload, p.student_id, p.student_code, "
                         "(select answer from result r where r.student_paper_id = p.student_paper_id and "
                         "r.question_code = '1'), exists (select 1 from student s where s.student_id = p.student_id) "
                         "from student_paper p");
        for (; !q.eof(); q.nextRow()) {
            const std::string paper = "paper " + std::to_string(q.getIntField(0));
            // A failed upload waits for the teacher's re-upload.
            const bool ready = q.getIntField(1) == 0 && q.getIntField(6) == 1 && q.getIntField(2) != 3;
            auto arrived = results.find(q.getIntField(0));
            if (!ready) {
                expect(arrived == results.end(), paper + ": an unsettled paper was sent");
                expect(q.getIntField(2) != 2, paper + ": an unsettled paper is marked sent");
                continue;
            }
            expect(q.getIntField(2) == 2, paper + ": settled, but not sent");
            if (arrived == results.end()) {
                expect(false, paper + ": settled, but the server never got it");
                continue;
            }
            expect(arrived->second.size() == 1, paper + ": sent " + std::to_string(arrived->second.size()) + " times");
            const Json::Value& json = arrived->second.back();
            expect(json["studentId"].asString() == q.getStringField(3), paper + ": sent with another student");
            expect(json["studentCode"].asString() == q.getStringField(4), paper + ": sent with another number");
            expect(json["questionList"].size() == 1 &&
                       json["questionList"][0]["answer"].asString() == q.getStringField(5),
                   paper + ": sent with other answers");
            students.insert(q.getStringField(3));
        }
        q.finalize();
        std::map<std::string, int> mergedAtServer;
        for (const auto& r : server.requestsTo(standin::kErrorPaperUploadPath))
            ++mergedAtServer[parseJson(r.param("json"))["studentId"].asString()];
        CppSQLite3Query m = db.execQuery("select student_id, imgs, ret_upload, pages_count from upload_error");
        for (; !m.eof(); m.nextRow()) {
            const std::string student = m.getStringField(0);
            expect(m.getIntField(2) == 2, "merged paper of " + student + ": not sent");
            expect(mergedAtServer[student] == 1, "merged paper of " + student + ": not sent once");
            expect(m.getIntField(3) == 4, "merged paper of " + student + ": not all its pages");
            std::vector<std::string> images;
            SplitString(m.getStringField(1), ";", images);
            for (const std::string& image : images) {
                CppSQLite3Statement s = db.compileStatement("select count(*) from page where img_path = :p");
                s.bind(":p", image);
                expect(CppSQLite3Query(s.execQuery()).getIntField(0) == 0,
                       image + ": the sheet is both merged and a paper of its own");
            }
            students.insert(student);
        }
        for (const std::string& student : students)
            expect(students.count(student) == 1, student + " was delivered twice");
        CppSQLite3Query open = manager->getDB()->execQuery("select folder_id from folder where upload_state <> 3");
        expect(open.eof(), "a batch was left open");
        return failed;
    }

    // Kills: at the step named (n-th time), or after `delay` seconds.
    struct Tally {
        int tried = 0, landed = 0, survived = 0;  // landed: the child was still at work
    };
    void killedRound(const std::string& kinds, Tally& tally, const std::string& step, int nth, double delay)
    {
        seedRound();
        const int64_t pid = startChild(kinds, step, nth);
        if (step.empty()) {
            std::this_thread::sleep_for(std::chrono::duration<double>(delay));
            ::kill(pid_t(pid), SIGKILL);
        }
        const int code = platform::waitProcess(pid, 60000);
        if (!step.empty())
            EXPECT_EQ(code, 128 + SIGKILL) << "the child reached " << step << " " << nth << " times";
        ++tally.tried;
        tally.landed += code == 128 + SIGKILL;
        if (!restartAndUpload()) {
            ADD_FAILURE() << "the later run did not end";
            return;
        }
        if (checkDelivered(kinds + (step.empty() ? " killed at random" : " killed at " + step)) == 0)
            ++tally.survived;
    }

    int round_ = 0;
};

TEST_F(FixCrashTest, AKilledFixNeverStrandsOrDoublesAPaper)
{
    // FIXCRASH_ROUNDS: random kills per kind (a longer run for a report).
    const char* rounds = std::getenv("FIXCRASH_ROUNDS");
    const int randomKills = rounds ? std::max(1, std::atoi(rounds)) : 3;
    std::mt19937 random(20250301);
    std::vector<std::string> cases(std::begin(kKinds), std::end(kKinds));
    std::string all;
    for (const char* kind : kKinds)
        all += std::string(all.empty() ? "" : ",") + kind;
    cases.push_back(all);
    for (const std::string& kinds : cases) {
        SCOPED_TRACE(kinds);
        // Uncut, for its length, and as the check that every fix succeeds.
        seedRound();
        const int64_t pid = startChild(kinds);
        const auto begun = std::chrono::steady_clock::now();  // the fixes begin once the store is open
        ASSERT_EQ(platform::waitProcess(pid, 60000), 0) << "every fix succeeds";
        const double full = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        ASSERT_TRUE(restartAndUpload());
        ASSERT_EQ(checkDelivered(kinds + " uncut"), 0);

        Tally named, merged, randomly;
        // At every place in the run where the step is reached.
        for (int nth = 1; nth <= stepsOf(kinds, "fix committed"); ++nth)
            killedRound(kinds, named, "fix committed", nth, 0);
        for (int nth = 1; nth <= stepsOf(kinds, "merge inserted"); ++nth)
            killedRound(kinds, merged, "merge inserted", nth, 0);
        std::uniform_real_distribution<double> when(0.0, full);
        for (int i = 0; i < randomKills; ++i)
            killedRound(kinds, randomly, "", 0, when(random));
        std::printf("%s: killed between the commits %d, survived %d; mid-merge %d, survived %d; at random %d "
                    "(%d while at work), survived %d\n",
                    kinds.c_str(), named.tried, named.survived, merged.tried, merged.survived, randomly.tried,
                    randomly.landed, randomly.survived);
    }
}

}  // namespace
