// Scan batches and image files: a batch from a folder of images, one from a
// scanner, handing images out for recognition, re-opening and deletion.
#include "windowmessages.h"

#include "storetestsupport.h"

#include <fstream>
#include <regex>
#include <sys/stat.h>

using namespace storetest;

namespace {

// The helpers work on whole files and whole result sets, so a test can compare everything the
// store left behind with one expected value. The rows come from the manager's own database, which
// holds folder and file; papers, pages, results and exceptions lie in a database per subject and
// are counted through subjectDb.
class StoreBatchTest : public StoreFixture {
protected:
    void writeFile(const std::string& path, const std::string& bytes)
    {
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before an import reads them. Binary mode keeps them unchanged for the later comparison.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Returns each field as text, whatever its column type, so a count of five compares as "5" and
    // a null as "<null>", which cannot be mistaken for an empty string.
    std::vector<std::vector<std::string>> rows(const std::string& sql)
    {
        std::vector<std::vector<std::string>> out;
        CppSQLite3Query q = manager->getDB()->execQuery(sql.c_str());
        for (; !q.eof(); q.nextRow()) {
            std::vector<std::string> row;
            for (int i = 0; i < q.numFields(); ++i)
                row.push_back(q.getStringField(i, "<null>"));
            out.push_back(row);
        }
        return out;
    }
};

TEST_F(StoreBatchTest, AFolderOfImagesBecomesABatchOfCopies)
{
    // A name with quotes and SQL in it is stored as it is.
    const std::string chosen = tmp + "/it's \"scans\"; drop table folder;--";
    // This makes the chosen folder and, inside it, a subfolder named like an image. An import that
    // went by the name alone would count it, and the total would be 6 instead of 5.
    ASSERT_TRUE(platform::makeFolders(chosen + "/sub.jpg"));
    // Letter case of the extension does not matter; other files are skipped.
    std::vector<std::string> jpgs = {"a.JPG", "b'1.jpg", "c%_.Jpg"};
    std::vector<std::string> tifs = {"d.tif", "e.TIF"};
    for (const std::string& n : jpgs)
        writeFile(chosen + "/" + n, fakeJpeg(std::string(5000, 'j') + n));
    for (const std::string& n : tifs)
        writeFile(chosen + "/" + n, fakeTiff(n));
    writeFile(chosen + "/notes.txt", "x");
    writeFile(chosen + "/x.jpeg", "x");

    FILE_INFO_MSG request;
    request.file_path = chosen;
    request.subject = 6;
    ASSERT_EQ(manager->insertScanFile(6, &request), 0);
    EXPECT_GT(request.folder_id, 0);
    EXPECT_EQ(request.total, 5);
    EXPECT_EQ(request.done, 0);
    EXPECT_EQ(request.state, 0);
    EXPECT_TRUE(
        std::regex_match(request.create_time, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")));
    EXPECT_NE(manager->getDataBaseHolder(6), nullptr) << "opened for the result handler";

    // The order of these columns matters: temp_path is the seventh, so the work folder is read
    // below as folder[0][6].
    auto folder = rows("select state, total, count, subject, upload_state, file_path, temp_path, "
                       "create_time from folder");
    ASSERT_EQ(folder.size(), 1u);
    const std::string work = folder[0][6];
    EXPECT_EQ(folder[0], (std::vector<std::string>{"0", "5", "0", "6", "0", chosen, work, request.create_time}));
    // The work folder is named by 17 digits under the subject's folder. The root becomes part of a
    // pattern, so its dots are escaped to match only themselves; other pattern characters in the
    // root are not escaped.
    EXPECT_TRUE(
        std::regex_match(work, std::regex(std::regex_replace(root + "/6/", std::regex("[.]"), "\\.") + "[0-9]{17}")))
        << work;

    // Rows are expected in id order, a to c and then d and e. The names sort the same way across
    // both lists, so this order fits sorting by name as well as taking jpg before tif.
    std::vector<std::string> expected;
    for (const std::string& n : jpgs)
        expected.push_back(work + "/" + n);
    for (const std::string& n : tifs)
        expected.push_back(work + "/" + n);
    std::vector<std::string> stored;
    for (auto& r : rows("select file_path_name, state, folder_id from file order by id")) {
        EXPECT_EQ(r[1], "0");
        EXPECT_EQ(r[2], std::to_string(request.folder_id));
        stored.push_back(r[0]);
    }
    EXPECT_EQ(stored, expected);
    for (const std::string& n : jpgs)
        EXPECT_EQ(readFile(work + "/" + n), fakeJpeg(std::string(5000, 'j') + n));
    for (const std::string& n : tifs)
        EXPECT_EQ(readFile(work + "/" + n), fakeTiff(n));
    EXPECT_EQ(listFolder(work).size(), 5u);
    // Eight entries: three jpg, two tif, notes.txt, x.jpeg and the subfolder.
    EXPECT_EQ(listFolder(chosen).size(), 8u) << "the chosen folder is left as it was";

    // Recognition gets the copies.
    std::vector<std::string> paths;
    int folderId = 0;
    EXPECT_EQ(manager->getFilesBySubject(6, paths, folderId), 5);
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(folderId, request.folder_id);
}

TEST_F(StoreBatchTest, AnEmptyFolderMakesAnEmptyBatchThatEndsAtOnce)
{
    ASSERT_TRUE(platform::makeFolders(tmp + "/empty"));
    FILE_INFO_MSG request;
    request.file_path = tmp + "/empty";
    ASSERT_EQ(manager->insertScanFile(2, &request), 0);
    EXPECT_EQ(request.total, 0);
    EXPECT_EQ(rows("select count(*) from file")[0][0], "0");

    // The entry already in the list shows that getFilesBySubject does not clear it, so a caller
    // that reuses a list must empty it first. The result 0 still names a batch, unlike -1, which
    // means none was waiting.
    std::vector<std::string> paths = {"kept"};
    int folderId = 0;
    EXPECT_EQ(manager->getFilesBySubject(2, paths, folderId), 0);
    EXPECT_EQ(folderId, request.folder_id);
    EXPECT_EQ(paths, std::vector<std::string>{"kept"});
    // The call that found no image to hand out also moved the batch to state 2, which is why the
    // next call no longer picks it.
    EXPECT_EQ(rows("select state from folder")[0][0], "2");
    // Nothing waits any more: -1, and the newest recognised batch.
    folderId = 0;
    EXPECT_EQ(manager->getFilesBySubject(2, paths, folderId), -1);
    EXPECT_EQ(folderId, request.folder_id);
    folderId = 77;
    EXPECT_EQ(manager->getFilesBySubject(3, paths, folderId), -1);
    EXPECT_EQ(folderId, 77) << "a subject without batches leaves the id alone";
}

TEST_F(StoreBatchTest, AScannerBatchCountsItsPagesAndIsHandedOutToItsSubjectOnly)
{
    std::string created;
    // The other subject's batch is made first and so has the lower id. Picking the oldest batch
    // without looking at the subject would hand out this one.
    int other = manager->insertFolder(9, "/scan/other", created);
    int batch = manager->insertFolder(8, "/scan/out", created);
    ASSERT_GT(batch, other);
    EXPECT_FALSE(created.empty());
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(manager->insertFile(batch, "/scan/out/scaner_000000" + std::to_string(page) + ".jpg", page), 0);
    // This name also ends in 1.jpg, so the update further down marks it recognised too. A count
    // that ignored the batch would then give 3 instead of 2.
    manager->insertFile(other, "/scan/other/scaner_0000001.jpg", 1);

    std::vector<FILE_INFO> info;
    EXPECT_EQ(manager->getFilesInfo(8, info), 1);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].folder_id, batch);
    // insertFolder was given no number of pages; the total comes from the pages inserted after it.
    EXPECT_EQ(info[0].total, 3);
    EXPECT_EQ(info[0].done, 0);
    EXPECT_EQ(info[0].state, 1);
    EXPECT_EQ(info[0].upload_state, 0);
    EXPECT_EQ(info[0].file_path, "/scan/out");
    EXPECT_EQ(info[0].create_time, created);

    std::vector<std::string> paths;
    int folderId = 0;
    EXPECT_EQ(manager->getFilesBySubject(8, paths, folderId), 3);
    EXPECT_EQ(folderId, batch);
    EXPECT_EQ(paths.front(), "/scan/out/scaner_0000001.jpg");

    // Two pages recognised: done counts them, and only the third still waits.
    manager->getDB()->execDML("update file set state = 2 where file_path_name like '%1.jpg' or "
                              "file_path_name like '%2.jpg'");
    info.clear();
    manager->getFilesInfo(8, info);
    manager->getFilesInfo(8, info);  // appended, not replaced
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].done, 2) << "the other subject's recognised page is not counted";
    paths.clear();
    // Page 3 was handed out before and comes again, because handing out does not mark an image.
    // Only its file state takes it off the list, as the update did for pages 1 and 2.
    EXPECT_EQ(manager->getFilesBySubject(8, paths, folderId), 1);
    EXPECT_EQ(paths, std::vector<std::string>{"/scan/out/scaner_0000003.jpg"});

    std::string log = readLog(program);
    EXPECT_NE(log.find("getFilesInfo"), std::string::npos);
    // The search is for the exact text, without spaces around the equals sign and with the batch
    // id filled in, so rewording this query in the store breaks the test.
    EXPECT_NE(log.find("select count(*) from file where folder_id=" + std::to_string(batch)), std::string::npos);
}

TEST_F(StoreBatchTest, UploadStatesOfABatch)
{
    int a = addBatch(1);
    int b = addBatch(2);
    EXPECT_EQ(manager->setFolderUploadState(a, DATABASE_UPLOADING), 0);
    EXPECT_EQ(manager->getPiciUploadState(1, a), DATABASE_UPLOADING);
    // A wrong subject and an unknown id both give 0, the value a new batch has as well, so 0 does
    // not prove that the batch exists.
    EXPECT_EQ(manager->getPiciUploadState(2, a), 0) << "another subject's batch";
    EXPECT_EQ(manager->getPiciUploadState(1, 999), 0);
    EXPECT_EQ(manager->setFolderUploadState(b, DATABASE_UPLOADED), 0);
    EXPECT_EQ(manager->openReUploadPaper(1, b), -1) << "a batch of another subject stays closed";
    EXPECT_EQ(manager->getPiciUploadState(2, b), DATABASE_UPLOADED);
    // Reopening resets the upload state only: the row below shows state 2, as for a batch with
    // nothing left to recognise.
    EXPECT_EQ(manager->openReUploadPaper(2, b), 0);
    EXPECT_EQ(rows("select state, upload_state from folder where folder_id = " + std::to_string(b))[0],
              (std::vector<std::string>{"2", "0"}));
    EXPECT_TRUE(manager->isFolderExist(a));
    EXPECT_FALSE(manager->isFolderExist(999));
}

TEST_F(StoreBatchTest, DeletingABatchTakesItsPapersAndEndsConflictsItLeavesAlone)
{
    int gone = addBatch(3);
    int stays = addBatch(3);
    manager->insertFile(gone, "/g/1.jpg", 1);
    manager->insertFile(stays, "/s/1.jpg", 1);
    CppSQLite3DB& db = subjectDb(3);
    // Each paper has two pages, and the returned id lets the test look at the survivors after the
    // deletion.
    auto paper = [&](int folder, int state, const std::string& sid) {
        Paper p;
        p.folder = folder;
        p.state = state;
        p.studentId = sid;
        p.pages = 2;
        return addPaper(db, p);
    };
    // The papers come in pairs across the two batches. S is in conflict on both sides, T has a
    // further flag on the staying side, and the last two share no student, so the deletion must
    // treat each survivor differently.
    paper(gone, 64, "S");
    int partner = paper(stays, 64, "S");
    paper(gone, 64, "T");
    int fillPartner = paper(stays, 64 + 256, "T");
    paper(gone, 0, "U");
    int untouched = paper(stays, 16, "-1");

    EXPECT_EQ(manager->deleteScanFile(3, gone, false), 0);
    EXPECT_FALSE(manager->isFolderExist(gone));
    EXPECT_EQ(rows("select count(*) from file")[0][0], "1");
    EXPECT_EQ(count(db, "select count(*) from student_paper where folder_id = " + std::to_string(gone)), 0);
    // Three papers stay with two pages each, which makes 6 pages, and one result row each, which
    // makes 3. Rows left over from the deleted papers would raise these counts.
    EXPECT_EQ(count(db, "select count(*) from page"), 6);
    EXPECT_EQ(count(db, "select count(*) from result"), 3);
    auto stateOf = [&](int id) {
        return count(db, "select paper_state from student_paper where student_paper_id = " + std::to_string(id));
    };
    auto exceptionsOf = [&](int id) {
        return count(db, "select count(*) from exception where student_paper_id = " + std::to_string(id));
    };
    EXPECT_EQ(stateOf(partner), 0) << "its conflict partner is gone";
    EXPECT_EQ(exceptionsOf(partner), 0);
    EXPECT_EQ(stateOf(fillPartner), 64 + 256) << "only a plain conflict is ended";
    // Both exception rows stay along with the state; removing just one would leave the rows and
    // the flags disagreeing.
    EXPECT_EQ(exceptionsOf(fillPartner), 2);
    EXPECT_EQ(stateOf(untouched), 16);
}

TEST_F(StoreBatchTest, ABatchBeingUploadedIsDeletedOnlyByForce)
{
    int batch = addBatch(4, DATABASE_UPLOADING);
    Paper p;
    p.folder = batch;
    addPaper(subjectDb(4), p);
    // The refusal must come before anything is removed, so both the batch row and its paper are
    // checked afterwards.
    EXPECT_EQ(manager->deleteScanFile(4, batch, false), -1);
    EXPECT_TRUE(manager->isFolderExist(batch));
    EXPECT_EQ(count(subjectDb(4), "select count(*) from student_paper"), 1);
    EXPECT_EQ(manager->deleteScanFile(4, batch, true), 0);
    EXPECT_FALSE(manager->isFolderExist(batch));
    EXPECT_EQ(count(subjectDb(4), "select count(*) from student_paper"), 0);

    // A subject whose database nobody opened: only the batch rows go.
    int closed = addBatch(5);
    EXPECT_EQ(manager->deleteScanFile(5, closed, false), 0);
    EXPECT_FALSE(manager->isFolderExist(closed));
    // Deleting must not open the subject's database as a side effect, so there is still no holder
    // for it.
    EXPECT_EQ(manager->getDataBaseHolder(5), nullptr);
}

}  // namespace
