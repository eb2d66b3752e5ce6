// Exception fixes: what a teacher does to settle a paper by hand.
#include "store/databaseholdermanager.h"

#include "store/resulthandler.h"
#include "store/storelog.h"
#include "store/storetransaction.h"

#include <algorithm>

namespace {

// The exception bits a teacher settles by hand (all but the wait for the
// student match): only a paper with one of them is merged.
constexpr int kMergeableBits = EXCEPTION_NOT_RECOGNISED | EXCEPTION_KAOHAO_UNREAD | EXCEPTION_KAOHAO_NOT_FOUND |
    EXCEPTION_KAOHAO_CONFLICT | EXCEPTION_PAGE_MISSING | EXCEPTION_FILL | EXCEPTION_SUBJECT;

// Snapshot of one student_paper row, taken before a fix changes it. The fixes work out the new
// paper_state from this copy, so it must be read again after any write to the same paper.
struct PaperRow {
    bool found = false;
    int state = 0;
    int folderId = 0;
    // The fixes below treat 2 as already sent. They write 0 to make a paper due for upload again.
    int retUpload = 0;
    std::string code;
    std::string studentId;
};

// A missing paper gives a default row with found false and state 0. A test for an exception bit
// then fails as well, but callers that must report the missing paper check found.
PaperRow readPaper(CppSQLite3DB& db, int paperId)
{
    PaperRow row;
    CppSQLite3Statement stmt =
        db.compileStatement("select paper_state, folder_id, ret_upload, student_code, student_id from student_paper "
                            "where student_paper_id = :id");
    stmt.bind(":id", paperId);
    CppSQLite3Query q = stmt.execQuery();
    if (q.eof())
        return row;
    row.found = true;
    row.state = q.getIntField(0);
    row.folderId = q.getIntField(1);
    row.retUpload = q.getIntField(2);
    row.code = q.getStringField(3);
    row.studentId = q.getStringField(4);
    return row;
}

// The SQL text must contain the parameter :id and no other, because nothing else is bound here.
void run(CppSQLite3DB& db, const char* sql, int paperId)
{
    CppSQLite3Statement stmt = db.compileStatement(sql);
    stmt.bind(":id", paperId);
    stmt.execDML();
}

// Deletes the paper's exception rows of the listed codes.
void deleteExceptions(CppSQLite3DB& db, int paperId, std::initializer_list<int> codes)
{
    // The statement is compiled once and run again for each code, so a caller can clear several
    // exceptions in one call. It opens no transaction of its own and belongs to the one its caller
    // has open.
    CppSQLite3Statement stmt =
        db.compileStatement("delete from exception where student_paper_id = :id and exception_type = :code");
    for (int code : codes) {
        stmt.bind(":id", paperId);
        stmt.bind(":code", code);
        stmt.execDML();
    }
}

// ":p0,:p1,..." for a list of ids, bound one parameter each.
std::string idList(size_t n)
{
    // Three ids give ":p0,:p1,:p2". Only the placeholders enter the SQL text, never the ids
    // themselves. The callers make sure beforehand that their list is not empty.
    std::string in;
    for (size_t i = 0; i < n; ++i)
        in += (i ? ",:p" : ":p") + std::to_string(i);
    return in;
}

// Fills the placeholders written by idList, so both must number from 0 and see a list of the same
// length. It is a template because the callers hold ids as int or as long; each one is narrowed to
// int for the binding.
template <typename Id>
void bindIds(CppSQLite3Statement& stmt, const std::vector<Id>& ids)
{
    for (size_t i = 0; i < ids.size(); ++i)
        stmt.bind((":p" + std::to_string(i)).c_str(), int(ids[i]));
}

// A count query yields one row even when nothing matches, so the first field can be read without
// testing eof.
bool hasPaper(CppSQLite3DB& db, int paperId)
{
    CppSQLite3Statement stmt = db.compileStatement("select count(*) from student_paper where student_paper_id = :id");
    stmt.bind(":id", paperId);
    CppSQLite3Query q = stmt.execQuery();
    return q.getIntField(0) > 0;
}

}  // namespace

// Puts a batch back to not uploaded, under the same lock and the same exclusion of batches being
// deleted as any other mark.
void CDataBaseHolderManager::reopenBatchForUpload(int folderId)
{
    markBatchForUpload(folderId, DATABASE_NOT_UPLOADED);
}

// Writes the batch's upload state in the file database, which is separate from the subject
// database that holds the papers. One statement is enough, so no transaction is opened. An unknown
// folder id simply matches no row.
void CDataBaseHolderManager::markBatchForUpload(int folderId, int uploadState)
{
    // The mutex is recursive, so a thread that already holds fileLock_ can call this without
    // blocking itself.
    std::lock_guard<std::recursive_mutex> lock(fileLock_);
    CppSQLite3Statement stmt = fileDb_.compileStatement(
        "update folder set upload_state = :upload_state where folder_id = :folder_id and state <> :deleting");
    stmt.bind(":upload_state", uploadState);
    stmt.bind(":folder_id", folderId);
    // A batch that is being deleted keeps its state; marking it for upload would bring it back
    // into the upload's view.
    stmt.bind(":deleting", FOLDER_DELETING);
    stmt.execDML();
}

// Called after the fix has been committed in the subject database. The two databases share no
// transaction, so a stop between the commit and this mark leaves a ready paper in a batch still
// marked as uploaded. reopenUnsentBatches looks for that combination.
void CDataBaseHolderManager::settledInBatch(int folderId, int uploadState)
{
    step("fix committed");
    markBatchForUpload(folderId, uploadState);
}

// Works in two passes: the subject database names the batches that hold ready papers, then the
// file database reopens those of them marked as uploaded. A folderId of 0 or less means all
// batches of the subject. Returns how many batches were changed, which can be fewer than were
// found.
int CDataBaseHolderManager::reopenUnsentBatches(int subject, int folderId)
{
    return guarded("reopenUnsentBatches", STORE_FAILED, [&]() -> int {
        // Ready papers as the upload worker selects them (uploadqueries):
        // normal, not sent, and with their student.
        std::vector<int> batches;
        onSubjectOrThrow(subject, [&](CppSQLite3DB& db) {
            CppSQLite3Statement stmt = db.compileStatement(
                "select distinct folder_id from student_paper p where paper_state = 0 and ret_upload = 0 "
                "and (:folder_id <= 0 or folder_id = :folder_id) "
                "and exists (select 1 from student s where s.student_id = p.student_id)");
            // Both uses of :folder_id in the text are one named parameter, so this single binding
            // serves the test for 0 or less and the comparison.
            stmt.bind(":folder_id", folderId);
            for (CppSQLite3Query q = stmt.execQuery(); !q.eof(); q.nextRow())
                batches.push_back(q.getIntField(0));
            return 0;
        });
        // With no ready paper there is nothing to reopen, and the file database is neither locked
        // nor opened for writing.
        if (batches.empty())
            return 0;
        int reopened = 0;
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        CStoreTransaction transaction(fileDb_);
        // The condition on upload_state leaves alone a batch that is already waiting or in
        // progress. If batches 4, 7 and 9 hold ready papers and only 7 is marked as uploaded, one
        // row changes and the result is 1.
        CppSQLite3Statement stmt =
            fileDb_.compileStatement("update folder set upload_state = :not_uploaded where folder_id = :folder_id "
                                     "and subject = :subject and upload_state = :uploaded and state <> :deleting");
        for (int batch : batches) {
            stmt.bind(":not_uploaded", int(DATABASE_NOT_UPLOADED));
            stmt.bind(":folder_id", batch);
            stmt.bind(":subject", subject);
            stmt.bind(":uploaded", int(DATABASE_UPLOADED));
            stmt.bind(":deleting", FOLDER_DELETING);
            // execDML returns the number of rows changed, which is 0 for a batch that fails one of
            // the conditions.
            reopened += stmt.execDML();
        }
        transaction.commit();
        return reopened;
    });
}

// Removes one paper for good. An unknown id is answered with -1 before a transaction is opened, so
// the caller can tell it from a deletion that took place.
int CDataBaseHolderManager::ignorePaper(int subject, int paperId)
{
    return onSubject(
        "ignorePaper", subject,
        [&](CppSQLite3DB& db) {
            if (!hasPaper(db, paperId))
                return -1;
            CStoreTransaction transaction(db);
            deletePaper(db, paperId);
            transaction.commit();
            return 0;
        },
        STORE_FIX_FAILED);
}

// Removes a mixed list of ids, which may name scanned papers, merged rows in upload_error, or
// both. Unknown ids are passed over: the result is 0 as soon as one id matched in either place,
// and -1 only if none did.
int CDataBaseHolderManager::ignorePaperList(int subject, const std::vector<long>& paperIds)
{
    if (paperIds.empty())
        return -1;
    return onSubject(
        "ignorePaperList", subject,
        [&](CppSQLite3DB& db) {
            const std::string in = idList(paperIds.size());
            bool done = false;
            // Both halves share one transaction, so a failure in the second does not leave the
            // first half of the list deleted.
            CStoreTransaction transaction(db);
            CppSQLite3Statement papers = db.compileStatement(
                ("select count(*) from student_paper where student_paper_id in (" + in + ")").c_str());
            bindIds(papers, paperIds);
            if (CppSQLite3Query(papers.execQuery()).getIntField(0) > 0) {
                // The rows that refer to a paper go first and student_paper itself last. The table
                // names come from this fixed list; only the ids are bound.
                for (const char* table : {"exception", "result", "page", "student_paper"}) {
                    CppSQLite3Statement stmt = db.compileStatement(
                        (std::string("delete from ") + table + " where student_paper_id in (" + in + ")").c_str());
                    bindIds(stmt, paperIds);
                    stmt.execDML();
                }
                done = true;
            }
            CppSQLite3Statement errors =
                db.compileStatement(("delete from upload_error where student_paper_id in (" + in + ")").c_str());
            bindIds(errors, paperIds);
            // The delete stands on the left of the || on purpose. With done first, a list that had
            // already matched a paper would skip the delete and leave its upload_error rows
            // behind.
            done = errors.execDML() > 0 || done;
            transaction.commit();
            return done ? 0 : -1;
        },
        STORE_FIX_FAILED);
}

// Touches only upload_error, where the merged papers are kept. A scanned paper with the same id is
// left as it is, and -1 says that no merged row had this id.
int CDataBaseHolderManager::ignoreErrorPaper(int subject, int paperId)
{
    return onSubject(
        "ignoreErrorPaper", subject,
        [&](CppSQLite3DB& db) {
            CppSQLite3Statement stmt = db.compileStatement("delete from upload_error where student_paper_id = :id");
            stmt.bind(":id", paperId);
            return stmt.execDML() > 0 ? 0 : -1;
        },
        STORE_FIX_FAILED);
}

namespace {
// Clears one exception bit with its rows; the batch to reset, or -1.
int clearBit(CppSQLite3DB& db, int paperId, int bit, int code)
{
    // The paper is read first because both the new state and the returned batch id come from this
    // row.
    PaperRow paper = readPaper(db, paperId);
    if (!paper.found || !(paper.state & bit))
        return -1;
    CStoreTransaction transaction(db);
    deleteExceptions(db, paperId, {code});
    CppSQLite3Statement stmt =
        db.compileStatement("update student_paper set paper_state = :state where student_paper_id = :id "
                            "and (paper_state & :bit) <> 0");
    // Subtracting clears the bit only because the test above has shown it to be set: 768 less 512
    // leaves 256. On a state without the bit, the subtraction would damage the other bits.
    stmt.bind(":state", paper.state - bit);
    stmt.bind(":id", paperId);
    stmt.bind(":bit", bit);
    stmt.execDML();
    transaction.commit();
    // The batch id is handed back rather than marked here, since marking belongs to the file
    // database and must follow the commit.
    return paper.folderId;
}
}  // namespace

// Clears the subject exception through clearBit, then marks the batch once the change is
// committed. The bit and the code 9 name the same exception in two forms, a bit in paper_state and
// a number in the exception table, so they must be changed together.
int CDataBaseHolderManager::deleteSubjectError(int subject, int paperId)
{
    return guarded("deleteSubjectError", STORE_FIX_FAILED, [&]() -> int {
        int folder =
            onSubjectOrThrow(subject, [&](CppSQLite3DB& db) { return clearBit(db, paperId, EXCEPTION_SUBJECT, 9); });
        // A negative value means that the paper is gone or no longer has the exception. No batch
        // is marked then.
        if (folder < 0)
            return -1;
        settledInBatch(folder);
        return 0;
    });
}

// Drops the fill exception without touching any stored answer, which suits a paper whose answers
// are right as they stand. Use setKeGuantiAnswerResultByPaperID when the answers have to be
// corrected as well.
int CDataBaseHolderManager::deleteUnAnswerError(int subject, int paperId)
{
    return guarded("deleteUnAnswerError", STORE_FIX_FAILED, [&]() -> int {
        int folder =
            onSubjectOrThrow(subject, [&](CppSQLite3DB& db) { return clearBit(db, paperId, EXCEPTION_FILL, 8); });
        if (folder < 0)
            return -1;
        settledInBatch(folder);
        return 0;
    });
}

namespace {
// setKeGuantiAnswerResultByPaperID: the paper is gone or has no fill
// exception; nothing was written.
constexpr int kAnswersNotWritten = -2;
// setKeGuantiAnswerResultByPaperID: no answer, or an answer to a question the
// paper does not hold; nothing was written.
constexpr int kAnswersRefused = -3;
// setSussecssStudent's lambda: no such paper (a folder id is never below -1).
constexpr int kSettleNoPaper = -2;
}  // namespace

// Writes the teacher's answers and settles the fill exception as one change. All the checks come
// before the first update, so a refused call leaves the paper as it was. The lambda returns either
// a batch id or one of the two negative codes, which the end of the method tells apart.
int CDataBaseHolderManager::setKeGuantiAnswerResultByPaperID(int subject, int paperId,
                                                             const std::vector<KEGUANTI_INFO>& answers)
{
    return guarded("setKeGuantiAnswerResultByPaperID", STORE_FIX_FAILED, [&]() -> int {
        int folder = onSubjectOrThrow(subject, [&](CppSQLite3DB& db) {
            // Opened before the paper is read, so that the check of the exception and the writes
            // that rely on it belong to the same transaction.
            CStoreTransaction transaction(db);
            PaperRow paper = readPaper(db, paperId);
            // Answers of a paper that is gone, or whose fill exception was
            // settled meanwhile, are not written: the caller must know.
            if (!paper.found || !(paper.state & EXCEPTION_FILL))
                return kAnswersNotWritten;
            // Settling the fill exception means writing the teacher's answers:
            // without one, or with one the paper has no row for, the
            // exception would go while nothing was corrected.
            if (answers.empty())
                return kAnswersRefused;
            {
                CppSQLite3Statement held = db.compileStatement(
                    "select count(*) from result where student_paper_id = :id and question_code = :code");
                // The whole list is checked before anything is written. If the third answer of
                // five names an unknown question, the first two are not saved either.
                for (const KEGUANTI_INFO& a : answers) {
                    held.bind(":id", paperId);
                    held.bind(":code", a.question_code);
                    const bool found = CppSQLite3Query(held.execQuery()).getIntField(0) > 0;
                    // SQLite refuses new bindings on a statement that has been stepped and not
                    // reset, so the next round depends on this call.
                    held.reset();
                    if (!found)
                        return kAnswersRefused;
                }
            }
            int reset = -1;
            {
                CppSQLite3Statement state =
                    db.compileStatement("update student_paper set paper_state = :state where student_paper_id = :id "
                                        "and (paper_state & 256) <> 0");
                // The fill bit is known to be set here, so 320 (256 + 64) becomes 64 and the other
                // exceptions stay open.
                state.bind(":state", paper.state - EXCEPTION_FILL);
                state.bind(":id", paperId);
                state.execDML();
                CppSQLite3Statement answer =
                    db.compileStatement("update result set answer = :answer where student_paper_id = :id and "
                                        "question_code = :code");
                // Answers are written in list order, so if a question appears twice, the later
                // entry is the one kept.
                for (const KEGUANTI_INFO& a : answers) {
                    answer.bind(":answer", a.answer);
                    answer.bind(":id", paperId);
                    answer.bind(":code", a.question_code);
                    answer.execDML();
                }
                reset = paper.folderId;
            }
            // Code 8 is the exception table's number for the fill bit 256 (1 << 8). The rows must
            // go with the bit, because getExceptionInfo counts the rows and not the bits.
            deleteExceptions(db, paperId, {8});
            transaction.commit();
            return reset;
        });
        // The codes are passed on unchanged so that the caller can tell a paper settled meanwhile
        // from answers that do not fit it.
        if (folder == kAnswersNotWritten || folder == kAnswersRefused)
            return folder;
        // A paper without a batch has folder id -1; its answers are saved all the same and there
        // is just no batch to mark.
        if (folder >= 0)
            settledInBatch(folder);
        return 0;
    });
}

// Accepts the student a paper already has. It keeps the student fields unchanged and clears the
// exceptions that stood in the way, but a fill exception remains for its own fix.
int CDataBaseHolderManager::setSussecssStudent(int subject, int paperId)
{
    return guarded("setSussecssStudent", STORE_FIX_FAILED, [&]() -> int {
        int folder = onSubjectOrThrow(subject, [&](CppSQLite3DB& db) {
            PaperRow paper = readPaper(db, paperId);
            if (!paper.found)
                return kSettleNoPaper;
            CStoreTransaction transaction(db);
            CppSQLite3Statement stmt =
                db.compileStatement("update student_paper set paper_state = :state where student_paper_id = :id");
            // The new state is either the fill bit alone or 0: 320 (256 + 64) becomes 256, and 16
            // becomes 0.
            stmt.bind(":state", (paper.state & EXCEPTION_FILL) ? int(EXCEPTION_FILL) : 0);
            stmt.bind(":id", paperId);
            stmt.execDML();
            deleteExceptions(db, paperId, {5, 6, 4});
            transaction.commit();
            return paper.folderId;
        });
        if (folder == kSettleNoPaper)
            return -1;  // nothing to settle: the caller must know
        if (folder < 0)
            return 0;
        // This fix passes DATABASE_UPLOADING explicitly, while the others leave the state to the
        // default of settledInBatch.
        settledInBatch(folder, DATABASE_UPLOADING);
        return 0;
    });
}

// Settles an exam number conflict: papers in keep lose the conflict, papers in remove are deleted,
// all in one transaction. Returns -1 if nothing is named or an id is unknown, and -2 if an id
// stands in both lists. The batches are marked only after the commit.
int CDataBaseHolderManager::conflictPaperDo(int subject, const std::vector<int>& keep, const std::vector<int>& remove)
{
    return guarded("conflictPaperDo", STORE_FIX_FAILED, [&]() -> int {
        std::vector<int> reopen;
        const int result = onSubjectOrThrow(subject, [&](CppSQLite3DB& db) {
            // Every id names a stored paper, none is kept and deleted at
            // once, and something is named: otherwise nothing changes.
            std::vector<int> all(keep);
            all.insert(all.end(), remove.begin(), remove.end());
            // Repeated ids must be counted once, since the query counts rows. For keep {5, 5} and
            // remove {7} there are three entries but two distinct ids, and the count has to be 2.
            std::vector<int> distinct(all);
            std::sort(distinct.begin(), distinct.end());
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
            if (distinct.empty())
                return -1;
            if (std::any_of(keep.begin(), keep.end(),
                            [&](int id) { return std::find(remove.begin(), remove.end(), id) != remove.end(); }))
                return -2;
            CppSQLite3Statement stored = db.compileStatement(
                ("select count(*) from student_paper where student_paper_id in (" + idList(distinct.size()) + ")")
                    .c_str());
            bindIds(stored, distinct);
            // Any shortfall means that at least one id has no paper, and the call ends before the
            // first write.
            if (CppSQLite3Query(stored.execQuery()).getIntField(0) != int(distinct.size()))
                return -1;

            CStoreTransaction transaction(db);
            for (int id : keep) {
                // Read inside the loop so that it sees the updates already made. An id listed
                // twice in keep has lost the bit by its second turn and is skipped.
                PaperRow paper = readPaper(db, id);
                // Only papers that carry the bit lose it, with their conflict
                // rows: a settled paper lists under no exception.
                if (!(paper.state & EXCEPTION_KAOHAO_CONFLICT))
                    continue;
                CppSQLite3Statement stmt = db.compileStatement(
                    "update student_paper set ret_upload = 0, paper_state = :state where student_paper_id = :id");
                // Subtraction is correct here because papers without the bit were skipped above.
                // The other exception bits stay set.
                stmt.bind(":state", paper.state - EXCEPTION_KAOHAO_CONFLICT);
                stmt.bind(":id", id);
                stmt.execDML();
                deleteExceptions(db, id, {6});
                reopen.push_back(paper.folderId);
            }
            if (!remove.empty()) {
                const std::string in = idList(remove.size());
                // The order matters: the result rows are found through the page table, so they
                // must be deleted while the pages still exist. With the pages gone first, the
                // subquery would be empty and the results would stay.
                for (const char* sql :
                     {"delete from exception where student_paper_id in (%s)",
                      "delete from result where page_id in (select page_id from page where student_paper_id in (%s))",
                      "delete from page where student_paper_id in (%s)",
                      "delete from student_paper where student_paper_id in (%s)"}) {
                    std::string text = sql;
                    // Replaces one placeholder only, so each text in the list may hold "%s" just
                    // once. A text without it would make find return npos and replace throw.
                    text.replace(text.find("%s"), 2, in);
                    CppSQLite3Statement stmt = db.compileStatement(text.c_str());
                    bindIds(stmt, remove);
                    stmt.execDML();
                }
            }
            transaction.commit();
            return 0;
        });
        if (result != 0)
            return result;
        // Several kept papers often share a batch; sorting brings equal ids together so that
        // unique can drop the repeats and each batch is marked once.
        std::sort(reopen.begin(), reopen.end());
        reopen.erase(std::unique(reopen.begin(), reopen.end()), reopen.end());
        for (int folder : reopen)
            settledInBatch(folder);
        return 0;
    });
}

// Gives a paper to another student, adding the student if the id is new. Returns -1 for an unknown
// paper and -2 if it already has this exam number. A result of -4 is not a rollback: the paper has
// been reassigned, but the student now has several papers and all of them are marked as in
// conflict.
int CDataBaseHolderManager::UpdatePaperStudent(int subject, int paperId, const std::string& studentId,
                                               const std::string& examNumber, const std::string& name, long schoolId,
                                               const std::string& className)
{
    return guarded("UpdatePaperStudent", STORE_FIX_FAILED, [&]() -> int {
        WriteLog("UpdatePaperStudent");
        WriteLog(paperId);
        // Kept outside the lambda because the lambda's return value is needed for the outcome
        // code.
        int folder = 0;
        int result = onSubjectOrThrow(subject, [&](CppSQLite3DB& db) {
            PaperRow paper = readPaper(db, paperId);
            if (!paper.found)
                return -1;
            if (paper.code == examNumber)
                return -2;
            folder = paper.folderId;
            CStoreTransaction transaction(db);
            // The insert adds a row only if the student id is unknown; a stored student keeps its
            // own data whatever the caller passes. It must run before the paper's update, which
            // reads the exam number back from this table.
            CppSQLite3Statement student = db.compileStatement(
                "insert into student (student_id, student_code, school_id, student_name, class_name, "
                "grade_name, class_name_f, grade_name_f, student_name_f, class_id, score_total) "
                "select :id, :code, :school, :name, :class, :class, :class_f, :class_f, :name_f, NULL, 0 "
                "where not exists (select 1 from student where student_id = :id)");
            student.bind(":id", studentId);
            student.bind(":code", examNumber);
            student.bind(":school", double(schoolId));
            student.bind(":name", name);
            student.bind(":class", className);
            // The columns ending in _f hold UTF-8 copies of the names; getScanedResultByKey
            // searches in these.
            student.bind(":class_f", AnsiToUtf8(className));
            student.bind(":name_f", AnsiToUtf8(name));
            student.execDML();
            int state = paper.state;
            if (state & EXCEPTION_KAOHAO_CONFLICT) {
                state -= EXCEPTION_KAOHAO_CONFLICT;
                deleteExceptions(db, paperId, {6});
            }
            // Subtracts just those of the three bits that are set. From 336 (256 + 64 + 16), the
            // conflict step leaves 272 and this line leaves 256, so the fill exception survives.
            state -= state & (16 | 32 | 64);
            // The paper's code comes from the student row and not from examNumber. For a student
            // who was already stored, that row decides.
            CppSQLite3Statement give =
                db.compileStatement("update student_paper set student_id = :sid, ret_upload = 0, paper_state = :state, "
                                    "student_code = (select student_code from student where student_id = :sid) "
                                    "where student_paper_id = :id");
            give.bind(":sid", studentId);
            give.bind(":state", state);
            give.bind(":id", paperId);
            give.execDML();
            deleteExceptions(db, paperId, {5, 6, 4});
            // Result rows of types 3 and 0 take the exam number as their answer, so they are
            // brought in line with the new student; the other types are not touched.
            CppSQLite3Statement answer = db.compileStatement(
                "update result set answer = :answer where student_paper_id = :id and type in (3, 0)");
            answer.bind(":answer", examNumber);
            answer.bind(":id", paperId);
            answer.execDML();

            // Looked up after the update, so the paper itself is among them and more than one
            // owner means a conflict. The rows are copied out first so that the query is finished
            // before the same table is updated.
            std::vector<std::pair<int, int>> owners;
            {
                CppSQLite3Statement stmt = db.compileStatement(
                    "select student_paper_id, paper_state from student_paper where student_id = :sid");
                stmt.bind(":sid", studentId);
                for (CppSQLite3Query q = stmt.execQuery(); !q.eof(); q.nextRow())
                    owners.emplace_back(q.getIntField(0), q.getIntField(1));
            }
            int outcome = 0;
            if (owners.size() > 1) {
                // The or sets the conflict bit without disturbing other exceptions: 256 becomes
                // 320, and a paper already at 64 stays at 64.
                CppSQLite3Statement mark = db.compileStatement(
                    "update student_paper set paper_state = paper_state | 64 where student_paper_id = :id");
                for (const auto& owner : owners) {
                    mark.bind(":id", owner.first);
                    mark.execDML();
                    insertException(db, owner.first, 6);
                }
                outcome = -4;
            }
            // Committed for -4 too, so that the conflict is stored and can be listed for
            // conflictPaperDo.
            transaction.commit();
            return outcome;
        });
        // On a conflict the batch is not marked, as the papers must be settled first.
        if (result == 0)
            settledInBatch(folder);
        return result;
    });
}

// Makes a paper the valid one for its exam number. With otherId of 1 or more it takes the place of
// a paper already sent, which is deleted; with less, it is accepted on its own if no other paper
// stands in the way. Each refusal has its own code from -1 to -9 and comes before any write.
int CDataBaseHolderManager::ReplacePaperStudent(int subject, int paperId, const std::string& examNumber, int otherId)
{
    return guarded("ReplacePaperStudent", STORE_FIX_FAILED, [&]() -> int {
        WriteLog("ReplacePaperStudent");
        WriteLog(paperId);
        WriteLog(otherId);
        if (paperId == otherId)
            return -9;
        int folder = 0;
        int result = onSubjectOrThrow(subject, [&](CppSQLite3DB& db) {
            PaperRow paper = readPaper(db, paperId);
            if (!paper.found)
                return -1;
            // The exam number passed in must still be the paper's own; if the paper was given to
            // another student meanwhile, the call stops here.
            if (paper.code != examNumber)
                return -2;
            if (paper.retUpload == 2)
                return -3;
            folder = paper.folderId;
            // Without a paper to replace, the number must be free: -7 means that a paper with it
            // has been sent, -8 that a normal one is waiting to be sent.
            if (otherId < 1) {
                CppSQLite3Statement taken = db.compileStatement(
                    "select count(*) from student_paper where student_code = :code and ret_upload = 2");
                taken.bind(":code", examNumber);
                if (CppSQLite3Query(taken.execQuery()).getIntField(0) > 0)
                    return -7;
                // The paper itself is not excluded from this count, so one that is already normal
                // and unsent also gives -8.
                CppSQLite3Statement normal = db.compileStatement(
                    "select count(*) from student_paper where student_code = :code and ret_upload = 0 "
                    "and paper_state = 0");
                normal.bind(":code", examNumber);
                if (CppSQLite3Query(normal.execQuery()).getIntField(0) > 0)
                    return -8;
                CStoreTransaction transaction(db);
                run(db, "update student_paper set ret_upload = 0, paper_state = 0 where student_paper_id = :id",
                    paperId);
                deleteExceptions(db, paperId, {5, 6, 4});
                transaction.commit();
                return 0;
            }
            PaperRow other = readPaper(db, otherId);
            if (!other.found)
                return -4;
            if (other.code != examNumber)
                return -5;
            // Only a paper that was sent can be replaced. Two unsent papers with one number are a
            // matter for conflictPaperDo.
            if (other.retUpload != 2)
                return -6;
            // The deletion and the release of the new paper are committed together, so the exam
            // number is not left without a valid paper in between.
            CStoreTransaction transaction(db);
            deletePaper(db, otherId);
            CppSQLite3Statement stmt = db.compileStatement(
                "update student_paper set ret_upload = 0, paper_state = :state where student_paper_id = :id");
            stmt.bind(":state", (paper.state & EXCEPTION_FILL) ? int(EXCEPTION_FILL) : 0);
            stmt.bind(":id", paperId);
            stmt.execDML();
            deleteExceptions(db, paperId, {5, 6, 4});
            transaction.commit();
            return 0;
        });
        if (result == 0)
            settledInBatch(folder);
        return result;
    });
}

// Joins the pages of several exception papers into one upload_error row for a given student and
// deletes the papers. Returns -1 if the student already has such a row, -2 for missing input, -3
// for an unknown paper or no pages, and -4 for a paper that may not be merged.
int CDataBaseHolderManager::mergePapersToStudent(int subject, const std::vector<long>& paperIds,
                                                 const std::string& studentId, const std::string& examNumber,
                                                 const std::string& name, const std::string& className)
{
    if (studentId.empty() || examNumber.empty())
        return -2;
    // An empty list has no paper to name the new row after.
    if (paperIds.empty())
        return -2;
    return onSubject(
        "mergePapersToStudent", subject,
        [&](CppSQLite3DB& db) {
            // Either the student id or the exam number is enough to match, so a student cannot get
            // a second merged row under a changed number.
            CppSQLite3Statement exists = db.compileStatement(
                "select count(*) from upload_error where student_id = :sid or student_code = :code");
            exists.bind(":sid", studentId);
            exists.bind(":code", examNumber);
            if (CppSQLite3Query(exists.execQuery()).getIntField(0) > 0)
                return -1;
            // Used for the checks and the deletion, so that a repeated id is handled once. The
            // original list is kept because its first entry names the new row.
            std::vector<long> distinct(paperIds);
            std::sort(distinct.begin(), distinct.end());
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
            // Every id must name a stored exception paper that was not sent:
            // a normal or uploaded paper goes up on its own, and merging it
            // would send its sheets a second time.
            for (long id : distinct) {
                PaperRow paper = readPaper(db, int(id));
                if (!paper.found)
                    return -3;
                if (paper.retUpload == 2 || (paper.state & kMergeableBits) == 0)
                    return -4;
            }
            // Pages are ordered by paper id and then page id, not by the caller's list: for ids 9
            // and 4, the pages of 4 come first. A repeated id in the list does not repeat its
            // pages.
            CppSQLite3Statement pages =
                db.compileStatement(("select coalesce(img_path, '') from page where student_paper_id in (" +
                                     idList(paperIds.size()) + ") order by student_paper_id, page_id")
                                        .c_str());
            bindIds(pages, paperIds);
            // Paths are joined with ";", the separator getErrorPaperByID splits on. A page without
            // a path still adds an empty entry and is counted, so count is the number of page
            // rows.
            std::string joined;
            int count = 0;
            for (CppSQLite3Query q = pages.execQuery(); !q.eof(); q.nextRow(), ++count)
                joined += (count ? ";" : "") + std::string(q.getStringField(0));
            // A merged paper without pages would be uploaded empty.
            if (count == 0)
                return -3;
            // One transaction: the merged paper and the end of its papers are
            // seen together or not at all, so that a crash never leaves the
            // same sheets both merged and waiting for a fix of their own.
            CStoreTransaction transaction(db);
            CppSQLite3Statement row =
                db.compileStatement("insert into upload_error (student_paper_id, ret_upload, student_code, student_id, "
                                    "student_name, class_name, imgs, pages_count) values (:id, 0, :code, :sid, :name, "
                                    ":class, :imgs, :count)");
            // The merged row takes over the first id in the caller's order. That paper is deleted
            // below, in the same transaction.
            row.bind(":id", int(paperIds.front()));
            row.bind(":code", examNumber);
            row.bind(":sid", studentId);
            row.bind(":name", name);
            row.bind(":class", className);
            row.bind(":imgs", joined);
            row.bind(":count", count);
            row.execDML();
            step("merge inserted");
            // The papers can go only now, after their page paths have been read and stored in the
            // new row.
            for (long id : distinct)
                deletePaper(db, int(id));
            transaction.commit();
            return 0;
        },
        STORE_FIX_FAILED);
}
