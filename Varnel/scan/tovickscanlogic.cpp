// The scanning window's calls, bound to the logic library's exports.
#include "scanlogic.h"

#include "melvar_api.h"
#include "tovick.h"
#include "tovicklogiclibrary.h"

namespace {

// The template model's calls go through the model's own binding.
class TovickScanLogic : public ScanLogic {
public:
    // All four arguments are strings, so two swapped ones would still compile; the order has to
    // stay server, upload, client folder, data root on both sides.
    int SetConfig(std::string serverUrl, std::string uploadUrl, std::string clientFolder, std::string dataRoot) override
    {
        return model.SetConfig(serverUrl, uploadUrl, clientFolder, dataRoot);
    }
    int InitQuillet(std::string examId) override { return model.InitQuillet(examId); }
    int SetScanType(int direction) override { return model.SetScanType(direction); }
    int ResetUploadingStatus(std::vector<int> subjects) override { return model.ResetUploadingStatus(subjects); }
    // The exam id is a number here but text in InitQuillet, so a caller holding the text has to
    // convert it first. The questions are passed on as the caller's own vector, not as a copy made
    // here.
    int SaveQuestionStd(long examId, int subject, std::string examName, long courseId, std::string courseName,
                        std::vector<MY_SCHEMA_QUESTION>& questions) override
    {
        return model.SaveQuestionStd(examId, subject, examName, courseId, courseName, questions);
    }
    int LoadTemplate(int subject, MY_MATCHER_TASK pages, int pageImageCount, std::vector<CQtImgeInfo>& images) override
    {
        // pages came in by value and is not used again here, so it can be moved on instead of
        // copied a second time; images stays the caller's vector.
        return model.LoadTemplate(subject, std::move(pages), pageImageCount, images);
    }
    int HttpDownloadTemplate(std::string url, std::string path) override
    {
        return model.HttpDownloadTemplate(url, path);
    }

    // The leading :: is needed here and in the calls below that share their export's name: without
    // it the name would find this member itself and the call would recurse without end. The
    // window's destructor makes this call and the next one after its last scanner probe has ended.
    void StopScanServer() override { ::StopScanServer(); }
    int StopUploadSever() override { return ::StopUploadSever(); }
    int GetExceptionInfo(int subject, std::vector<EXCEPTION_TYPE_INFO>& list) override
    {
        // refreshExceptionTotal ignores the result and sums whatever the list holds, so it passes
        // a new, empty list for each subject.
        return ::GetExceptionInfo(subject, list);
    }
    // The number comes back in count and the result says whether to use it: refreshUploadTotal
    // adds count only when the result is 0.
    int GetUnUploadPaperCountBySubject(int subject, int& count) override
    {
        return ::GetUnUploadPaperCountBySubject(subject, count);
    }
    int StartDownStudentsPaper(HWND notify, std::string serverUrl, std::string schoolId, std::string examId,
                               int subject, std::string token, std::string saveFolder) override
    {
        // The exception mode empties and remakes its download folder right before this call and
        // passes the window's message handle as notify; the folder has to be ready first.
        return ::StartDownStudentsPaper(notify, serverUrl, schoolId, examId, subject, token, saveFolder);
    }
    int StopDownStudentsPaper() override { return ::StopDownStudentsPaper(); }

    // ScanMainWnd::listScanners calls this on a thread of its own while the GUI thread may be
    // using the same object, so any member added to this class and touched here would need a lock.
    int GetScannerList(std::vector<SCANNER_INFO>& list) override { return ::GetScannerList(list); }
    int ShowScannerSetting(unsigned int sourceId) override { return ::ShowScannerSetting(sourceId); }
    int SetScanHwnd(HWND hwnd) override { return ::SetScanHwnd(hwnd); }
    bool StartScanServer() override { return ::StartScanServer(); }
    int StartScan(int subject, int mode, int sourceId) override { return ::StartScan(subject, mode, sourceId); }
    int PauseScan(int subject) override { return ::PauseScan(subject); }
    int ResumeScan(int subject) override { return ::ResumeScan(subject); }
    int StopScan(int subject) override { return ::StopScan(subject); }
    int ContineScaner() override { return ::ContineScaner(); }
    int GiveUpScaner() override { return ::GiveUpScaner(); }
    int InsertScanFile(HWND notify, int subject, std::string folder) override
    {
        return ::InsertScanFile(notify, subject, folder);
    }
    int DeleteScanFile(int subject, long folderId, bool force) override
    {
        return ::DeleteScanFile(subject, folderId, force);
    }

    int SetUploadHwnd(HWND hwnd) override { return ::SetUploadHwnd(hwnd); }
    int StartUploadSever() override { return ::StartUploadSever(); }
    // Differs from StartUpLoadPaper further down only by a capital L and by taking no window
    // handle. The two reach different exports, so mind the spelling when changing a call.
    int StartUploadPaper(int subject) override { return ::StartUploadPaper(subject); }
    int PauseUploadPaper(int subject) override { return ::PauseUploadPaper(subject); }
    int ResumeUploadPaper(int subject) override { return ::ResumeUploadPaper(subject); }

    int GetExceptionCount(int subject) override { return ::GetExceptionCount(subject); }
    int GetFilesInfo(int subject, std::vector<FILE_INFO>& list) override { return ::GetFilesInfo(subject, list); }
    int GetUpLoadFileInfo(int subject, std::vector<FILE_UPLOAD_INFO>& list) override
    {
        return ::GetUpLoadFileInfo(subject, list);
    }
    // The state is the return value itself, not an out-parameter beside a result code, so 0 here
    // means nothing uploaded and must not be read as success.
    DATABASE_STATE GetPiciUploadState(int subject, long folderId) override
    {
        return ::GetPiciUploadState(subject, folderId);
    }
    int GetUploadClassNameListByFolderID(int subject, long folderId, std::vector<std::string>& list) override
    {
        return ::GetUploadClassNameListByFolderID(subject, folderId, list);
    }
    int GetUploadRusultByKeyAndFolderID(int subject, long folderId, std::string className, std::string key, int page,
                                        int pageSize, std::vector<UPLOAD_DETAILED>& list, int& total) override
    {
        // className and key are neighbouring strings, page and pageSize neighbouring ints, so the
        // compiler would not notice either pair being swapped.
        return ::GetUploadRusultByKeyAndFolderID(subject, folderId, className, key, page, pageSize, list, total);
    }
    int openReUploadPaper(int subject, long folderId) override { return ::openReUploadPaper(subject, folderId); }
    int reUploadAllPaperImg(int subject, long folderId) override { return ::reUploadAllPaperImg(subject, folderId); }
    int reUploadPaperImg(int subject, long paperId) override { return ::reUploadPaperImg(subject, paperId); }
    int GetUploadPaperStatus(int subject) override { return ::GetUploadPaperStatus(subject); }

    int GetScanResult(int subject, long folderId, long stateMask, int page, long pageSize,
                      std::vector<SCAN_RESULT_INFO>& list, int& total) override
    {
        return ::GetScanResult(subject, folderId, stateMask, page, pageSize, list, total);
    }
    int GetScanKaoHaoChongTuResult(int subject, std::vector<SCAN_KAOHAOCHONGTU_RESULT>& list) override
    {
        return ::GetScanKaoHaoChongTuResult(subject, list);
    }
    int GetPaperByID(int subject, long paperId, std::vector<std::string>& images) override
    {
        return ::GetPaperByID(subject, paperId, images);
    }
    int GetErrorPaperByID(int subject, long paperId, std::vector<std::string>& images) override
    {
        return ::GetErrorPaperByID(subject, paperId, images);
    }
    int GetImgesByException(int subject, long exceptionMask, std::vector<std::string>& images) override
    {
        return ::GetImgesByException(subject, exceptionMask, images);
    }
    // The paper id is an int here and in the matching setter but a long in GetPaperByID; where
    // long is wider than int, a caller's long id is narrowed on the way in.
    int GetKeGuantiAnswerResultByPaperID(int subject, int paperId, std::vector<KEGUANTI_INFO>& answers) override
    {
        return ::GetKeGuantiAnswerResultByPaperID(subject, paperId, answers);
    }
    int SetKeGuantiAnswerResultByPaperID(int subject, int paperId, std::vector<KEGUANTI_INFO>& answers) override
    {
        return ::SetKeGuantiAnswerResultByPaperID(subject, paperId, answers);
    }
    int SetErrorPaperByID(int subject, long paperId, std::vector<std::string>& images) override
    {
        return ::SetErrorPaperByID(subject, paperId, images);
    }
    int IgnorePaper(int subject, long paperId) override { return ::IgnorePaper(subject, paperId); }
    int IgnorePaperList(int subject, std::vector<long> paperIds) override
    {
        // The list is this call's own copy, so it can be given away without copying it again.
        return ::IgnorePaperList(subject, std::move(paperIds));
    }
    int IgnoreErrorPaper(int subject, long paperId) override { return ::IgnoreErrorPaper(subject, paperId); }
    int DeleteSubjectError(int subject, long paperId) override { return ::DeleteSubjectError(subject, paperId); }
    int DeleteUnAnswerError(int subject, long paperId) override { return ::DeleteUnAnswerError(subject, paperId); }
    int SetSussecssStudent(int subject, int paperId) override { return ::SetSussecssStudent(subject, paperId); }
    int UpdatePaperStudent(int subject, int paperId, std::string studentId, std::string examNumber,
                           std::string studentName, long schoolId, std::string className) override
    {
        // Three strings stand side by side here, in the order student id, exam number, name.
        // MergePapersToStudent keeps that order but takes no school id.
        return ::UpdatePaperStudent(subject, paperId, studentId, examNumber, studentName, schoolId, className);
    }
    // Both papers are given as ints, one on each side of the exam number, so mixing them up would
    // still compile.
    int ReplacePaperStudent(int subject, int paperId, std::string examNumber, int replacedPaperId) override
    {
        return ::ReplacePaperStudent(subject, paperId, examNumber, replacedPaperId);
    }
    int MergePapersToStudent(int subject, std::vector<long> paperIds, std::string studentId, std::string examNumber,
                             std::string studentName, std::string className) override
    {
        return ::MergePapersToStudent(subject, std::move(paperIds), studentId, examNumber, studentName, className);
    }
    int StartUpLoadPaper(HWND notify, int subject) override { return ::StartUpLoadPaper(notify, subject); }
    int StopUpLoadPaper() override { return ::StopUpLoadPaper(); }
    unsigned char rotateImage(const std::string& source, const std::string& target, bool autoDetect,
                              float angle) override
    {
        // The one forwarded export with a different name. Its unsigned char result is handed back
        // as it is, unlike the int results around it.
        return ::api_img_rotate(source, target, autoDetect, angle);
    }

private:
    // Held by value, so the binding lives exactly as long as this object and each object has its
    // own.
    TovickLogicLibrary model;
};

}  // namespace

// The class above is local to this file, so callers elsewhere get one here and know it only as a
// ScanLogic. The window calls this when its constructor was handed no logic, and then owns the
// result.
std::unique_ptr<ScanLogic> makeTovickScanLogic()
{
    return std::make_unique<TovickScanLogic>();
}
