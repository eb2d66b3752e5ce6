#pragma once
// The logic library's exports that the template model calls, as one
// interface: the model hands templates, questions and configuration over
// through it, and fetches template packages through it. The binding to the
// library's exported functions implements it; tests record the calls.
//
// Strings are in the local 8-bit code page. Every call runs on the caller's
// (GUI) thread and may block it.
#include "storerecords.h"

#include <string>
#include <vector>

class LogicLibrary {
public:
    virtual ~LogicLibrary() = default;
    virtual int SetConfig(std::string serverUrl, std::string uploadUrl, std::string clientFolder,
                          std::string dataRoot) = 0;
    virtual int InitQuillet(std::string examId) = 0;
    virtual int SetScanType(int direction) = 0;
    virtual int ResetUploadingStatus(std::vector<int> subjects) = 0;
    virtual int SaveQuestionStd(long examId, int subject, std::string examName, long courseId, std::string courseName,
                                std::vector<MY_SCHEMA_QUESTION>& questions) = 0;
    virtual int LoadTemplate(int subject, MY_MATCHER_TASK pages, int pageImageCount,
                             std::vector<CQtImgeInfo>& images) = 0;
    // 1 when the download returned at least one byte, else 0; the file at
    // path is created or truncated either way.
    virtual int HttpDownloadTemplate(std::string url, std::string path) = 0;
};
