#pragma once
// Shared by the store tests: a scratch scan-data root with its own program
// folder (so the store log lands there too), a manager on it, and helpers
// that seed papers, pages and students the way the saving of a paper does.
#include "store/cppsqlite3.h"
#include "store/databaseholdermanager.h"

#include "platform/process.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace storetest {

inline std::string makeTempFolder()
{
    char tmpl[] = "/tmp/storetest.XXXXXX";
    const char* made = mkdtemp(tmpl);
    return made ? std::string(made) : std::string();
}

inline void removeTree(const std::string& path)
{
    if (!path.empty() && path.rfind("/tmp/storetest.", 0) == 0)
        std::system(("chmod -R u+w '" + path + "' 2>/dev/null; rm -rf '" + path + "'").c_str());
}

inline std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

// Everything the store log holds, all files joined.
inline std::string readLog(const std::string& programFolder)
{
    std::string all;
    for (const std::string& name : listFolder(programFolder + "/wzq")) {
        std::ifstream in(programFolder + "/wzq/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        all += ss.str();
    }
    return all;
}

// The bytes of an image file as far as the folder import looks at them: the
// format's signature (and a JPEG's end marker) around any payload.
inline std::string fakeJpeg(const std::string& payload)
{
    return std::string("\xFF\xD8\xFF\xE0", 4) + payload + std::string("\xFF\xD9", 2);
}
inline std::string fakeTiff(const std::string& payload)
{
    return std::string("II*\0", 4) + payload;
}

struct Paper {
    int folder = 1;
    int state = 0;
    int retUpload = 0;
    std::string studentId = "-1";
    std::string code;
    int pages = 1;
    int quekao = 0;
    std::string scanTime = "2024-01-01 08:00:00";
    std::string uploadInfo;
};

// Inserts a paper with its pages, one answer row and one exception row per
// exception bit; returns the paper id.
inline int addPaper(CppSQLite3DB& db, const Paper& p)
{
    CppSQLite3Statement s =
        db.compileStatement("insert into student_paper (ret_upload, img_upload, student_code, paper_state, "
                            "student_id, file_name, score_total, absent, paper_type, folder_id, upload_info, "
                            "quekao_flag, scan_time) values (:ret, 0, :code, :state, :sid, '', 0, :q, 'A', "
                            ":folder, :info, :q, :time)");
    s.bind(":ret", p.retUpload);
    s.bind(":code", p.code);
    s.bind(":state", p.state);
    s.bind(":sid", p.studentId);
    s.bind(":q", p.quekao);
    s.bind(":folder", p.folder);
    s.bind(":info", p.uploadInfo);
    s.bind(":time", p.scanTime);
    s.execDML();
    int id = db.execScalar("select last_insert_rowid()");
    int lastPage = 0;
    for (int i = 0; i < p.pages; ++i) {
        CppSQLite3Statement pg =
            db.compileStatement("insert into page (identified, phy_number, student_paper_id, page_index, img_path, "
                                "img_oldpath) values (1, :i, :id, :i, :path, :path)");
        pg.bind(":i", i);
        pg.bind(":id", id);
        pg.bind(":path", "/img/" + std::to_string(id) + "_" + std::to_string(i) + ".jpg");
        pg.execDML();
        lastPage = db.execScalar("select last_insert_rowid()");
    }
    if (lastPage) {
        CppSQLite3Statement r =
            db.compileStatement("insert into result (page_id, type, answer, score, question_code, score_paper, "
                                "question_state, student_paper_id) values (:page, 4, 'A', 0, '1', 0, 0, :id)");
        r.bind(":page", lastPage);
        r.bind(":id", id);
        r.execDML();
    }
    for (int code = 0; code <= 9; ++code) {
        if (!(p.state & (1 << code)) || code == 3)
            continue;
        CppSQLite3Statement e =
            db.compileStatement("insert into exception (exception_type, exception_name, student_paper_id) "
                                "values (:c, 'x', :id)");
        e.bind(":c", code);
        e.bind(":id", id);
        e.execDML();
    }
    return id;
}

inline void addStudent(CppSQLite3DB& db, const std::string& id, const std::string& code, const std::string& name,
                       const std::string& klass)
{
    CppSQLite3Statement s =
        db.compileStatement("insert into student (student_id, student_code, class_name, school_id, grade_name, "
                            "student_name, class_id, score_total, class_name_f, grade_name_f, student_name_f) "
                            "values (:id, :code, :class, 1, :class, :name, 7, 0, :class, :class, :name)");
    s.bind(":id", id);
    s.bind(":code", code);
    s.bind(":class", klass);
    s.bind(":name", name);
    s.execDML();
}

// Starts a helper process that touches <programFolder>/ready once its store
// is open; returns its pid when it has (or has ended before).
inline int64_t startReadyChild(const std::string& exe, const std::string& programFolder,
                               const std::vector<std::string>& args)
{
    const std::string ready = programFolder + "/ready";
    ::unlink(ready.c_str());
    const int64_t pid = platform::startProcess(exe, args);
    EXPECT_GT(pid, 0);
    for (int i = 0; i < 50000 && !platform::fileExists(ready); ++i) {
        if (::kill(pid_t(pid), 0) != 0)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return pid;
}

inline int count(CppSQLite3DB& db, const std::string& sql)
{
    return db.execScalar(sql.c_str());
}

// A scratch root with a manager on it; the store log goes to <tmp>/prog/wzq.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmp = makeTempFolder();
        ASSERT_FALSE(tmp.empty());
        program = tmp + "/prog";
        root = tmp + "/data";
        platform::makeFolders(program);
        platform::makeFolders(root);
        platform::setProgramFolder(program);
        restart();
    }
    // A new manager on the same root, as at the next start of the program.
    void restart()
    {
        manager.reset();
        manager = std::make_unique<CDataBaseHolderManager>();
        manager->setRootFolder(root);
        ASSERT_EQ(manager->init(), 0);
    }
    void TearDown() override
    {
        manager.reset();
        platform::setProgramFolder("");
        removeTree(tmp);
    }
    // The subject's connection, opened through the manager.
    CppSQLite3DB& subjectDb(int subject)
    {
        CDataBaseHolder* h = manager->getOrOpenDataBaseHolder(subject);
        EXPECT_NE(h, nullptr);
        return *h->getDB();
    }
    // The connection's lock, taken as the library's threads take it: a read
    // on the connection while a worker is inside a transaction on it would
    // see rows that are not committed yet.
    std::unique_lock<std::recursive_mutex> lockSubject(int subject)
    {
        return std::unique_lock<std::recursive_mutex>(*manager->getOrOpenDataBaseHolder(subject)->getLock());
    }
    int addBatch(int subject, int uploadState = 0)
    {
        std::string created;
        int id = manager->insertFolder(subject, root + "/scan", created);
        if (uploadState)
            manager->setFolderUploadState(id, uploadState);
        return id;
    }

    std::string tmp, program, root;
    std::unique_ptr<CDataBaseHolderManager> manager;
};

}  // namespace storetest
