#pragma once
// The template model's binding to the logic library: each call goes to the
// library's export of the same name, unchanged. A program that uses it links
// the shared library Tovick.
#include "logiclibrary.h"
#include "tovick.h"

class TovickLogicLibrary : public LogicLibrary {
public:
    int SetConfig(std::string serverUrl, std::string uploadUrl, std::string clientFolder, std::string dataRoot) override
    {
        return ::SetConfig(std::move(serverUrl), std::move(uploadUrl), std::move(clientFolder), std::move(dataRoot));
    }
    int InitQuillet(std::string examId) override { return ::InitQuillet(std::move(examId)); }
    // The model passes the page order as a number: 0 as stored, 1 reversed.
    int SetScanType(int direction) override { return ::SetScanType(DIRECTION_TYPE(direction)); }
    int ResetUploadingStatus(std::vector<int> subjects) override { return ::ResetUploadingStatus(std::move(subjects)); }
    int SaveQuestionStd(long examId, int subject, std::string examName, long courseId, std::string courseName,
                        std::vector<MY_SCHEMA_QUESTION>& questions) override
    {
        return ::SaveQuestionStd(examId, subject, std::move(examName), courseId, std::move(courseName), questions);
    }
    int LoadTemplate(int subject, MY_MATCHER_TASK pages, int pageImageCount, std::vector<CQtImgeInfo>& images) override
    {
        return ::LoadTemplate(subject, std::move(pages), pageImageCount, images);
    }
    int HttpDownloadTemplate(std::string url, std::string path) override
    {
        return ::HttpDownloadTemplate(std::move(url), std::move(path));
    }
};
