/*
 * Stands in for the logic library in tests of the model: the overrides append one line each to
 * calls and return 0, so a test can compare order and arguments as plain strings. Arguments too
 * large for a line are copied into the vectors beside it. Only a template download can be given
 * another result, through the download function.
 */
#pragma once
// Records the model's calls into the logic library.
#include "logiclibrary.h"

#include <functional>
#include <string>
#include <vector>

struct FakeLogicLibrary : LogicLibrary {
    std::vector<std::string> calls;  // "Name arg,arg"
    // One copy per SaveQuestionStd call, so later changes to the caller's rows do not alter it.
    std::vector<std::vector<MY_SCHEMA_QUESTION>> savedQuestions;
    // Filled together with loadedPageCounts: entry i of both belongs to the same LoadTemplate
    // call, while images keeps just the latest list.
    std::vector<MY_MATCHER_TASK> loadedPages;
    std::vector<int> loadedPageCounts;
    std::vector<CQtImgeInfo> images;
    // What a template download writes into its file, and its result.
    std::function<int(const std::string& url, const std::string& path)> download;

    int SetConfig(std::string a, std::string b, std::string c, std::string d) override
    {
        calls.push_back("SetConfig " + a + "," + b + "," + c + "," + d);
        return 0;
    }
    int InitQuillet(std::string examId) override
    {
        calls.push_back("InitQuillet " + examId);
        return 0;
    }
    int SetScanType(int direction) override
    {
        calls.push_back("SetScanType " + std::to_string(direction));
        return 0;
    }
    int ResetUploadingStatus(std::vector<int> subjects) override
    {
        // Spaces separate the subjects here, not commas: {7, 8} gives "ResetUploadingStatus 7 8",
        // and an empty list the bare name.
        std::string text = "ResetUploadingStatus";
        for (int s : subjects)
            text += " " + std::to_string(s);
        calls.push_back(text);
        return 0;
    }
    int SaveQuestionStd(long examId, int subject, std::string examName, long courseId, std::string courseName,
                        std::vector<MY_SCHEMA_QUESTION>& questions) override
    {
        calls.push_back("SaveQuestionStd " + std::to_string(examId) + "," + std::to_string(subject) + "," + examName +
                        "," + std::to_string(courseId) + "," + courseName);
        savedQuestions.push_back(questions);
        return 0;
    }
    int LoadTemplate(int subject, MY_MATCHER_TASK pages, int pageImageCount, std::vector<CQtImgeInfo>& list) override
    {
        calls.push_back("LoadTemplate " + std::to_string(subject));
        loadedPages.push_back(pages);
        loadedPageCounts.push_back(pageImageCount);
        images = list;
        return 0;
    }
    int HttpDownloadTemplate(std::string url, std::string path) override
    {
        calls.push_back("HttpDownloadTemplate " + url);
        // Calling an empty std::function would throw, so without one the download reports 0 and
        // writes no file.
        return download ? download(url, path) : 0;
    }
};
