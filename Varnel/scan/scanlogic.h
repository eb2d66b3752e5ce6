#pragma once
// The logic library's exports that the scanning window and its template model
// call, as one interface. TovickScanLogic binds it to the library's exported
// functions; tests may put a recording one in its place.
//
// Strings are in the local 8-bit code page. Every call runs on the GUI thread
// and may block it, except GetScannerList, which the window runs on a thread
// of its own (ScanMainWnd::listScanners).
#include "logiclibrary.h"
#include "storerecords.h"

#include "platform/wintypes.h"

#include <memory>
#include <string>
#include <vector>

class ScanLogic : public LogicLibrary {
public:
    // Stops the scan server and the upload server; results are not used.
    virtual void StopScanServer() = 0;
    virtual int StopUploadSever() = 0;
    virtual int GetExceptionInfo(int subject, std::vector<EXCEPTION_TYPE_INFO>& list) = 0;
    virtual int GetUnUploadPaperCountBySubject(int subject, int& count) = 0;
    virtual int StartDownStudentsPaper(HWND notify, std::string serverUrl, std::string schoolId, std::string examId,
                                       int subject, std::string token, std::string saveFolder) = 0;
    virtual int StopDownStudentsPaper() = 0;

    // Scanners and scanning of a subject's batches.
    virtual int GetScannerList(std::vector<SCANNER_INFO>& list) = 0;
    virtual int ShowScannerSetting(unsigned int sourceId) = 0;
    virtual int SetScanHwnd(HWND hwnd) = 0;
    virtual bool StartScanServer() = 0;
    virtual int StartScan(int subject, int mode, int sourceId) = 0;
    virtual int PauseScan(int subject) = 0;
    virtual int ResumeScan(int subject) = 0;
    virtual int StopScan(int subject) = 0;
    virtual int ContineScaner() = 0;
    virtual int GiveUpScaner() = 0;
    virtual int InsertScanFile(HWND notify, int subject, std::string folder) = 0;
    virtual int DeleteScanFile(int subject, long folderId, bool force) = 0;

    // Uploads.
    virtual int SetUploadHwnd(HWND hwnd) = 0;
    virtual int StartUploadSever() = 0;
    virtual int StartUploadPaper(int subject) = 0;
    virtual int PauseUploadPaper(int subject) = 0;
    virtual int ResumeUploadPaper(int subject) = 0;

    // Store queries and batch changes of the consoles and the result pages.
    virtual int GetExceptionCount(int subject) = 0;
    virtual int GetFilesInfo(int subject, std::vector<FILE_INFO>& list) = 0;
    virtual int GetUpLoadFileInfo(int subject, std::vector<FILE_UPLOAD_INFO>& list) = 0;
    virtual DATABASE_STATE GetPiciUploadState(int subject, long folderId) = 0;
    virtual int GetUploadClassNameListByFolderID(int subject, long folderId, std::vector<std::string>& list) = 0;
    virtual int GetUploadRusultByKeyAndFolderID(int subject, long folderId, std::string className, std::string key,
                                                int page, int pageSize, std::vector<UPLOAD_DETAILED>& list,
                                                int& total) = 0;
    virtual int openReUploadPaper(int subject, long folderId) = 0;
    virtual int reUploadAllPaperImg(int subject, long folderId) = 0;
    virtual int reUploadPaperImg(int subject, long paperId) = 0;
    // 0 uploading, 1 paused, -1 the subject is not registered with the uploader.
    virtual int GetUploadPaperStatus(int subject) = 0;

    // The exception pages: the papers of each exception kind, their page
    // images and the fixes of the store (results as the library documents
    // them in tovick.h).
    virtual int GetScanResult(int subject, long folderId, long stateMask, int page, long pageSize,
                              std::vector<SCAN_RESULT_INFO>& list, int& total) = 0;
    virtual int GetScanKaoHaoChongTuResult(int subject, std::vector<SCAN_KAOHAOCHONGTU_RESULT>& list) = 0;
    virtual int GetPaperByID(int subject, long paperId, std::vector<std::string>& images) = 0;
    virtual int GetErrorPaperByID(int subject, long paperId, std::vector<std::string>& images) = 0;
    virtual int GetImgesByException(int subject, long exceptionMask, std::vector<std::string>& images) = 0;
    virtual int GetKeGuantiAnswerResultByPaperID(int subject, int paperId, std::vector<KEGUANTI_INFO>& answers) = 0;
    virtual int SetKeGuantiAnswerResultByPaperID(int subject, int paperId, std::vector<KEGUANTI_INFO>& answers) = 0;
    virtual int SetErrorPaperByID(int subject, long paperId, std::vector<std::string>& images) = 0;
    virtual int IgnorePaper(int subject, long paperId) = 0;
    virtual int IgnorePaperList(int subject, std::vector<long> paperIds) = 0;
    virtual int IgnoreErrorPaper(int subject, long paperId) = 0;
    virtual int DeleteSubjectError(int subject, long paperId) = 0;
    virtual int DeleteUnAnswerError(int subject, long paperId) = 0;
    virtual int SetSussecssStudent(int subject, int paperId) = 0;
    virtual int UpdatePaperStudent(int subject, int paperId, std::string studentId, std::string examNumber,
                                   std::string studentName, long schoolId, std::string className) = 0;
    virtual int ReplacePaperStudent(int subject, int paperId, std::string examNumber, int replacedPaperId) = 0;
    virtual int MergePapersToStudent(int subject, std::vector<long> paperIds, std::string studentId,
                                     std::string examNumber, std::string studentName, std::string className) = 0;
    // The upload of merged papers: 1105 and 1106 go to notify.
    virtual int StartUpLoadPaper(HWND notify, int subject) = 0;
    virtual int StopUpLoadPaper() = 0;
    // The recognition engine's quarter turn of one image file into another:
    // 0 written, 255 the source could not be read (api_img_rotate).
    virtual unsigned char rotateImage(const std::string& source, const std::string& target, bool autoDetect,
                                      float angle) = 0;
};

// The binding to the logic library's exports.
std::unique_ptr<ScanLogic> makeTovickScanLogic();
