// Upload states, hand-made papers' images, withdrawing an uploaded paper and
// the subject's answer standard.
#include "store/databaseholdermanager.h"

#include "pipeline/httpclient.h"
#include "pipeline/librarysettings.h"
#include "pipeline/widetext.h"
#include "store/storelog.h"
#include "store/storetransaction.h"

#include <json/json.h>

#include <cstring>
#include <memory>

// Moves uploads back and forth between their states and keeps the records behind them. Paper rows
// live in a database per subject, reached through onSubject and onSubjectOrThrow, while batch rows
// live in fileDb_ under fileLock_. Resetting a paper clears its result in the subject's database
// first and then reports the batch to settledInBatch. Withdrawing a paper asks the server first
// and deletes locally after a zero status. Writes that span several statements run in a
// CStoreTransaction and count once commit is reached.
int CDataBaseHolderManager::reUploadAllPaperImg(int subject, int folderId)
{
    return guarded("reUploadAllPaperImg", STORE_FIX_FAILED, [&]() -> int {
        // Leaves with -1 before a paper is touched when the batch does not belong to the subject.
        if (!isBatchOfSubject(subject, folderId))
            return -1;
        // The number of changed rows is dropped here, so a batch without a paper in result 3 still
        // goes on to settledInBatch and ends with 0.
        onSubjectOrThrow(subject, [&](CppSQLite3DB& db) {
            CppSQLite3Statement stmt =
                db.compileStatement("update student_paper set ret_upload = 0, paper_state = 0, upload_info = '' "
                                    "where folder_id = :folder_id and ret_upload = 3");
            stmt.bind(":folder_id", folderId);
            return stmt.execDML();
        });
        // The papers go up again with their batch, whether or not the client
        // reopens it afterwards.
        settledInBatch(folderId);
        return 0;
    });
}

// Resets one paper whatever its current result, unlike reUploadAllPaperImg, which takes only
// papers in result 3. The caller gives no batch, so the batch is read back from the paper itself.
int CDataBaseHolderManager::reUploadPaperImg(int subject, int paperId)
{
    return guarded("reUploadPaperImg", STORE_FIX_FAILED, [&]() -> int {
        const int folder = onSubjectOrThrow(subject, [&](CppSQLite3DB& db) {
            CppSQLite3Statement stmt =
                db.compileStatement("update student_paper set ret_upload = 0, paper_state = 0, upload_info = '' "
                                    "where student_paper_id = :id");
            WriteLog("reUploadPaperImg");
            WriteLog(stmt.sql());
            stmt.bind(":id", paperId);
            // No changed row means there is no such paper. Leaving here also ensures that the
            // select below finds a row to read.
            if (stmt.execDML() == 0)
                return -1;
            CppSQLite3Statement batch =
                db.compileStatement("select folder_id from student_paper where student_paper_id = :id");
            batch.bind(":id", paperId);
            return CppSQLite3Query(batch.execQuery()).getIntField(0);
        });
        if (folder < 0)
            return -1;
        settledInBatch(folder);
        return 0;
    });
}

// Puts batches in upload state 2 back to 0 for the given subjects and leaves batches in other
// states alone. An empty list returns 0 without taking the lock.
int CDataBaseHolderManager::resetUploadingStatus(const std::vector<int>& subjects)
{
    if (subjects.empty())
        return 0;
    return guarded("resetUploadingStatus", STORE_FIX_FAILED, [&]() -> int {
        // Declared before the transaction, so it is released after the transaction object is gone.
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        CStoreTransaction transaction(fileDb_);
        CppSQLite3Statement stmt = fileDb_.compileStatement(
            "update folder set upload_state = 0 where subject = :subject and upload_state = 2");
        // One compiled statement serves all subjects, with just the binding changing. A subject
        // listed twice does no harm, as its second run finds no batch in state 2.
        for (int subject : subjects) {
            stmt.bind(":subject", subject);
            stmt.execDML();
        }
        transaction.commit();
        return 0;
    });
}

// Records the result of a paper that getNextUploadError handed out. That method looks for result
// 0, so a non-zero result takes the paper out of its reach. An unknown paper id changes nothing
// and still returns 0.
int CDataBaseHolderManager::setUploadErrorState(int subject, int paperId, int result)
{
    return onSubject(
        "setUploadErrorState", subject,
        [&](CppSQLite3DB& db) {
            CppSQLite3Statement stmt = db.compileStatement(
                "update upload_error set ret_upload = :ret_upload where student_paper_id = :student_paper_id");
            stmt.bind(":ret_upload", result);
            stmt.bind(":student_paper_id", paperId);
            stmt.execDML();
            return 0;
        },
        STORE_FIX_FAILED);
}

// Replaces the images of a paper in two places: the joined list in upload_error and the rows of
// page. The position in the list is the page index, so the order of the paths matters.
int CDataBaseHolderManager::setErrorPaperByID(int subject, int paperId, const std::vector<std::string>& paths)
{
    return onSubject(
        "setErrorPaperByID", subject,
        [&](CppSQLite3DB& db) {
            // The list is kept as one text joined by ";": a path holding one
            // would read back as two, so such a list is refused whole.
            for (const std::string& path : paths) {
                if (path.find(';') != std::string::npos) {
                    WriteLog("setErrorPaperByID refused: an image path holds \";\"");
                    return STORE_FIX_FAILED;
                }
            }
            std::string joined;
            // The separator goes before each path but the first: "a.jpg" and "b.jpg" become
            // "a.jpg;b.jpg". An empty list gives an empty text.
            for (size_t i = 0; i < paths.size(); ++i)
                joined += (i ? ";" : "") + paths[i];
            CStoreTransaction transaction(db);
            CppSQLite3Statement imgs =
                db.compileStatement("update upload_error set imgs = :imgs where student_paper_id = :id");
            imgs.bind(":imgs", joined);
            imgs.bind(":id", paperId);
            // A merged paper, or a stored paper: for neither, nothing is saved.
            const bool merged = imgs.execDML() > 0;
            CppSQLite3Statement stored =
                db.compileStatement("select count(*) from student_paper where student_paper_id = :id");
            stored.bind(":id", paperId);
            // Returns without a commit; nothing is lost, because the update above matched no row.
            if (!merged && CppSQLite3Query(stored.execQuery()).getIntField(0) == 0)
                return -1;
            CppSQLite3Statement page =
                db.compileStatement("update page set img_path = :img1,img_oldpath=:img2 where student_paper_id = "
                                    ":student_paper_id and page_index=:index");
            // Indexes start at 0. With two paths for a paper of three pages, pages 0 and 1 change
            // and page 2 keeps its path; a path beyond the last page matches no row.
            for (size_t j = 0; j < paths.size(); ++j) {
                page.bind(":img1", paths[j]);
                page.bind(":img2", paths[j]);
                page.bind(":student_paper_id", paperId);
                page.bind(":index", int(j));
                page.execDML();
            }
            transaction.commit();
            return 0;
        },
        STORE_FIX_FAILED);
}

// Returns -1 for an unknown paper, -2 for an empty or unreadable reply, -3 for a reply without a
// status and -4 for a status other than zero. In all these cases the local paper stays.
int CDataBaseHolderManager::removeUploadByID(int subject, int paperId)
{
    return guarded("removeUploadByID", STORE_FIX_FAILED, [&]() -> int {
        std::string studentId;
        // Kept apart from studentId, so that a paper with an empty student id is not taken for a
        // missing one.
        bool found = false;
        onSubjectOrThrow(subject, [&](CppSQLite3DB& db) {
            CppSQLite3Statement stmt =
                db.compileStatement("select student_id from student_paper where student_paper_id = :id");
            stmt.bind(":id", paperId);
            CppSQLite3Query q = stmt.execQuery();
            if (!q.eof()) {
                found = true;
                studentId = q.getStringField(0);
            }
            return 0;
        });
        if (!found)
            return -1;

        // Outside every lock. The request carries the session like every
        // other request of the library.
        const LibrarySettings settings = librarySettings();
        CInputFiled student(L"student_id", localToWide(studentId));
        CInputFiled subjectField(L"subject_id", std::to_wstring(subject));
        CInputFiled exam(L"exam_id", settings.examId);
        std::string reply;
        CHttpClient client(kStandardUserAgent);
        client.SetToken(settings.sessionId);
        client.HttpPostMultipart(settings.serverUrl + L"/api/del-student-rs", {&student, &subjectField, &exam}, reply);
        WriteLog("removeUploadByID");
        WriteLog(reply);

        Json::Value root;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        if (reply.empty() || !reader->parse(reply.data(), reply.data() + reply.size(), &root, &errors))
            return -2;
        // The object test must come first, since isMember may not be called on an array or a plain
        // value. A reply of [] therefore ends here with -3.
        if (!root.isObject() || !root.isMember("status") || root["status"].isNull())
            return -3;
        const Json::Value& status = root["status"];
        // The status may come as a number or as text, so 0 and "0" both mean success. Other kinds,
        // such as true or a list, count as 1 and are refused.
        int value = status.isIntegral() ? status.asInt() : status.isString() ? std::atoi(status.asCString()) : 1;
        if (value != 0)
            return -4;
        return onSubjectOrThrow(subject, [&](CppSQLite3DB& db) {
            CStoreTransaction transaction(db);
            deletePaper(db, paperId);
            transaction.commit();
            return 0;
        });
    });
}

// Replaces the whole standard of the subject: both tables are emptied without a filter, then
// filled with one row per question and a single exam row.
int CDataBaseHolderManager::saveQuestionStd(long examId, int subject, const std::string& examName, long courseId,
                                            const std::string& courseName,
                                            const std::vector<MY_SCHEMA_QUESTION>& questions)
{
    return onSubject(
        "saveQuestionStd", subject,
        [&](CppSQLite3DB& db) {
            // One transaction: a failure keeps the standard that was there.
            CStoreTransaction transaction(db);
            db.execDML("delete from question_std");
            db.execDML("delete from exam");
            CppSQLite3Statement row = db.compileStatement(
                "insert into question_std (question_code, question_name, question_type, multi_answer, "
                "answer_all, answer_std, score_full, score_half, option_count) values (:code, :name, "
                ":type, 0, :all, :std, :full, :half, :options)");
            // Summed while the questions are written and stored in the exam row: questions worth
            // 2, 3 and 5 give 10. An empty question list leaves a full score of 0.
            float fullScore = 0;
            for (const MY_SCHEMA_QUESTION& q : questions) {
                row.bind(":code", std::to_string(q.number));
                // The name is a fixed array that may be filled to its last byte without a closing
                // zero, so the length is bounded by the array size.
                row.bind(":name", std::string(q.name, strnlen(q.name, sizeof(q.name))));
                row.bind(":type", q.question_type);
                row.bind(":all", q.answer_all);
                row.bind(":std", q.answer_std);
                row.bind(":full", double(q.score_full));
                row.bind(":half", double(q.score_half));
                row.bind(":options", q.option_count);
                row.execDML();
                fullScore += q.score_full;
            }
            CppSQLite3Statement exam =
                db.compileStatement("insert into exam (exam_id, exam_name, exam_course_id, course_name, full_score, "
                                    "full_score_objective) values (:id, :name, :course, :course_name, :full, 0)");
            // The ids are bound as doubles, which hold whole numbers exactly up to 2^53.
            exam.bind(":id", double(examId));
            exam.bind(":name", examName);
            exam.bind(":course", double(courseId));
            exam.bind(":course_name", courseName);
            exam.bind(":full", double(fullScore));
            exam.execDML();
            transaction.commit();
            return 0;
        },
        STORE_FIX_FAILED);
}
