// Result and exception queries: what the scan-result and exception pages read.
#include "store/databaseholdermanager.h"

#include "store/storelog.h"

#include <map>

namespace {

// Runs a statement whose parameters are already bound and reads its first field, with 0 if there
// is no row.
int countOf(CppSQLite3Statement& stmt)
{
    CppSQLite3Query q = stmt.execQuery();
    return q.eof() ? 0 : q.getIntField(0);
}

// One paper with its student; the columns by position.
const char kPaperWithStudent[] =
    "select p.student_paper_id, p.student_code, s.grade_name, s.student_name, p.paper_state, "
    "p.ret_upload, p.scan_time, "
    "(select count(*) from page g where g.student_paper_id = p.student_paper_id), "
    "(select g.img_path from page g where g.student_paper_id = p.student_paper_id "
    "order by g.page_id limit 1) "
    "from student_paper p left join student s on p.student_id = s.student_id ";
// The order must follow the select list of kPaperWithStudent. A column added in the middle there
// shifts all the later ones here.
enum { ColId, ColCode, ColGrade, ColName, ColState, ColRet, ColScanTime, ColPages, ColFirstImage };
// Uses the same join and the same aliases p and s as kPaperWithStudent, so one where clause can be
// attached to both and the total fits the rows.
const char kPaperCount[] = "select count(*) from student_paper p left join student s on p.student_id = s.student_id ";
// Comes last, after the where clause. The fixed order by paper id is what makes successive pages
// join up without repeats or gaps while the data stays unchanged.
const char kPage[] = " order by p.student_paper_id limit :limit offset :offset";

// Pages count from 0: page 3 with 50 rows starts at offset 150. The factors are widened before the
// multiplication, because a product past 2147483647 would overflow an int.
void bindPage(CppSQLite3Statement& stmt, int page, int pageSize)
{
    stmt.bind(":limit", pageSize);
    stmt.bind(":offset", int64_t(page) * int64_t(pageSize));
}

// The mask's condition: 0 the batch's normal papers, 1 the unrecognised and
// page-missing papers, else every bit of the mask.
std::string maskFilter(int mask)
{
    if (mask == 0)
        return "where p.folder_id = :folder_id and p.paper_state = 0";
    // 129 is 128 + 1, and a paper with either bit matches. The general condition below would ask
    // for both.
    if (mask == 1)
        return "where (p.paper_state & 129) <> 0";
    // A mask of 80 matches states 80 and 336 (256 + 64 + 16), but not 64.
    return "where (p.paper_state & :mask) = :mask";
}

// Follows the branches of maskFilter, so a change there needs the same change here. Mask 1 has its
// numbers in the text and nothing to bind.
void bindMask(CppSQLite3Statement& stmt, int mask, int folderId)
{
    if (mask == 0)
        stmt.bind(":folder_id", folderId);
    else if (mask != 1)
        stmt.bind(":mask", mask);
}

}  // namespace

// Builds the list of exception kinds with their counts. Plain kinds come first in code order, then
// one joint entry for unrecognised, page-missing and merged papers, and the conflict entry last.
// The return value is the number of different codes read, which can differ from the number of
// entries added.
int CDataBaseHolderManager::getExceptionInfo(int subject, std::vector<EXCEPTION_TYPE_INFO>& list)
{
    return onSubject("getExceptionInfo", subject, [&](CppSQLite3DB& db) {
        CppSQLite3Statement codes =
            db.compileStatement("select exception_type, count(distinct student_paper_id) from exception "
                                "group by exception_type order by exception_type");
        int read = 0;
        // Stays at -1 if the table has no conflict rows, in which case no conflict entry is added.
        int conflicts = -1;
        EXCEPTION_TYPE_INFO image;
        for (CppSQLite3Query q = codes.execQuery(); !q.eof(); q.nextRow()) {
            ++read;
            // The table stores the bit's position, while the callers work with the bit itself:
            // code 6 becomes 64.
            const int type = 1 << q.getIntField(0);
            const int count = q.getIntField(1);
            if (type == EXCEPTION_KAOHAO_CONFLICT) {
                conflicts = count;
            } else if (type == EXCEPTION_NOT_RECOGNISED || type == EXCEPTION_PAGE_MISSING) {
                // Adds both kinds into one entry. With 5 papers under one kind, 3 under the other
                // and 2 rows in upload_error, the entry shows 10. A paper with both kinds counts
                // twice, and the type is that of the code read last.
                image.count += count;
                image.type = type;
            } else {
                list.push_back(EXCEPTION_TYPE_INFO{type, count, 0});
            }
        }
        image.count += db.execScalar("select count(*) from upload_error");
        if (image.count > 0) {
            // Reached with type 0 when only upload_error has rows; the entry still needs a type
            // that the caller can ask for.
            if (image.type == 0)
                image.type = EXCEPTION_NOT_RECOGNISED;
            list.push_back(image);
        }
        if (conflicts >= 0) {
            // Counts students with more than one paper, so two students with three papers each
            // give 2. Papers without a student, stored as null or '-1', would otherwise form a
            // group of their own.
            int students =
                db.execScalar("select count(*) from (select student_id from student_paper where student_id is "
                              "not null and student_id <> '-1' group by student_id having count(*) > 1)");
            list.push_back(EXCEPTION_TYPE_INFO{EXCEPTION_KAOHAO_CONFLICT, conflicts, students});
        }
        WriteLog("getExceptionInfo");
        WriteLog(subject);
        WriteLog(int(list.size()));
        return read;
    });
}

// Counts papers, not exception rows, so one with three exceptions counts once. A state equal to
// the waiting bit alone is left out, but a paper that waits and has another exception is counted.
int CDataBaseHolderManager::getExceptionCount(int subject)
{
    return onSubject("getExceptionCount", subject, [&](CppSQLite3DB& db) {
        CppSQLite3Statement stmt = db.compileStatement(
            "select count(*) from student_paper where paper_state <> :waiting and paper_state <> 0");
        stmt.bind(":waiting", int(EXCEPTION_WAIT_MATCH));
        return countOf(stmt);
    });
}

// Reads one page of papers for a mask. The list is appended to, total receives the count without
// paging, and the return value is the number of entries added by this call. With mask 0 the folder
// limits the result; any other mask searches the whole subject.
int CDataBaseHolderManager::getScanResult(int subject, int folderId, int mask, int page, int pageSize,
                                          std::vector<SCAN_RESULT_INFO>& list, int& total)
{
    std::string createTime;
    // The creation time lives in the file database, so it is fetched before the subject database
    // is queried. An unknown folder is no error and leaves the time empty.
    int read = onFileDb("getScanResult", [&](CppSQLite3DB& db) {
        CppSQLite3Statement stmt = db.compileStatement("select create_time from folder where folder_id = :folder_id");
        stmt.bind(":folder_id", folderId);
        CppSQLite3Query q = stmt.execQuery();
        if (!q.eof())
            createTime = q.getStringField(0);
        return 0;
    });
    // A failure code from the file database ends the call, and neither list nor total is touched.
    if (read != 0)
        return read;
    return onSubject("getScanResult", subject, [&](CppSQLite3DB& db) {
        const std::string countWhere = mask == 0 ? maskFilter(0) : "where (p.paper_state & :mask) = :mask";
        CppSQLite3Statement count = db.compileStatement((kPaperCount + countWhere).c_str());
        if (mask == 0)
            count.bind(":folder_id", folderId);
        else
            count.bind(":mask", mask);
        total = countOf(count);

        CppSQLite3Statement rows = db.compileStatement((kPaperWithStudent + maskFilter(mask) + kPage).c_str());
        bindMask(rows, mask, folderId);
        bindPage(rows, page, pageSize);
        // In these lists a paper may have no usable student, so an image can stand in for the
        // name.
        const bool imageList = mask == 1 || (mask & EXCEPTION_SUBJECT);
        int appended = 0;
        for (CppSQLite3Query q = rows.execQuery(); !q.eof(); q.nextRow()) {
            SCAN_RESULT_INFO info;
            info.student_paper_id = q.getIntField(ColId);
            info.student_code = q.getStringField(ColCode);
            info.grade_name = q.getStringField(ColGrade);
            info.pages_count = q.getIntField(ColPages);
            info.time = createTime;
            const int state = q.getIntField(ColState);
            // For such a paper the name field carries the path of its first page, and kind 1 tells
            // the caller to treat it as an image.
            if (imageList && (state & (EXCEPTION_NOT_RECOGNISED | EXCEPTION_SUBJECT))) {
                info.name = q.getStringField(ColFirstImage);
                info.kind = 1;
            } else {
                info.name = q.getStringField(ColName);
                // Kind 2 marks a paper within an image list that is shown by its student's name; 0
                // is the ordinary list.
                info.kind = imageList ? 2 : 0;
            }
            list.push_back(std::move(info));
            ++appended;
        }
        // The merged papers live in a table of their own and are added as kind 3. Their class name
        // goes into the grade_name field, and the stored pages_count is used because their
        // original page rows were deleted by the merge.
        if (mask == 1) {
            CppSQLite3Query q =
                db.execQuery("select student_paper_id, pages_count, class_name, student_code, student_name, "
                             "ret_upload from upload_error order by student_paper_id");
            for (; !q.eof(); q.nextRow()) {
                SCAN_RESULT_INFO info;
                info.student_paper_id = q.getIntField(0);
                info.kind = 3;
                info.pages_count = q.getIntField(1);
                info.grade_name = q.getStringField(2);
                info.student_code = q.getStringField(3);
                info.name = q.getStringField(4);
                info.ret_upload = q.getIntField(5);
                list.push_back(std::move(info));
                ++appended;
            }
        }
        return appended;
    });
}

// For mask 0 this counts the normal papers of one batch. For any other mask the inner join leaves
// out papers whose student is not stored, and the folder is ignored.
int CDataBaseHolderManager::getScanResultCount(int subject, int folderId, int mask)
{
    return onSubject("getScanResultCount", subject, [&](CppSQLite3DB& db) {
        CppSQLite3Statement stmt =
            db.compileStatement(mask == 0 ? "select count(*) from student_paper where folder_id = :folder_id and "
                                            "paper_state = 0"
                                          : "select count(s.student_id) from student_paper p join student s on "
                                            "p.student_id = s.student_id where (p.paper_state & :mask) = :mask");
        // Each of the two texts has a single parameter, so the choice here must match the choice
        // above.
        if (mask == 0)
            stmt.bind(":folder_id", folderId);
        else
            stmt.bind(":mask", mask);
        return countOf(stmt);
    });
}

// Searches one batch by class and by free text. The where clause is built once and used for both
// the count and the rows, so total belongs to the same filter as the page returned.
int CDataBaseHolderManager::getScanedResultByKey(int subject, int folderId, const std::string& className,
                                                 const std::string& key, int page, int pageSize,
                                                 std::vector<SCAN_RESULT_INFO>& list, int& total)
{
    return onSubject("getScanedResultByKey", subject, [&](CppSQLite3DB& db) {
        // Papers with an exception state are included as soon as their ret_upload is not 0.
        std::string where = "where p.folder_id = :folder_id and (p.paper_state = 0 or p.ret_upload <> 0)";
        // A class filter also drops papers without a stored student, since the left join leaves
        // their class null. The key filter can still find such a paper through its own exam
        // number.
        if (!className.empty())
            where += " and s.class_name_f = :class";
        if (!key.empty())
            where += " and (s.class_name_f like :key or p.student_code like :key or "
                     "s.student_name_f like :key)";
        // Binds the optional parameters under the same conditions that added them to the text.
        // Both statements go through it, so a new filter needs its binding added only here.
        auto bindAll = [&](CppSQLite3Statement& stmt) {
            stmt.bind(":folder_id", folderId);
            if (!className.empty())
                bindSearchText(stmt, ":class", className, false);
            if (!key.empty())
                bindSearchText(stmt, ":key", key, true);
        };
        CppSQLite3Statement count = db.compileStatement((kPaperCount + where).c_str());
        bindAll(count);
        total = countOf(count);
        CppSQLite3Statement rows = db.compileStatement((kPaperWithStudent + where + kPage).c_str());
        bindAll(rows);
        bindPage(rows, page, pageSize);
        int appended = 0;
        for (CppSQLite3Query q = rows.execQuery(); !q.eof(); q.nextRow()) {
            SCAN_RESULT_INFO info;
            info.student_paper_id = q.getIntField(ColId);
            info.name = q.getStringField(ColName);
            info.student_code = q.getStringField(ColCode);
            info.pages_count = q.getIntField(ColPages);
            info.grade_name = q.getStringField(ColGrade);
            // Here the time is the paper's own scan time, whereas getScanResult shows the creation
            // time of the batch.
            info.time = q.getStringField(ColScanTime);
            list.push_back(std::move(info));
            ++appended;
        }
        return appended;
    });
}

// Groups conflicting papers by exam number. The first query fixes which groups exist and their
// order, the second collects the papers, and the loop at the end joins the two. Returns 0 and not
// the number of groups.
int CDataBaseHolderManager::getScanKaoHaoChongTuResult(int subject, std::vector<SCAN_KAOHAOCHONGTU_RESULT>& list)
{
    return onSubject("getScanKaoHaoChongTuResult", subject, [&](CppSQLite3DB& db) {
        std::vector<std::string> codes;
        {
            CppSQLite3Statement stmt =
                db.compileStatement("select student_code from student_paper where (paper_state & :bit) <> 0 "
                                    "and student_code is not null and student_code <> '' "
                                    "group by student_code order by student_code");
            stmt.bind(":bit", int(EXCEPTION_KAOHAO_CONFLICT));
            for (CppSQLite3Query q = stmt.execQuery(); !q.eof(); q.nextRow())
                codes.emplace_back(q.getStringField(0));
        }
        // Every group's papers in one pass, handed out by exam number: one
        // statement per group would scan the students once per group.
        std::map<std::string, std::vector<SCAN_RESULT_INFO>> byCode;
        // Takes all papers of a student whose number is in conflict, including those without the
        // conflict bit, so that the whole choice is on view.
        CppSQLite3Statement papers =
            db.compileStatement("select s.student_code, p.student_paper_id, s.student_name, s.grade_name, "
                                "p.student_code, p.ret_upload from student s join student_paper p on "
                                "p.student_id = s.student_id where s.student_code in (select student_code from "
                                "student_paper where (paper_state & :bit) <> 0) order by p.student_paper_id");
        papers.bind(":bit", int(EXCEPTION_KAOHAO_CONFLICT));
        for (CppSQLite3Query q = papers.execQuery(); !q.eof(); q.nextRow()) {
            SCAN_RESULT_INFO info;
            info.student_paper_id = q.getIntField(1);
            info.name = q.getStringField(2);
            info.grade_name = q.getStringField(3);
            info.student_code = q.getStringField(4);
            info.ret_upload = q.getIntField(5);
            // Grouped by the code in the student table, while the entry shows the code stored on
            // the paper.
            byCode[q.getStringField(0)].push_back(std::move(info));
        }
        // Going through codes keeps the groups sorted. A number with no matching student still
        // gets a group, with no papers in it.
        for (const std::string& code : codes) {
            SCAN_KAOHAOCHONGTU_RESULT group;
            auto it = byCode.find(code);
            if (it != byCode.end())
                group.papers = it->second;
            list.push_back(std::move(group));
        }
        return 0;
    });
}

// Lists the page images of papers that have at least one of the exceptions in the mask. The mask
// is turned into table codes: 96 (64 + 32) gives 5 and 6. Bits above 9 are ignored, and a mask
// with no usable bit returns -1 without a query.
int CDataBaseHolderManager::getImgesByException(int subject, int mask, std::vector<std::string>& list)
{
    std::vector<int> codes;
    for (int i = 0; i <= 9; ++i)
        if (mask & (1 << i))
            codes.push_back(i);
    if (codes.empty())
        return -1;
    return onSubject("getImgesByException", subject, [&](CppSQLite3DB& db) {
        std::string in;
        for (size_t i = 0; i < codes.size(); ++i)
            in += (i ? ",:c" : ":c") + std::to_string(i);
        // The subquery only tests membership, so a paper with two matching exceptions has its
        // pages listed once.
        CppSQLite3Statement stmt =
            db.compileStatement(("select coalesce(img_path, '') from page where student_paper_id in (select "
                                 "student_paper_id from exception where exception_type in (" +
                                 in + ")) order by page_id")
                                    .c_str());
        for (size_t i = 0; i < codes.size(); ++i)
            stmt.bind((":c" + std::to_string(i)).c_str(), codes[i]);
        int appended = 0;
        for (CppSQLite3Query q = stmt.execQuery(); !q.eof(); q.nextRow(), ++appended)
            list.emplace_back(q.getStringField(0));
        return appended;
    });
}

// Appends the paper's image paths in page order and returns how many were added. An unknown paper
// gives 0, the same as a paper without pages, and a page without a path gives an empty string so
// that positions still match the pages.
int CDataBaseHolderManager::getPaperByID(int subject, int paperId, std::vector<std::string>& list)
{
    return onSubject("getPaperByID", subject, [&](CppSQLite3DB& db) {
        CppSQLite3Statement stmt = db.compileStatement(
            "select coalesce(img_path, '') from page where student_paper_id = :id order by page_id");
        stmt.bind(":id", paperId);
        int appended = 0;
        for (CppSQLite3Query q = stmt.execQuery(); !q.eof(); q.nextRow(), ++appended)
            list.emplace_back(q.getStringField(0));
        return appended;
    });
}

// The counterpart of getPaperByID for merged papers: their paths are stored as one text joined by
// mergePapersToStudent and are taken apart here.
int CDataBaseHolderManager::getErrorPaperByID(int subject, int paperId, std::vector<std::string>& list)
{
    return onSubject("getErrorPaperByID", subject, [&](CppSQLite3DB& db) {
        CppSQLite3Statement stmt = db.compileStatement("select imgs from upload_error where student_paper_id = :id");
        stmt.bind(":id", paperId);
        CppSQLite3Query q = stmt.execQuery();
        // No merged row with this id gives 0 and leaves the list alone.
        if (q.eof())
            return 0;
        SplitString(q.getStringField(0), ";", list);
        return int(list.size());
    });
}

// Reads the answers that setKeGuantiAnswerResultByPaperID later writes back by question_code. The
// inner join leaves out an answer whose question is not in question_std. Returns 0 on success, so
// the caller takes the number of answers from the list.
int CDataBaseHolderManager::getKeGuantiAnswerResultByPaperID(int subject, int paperId, std::vector<KEGUANTI_INFO>& list)
{
    return onSubject("getKeGuantiAnswerResultByPaperID", subject, [&](CppSQLite3DB& db) {
        CppSQLite3Statement stmt =
            db.compileStatement("select r.question_code, q.question_name, r.answer, q.option_count, q.question_type "
                                "from result r join question_std q on q.question_code = r.question_code "
                                "where r.student_paper_id = :id and r.type = 4 order by r.result_id");
        stmt.bind(":id", paperId);
        for (CppSQLite3Query q = stmt.execQuery(); !q.eof(); q.nextRow()) {
            KEGUANTI_INFO info;
            info.question_code = q.getStringField(0);
            info.question_name = q.getStringField(1);
            info.answer = q.getStringField(2);
            info.option_count = q.getIntField(3);
            info.question_type = q.getIntField(4);
            list.push_back(std::move(info));
        }
        return 0;
    });
}
