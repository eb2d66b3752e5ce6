#pragma once
// A ScanLogic that records the window's calls and answers the count queries
// from tables the test fills.
#include "scanlogic.h"

#include <map>
#include <string>
#include <vector>

struct RecordingScanLogic : ScanLogic {
    std::vector<std::string>* calls = nullptr;  // shared, so it outlives the window
    std::map<int, std::vector<EXCEPTION_TYPE_INFO>> exceptions;
    std::map<int, std::pair<int, int>> unuploaded;  // subject -> (result, count)

    explicit RecordingScanLogic(std::vector<std::string>* sink) : calls(sink) {}
    void note(const std::string& call) { calls->push_back(call); }

    int SetConfig(std::string, std::string, std::string, std::string) override { note("SetConfig"); return 0; }
    int InitQuillet(std::string) override { note("InitQuillet"); return 0; }
    int SetScanType(int) override { return 0; }
    int ResetUploadingStatus(std::vector<int>) override { return 0; }
    int SaveQuestionStd(long, int, std::string, long, std::string, std::vector<MY_SCHEMA_QUESTION>&) override
    {
        return 0;
    }
    int LoadTemplate(int, MY_MATCHER_TASK, int, std::vector<CQtImgeInfo>&) override { return 0; }
    int HttpDownloadTemplate(std::string, std::string) override { return 0; }

    void StopScanServer() override { note("StopScanServer"); }
    int StopUploadSever() override { note("StopUploadSever"); return 0; }
    int GetExceptionInfo(int subject, std::vector<EXCEPTION_TYPE_INFO>& list) override
    {
        for (const auto& info : exceptions[subject])
            list.push_back(info);
        return -1;  // the window ignores the code
    }
    int GetUnUploadPaperCountBySubject(int subject, int& count) override
    {
        const auto it = unuploaded.find(subject);
        if (it == unuploaded.end())
            return -1;
        count = it->second.second;
        return it->second.first;
    }
    int StartDownStudentsPaper(HWND, std::string serverUrl, std::string schoolId, std::string examId, int subject,
                               std::string token, std::string saveFolder) override
    {
        note("StartDownStudentsPaper " + serverUrl + "," + schoolId + "," + examId + "," + std::to_string(subject) +
             "," + token + "," + saveFolder);
        return 0;
    }
    int StopDownStudentsPaper() override { note("StopDownStudentsPaper"); return 0; }
};
