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
};

// The binding to the logic library's exports.
std::unique_ptr<ScanLogic> makeTovickScanLogic();
