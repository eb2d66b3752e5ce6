#pragma once
// Exports of the logic library that forward to the scan-data store: counts,
// queries and batch changes for the client's lists and pages.
//
// Each takes the store manager's shared handle for the length of the call,
// calls the store operation of the same name with its arguments unchanged and
// returns that result: 0 or a count for success, the store's negative codes
// for failures (STORE_FAILED when the store is not open yet). Vectors are the
// caller's; the store appends and never clears them. No exception leaves.
//
// Threads: the client's GUI thread; the store's own locks serialise these
// calls with the library's workers.
#include "store/storerecords.h"
#include "tovick_api.h"

#include <string>
#include <vector>

// Scan batches.
TOVICK_API int DeleteScanFile(int subject, long folderId, bool force);
TOVICK_API int openReUploadPaper(int subject, long folderId);

// Batch lists, upload counts and upload lists.
TOVICK_API int GetFilesInfo(int subject, std::vector<FILE_INFO>& list);
TOVICK_API int GetUpLoadFileInfo(int subject, std::vector<FILE_UPLOAD_INFO>& list);
TOVICK_API DATABASE_STATE GetPiciUploadState(int subject, long folderId);
TOVICK_API int GetSusscessInfo(int subject, long folderId, SUSSCESS_INFO& info);
TOVICK_API int GetUnUploadPaperCountBySubject(int subject, int& count);
TOVICK_API int GetUploadClassNameListByFolderID(int subject, long folderId,
                                                std::vector<std::string>& list);
TOVICK_API int GetUploadSussceeClassNameList(int subject, std::vector<std::string>& list);
TOVICK_API int GetUploadRusult(int subject, int page, int pageSize,
                               std::vector<UPLOAD_DETAILED>& list, int& total);
TOVICK_API int GetUploadRusultByFolderID(int subject, long folderId, int page, int pageSize,
                                         std::vector<UPLOAD_DETAILED>& list, int& total);
TOVICK_API int GetUploadRusultByKey(int subject, std::string key, int page, int pageSize,
                                    std::vector<UPLOAD_DETAILED>& list, int& total);
// The two texts go to the store in the order given: the class name ("全部"
// for every class), then the search key.
TOVICK_API int GetUploadRusultByKeyAndFolderID(int subject, long folderId, std::string className,
                                               std::string key, int page, int pageSize,
                                               std::vector<UPLOAD_DETAILED>& list, int& total);
TOVICK_API int GetUploadSuccessByKey(int subject, std::string className, std::string key,
                                     int page, int pageSize, std::vector<UPLOAD_DETAILED>& list,
                                     int& total);

// Result and exception queries.
TOVICK_API int GetExceptionCount(int subject);
TOVICK_API int GetExceptionInfo(int subject, std::vector<EXCEPTION_TYPE_INFO>& list);
TOVICK_API int GetScanResult(int subject, long folderId, long mask, int page, long pageSize,
                             std::vector<SCAN_RESULT_INFO>& list, int& total);
TOVICK_API int GetScanResultCount(int subject, long folderId, long mask);
TOVICK_API int GetScanedResultByKey(int subject, long folderId, std::string className,
                                    std::string key, long page, long pageSize,
                                    std::vector<SCAN_RESULT_INFO>& list, int& total);
TOVICK_API int GetScanKaoHaoChongTuResult(int subject, std::vector<SCAN_KAOHAOCHONGTU_RESULT>& list);
TOVICK_API int GetErrorPaperByID(int subject, long paperId, std::vector<std::string>& list);
TOVICK_API int GetPaperByID(int subject, long paperId, std::vector<std::string>& list);
TOVICK_API int GetImgesByException(int subject, long mask, std::vector<std::string>& list);
TOVICK_API int GetKeGuantiAnswerResultByPaperID(int subject, int paperId,
                                                std::vector<KEGUANTI_INFO>& list);

// Exception fixes.
TOVICK_API int ConflictPaperDo(int subject, std::vector<int>& keep, std::vector<int>& remove);
TOVICK_API int DeleteSubjectError(int subject, long paperId);
TOVICK_API int DeleteUnAnswerError(int subject, long paperId);
TOVICK_API int IgnoreErrorPaper(int subject, long paperId);
TOVICK_API int IgnorePaper(int subject, long paperId);
TOVICK_API int IgnorePaperList(int subject, std::vector<long> paperIds);
TOVICK_API int MergePapersToStudent(int subject, std::vector<long> paperIds, std::string studentId,
                                    std::string examNumber, std::string name, std::string className);
TOVICK_API int ReplacePaperStudent(int subject, int paperId, std::string examNumber, int otherId);
TOVICK_API int UpdatePaperStudent(int subject, int paperId, std::string studentId,
                                  std::string examNumber, std::string name, long schoolId,
                                  std::string className);
TOVICK_API int SetErrorPaperByID(int subject, long paperId, std::vector<std::string>& paths);
TOVICK_API int SetKeGuantiAnswerResultByPaperID(int subject, int paperId,
                                                std::vector<KEGUANTI_INFO>& answers);
TOVICK_API int SetSussecssStudent(int subject, int paperId);

// Upload states and the question standard.
TOVICK_API int RemoveUploadByID(int subject, long paperId);
TOVICK_API int reUploadAllPaperImg(int subject, long folderId);
TOVICK_API int reUploadPaperImg(int subject, long paperId);
TOVICK_API int ResetUploadingStatus(std::vector<int> subjects);
TOVICK_API int SaveQuestionStd(long examId, int subject, std::string examName, long courseId,
                               std::string courseName, std::vector<MY_SCHEMA_QUESTION>& questions);
