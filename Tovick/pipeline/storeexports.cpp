// The exports that only forward to the scan-data store. Each takes the store
// manager's shared handle for the length of the call, calls the operation of
// the same name with its arguments in the same order and returns its result;
// ids the client passes as long are the store's int ids.
#include "tovick.h"

#include "store/databaseholdermanager.h"

namespace {

// One forwarder: the manager's handle for the call, the operation's result,
// and nothing thrown out of the library.
template <typename Result, typename Call>
Result forward(Result failure, Call&& call)
{
    try {
        // The handle is taken inside the try, so a failure to make or reach the manager also ends
        // as the failure value. The local shared_ptr outlives the call below it, which keeps the
        // manager alive until the result has been built, even if another thread drops its own
        // handle meanwhile.
        std::shared_ptr<CDataBaseHolderManager> manager = CDataBaseHolderManager::GetInstance();
        // The callers' lambdas capture by reference. That is sound because the call runs here,
        // before the export returns, and is not stored.
        return call(*manager);
    } catch (...) {
        // A throw and the store's own STORE_FAILED look the same to the client. Nothing is rolled
        // back here: an output list or count keeps whatever it held at the moment of the throw.
        return failure;
    }
}

}  // namespace

int DeleteScanFile(int subject, long folderId, bool force)
{
    // STORE_FAILED also fixes the Result type, so the store's int result comes back as it is. The
    // folder id must fit in an int; with the 32-bit long of Windows every value does.
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.deleteScanFile(subject, int(folderId), force); });
}

int openReUploadPaper(int subject, long folderId)
{
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.openReUploadPaper(subject, int(folderId)); });
}

// The list is handed on without being cleared, so a client that refreshes its view empties the
// vector first. Three batches fetched twice into one vector would give six rows.
int GetFilesInfo(int subject, std::vector<FILE_INFO>& list)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) { return m.getFilesInfo(subject, list); });
}

int GetUpLoadFileInfo(int subject, std::vector<FILE_UPLOAD_INFO>& list)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) { return m.getUpLoadFileInfo(subject, list); });
}

DATABASE_STATE GetPiciUploadState(int subject, long folderId)
{
    // The state is kept as a plain int until it has been checked, because the same value can carry
    // a store failure code instead of a batch state.
    const int state =
        forward(STORE_FAILED, [&](CDataBaseHolderManager& m) { return m.getPiciUploadState(subject, int(folderId)); });
    // Only the listed states pass through. A state added to the enum needs its own case here, or
    // the client will see it as DATABASE_STATE_UNKNOWN.
    switch (state) {
    case DATABASE_NOT_UPLOADED:
    case DATABASE_UPLOADING:
    case DATABASE_UPLOADED:
        return DATABASE_STATE(state);
    default:
        // A failure, or a value no batch can hold: never one outside the enum.
        return DATABASE_STATE_UNKNOWN;
    }
}

// The return value tells whether the query worked and the figures travel through info. This
// function gives info no default, so the caller checks the result before reading it.
int GetSusscessInfo(int subject, long folderId, SUSSCESS_INFO& info)
{
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.getSusscessInfo(subject, int(folderId), info); });
}

// The number is delivered in count, not in the return value. When the store cannot be reached
// count keeps the caller's earlier value, so it means something only after a successful result.
int GetUnUploadPaperCountBySubject(int subject, int& count)
{
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.getUnUploadPaperCountBySubject(subject, count); });
}

int GetUploadClassNameListByFolderID(int subject, long folderId, std::vector<std::string>& list)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getUploadClassNameListByFolderID(subject, int(folderId), list);
    });
}

int GetUploadSussceeClassNameList(int subject, std::vector<std::string>& list)
{
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.getUploadSussceeClassNameList(subject, list); });
}

// Page and page size go on unchecked, so their valid range is the store's to decide. Both are ints
// next to each other, and exchanging them would still compile: page 2 of 50 rows would become page
// 50 of 2 rows.
int GetUploadRusult(int subject, int page, int pageSize, std::vector<UPLOAD_DETAILED>& list, int& total)
{
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.getUploadRusult(subject, page, pageSize, list, total); });
}

int GetUploadRusultByFolderID(int subject, long folderId, int page, int pageSize, std::vector<UPLOAD_DETAILED>& list,
                              int& total)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getUploadRusultByFolderID(subject, int(folderId), page, pageSize, list, total);
    });
}

int GetUploadRusultByKey(int subject, std::string key, int page, int pageSize, std::vector<UPLOAD_DETAILED>& list,
                         int& total)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getUploadRusultByKey(subject, key, page, pageSize, list, total);
    });
}

int GetUploadRusultByKeyAndFolderID(int subject, long folderId, std::string className, std::string key, int page,
                                    int pageSize, std::vector<UPLOAD_DETAILED>& list, int& total)
{
    // className and key have the same type, so only their position tells them apart. The order has
    // to agree here, in the header and in the store, since the compiler cannot notice an exchange.
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.GetUploadRusultByKeyAndFolderID(subject, int(folderId), className, key, page, pageSize, list, total);
    });
}

// Unlike GetUploadRusultByKeyAndFolderID, this search takes no folder id, so className directly
// follows the subject.
int GetUploadSuccessByKey(int subject, std::string className, std::string key, int page, int pageSize,
                          std::vector<UPLOAD_DETAILED>& list, int& total)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getUploadSuccessByKey(subject, className, key, page, pageSize, list, total);
    });
}

// ---- Result and exception queries -----------------------------------------

int GetExceptionCount(int subject)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) { return m.getExceptionCount(subject); });
}

int GetExceptionInfo(int subject, std::vector<EXCEPTION_TYPE_INFO>& list)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) { return m.getExceptionInfo(subject, list); });
}

// folderId, stateMask and pageSize arrive as long and are narrowed to int, while page already is
// one. Mask bits above the low 32 would be lost, so every flag must lie within an int.
int GetScanResult(int subject, long folderId, long stateMask, int page, long pageSize,
                  std::vector<SCAN_RESULT_INFO>& list, int& total)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getScanResult(subject, int(folderId), int(stateMask), page, int(pageSize), list, total);
    });
}

// Takes the same subject, folder and mask as GetScanResult, but needs no list or paging; the
// number is the return value itself, so a caller tests for a negative code before using it as a
// count.
int GetScanResultCount(int subject, long folderId, long stateMask)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getScanResultCount(subject, int(folderId), int(stateMask));
    });
}

// Here page is a long as well and is narrowed along with pageSize, in contrast to GetScanResult,
// where only the page size is.
int GetScanedResultByKey(int subject, long folderId, std::string className, std::string key, long page, long pageSize,
                         std::vector<SCAN_RESULT_INFO>& list, int& total)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getScanedResultByKey(subject, int(folderId), className, key, int(page), int(pageSize), list, total);
    });
}

int GetScanKaoHaoChongTuResult(int subject, std::vector<SCAN_KAOHAOCHONGTU_RESULT>& list)
{
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.getScanKaoHaoChongTuResult(subject, list); });
}

int GetErrorPaperByID(int subject, long paperId, std::vector<std::string>& images)
{
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.getErrorPaperByID(subject, int(paperId), images); });
}

int GetPaperByID(int subject, long paperId, std::vector<std::string>& images)
{
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.getPaperByID(subject, int(paperId), images); });
}

// Selects by exception mask, not by paper id as GetPaperByID does. Both are longs in the same
// position, so a mix-up between the two exports compiles silently.
int GetImgesByException(int subject, long exceptionMask, std::vector<std::string>& images)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getImgesByException(subject, int(exceptionMask), images);
    });
}

int GetKeGuantiAnswerResultByPaperID(int subject, int paperId, std::vector<KEGUANTI_INFO>& answers)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getKeGuantiAnswerResultByPaperID(subject, paperId, answers);
    });
}

// ---- Fixes and batch changes ----------------------------------------------

int ConflictPaperDo(int subject, std::vector<int>& keepIds, std::vector<int>& deleteIds)
{
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.conflictPaperDo(subject, keepIds, deleteIds); });
}

int DeleteSubjectError(int subject, long paperId)
{
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.deleteSubjectError(subject, int(paperId)); });
}

int DeleteUnAnswerError(int subject, long paperId)
{
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.deleteUnAnswerError(subject, int(paperId)); });
}

int IgnoreErrorPaper(int subject, long paperId)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) { return m.ignoreErrorPaper(subject, int(paperId)); });
}

int IgnorePaper(int subject, long paperId)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) { return m.ignorePaper(subject, int(paperId)); });
}

// The ids stay a vector of long, without the narrowing to int that IgnorePaper applies to its
// single id.
int IgnorePaperList(int subject, std::vector<long> paperIds)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) { return m.ignorePaperList(subject, paperIds); });
}

// Four texts of one type follow each other: student id, exam number, name, class name. A change to
// this order must be made in the header, here and in the store's operation together.
int MergePapersToStudent(int subject, std::vector<long> paperIds, std::string studentId, std::string examNumber,
                         std::string studentName, std::string className)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.mergePapersToStudent(subject, paperIds, studentId, examNumber, studentName, className);
    });
}

// The two paper ids stand on either side of the exam number. Both are ints, so the compiler does
// not catch an exchange of the paper and the replaced one.
int ReplacePaperStudent(int subject, int paperId, std::string examNumber, int replacedPaperId)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.ReplacePaperStudent(subject, paperId, examNumber, replacedPaperId);
    });
}

// schoolId goes on as a long, while the paper id is an int from the start, so nothing is narrowed
// in this call.
int UpdatePaperStudent(int subject, int paperId, std::string studentId, std::string examNumber, std::string studentName,
                       long schoolId, std::string className)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.UpdatePaperStudent(subject, paperId, studentId, examNumber, studentName, schoolId, className);
    });
}

// The images vector is input here, whereas in GetErrorPaperByID the same type receives the result.
int SetErrorPaperByID(int subject, long paperId, std::vector<std::string>& images)
{
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.setErrorPaperByID(subject, int(paperId), images); });
}

int SetKeGuantiAnswerResultByPaperID(int subject, int paperId, std::vector<KEGUANTI_INFO>& answers)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.setKeGuantiAnswerResultByPaperID(subject, paperId, answers);
    });
}

int SetSussecssStudent(int subject, int paperId)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) { return m.setSussecssStudent(subject, paperId); });
}

int RemoveUploadByID(int subject, long paperId)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) { return m.removeUploadByID(subject, int(paperId)); });
}

// Takes a batch's folder id, while reUploadPaperImg below takes the id of a single paper. Both are
// plain longs, so passing the wrong kind still compiles.
int reUploadAllPaperImg(int subject, long folderId)
{
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.reUploadAllPaperImg(subject, int(folderId)); });
}

int reUploadPaperImg(int subject, long paperId)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) { return m.reUploadPaperImg(subject, int(paperId)); });
}

// Takes a list of subjects in place of the single subject the other exports start with, so one
// call covers several.
int ResetUploadingStatus(std::vector<int> subjects)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) { return m.resetUploadingStatus(subjects); });
}

// The exam id comes before the subject here, the reverse of the usual order in which the subject
// leads. examId and courseId both go on as long.
int SaveQuestionStd(long examId, int subject, std::string examName, long courseId, std::string courseName,
                    std::vector<MY_SCHEMA_QUESTION>& questions)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.saveQuestionStd(examId, subject, examName, courseId, courseName, questions);
    });
}
