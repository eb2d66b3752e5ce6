/*
 * Stands in for the scanning library: commands append a line to a shared call list and return a
 * code the test can choose, while queries hand out copies of rows the test has put into tables.
 * The usual path is noted, which formats the entry, appends it through note and looks up the code
 * through result. Commands do not alter the tables, so after a recorded delete or import the test
 * itself must change the rows the next query should show. List queries append to the caller's
 * vector and do not clear it first.
 */
#pragma once
// A ScanLogic that records the window's calls (name, then the arguments
// joined by ",") and answers the queries from tables the test fills.
#include "scanlogic.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct RecordingScanLogic : ScanLogic {
    std::vector<std::string>* calls = nullptr;  // shared, so it outlives the window
    std::map<int, std::vector<EXCEPTION_TYPE_INFO>> exceptions;
    std::map<int, std::pair<int, int>> unuploaded;  // subject -> (result, count)
    std::map<std::string, int> results;             // call name -> result (0 when absent)
    std::vector<SCANNER_INFO> scanners;
    std::map<int, std::vector<FILE_INFO>> files;                 // subject -> batches
    std::map<int, std::vector<FILE_UPLOAD_INFO>> uploadFiles;    // subject -> batches
    std::map<long, DATABASE_STATE> batchStates;                  // batch -> upload state
    std::map<long, std::vector<std::string>> classNames;         // batch -> class names
    std::map<long, std::vector<UPLOAD_DETAILED>> uploadDetails;  // batch -> papers
    std::map<int, int> exceptionCounts;                          // subject -> count

    explicit RecordingScanLogic(std::vector<std::string>* sink) : calls(sink) {}
    // The list belongs to the test, so calls must point to a living vector before the first
    // recorded call. There is no lock around the append.
    void note(const std::string& call) { calls->push_back(call); }
    // Looks up with find, so asking for a code adds no entry and works in a const method. Setting
    // results["StartScan"] = -1 makes later StartScan calls fail while they are still recorded.
    int result(const std::string& name) const
    {
        const auto it = results.find(name);
        return it == results.end() ? 0 : it->second;
    }
    // Records first, then answers, so a call that is told to fail still shows in the list.
    // StartScan(7, 1, 0) gives "StartScan 7,1,0"; without arguments the entry is the bare name
    // with no trailing space.
    int noted(const std::string& name, const std::string& args = std::string())
    {
        note(args.empty() ? name : name + " " + args);
        return result(name);
    }
    // The comma is written only once text holds something, so {7, 21, 1} becomes "7,21,1" and an
    // empty list gives an empty string. Braces forbid narrowing, which is why callers cast sizes
    // to long.
    static std::string join(std::initializer_list<long> values)
    {
        std::string text;
        for (long value : values)
            text += (text.empty() ? "" : ",") + std::to_string(value);
        return text;
    }

    // Only the name is recorded, so a test can see that the configuration was set but not with
    // which values. The answer is fixed at 0 whatever results holds.
    int SetConfig(std::string, std::string, std::string, std::string) override
    {
        note("SetConfig");
        return 0;
    }
    int InitQuillet(std::string) override
    {
        note("InitQuillet");
        return 0;
    }
    int SetScanType(int direction) override { return noted("SetScanType", join({direction})); }
    // This and the next three methods leave no trace in the list: they report 0 and leave their
    // output arguments untouched.
    int ResetUploadingStatus(std::vector<int>) override { return 0; }
    int SaveQuestionStd(long, int, std::string, long, std::string, std::vector<MY_SCHEMA_QUESTION>&) override
    {
        return 0;
    }
    int LoadTemplate(int, MY_MATCHER_TASK, int, std::vector<CQtImgeInfo>&) override { return 0; }
    int HttpDownloadTemplate(std::string, std::string) override { return 0; }

    void StopScanServer() override { note("StopScanServer"); }
    int StopUploadSever() override
    {
        note("StopUploadSever");
        return 0;
    }
    // Indexing the map creates an empty list for an unknown subject, so such a subject simply
    // reports no exceptions.
    int GetExceptionInfo(int subject, std::vector<EXCEPTION_TYPE_INFO>& list) override
    {
        for (const auto& info : exceptions[subject])
            list.push_back(info);
        return -1;  // the window ignores the code
    }
    // An absent subject returns -1 and leaves count as the caller set it. An entry of {0, 5} sets
    // count to 5 and returns 0; the two parts are independent, so a failing code can come with a
    // count.
    int GetUnUploadPaperCountBySubject(int subject, int& count) override
    {
        const auto it = unuploaded.find(subject);
        if (it == unuploaded.end())
            return -1;
        count = it->second.second;
        return it->second.first;
    }
    // Everything but the window handle goes into the entry, in parameter order. Commas inside a
    // value are not escaped, so a test should compare the whole string rather than split it.
    int StartDownStudentsPaper(HWND, std::string serverUrl, std::string schoolId, std::string examId, int subject,
                               std::string token, std::string saveFolder) override
    {
        note("StartDownStudentsPaper " + serverUrl + "," + schoolId + "," + examId + "," + std::to_string(subject) +
             "," + token + "," + saveFolder);
        return 0;
    }
    int StopDownStudentsPaper() override
    {
        note("StopDownStudentsPaper");
        return 0;
    }

    // Runs first in GetScannerList, on the thread that lists (a test holds
    // the probe there); the thread is kept in scannerListThread.
    std::function<void()> beforeScannerList;
    // Written without a lock at the start of GetScannerList, so read it only after the listing is
    // known to have finished.
    std::thread::id scannerListThread;
    int GetScannerList(std::vector<SCANNER_INFO>& list) override
    {
        scannerListThread = std::this_thread::get_id();
        // The hook runs before the entry is written: while a test holds the listing here,
        // "GetScannerList" is not yet in calls.
        if (beforeScannerList)
            beforeScannerList();
        note("GetScannerList");
        list.insert(list.end(), scanners.begin(), scanners.end());
        // The return value is one more than the number of scanners: 1 for an empty table, 3 for
        // two. It must not be taken as the list's size.
        return int(scanners.size()) + 1;
    }
    int ShowScannerSetting(unsigned int sourceId) override
    {
        // The explicit cast is needed where long has 32 bits, since unsigned int to long would
        // then be a narrowing conversion inside the braces.
        return noted("ShowScannerSetting", join({long(sourceId)}));
    }
    int SetScanHwnd(HWND) override { return noted("SetScanHwnd"); }
    // Answers true regardless of results, so a failed start cannot be set up through that table.
    bool StartScanServer() override
    {
        note("StartScanServer");
        return true;
    }
    int StartScan(int subject, int mode, int sourceId) override
    {
        return noted("StartScan", join({subject, mode, sourceId}));
    }
    int PauseScan(int subject) override { return noted("PauseScan", join({subject})); }
    int ResumeScan(int subject) override { return noted("ResumeScan", join({subject})); }
    int StopScan(int subject) override { return noted("StopScan", join({subject})); }
    int ContineScaner() override { return noted("ContineScaner"); }
    int GiveUpScaner() override { return noted("GiveUpScaner"); }
    // The folder follows the subject after a comma, as in "InsertScanFile 7,/sheets". No batch is
    // added to files; the test raises the import signal itself.
    int InsertScanFile(HWND, int subject, std::string folder) override
    {
        return noted("InsertScanFile", join({subject}) + "," + folder);
    }
    std::set<long> undeletable;  // batches whose DeleteScanFile fails with -1
    int DeleteScanFile(int subject, long folderId, bool force) override
    {
        // The attempt is recorded even when it is refused. DeleteScanFile(7, 21, true) notes
        // "DeleteScanFile 7,21,1" and returns -1 if 21 is in undeletable, which wins over any code
        // in results.
        const int code = noted("DeleteScanFile", join({subject, folderId, force ? 1 : 0}));
        return undeletable.count(folderId) ? -1 : code;
    }
    int SetUploadHwnd(HWND) override { return noted("SetUploadHwnd"); }
    int StartUploadSever() override { return noted("StartUploadSever"); }
    int StartUploadPaper(int subject) override { return noted("StartUploadPaper", join({subject})); }
    int PauseUploadPaper(int subject) override { return noted("PauseUploadPaper", join({subject})); }
    int ResumeUploadPaper(int subject) override { return noted("ResumeUploadPaper", join({subject})); }
    // Has its own table, so the count does not follow from the rows in exceptions; a test needing
    // both must fill both. An unknown subject counts 0.
    int GetExceptionCount(int subject) override { return exceptionCounts[subject]; }
    // The query is not recorded. Rows are handed over even when results holds an error code for
    // it, so a test can combine the two.
    int GetFilesInfo(int subject, std::vector<FILE_INFO>& list) override
    {
        list.insert(list.end(), files[subject].begin(), files[subject].end());
        return result("GetFilesInfo");
    }
    int GetUpLoadFileInfo(int subject, std::vector<FILE_UPLOAD_INFO>& list) override
    {
        list.insert(list.end(), uploadFiles[subject].begin(), uploadFiles[subject].end());
        return result("GetUpLoadFileInfo");
    }
    // Looked up by batch alone, so two subjects in one test need different batch numbers. An
    // absent batch gives the state whose value is 0.
    DATABASE_STATE GetPiciUploadState(int, long folderId) override
    {
        const auto it = batchStates.find(folderId);
        return it == batchStates.end() ? DATABASE_STATE(0) : it->second;
    }
    int GetUploadClassNameListByFolderID(int, long folderId, std::vector<std::string>& list) override
    {
        list.insert(list.end(), classNames[folderId].begin(), classNames[folderId].end());
        return result("GetUploadClassNameListByFolderID");
    }
    // The class name and the key are recorded but do not filter, so a test checks the search by
    // its entry and not by the rows returned.
    int GetUploadRusultByKeyAndFolderID(int subject, long folderId, std::string className, std::string key, int page,
                                        int pageSize, std::vector<UPLOAD_DETAILED>& list, int& total) override
    {
        note("GetUploadRusultByKeyAndFolderID " + join({subject, folderId}) + "," + className + "," + key + "," +
             join({page, pageSize}));
        const auto& all = uploadDetails[folderId];
        // The total is the full count before paging, from which the caller can work out the number
        // of pages.
        total = int(all.size());
        // Pages count from 0. With 25 papers and a page size of 10, page 1 yields indexes 10 to
        // 19, page 2 yields 20 to 24, and page 3 yields nothing because i starts at 30.
        for (int i = page * pageSize; i < total && i < (page + 1) * pageSize; ++i)
            list.push_back(all[size_t(i)]);
        return result("GetUploadRusultByKeyAndFolderID");
    }
    int openReUploadPaper(int subject, long folderId) override
    {
        return noted("openReUploadPaper", join({subject, folderId}));
    }
    int reUploadAllPaperImg(int subject, long folderId) override
    {
        return noted("reUploadAllPaperImg", join({subject, folderId}));
    }
    int reUploadPaperImg(int subject, long paperId) override
    {
        return noted("reUploadPaperImg", join({subject, paperId}));
    }
    std::map<int, int> uploadStatus;  // subject -> GetUploadPaperStatus (-1 when absent)
    // Not recorded, and an absent subject gives -1 rather than the 0 that results would give.
    int GetUploadPaperStatus(int subject) override
    {
        const auto it = uploadStatus.find(subject);
        return it == uploadStatus.end() ? -1 : it->second;
    }

    // The exception pages' calls: recorded; lists empty unless given above.
    std::map<long, std::vector<SCAN_RESULT_INFO>> scanResults;  // state bit -> papers
    // The mask is used as an exact key and is not tested bit by bit: papers stored under 1 and 2
    // are not found by a request for 3. The unnamed arguments are ignored, so the whole list comes
    // back and total equals its size.
    int GetScanResult(int subject, long, long stateMask, int, long, std::vector<SCAN_RESULT_INFO>& list,
                      int& total) override
    {
        const std::vector<SCAN_RESULT_INFO>& papers = scanResults[stateMask];
        list.insert(list.end(), papers.begin(), papers.end());
        total = int(papers.size());
        return noted("GetScanResult", join({subject, stateMask}));
    }
    // This and the paper and image queries below record the request but leave the caller's list as
    // it was, so pages see no rows from them.
    int GetScanKaoHaoChongTuResult(int subject, std::vector<SCAN_KAOHAOCHONGTU_RESULT>&) override
    {
        return noted("GetScanKaoHaoChongTuResult", join({subject}));
    }
    int GetPaperByID(int subject, long paperId, std::vector<std::string>&) override
    {
        return noted("GetPaperByID", join({subject, paperId}));
    }
    int GetErrorPaperByID(int subject, long paperId, std::vector<std::string>&) override
    {
        return noted("GetErrorPaperByID", join({subject, paperId}));
    }
    int GetImgesByException(int subject, long mask, std::vector<std::string>&) override
    {
        return noted("GetImgesByException", join({subject, mask}));
    }
    int GetKeGuantiAnswerResultByPaperID(int subject, int paperId, std::vector<KEGUANTI_INFO>&) override
    {
        return noted("GetKeGuantiAnswerResultByPaperID", join({subject, paperId}));
    }
    // The answers themselves are not recorded; a test can tell which paper was saved but not what
    // was saved.
    int SetKeGuantiAnswerResultByPaperID(int subject, int paperId, std::vector<KEGUANTI_INFO>&) override
    {
        return noted("SetKeGuantiAnswerResultByPaperID", join({subject, paperId}));
    }
    int SetErrorPaperByID(int subject, long paperId, std::vector<std::string>&) override
    {
        return noted("SetErrorPaperByID", join({subject, paperId}));
    }
    int IgnorePaper(int subject, long paperId) override { return noted("IgnorePaper", join({subject, paperId})); }
    int IgnorePaperList(int subject, std::vector<long> ids) override
    {
        // Records how many ids came, not which: three papers of subject 7 give "IgnorePaperList
        // 7,3".
        return noted("IgnorePaperList", join({subject, long(ids.size())}));
    }
    int IgnoreErrorPaper(int subject, long paperId) override
    {
        return noted("IgnoreErrorPaper", join({subject, paperId}));
    }
    int DeleteSubjectError(int subject, long paperId) override
    {
        return noted("DeleteSubjectError", join({subject, paperId}));
    }
    int DeleteUnAnswerError(int subject, long paperId) override
    {
        return noted("DeleteUnAnswerError", join({subject, paperId}));
    }
    int SetSussecssStudent(int subject, int paperId) override
    {
        return noted("SetSussecssStudent", join({subject, paperId}));
    }
    // Only the student id and the exam number are added to the entry; the three unnamed arguments
    // are dropped.
    int UpdatePaperStudent(int subject, int paperId, std::string studentId, std::string examNumber, std::string, long,
                           std::string) override
    {
        return noted("UpdatePaperStudent", join({subject, paperId}) + "," + studentId + "," + examNumber);
    }
    int ReplacePaperStudent(int subject, int paperId, std::string examNumber, int replaced) override
    {
        // The last number is the replaced argument, placed behind the exam number because join
        // takes numbers only.
        return noted("ReplacePaperStudent",
                     join({subject, paperId}) + "," + examNumber + "," + std::to_string(replaced));
    }
    int MergePapersToStudent(int subject, std::vector<long> ids, std::string studentId, std::string examNumber,
                             std::string, std::string) override
    {
        // The second number is the count of merged papers, so two papers of subject 7 start the
        // entry with "MergePapersToStudent 7,2".
        return noted("MergePapersToStudent", join({subject, long(ids.size())}) + "," + studentId + "," + examNumber);
    }
    // Differs from StartUploadPaper only by the capital L, and both are recorded under their own
    // spelling. Expectations and keys in results must use the right one, as the lookup is
    // case-sensitive.
    int StartUpLoadPaper(HWND, int subject) override { return noted("StartUpLoadPaper", join({subject})); }
    int StopUpLoadPaper() override { return noted("StopUpLoadPaper"); }
    unsigned char rotateImage(const std::string&, const std::string&, bool, float) override
    {
        // The code is cut to one byte: -1 in results comes back as 255 and 256 as 0. No image is
        // read or written, and the paths are not recorded.
        return static_cast<unsigned char>(noted("rotateImage"));
    }
};
