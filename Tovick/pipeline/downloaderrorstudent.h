#pragma once
// Downloads the students whose papers the marking server holds as answer
// exceptions: one list request when started, then one student per running
// step. Each student's images go into a folder named after the student id
// under the save folder, and the student is handed to the window with
// WM_ERROR_STUDENTS_DOWNLOADED (a new ERROR_STUDENT_INFO, owned by the
// receiver). WM_ERROR_STUDENTS_DOWNLOAD_END ends every run, also one whose
// list request failed or that was stopped.
//
// Names from the server never leave the save folder: a student id or image
// name that is empty, "." or "..", or holds a folder separator, drops the
// student without a message, as does an image that cannot be downloaded.
//
// Threads: the setters run on the client's thread before Start; the steps on
// the worker's own thread. Stop is obeyed between students.
#include "pipeline/iservice.h"
#include "windowmessages.h"

#include <json/value.h>

#include <memory>
#include <mutex>
#include <string>

class CDownLoadErrorStudent : public IService {
public:
    CDownLoadErrorStudent();
    ~CDownLoadErrorStudent() override;

    static std::shared_ptr<CDownLoadErrorStudent> GetInstance();

    // The save folder, the server's base URL and the token of the list request.
    void setDownloadInfo(const std::string& saveFolder, const std::string& serverUrl, const std::string& token);
    void setExamInfo(const std::string& examId, int subject, const std::string& schoolId);
    void setHwnd(HWND hwnd);

protected:
    int OnStarting() override;
    int OnRunning() override;
    int OnStopping() override;

private:
    // Downloads one student; a new record, or null when the student is dropped.
    std::unique_ptr<ERROR_STUDENT_INFO> downloadStudent(const Json::Value& element);

    std::mutex settersLock_;
    HWND hwnd_ = nullptr;
    std::wstring url_;
    std::string saveFolder_;
    std::wstring examId_;
    std::wstring subjectId_;
    std::wstring schoolId_;
    std::wstring token_;
    // Read only by the worker's thread.
    unsigned next_ = 0;
    Json::Value reply_;
};

// True when name can be used as one folder or file name inside a folder.
bool isPlainFileName(const std::string& name);
