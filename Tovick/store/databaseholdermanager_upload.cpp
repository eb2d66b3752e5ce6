// Upload lists and batch counts: what the batch list, the upload pages and
// the upload workers read.
#include "store/databaseholdermanager.h"

#include "store/storelog.h"

#include <exception>
#include <map>

namespace {

// The masks of the paper state: 1016 is the waiting bit 8 with every
// exception bit but 1; 1017 adds bit 1.
constexpr int kMaskNoImage = 1016;
// Shows the difference between the masks: state 1 gives 0 under 1016 but not under 1017, state 8
// is caught by both, and states 2 and 4 are caught by neither.
constexpr int kMaskAll = 1017;

// One paper of an upload list with its student; the columns by position.
const char kPaperColumns[] = "select p.student_paper_id, p.ret_upload, p.quekao_flag, p.student_code, p.scan_time, "
                             "p.upload_info, s.student_name, s.grade_name, "
                             "(select count(*) from page g where g.student_paper_id = p.student_paper_id) "
                             "from student_paper p left join student s on p.student_id = s.student_id ";
// The order must follow the select list of kPaperColumns, because appendPapers reads by position.
// A column added in the middle of one needs the same place in the other.
enum PaperColumn { ColId, ColRet, ColQuekao, ColCode, ColScanTime, ColUploadInfo, ColName, ColGrade, ColPages };

// Uses the same join and the same aliases p and s as kPaperColumns, so that one where text fits
// both and the total speaks of the same papers as the rows. The closing space is needed, as the
// where text is appended directly.
const char kPaperCount[] = "select count(*) from student_paper p left join student s on p.student_id = s.student_id ";

// The part after "limit" of every paged list: a page of size rows from page * size.
const char kPage[] = " order by p.student_paper_id limit :limit offset :offset";

// Pages count from 0: page 2 with 20 rows gives offset 40. Both factors are widened before the
// multiplication, so a large page number does not overflow an int. SQLite takes a negative limit
// as no limit.
void bindPage(CppSQLite3Statement& stmt, int page, int pageSize)
{
    stmt.bind(":limit", pageSize);
    stmt.bind(":offset", int64_t(page) * int64_t(pageSize));
}

// The search key is a LIKE pattern that finds it anywhere (bindSearchText);
// "%" and "_" in the key keep their LIKE meaning, as the search box has
// always offered them.
const char kKeyFilter[] = " and (s.class_name_f like :key or p.student_code like :key or s.student_name_f like :key)";

// Which fields of UPLOAD_DETAILED a list fills.
enum Fill {
    // Each value is a bit of its own, so that callers can join them: FillScanTime | FillUploadInfo
    // is 24 and fills just those two optional fields.
    FillRet = 1,
    FillQuekao = 2,
    FillCode = 4,
    FillScanTime = 8,
    FillUploadInfo = 16,
};

// Runs a statement built on kPaperColumns and adds its rows behind what the list already holds.
// The result is the number added by this call, not the size of the list. Id, student name, page
// count and grade are filled in any case; the other fields depend on fill.
int appendPapers(CppSQLite3Statement& stmt, std::vector<UPLOAD_DETAILED>& list, int fill)
{
    int appended = 0;
    CppSQLite3Query q = stmt.execQuery();
    for (; !q.eof(); q.nextRow()) {
        // Made anew for each row, so a field that was not asked for keeps its initial value and
        // nothing carries over from the row before.
        UPLOAD_DETAILED d;
        d.student_paper_id = q.getIntField(ColId);
        // The left join also returns papers whose student is not in the student table; name and
        // grade are NULL for them.
        d.student_name = q.getStringField(ColName);
        d.pages_count = q.getIntField(ColPages);
        d.grade_name = q.getStringField(ColGrade);
        if (fill & FillRet)
            d.ret_upload = q.getIntField(ColRet);
        if (fill & FillQuekao)
            d.quekao_flag = q.getIntField(ColQuekao);
        if (fill & FillCode)
            d.student_code = q.getStringField(ColCode);
        if (fill & FillScanTime)
            d.scan_time = q.getStringField(ColScanTime);
        if (fill & FillUploadInfo)
            d.upload_info = q.getStringField(ColUploadInfo);
        list.push_back(std::move(d));
        ++appended;
    }
    return appended;
}

// Reads the first column of the first row, or 0 when there is no row. It does not reset the
// statement, so a caller that wants to bind and run it again has to do that.
int countOf(CppSQLite3Statement& stmt)
{
    CppSQLite3Query q = stmt.execQuery();
    return q.eof() ? 0 : q.getIntField(0);
}

}  // namespace

// The failure value given to guarded is true, so a failed lookup does not make a batch look
// deleted.
bool CDataBaseHolderManager::isFolderExist(int folderId)
{
    // A batch whose deletion has begun no longer exists for its readers.
    return guarded("isFolderExist", true, [&]() -> bool {
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        CppSQLite3Statement stmt =
            fileDb_.compileStatement("select count(*) from folder where folder_id=:folder_id and state<>:deleting");
        stmt.bind(":folder_id", folderId);
        stmt.bind(":deleting", FOLDER_DELETING);
        return countOf(stmt) > 0;
    });
}

// An unknown batch, or one that belongs to another subject, gives 0, the same answer as a batch
// whose upload state is 0. A batch being deleted is not filtered out here, unlike in getFilesInfo.
int CDataBaseHolderManager::getPiciUploadState(int subject, int folderId)
{
    return onFileDb("getPiciUploadState", [&](CppSQLite3DB& db) -> int {
        CppSQLite3Statement stmt =
            db.compileStatement("select upload_state from folder where folder_id=:folder_id and subject=:subject");
        stmt.bind(":folder_id", folderId);
        stmt.bind(":subject", subject);
        CppSQLite3Query q = stmt.execQuery();
        return q.eof() ? 0 : q.getIntField(0);
    });
}

// Adds the batches of a subject to the list in the order of their ids and returns how many were
// added. The total is the number stored with the batch, while done is counted afresh from the file
// table.
int CDataBaseHolderManager::getFilesInfo(int subject, std::vector<FILE_INFO>& list)
{
    return onFileDb("getFilesInfo", [&](CppSQLite3DB& db) -> int {
        WriteLog("getFilesInfo");
        CppSQLite3Statement batches =
            db.compileStatement("select folder_id, total, state, upload_state, file_path, create_time from folder "
                                "where subject=:subject and state<>:deleting order by folder_id");
        batches.bind(":subject", subject);
        batches.bind(":deleting", FOLDER_DELETING);
        // Compiled once and run again for each batch while the outer query is still open; it is a
        // statement of its own, so the two do not disturb each other.
        CppSQLite3Statement done =
            db.compileStatement("select count(*) from file where folder_id=:folder_id and state=:state");
        int appended = 0;
        CppSQLite3Query q = batches.execQuery();
        for (; !q.eof(); q.nextRow()) {
            FILE_INFO info;
            info.folder_id = q.getIntField(0);
            info.total = q.getIntField(1);
            info.state = q.getIntField(2);
            info.upload_state = q.getIntField(3);
            info.file_path = q.getStringField(4);
            info.create_time = q.getStringField(5);
            done.bind(":folder_id", info.folder_id);
            // A file counts as done in state 2.
            done.bind(":state", 2);
            WriteLog(done.sql());
            info.done = countOf(done);
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // without this the second batch could not be bound.
            done.reset();
            WriteLog(info.done);
            WriteLog(info.total);
            list.push_back(std::move(info));
            ++appended;
        }
        return appended;
    });
}

// Joins two sources: the upload state from the file database, and the number of papers in state 0
// from the subject's database.
int CDataBaseHolderManager::getSusscessInfo(int subject, int folderId, SUSSCESS_INFO& info)
{
    return guarded("getSusscessInfo", STORE_FAILED, [&]() -> int {
        {
            // The inner block ends this lock before the lock of the subject is taken, so this
            // method does not hold both at once.
            std::lock_guard<std::recursive_mutex> lock(fileLock_);
            CppSQLite3Statement stmt = fileDb_.compileStatement(
                "select upload_state from folder where folder_id=:folder_id and subject=:subject");
            stmt.bind(":folder_id", folderId);
            stmt.bind(":subject", subject);
            CppSQLite3Query q = stmt.execQuery();
            // For an unknown batch the field keeps what the caller put there.
            if (!q.eof())
                info.upload_state = q.getIntField(0);
        }
        // Only looked up: a subject nobody opened has nothing to count yet.
        CDataBaseHolder* holder = getDataBaseHolder(subject);
        if (!holder) {
            // Replaces the state read above, so -1 tells the caller that the subject is not open,
            // rather than that the batch has no papers.
            info.upload_state = -1;
            info.count = 0;
            return 0;
        }
        std::lock_guard<std::recursive_mutex> lock(*holder->getLock());
        CppSQLite3Statement stmt = holder->getDB()->compileStatement(
            "select count(*) from student_paper where folder_id=:folder_id and paper_state=:state");
        stmt.bind(":folder_id", folderId);
        stmt.bind(":state", 0);
        info.count = countOf(stmt);
        return 0;
    });
}

// Works in two steps: it copies the batches of the subject out of the file database, then counts
// the papers of each in the subject's database. Without batches, or without an open subject, it
// returns 0 and adds nothing.
int CDataBaseHolderManager::getUpLoadFileInfo(int subject, std::vector<FILE_UPLOAD_INFO>& list)
{
    return guarded("getUpLoadFileInfo", STORE_FAILED, [&]() -> int {
        struct Batch {
            std::string path;
            int uploadState;
        };
        // Holds the copies, so that the file lock can be released before the papers are counted.
        // The map also puts the batches in the order of their ids, which the query does not ask
        // for.
        std::map<int, Batch> batches;
        {
            std::lock_guard<std::recursive_mutex> lock(fileLock_);
            CppSQLite3Statement stmt =
                fileDb_.compileStatement("select folder_id, file_path, upload_state from folder where subject=:subject "
                                         "and state<>:deleting");
            stmt.bind(":subject", subject);
            stmt.bind(":deleting", FOLDER_DELETING);
            CppSQLite3Query q = stmt.execQuery();
            for (; !q.eof(); q.nextRow())
                batches[q.getIntField(0)] = Batch{q.getStringField(1), q.getIntField(2)};
        }
        if (batches.empty())
            return 0;
        CDataBaseHolder* holder = getDataBaseHolder(subject);
        if (!holder)
            return 0;
        WriteLog("上传文件数量");
        for (const auto& entry : batches) {
            // Taken afresh for each batch, so other threads get their turn in between. The counts
            // of two batches may therefore come from different moments.
            std::lock_guard<std::recursive_mutex> lock(*holder->getLock());
            // Each comparison yields 1 or 0, so its sum is a count. A parameter that occurs
            // several times, such as :noimage, is bound once for all its places.
            CppSQLite3Statement stmt =
                holder->getDB()->compileStatement("select "
                                                  "sum((paper_state & :all) = 0), "
                                                  "sum((paper_state & :noimage) = 0 and ret_upload = :uploaded), "
                                                  "sum((paper_state & :noimage) = 0 and ret_upload = :failed), "
                                                  "sum((paper_state & :noimage) <> 0 and ret_upload = :uploaded), "
                                                  "sum((paper_state & :noimage) <> 0 and ret_upload = :failed) "
                                                  "from student_paper where folder_id = :folder_id");
            stmt.bind(":all", kMaskAll);
            stmt.bind(":noimage", kMaskNoImage);
            stmt.bind(":uploaded", 2);
            stmt.bind(":failed", 3);
            stmt.bind(":folder_id", entry.first);
            CppSQLite3Query q = stmt.execQuery();
            // No test for the end is needed, since an aggregate without group by returns one row
            // even for a batch without papers. The sums are NULL then and read as 0.
            int base = q.getIntField(0);
            int uploaded = q.getIntField(1);
            int failed = q.getIntField(2);
            int exceptionUploaded = q.getIntField(3);
            int exceptionFailed = q.getIntField(4);

            // Exception papers count once they have an upload result.
            FILE_UPLOAD_INFO info;
            info.folder_id = entry.first;
            // Take four papers: state 0 uploaded, state 0 failed, state 8 uploaded and state 8
            // without a result. The base is 2 and one exception paper is uploaded, so the total is
            // 3, with 2 uploaded and 1 failed. The last paper is left out until it has a result.
            info.total = base + exceptionUploaded + exceptionFailed;
            info.uploaded = uploaded + exceptionUploaded;
            info.failed = failed + exceptionFailed;
            info.file_path = entry.second.path;
            info.upload_state = entry.second.uploadState;
            WriteLog(info.folder_id);
            WriteLog(info.total);
            WriteLog(info.uploaded);
            WriteLog(info.failed);
            list.push_back(std::move(info));
        }
        return int(batches.size());
    });
}

// Counts over all batches of the subject the papers in state 0 whose result is 0 or 3. The number
// goes out through count, and the return value tells just whether the query worked. The brackets
// around the two results are needed, because "and" binds tighter than "or" in SQL.
int CDataBaseHolderManager::getUnUploadPaperCountBySubject(int subject, int& count)
{
    return onSubject("getUnUploadPaperCountBySubject", subject, [&](CppSQLite3DB& db) -> int {
        CppSQLite3Statement stmt =
            db.compileStatement("select count(*) from student_paper where paper_state=:state and "
                                "(ret_upload=:none or ret_upload=:failed)");
        stmt.bind(":state", 0);
        stmt.bind(":none", 0);
        stmt.bind(":failed", 3);
        count = countOf(stmt);
        return 0;
    });
}

namespace {

// Adds the names from a query that has the class name as its first column. That each name comes
// once is the work of the group by in the callers' queries.
int appendClassNames(CppSQLite3Statement& stmt, std::vector<std::string>& list)
{
    int appended = 0;
    CppSQLite3Query q = stmt.execQuery();
    for (; !q.eof(); q.nextRow()) {
        std::string name = q.getStringField(0);
        // Papers without a student or without a class form a group with no name; it is neither
        // listed nor counted.
        if (name.empty())
            continue;
        list.push_back(std::move(name));
        ++appended;
    }
    return appended;
}

}  // namespace

// Lists the classes of the papers in state 0 of one batch, whether or not they have been uploaded.
int CDataBaseHolderManager::getUploadClassNameListByFolderID(int subject, int folderId, std::vector<std::string>& list)
{
    return onSubject("getUploadClassNameListByFolderID", subject, [&](CppSQLite3DB& db) -> int {
        CppSQLite3Statement stmt =
            db.compileStatement("select s.class_name from student_paper p left join student s "
                                "on p.student_id = s.student_id where p.folder_id = :folder_id and "
                                "p.paper_state = :state group by s.class_name");
        stmt.bind(":folder_id", folderId);
        stmt.bind(":state", 0);
        return appendClassNames(stmt, list);
    });
}

// Goes by the upload result 2 alone, over all batches of the subject and whatever the paper state.
int CDataBaseHolderManager::getUploadSussceeClassNameList(int subject, std::vector<std::string>& list)
{
    return onSubject("getUploadSussceeClassNameList", subject, [&](CppSQLite3DB& db) -> int {
        CppSQLite3Statement stmt = db.compileStatement("select s.class_name from student_paper p left join student s "
                                                       "on p.student_id = s.student_id where p.ret_upload = :uploaded "
                                                       "group by s.class_name");
        stmt.bind(":uploaded", 2);
        return appendClassNames(stmt, list);
    });
}

// Gives one page of the uploaded papers of a subject. The return value is the number of rows on
// this page, while total covers all pages; a page past the end returns 0 with the total still set.
int CDataBaseHolderManager::getUploadRusult(int subject, int page, int pageSize, std::vector<UPLOAD_DETAILED>& list,
                                            int& total)
{
    return onSubject("getUploadRusult", subject, [&](CppSQLite3DB& db) -> int {
        // Shared by the count and the rows, so that the two cannot drift apart. A parameter added
        // here must be bound on both statements.
        const std::string where = "where p.ret_upload = :uploaded";
        CppSQLite3Statement count = db.compileStatement((kPaperCount + where).c_str());
        count.bind(":uploaded", 2);
        total = countOf(count);
        CppSQLite3Statement rows = db.compileStatement((kPaperColumns + where + kPage).c_str());
        rows.bind(":uploaded", 2);
        bindPage(rows, page, pageSize);
        // No optional field is asked for, not even ret_upload, which the filter fixes at 2 for
        // these rows.
        return appendPapers(rows, list, 0);
    });
}

// Pages through the papers in state 0 of one batch. The upload result is not part of the filter,
// so papers still waiting are listed beside uploaded ones, and the field ret_upload is not filled.
int CDataBaseHolderManager::getUploadRusultByFolderID(int subject, int folderId, int page, int pageSize,
                                                      std::vector<UPLOAD_DETAILED>& list, int& total)
{
    return onSubject("getUploadRusultByFolderID", subject, [&](CppSQLite3DB& db) -> int {
        const std::string where = "where p.folder_id = :folder_id and p.paper_state = :state";
        CppSQLite3Statement count = db.compileStatement((kPaperCount + where).c_str());
        count.bind(":folder_id", folderId);
        count.bind(":state", 0);
        total = countOf(count);
        CppSQLite3Statement rows = db.compileStatement((kPaperColumns + where + kPage).c_str());
        rows.bind(":folder_id", folderId);
        rows.bind(":state", 0);
        bindPage(rows, page, pageSize);
        return appendPapers(rows, list, FillScanTime | FillUploadInfo);
    });
}

// Searches the uploaded papers of a subject by class, student code or name. The key filter is
// built in unconditionally here, whereas the two lists that also take a class leave it out for an
// empty key.
int CDataBaseHolderManager::getUploadRusultByKey(int subject, const std::string& key, int page, int pageSize,
                                                 std::vector<UPLOAD_DETAILED>& list, int& total)
{
    return onSubject("getUploadRusultByKey", subject, [&](CppSQLite3DB& db) -> int {
        // The filter applies to an empty key too: it then keeps the papers
        // where any of the three texts is there at all.
        const std::string where = std::string("where p.ret_upload = :uploaded") + kKeyFilter;
        CppSQLite3Statement count = db.compileStatement((kPaperCount + where).c_str());
        count.bind(":uploaded", 2);
        bindSearchText(count, ":key", key, true);
        total = countOf(count);
        CppSQLite3Statement rows = db.compileStatement((kPaperColumns + where + kPage).c_str());
        rows.bind(":uploaded", 2);
        bindSearchText(rows, ":key", key, true);
        bindPage(rows, page, pageSize);
        return appendPapers(rows, list, FillQuekao);
    });
}

// Lists the papers of one batch, narrowed by class and key when these are given. A paper in state
// 0 is listed with any result; one in state 8 is listed with result 2 but not with result 0.
int CDataBaseHolderManager::GetUploadRusultByKeyAndFolderID(int subject, int folderId, const std::string& className,
                                                            const std::string& key, int page, int pageSize,
                                                            std::vector<UPLOAD_DETAILED>& list, int& total)
{
    return guarded("GetUploadRusultByKeyAndFolderID", STORE_FAILED, [&]() -> int {
        // "全部" stands for all classes and is turned into an empty name, which leaves out the class
        // filter below.
        const std::string klass = className == "全部" ? std::string() : className;
        CDataBaseHolder* holder = holderOnFirstUse(subject);
        // Held until both statements have run, so the total and the page are read under the same
        // lock.
        std::lock_guard<std::recursive_mutex> lock(*holder->getLock());
        CppSQLite3DB& db = *holder->getDB();
        WriteLog("GetUploadRusultByKeyAndFolderID 开始");
        // Normal papers, and exception papers that already have an upload result.
        std::string where = "where p.folder_id = :folder_id and (p.paper_state = :normal or "
                            "(p.paper_state <> :normal and p.ret_upload <> :none))";
        if (!klass.empty())
            where += " and s.class_name_f = :class";
        if (!key.empty())
            where += kKeyFilter;
        // Repeats the conditions under which the filters were added, because a parameter may be
        // bound just where the text contains it. A new optional filter needs its condition in both
        // places.
        auto bindAll = [&](CppSQLite3Statement& stmt) {
            stmt.bind(":folder_id", folderId);
            stmt.bind(":normal", 0);
            stmt.bind(":none", 0);
            // The class is compared with "=", so it is bound as a plain text; the key goes to LIKE
            // and is bound as a pattern that matches anywhere.
            if (!klass.empty())
                bindSearchText(stmt, ":class", klass, false);
            if (!key.empty())
                bindSearchText(stmt, ":key", key, true);
        };
        CppSQLite3Statement rows = db.compileStatement((kPaperColumns + where + kPage).c_str());
        bindAll(rows);
        bindPage(rows, page, pageSize);
        WriteLog(rows.sql());
        CppSQLite3Statement count = db.compileStatement((kPaperCount + where).c_str());
        bindAll(count);
        total = countOf(count);
        // Asks for all five optional fields, as this list mixes papers with different results and
        // states.
        int appended = appendPapers(rows, list, FillQuekao | FillCode | FillScanTime | FillUploadInfo | FillRet);
        WriteLog("GetUploadRusultByKeyAndFolderID 结束");
        return appended;
    });
}

// Pages through the uploaded papers of the whole subject. An empty class or key drops its filter;
// the class name is otherwise used as given, with no special word for all classes.
int CDataBaseHolderManager::getUploadSuccessByKey(int subject, const std::string& className, const std::string& key,
                                                  int page, int pageSize, std::vector<UPLOAD_DETAILED>& list,
                                                  int& total)
{
    return onSubject("getUploadSuccessByKey", subject, [&](CppSQLite3DB& db) -> int {
        std::string where = "where p.ret_upload = :uploaded";
        if (!className.empty())
            where += " and s.class_name_f = :class";
        if (!key.empty())
            where += kKeyFilter;
        // Used for both statements, so the count and the page get the same values; the limit and
        // offset belong to the page alone and are bound separately.
        auto bindAll = [&](CppSQLite3Statement& stmt) {
            stmt.bind(":uploaded", 2);
            if (!className.empty())
                bindSearchText(stmt, ":class", className, false);
            if (!key.empty())
                bindSearchText(stmt, ":key", key, true);
        };
        CppSQLite3Statement count = db.compileStatement((kPaperCount + where).c_str());
        bindAll(count);
        WriteLog(count.sql());
        total = countOf(count);
        CppSQLite3Statement rows = db.compileStatement((kPaperColumns + where + kPage).c_str());
        bindAll(rows);
        bindPage(rows, page, pageSize);
        WriteLog(rows.sql());
        return appendPapers(rows, list, FillCode | FillScanTime | FillUploadInfo | FillRet);
    });
}

// Hands out one paper of upload_error that has result 0. Nothing is marked as taken, so the same
// paper can come again until setUploadErrorState stores another result. The query sets no order,
// so callers cannot rely on which waiting paper comes first.
int CDataBaseHolderManager::getNextUploadError(int subject, int& paperId, std::string& studentId,
                                               std::string& studentCode, std::string& studentName,
                                               std::vector<std::string>& imgs)
{
    return onSubject("getNextUploadError", subject, [&](CppSQLite3DB& db) -> int {
        CppSQLite3Statement stmt =
            db.compileStatement("select student_paper_id, student_id, student_code, student_name, imgs "
                                "from upload_error where ret_upload = :waiting limit 1");
        stmt.bind(":waiting", 0);
        CppSQLite3Query q = stmt.execQuery();
        // With no paper waiting, -1 is returned and the output parameters stay as they were.
        if (q.eof())
            return -1;
        paperId = q.getIntField(0);
        studentId = q.getStringField(1);
        studentCode = q.getStringField(2);
        studentName = q.getStringField(3);
        // Takes apart the text that setErrorPaperByID joins: "a.jpg;b.jpg" holds two paths. This
        // is why that method refuses a path with the separator in it.
        SplitString(q.getStringField(4), ";", imgs);
        return 0;
    });
}
