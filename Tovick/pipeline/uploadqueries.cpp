/*
 * Holds the SQL of the upload: finding the next folder, counting and selecting its papers, reading
 * a paper's answers and recording results. nextBatch and setBatchUploadState work on the folder
 * table of the file database; the other functions take a database that holds the papers, students
 * and answers. Progress lives in ret_upload, where 0 is waiting, 2 uploaded and 3 failed, so a
 * paper with a recorded outcome drops out of the next selection by itself. The two functions that
 * write each open their own transaction.
 */
#include "pipeline/uploadqueries.h"

#include "store/storetransaction.h"

namespace uploadqueries {

namespace {

// Runs a query that returns one number. The SQL must contain :folder_id and have the number in its
// first column; no row at all counts as 0.
int scalar(CppSQLite3DB& db, const char* sql, int folderId)
{
    CppSQLite3Statement stmt = db.compileStatement(sql);
    stmt.bind(":folder_id", folderId);
    CppSQLite3Query q = stmt.execQuery();
    return q.eof() ? 0 : q.getIntField(0, 0);
}

// A paper's student is looked up once, so that a student listed twice does
// not upload the paper twice.
const char kReadyPapers[] = "from student_paper p where p.ret_upload = 0 and p.paper_state = 0 "
                            "and p.folder_id = :folder_id "
                            "and exists (select 1 from student s where s.student_id = p.student_id) ";

}  // namespace

UploadCounts countBatch(CppSQLite3DB& db, int folderId)
{
    UploadCounts c;
    // 1017 is bit 0 plus bits 3 to 9. Of the states below 1024 only 0, 2, 4 and 6 pass; 1 and 8,
    // for example, do not.
    c.total = scalar(db,
                     "select count(*) from student_paper where folder_id = :folder_id "
                     "and (paper_state & 1017) = 0",
                     folderId);
    // 1016 is bits 3 to 9 without bit 0, so states 0 to 7 all pass here and the outcome in
    // ret_upload decides.
    c.uploaded = scalar(db,
                        "select count(*) from student_paper where folder_id = :folder_id "
                        "and (paper_state & 1016) = 0 and ret_upload = 2",
                        folderId);
    c.failed = scalar(db,
                      "select count(*) from student_paper where folder_id = :folder_id "
                      "and (paper_state & 1016) = 0 and ret_upload = 3",
                      folderId);
    int exceptionUploaded = scalar(db,
                                   "select count(*) from student_paper where folder_id = "
                                   ":folder_id and (paper_state & 1016) <> 0 and ret_upload = 2",
                                   folderId);
    int exceptionFailed = scalar(db,
                                 "select count(*) from student_paper where folder_id = "
                                 ":folder_id and (paper_state & 1016) <> 0 and ret_upload = 3",
                                 folderId);
    // Papers with one of bits 3 to 9 set are missing from the first total and join it only once
    // they have an outcome. With 10 papers in state 0, 6 of them uploaded, and 3 in state 8, of
    // which one is uploaded, one failed and one waiting, the result is total 12, uploaded 7,
    // failed 1.
    c.total += exceptionUploaded + exceptionFailed;
    c.uploaded += exceptionUploaded;
    c.failed += exceptionFailed;
    return c;
}

std::vector<UploadPaperRow> selectPapers(CppSQLite3DB& db, int folderId, int limit)
{
    // Name and class come from subqueries limited to one row; a join would repeat the paper for a
    // student listed twice. There is no offset: papers whose outcome has been recorded no longer
    // match, so the same call then gives the next ones in id order.
    std::string sql = std::string("select p.student_paper_id, p.paper_code, p.student_code, p.student_id, "
                                  "(select s.student_name from student s where s.student_id = p.student_id "
                                  "limit 1) as student_name, "
                                  "(select s.class_id from student s where s.student_id = p.student_id "
                                  "limit 1) as class_id, "
                                  "p.score_total, p.quekao_flag, p.picFlag ") +
        kReadyPapers + "order by p.student_paper_id limit :limit";
    CppSQLite3Statement stmt = db.compileStatement(sql.c_str());
    stmt.bind(":folder_id", folderId);
    // SQLite takes a negative limit as no limit, and 0 gives no rows.
    stmt.bind(":limit", limit);
    std::vector<UploadPaperRow> rows;
    CppSQLite3Query q = stmt.execQuery();
    for (; !q.eof(); q.nextRow()) {
        UploadPaperRow r;
        r.paperId = q.getIntField("student_paper_id");
        r.paperCode = q.getStringField("paper_code");
        r.studentCode = q.getStringField("student_code");
        r.studentId = q.getStringField("student_id");
        r.studentName = q.getStringField("student_name");
        r.classId = q.getInt64Field("class_id");
        r.scoreTotal = q.getFloatField("score_total");
        r.quekaoFlag = q.getIntField("quekao_flag");
        r.picFlag = q.getStringField("picFlag");
        rows.push_back(std::move(r));
    }
    return rows;
}

bool hasPapersToUpload(CppSQLite3DB& db, int folderId)
{
    // Shares its condition with selectPapers, so the two agree on which papers are ready.
    std::string sql = std::string("select count(*) ") + kReadyPapers;
    return scalar(db, sql.c_str(), folderId) > 0;
}

bool findImageFolder(CppSQLite3DB& db, const std::string& studentCode, int paperId, std::string& folder)
{
    CppSQLite3Statement stmt =
        db.compileStatement("select file_name from student_paper where student_code = :student_code "
                            "and student_paper_id = :student_paper_id");
    stmt.bind(":student_code", studentCode);
    stmt.bind(":student_paper_id", paperId);
    CppSQLite3Query q = stmt.execQuery();
    // With no match folder keeps the caller's value, so the result must be checked before it is
    // used.
    if (q.eof())
        return false;
    folder = q.getStringField("file_name");
    return true;
}

// Compiled once and run again for each paper, which saves preparing the joins every time; the
// database must therefore stay open as long as this object is used. Both joins are inner, so an
// answer whose page or standard question is missing does not appear.
AnswerQuery::AnswerQuery(CppSQLite3DB& db)
    : stmt_(db.compileStatement("select r.question_code, r.type, r.answer, r.score, r.question_state, "
                                "q.score_full, q.answer_std, q.question_type "
                                "from result r join page g on r.page_id = g.page_id "
                                "join question_std q on q.question_code = r.question_code "
                                "where g.student_paper_id = :student_paper_id order by r.result_id"))
{}

std::vector<UploadAnswerRow> AnswerQuery::answers(int paperId)
{
    std::vector<UploadAnswerRow> rows;
    // SQLite refuses to bind a statement that is still being stepped, as it would be if an earlier
    // call had been left by an exception.
    stmt_.reset();
    stmt_.bind(":student_paper_id", paperId);
    {
        // The inner block ends the query object before the statement under it is reset.
        CppSQLite3Query q = stmt_.execQuery();
        for (; !q.eof(); q.nextRow()) {
            UploadAnswerRow r;
            r.questionCode = q.getStringField("question_code");
            r.type = q.getIntField("type");
            r.answer = q.getStringField("answer");
            r.questionType = q.getIntField("question_type");
            rows.push_back(std::move(r));
        }
    }
    // A statement left unreset can keep its read lock on the database and so get in the way of a
    // later write.
    stmt_.reset();
    return rows;
}

void recordOutcome(CppSQLite3DB& db, int paperId, bool success, const std::string& info, bool imagesUploaded)
{
    CStoreTransaction tx(db);
    // img_upload only ever rises here: with imagesUploaded false the stored value is kept, so a
    // paper whose images went up earlier still says so after a later attempt fails. ret_upload and
    // upload_info are overwritten each time.
    CppSQLite3Statement stmt =
        db.compileStatement("update student_paper set ret_upload = :ret_upload, upload_info = :upload_info, "
                            "img_upload = case when :img_upload = 1 then 1 else img_upload end "
                            "where student_paper_id = :student_paper_id");
    stmt.bind(":ret_upload", success ? 2 : 3);
    stmt.bind(":upload_info", info);
    stmt.bind(":img_upload", imagesUploaded ? 1 : 0);
    stmt.bind(":student_paper_id", paperId);
    stmt.execDML();
    // Finalized ahead of the commit, so that the statement is no longer open when the transaction
    // ends. An exception before that skips the commit.
    stmt.finalize();
    tx.commit();
}

// Takes the folder with the lowest id whose state is 0 or 2. State 2 is included so that a folder
// whose upload was interrupted is picked up again; the same folder keeps coming back until its
// state is set to something else. The outputs are untouched on false.
bool nextBatch(CppSQLite3DB& fileDb, int subject, int& folderId, std::string& tempPath)
{
    CppSQLite3Statement stmt =
        fileDb.compileStatement("select folder_id, temp_path from folder where subject = :subject "
                                "and (upload_state = :not_uploaded or upload_state = :uploading) "
                                "order by folder_id limit 1");
    stmt.bind(":subject", subject);
    stmt.bind(":not_uploaded", 0);
    stmt.bind(":uploading", 2);
    CppSQLite3Query q = stmt.execQuery();
    if (q.eof())
        return false;
    folderId = q.getIntField("folder_id");
    tempPath = q.getStringField("temp_path");
    return true;
}

// The state is stored as given, and a folder id that does not exist changes no row and raises no
// error.
void setBatchUploadState(CppSQLite3DB& fileDb, int folderId, int state)
{
    CStoreTransaction tx(fileDb);
    CppSQLite3Statement stmt =
        fileDb.compileStatement("update folder set upload_state = :upload_state where folder_id = :folder_id");
    stmt.bind(":upload_state", state);
    stmt.bind(":folder_id", folderId);
    stmt.execDML();
    stmt.finalize();
    tx.commit();
}

}  // namespace uploadqueries
