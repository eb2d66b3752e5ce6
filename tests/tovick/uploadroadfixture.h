/*
 * Gives a test one local server that plays both the marking service and the object store. SetUp
 * starts it first, because its port goes into the cloud kit's host and its base URL into the
 * library settings. A test then seeds papers with addReadyPaper, runs an upload, and reads the
 * outcome back from student_paper through paperInt and paperText. Image content depends only on
 * paper id and image position, so expected bytes can be computed again instead of stored. The
 * settings and the cloud kit outlive a fixture object, so TearDown resets both.
 */
#pragma once
// A scratch store, the stand-in marking server and object store, the cloud
// kit pointed at it, the library's upload settings pointed at both, and
// helpers that seed recognised papers with their page images.
#include "pipeline/librarysettings.h"

#include "markingroutes.h"
#include "standinserver.h"
#include "storetestsupport.h"
#include "ucloudsdk.h"
#include "uploadtestsupport.h"
#include "uploadtestvalues.h"

#include <json/json.h>

#include <fstream>
#include <memory>

namespace uploadtest {

// Byte i is (i * 13 + seed * 29) % 251, so the same seed gives the same image: seed 10 starts with
// 39, then 52. Seeds that differ by a multiple of 251 give equal content.
inline std::string imageBytes(int seed, size_t size = 2000)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = char((i * 13 + size_t(seed) * 29) % 251);
    return s;
}

inline Json::Value parseJson(const std::string& text)
{
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    return root;
}

class UploadRoadFixture : public storetest::StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // A failed ASSERT leaves SetUp at once, and googletest then skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(server.start());
        standin::addUploadRoutes(server);
        server.setCloudKeys(kCloudPublicKey, kCloudPrivateKey);
        initCloud();
        updateLibrarySettings([this](LibrarySettings& s) {
            s.serverUrl = wide(server.baseUrl());
            s.uploadUrl = wide(server.baseUrl() + standin::kResultUploadPath);
            s.examId = wide(kExam);
            s.schoolId = wide(kSchool);
            s.sessionId = L"session-token";
            s.bucketName = kBucket;
            s.objectUrlPrefix = kUrlPrefix;
        });
    }
    void TearDown() override
    {
        updateLibrarySettings([](LibrarySettings& s) { s = LibrarySettings(); });
        ufile_sdk_cleanup();
        StoreFixture::TearDown();
    }
    // Points the cloud kit at the stand-in (again after a store was closed,
    // which cleans the kit up).
    void initCloud()
    {
        set_upload_company(0);
        // Kept in a named variable because c takes host.c_str(), which must stay valid until
        // ufile_sdk_initialize has returned.
        std::string host = "http://localhost:" + std::to_string(server.port());
        ufile_config c{kCloudPublicKey, kCloudPrivateKey, host.c_str(), "api.example.invalid", 0, "ap-beijing", 0};
        ASSERT_EQ(ufile_sdk_initialize(c, 0).code, 0);
    }
    // Widens byte by byte, which is right only for ASCII, such as the URLs and ids used here.
    static std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

    // A recognised paper of the batch with a student and images in a folder
    // of its own; returns the paper id.
    int addReadyPaper(int subject, int folder, const std::string& studentId,
                      const std::vector<std::string>& images = {"1.jpg", "2.JPG"}, int quekao = 0)
    {
        CppSQLite3DB& db = subjectDb(subject);
        // Adds the question once per subject, so a second paper in the same subject finds the row
        // already there.
        if (db.execScalar("select count(*) from question_std") == 0)
            db.execDML("insert into question_std (question_code, question_type) values ('1', 2)");
        storetest::addStudent(db, studentId, "c" + studentId, "学生" + studentId, "一班");
        storetest::Paper p;
        p.folder = folder;
        p.studentId = studentId;
        p.code = "c" + studentId;
        p.quekao = quekao;
        int id = storetest::addPaper(db, p);
        // Subject and paper id together name the folder, as in papers/3_5 for paper 5 of subject
        // 3; ids from different subject databases may coincide.
        std::string dir = tmp + "/papers/" + std::to_string(subject) + "_" + std::to_string(id);
        platform::makeFolders(dir);
        // The seed is id * 10 + i, so the second image of paper 4 uses 41; past ten images a paper
        // would run into the next id's seeds. Each temporary stream closes at the end of its
        // statement, so the file is complete before the next step.
        for (size_t i = 0; i < images.size(); ++i)
            std::ofstream(dir + "/" + images[i], std::ios::binary) << imageBytes(id * 10 + int(i));
        // The row has to exist before this update, since its id names the folder that file_name
        // now points to.
        CppSQLite3Statement s =
            db.compileStatement("update student_paper set file_name = :dir, paper_code = 'PC', picFlag = '1', "
                                "score_total = 12.5 where student_paper_id = :id");
        s.bind(":dir", dir);
        s.bind(":id", id);
        s.execDML();
        return id;
    }
    // The object key folder of a student's images.
    std::string keyPrefix(int subject, const std::string& studentId)
    {
        // Subject 3 and student "7" give orvo/upload-rs/E88/S12/3/7/, with the closing slash, so a
        // file name can be appended directly.
        return std::string("orvo/upload-rs/") + kExam + "/" + kSchool + "/" + std::to_string(subject) + "/" +
            studentId + "/";
    }
    int paperInt(int subject, int paperId, const char* column)
    {
        // The column text is pasted into the SQL, so it must be a column name or expression, not a
        // value.
        return subjectDb(subject).execScalar((std::string("select ") + column +
                                              " from student_paper where student_paper_id = " + std::to_string(paperId))
                                                 .c_str());
    }
    std::string paperText(int subject, int paperId, const char* column)
    {
        CppSQLite3Query q =
            subjectDb(subject).execQuery((std::string("select ") + column +
                                          " from student_paper where student_paper_id = " + std::to_string(paperId))
                                             .c_str());
        return q.eof() ? std::string("<none>") : std::string(q.getStringField(0));
    }

    standin::StandInServer server;
};

}  // namespace uploadtest
