#pragma once
// The logic library's exports that the scanning window and its template model
// call, as one interface. TovickScanLogic binds it to the library's exported
// functions; tests may put a recording one in its place.
//
// Strings are in the local 8-bit code page. Every call runs on the GUI thread
// and may block it.
#include "logiclibrary.h"
#include "store/storerecords.h"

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
    virtual int StartDownStudentsPaper(HWND notify, std::string serverUrl, std::string schoolId,
                                       std::string examId, int subject, std::string token,
                                       std::string saveFolder) = 0;
    virtual int StopDownStudentsPaper() = 0;
};

// The binding to the logic library's exports.
std::unique_ptr<ScanLogic> makeTovickScanLogic();
