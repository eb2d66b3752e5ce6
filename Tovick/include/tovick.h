#pragma once
// The logic library's whole interface: the one header the client and the
// launcher include. It declares every exported function, the two exported
// classes, the records the functions carry and the window messages by which
// the library's workers answer.
//
// Conventions of every export:
// - Texts are 8-bit text in the local code page, passed by value.
// - A vector passed by reference belongs to the caller: the library appends
//   to it and never clears it, and the caller frees it.
// - int results are 0 for success and negative for failure unless a comment
//   says otherwise.
// - Nothing is thrown out of the library.
// - Every call runs on the caller's thread (the client's GUI thread). Only
//   the calls marked "blocks" wait for more than the store or a lock; the
//   workers report their progress by the messages of windowmessages.h.
#include "imguploadmanager.h"
#include "myhttpclient.h"
#include "platform/wintypes.h"
#include "storerecords.h"
#include "tovick_api.h"
#include "windowmessages.h"

#include <string>
#include <vector>

// ---- Configuration and template hand-over --------------------------------
// Call order: SetConfig, InitQuillet, SetScanType, ResetUploadingStatus,
// SaveQuestionStd, then LoadTemplate for each subject.

// Stores the server URL, the result-upload URL, the folder of the client's
// config.ini and the root of the scan data; 0.
TOVICK_API int SetConfig(std::string serverUrl, std::string uploadUrl, std::string clientFolder, std::string dataRoot);
// Blocks. Sets up the exam: makes <dataRoot>/<examId>, reads the school,
// session and cloud settings, initialises the cloud kit and opens the store
// there. The store's result (0, or -1); -1 as well when examId or the school
// id is not a plain name.
TOVICK_API int InitQuillet(std::string examId);
// The page order handed to the recognition engine; 0.
TOVICK_API int SetScanType(DIRECTION_TYPE direction);
// Replaces the subject's answer standard and the exam's full score; the
// store's result.
TOVICK_API int SaveQuestionStd(long examId, int subject, std::string examName, long courseId, std::string courseName,
                               std::vector<MY_SCHEMA_QUESTION>& questions);
// Registers the subject's template pages and the image files each of its
// papers must hold (an empty image list keeps the previous checks); 0.
TOVICK_API int LoadTemplate(int subject, MY_MATCHER_TASK pages, int pageImageCount, std::vector<CQtImgeInfo>& images);
// Puts the listed subjects' batches that were left uploading back to waiting;
// the store's result.
TOVICK_API int ResetUploadingStatus(std::vector<int> subjects);
// Blocks for the whole download. Writes the body of url into the file at
// path, created or truncated, also when the body is empty. 1 when the body
// held at least one byte and was written, 0 otherwise (including a file that
// cannot be written).
TOVICK_API int HttpDownloadTemplate(std::string url, std::string path);

// ---- URL protocol registration and keep-alive ----------------------------

// Starts the registration of clientPath as the "orvo:" URL handler on a
// thread of its own; 0. WM_URL_PROTOCOL_REGISTERED (wParam 0 done, -1 a step
// failed) is sent to notify, which must handle it while that thread waits.
TOVICK_API int SetRegExe(HWND notify, std::string clientPath);
// Blocks while it connects and logs in. 0 when connected and logged in and
// the heartbeat runs; -1 when the connection or the login fails. The loss of
// the connection is posted once as WM_KEEPLIVE_BROKEN to notify.
TOVICK_API int KeepLiveExe(HWND notify, std::string ip, int port, std::string id, std::string session);

// ---- Scanners and scanning -----------------------------------------------
// Call order: SetScanHwnd, StartScanServer once; per subject StartScan (or
// InsertScanFile, then after WM_INSERTFILE_STOPED StartScan(subject, 0, 0));
// StopScanServer when the window closes.

// Blocks while the source manager opens. Appends one record per scanner
// source; returns the number of sources plus one.
TOVICK_API int GetScannerList(std::vector<SCANNER_INFO>& list);
// Blocks until the dialog closes. Shows the source's own settings dialog;
// 1 when it was shown, else 0.
TOVICK_API int ShowScannerSetting(unsigned int sourceId);
// Starts the identification service; true when it was started. False, with
// WM_SCAN_ERROR_NOTICE to the scan window, when the scan-data volume's free
// space is unknown or under 2 GiB.
TOVICK_API bool StartScanServer();
// Commands the identification service to stop without waiting for it; true
// when the command was accepted.
TOVICK_API bool StopScanServer();
// The window of the scan messages; 1.
TOVICK_API int SetScanHwnd(HWND hwnd);
// mode 1: acquire from the scanner source sourceId; mode 0: recognise the
// subject's stored batches (sourceId unused). 0 registered, -1 the subject is
// registered already (its mode and source are taken all the same), -2 no
// template is loaded for the subject.
TOVICK_API int StartScan(int subject, int mode, int sourceId);
// Pause, resume or end the subject's scanning (and the scanner with it in
// mode 1); 0.
TOVICK_API int PauseScan(int subject);
TOVICK_API int ResumeScan(int subject);
TOVICK_API int StopScan(int subject);
// 0 not registered, 1 registered and running, 2 registered but paused or
// held back.
TOVICK_API int GetScanStatus(int subject);
// After the scanner stopped in the middle of a batch: scan on into the same
// batch; 0.
TOVICK_API int ContineScaner();
// After the scanner stopped in the middle of a batch: end the batch once its
// pages are recognised; 0.
TOVICK_API int GiveUpScaner();

// ---- Folder import -------------------------------------------------------

// Registers the image files of folder as a new batch of the subject on a
// thread of its own; 0. When notify is not null, WM_INSERTFILE_STOPED is
// sent to it with the INSERT_FILE_REQUEST (the batch's FILE_INFO filled) as
// wParam and how the import ended (INSERT_FILE_RESULT) as lParam; the record
// is valid only while the message is handled.
TOVICK_API int InsertScanFile(HWND notify, int subject, std::string folder);
// Deletes a batch with its papers (their image files stay); -1 when it is
// uploading or uploaded and force is not set; the store's result.
TOVICK_API int DeleteScanFile(int subject, long folderId, bool force);

// ---- Uploads -------------------------------------------------------------
// Call order: SetUploadHwnd, StartUploadSever, then StartUploadPaper per
// subject; StopUploadSever when the window closes. Results are the upload
// scheduler's (CImgUploadManager).

TOVICK_API int SetUploadHwnd(HWND hwnd);
TOVICK_API int StartUploadSever();
TOVICK_API int StopUploadSever();
TOVICK_API int StartUploadPaper(int subject);
TOVICK_API int PauseUploadPaper(int subject);
TOVICK_API int ResumeUploadPaper(int subject);
TOVICK_API int StopUploadPaper(int subject);
// 0 running, 1 paused, -1 not queued.
TOVICK_API int GetUploadPaperStatus(int subject);

// Re-upload of the papers the teacher fixed by hand (the subject's
// upload_error rows). 0 started, -1 the thread was not created, -2 a run is
// recorded already (until StopUpLoadPaper), -3 no row is waiting.
// WM_ERROR_PAPER_UPLOAD_PROGRESS and WM_ERROR_PAPER_UPLOAD_END go to notify.
TOVICK_API int StartUpLoadPaper(HWND notify, int subject);
// Ends the run after the row being uploaded; 1.
TOVICK_API int StopUpLoadPaper();
// Downloads the students whose papers the server holds as answer exceptions
// into saveFolder: WM_ERROR_STUDENTS_DOWNLOADED per student, then
// WM_ERROR_STUDENTS_DOWNLOAD_END, to notify; 0.
TOVICK_API int StartDownStudentsPaper(HWND notify, std::string serverUrl, std::string schoolId, std::string examId,
                                      int subject, std::string token, std::string saveFolder);
// Commands the download to stop between students; 0.
TOVICK_API int StopDownStudentsPaper();

// ---- Store queries -------------------------------------------------------
// Each forwards to the store operation of the same name with its arguments
// unchanged and returns its result, the store's failure result when the
// store is not open (before InitQuillet). Pages count from 0.

TOVICK_API int GetExceptionCount(int subject);
TOVICK_API int GetExceptionInfo(int subject, std::vector<EXCEPTION_TYPE_INFO>& list);
TOVICK_API int GetFilesInfo(int subject, std::vector<FILE_INFO>& list);
TOVICK_API int GetUpLoadFileInfo(int subject, std::vector<FILE_UPLOAD_INFO>& list);
TOVICK_API DATABASE_STATE GetPiciUploadState(int subject, long folderId);
TOVICK_API int GetSusscessInfo(int subject, long folderId, SUSSCESS_INFO& info);
TOVICK_API int GetScanResult(int subject, long folderId, long stateMask, int page, long pageSize,
                             std::vector<SCAN_RESULT_INFO>& list, int& total);
TOVICK_API int GetScanResultCount(int subject, long folderId, long stateMask);
TOVICK_API int GetScanedResultByKey(int subject, long folderId, std::string className, std::string key, long page,
                                    long pageSize, std::vector<SCAN_RESULT_INFO>& list, int& total);
TOVICK_API int GetScanKaoHaoChongTuResult(int subject, std::vector<SCAN_KAOHAOCHONGTU_RESULT>& list);
TOVICK_API int GetErrorPaperByID(int subject, long paperId, std::vector<std::string>& images);
TOVICK_API int GetPaperByID(int subject, long paperId, std::vector<std::string>& images);
TOVICK_API int GetImgesByException(int subject, long exceptionMask, std::vector<std::string>& images);
TOVICK_API int GetKeGuantiAnswerResultByPaperID(int subject, int paperId, std::vector<KEGUANTI_INFO>& answers);
TOVICK_API int GetUnUploadPaperCountBySubject(int subject, int& count);
TOVICK_API int GetUploadClassNameListByFolderID(int subject, long folderId, std::vector<std::string>& list);
TOVICK_API int GetUploadRusult(int subject, int page, int pageSize, std::vector<UPLOAD_DETAILED>& list, int& total);
TOVICK_API int GetUploadRusultByFolderID(int subject, long folderId, int page, int pageSize,
                                         std::vector<UPLOAD_DETAILED>& list, int& total);
TOVICK_API int GetUploadRusultByKey(int subject, std::string key, int page, int pageSize,
                                    std::vector<UPLOAD_DETAILED>& list, int& total);
// The class name ("全部" for every class) comes before the search key.
TOVICK_API int GetUploadRusultByKeyAndFolderID(int subject, long folderId, std::string className, std::string key,
                                               int page, int pageSize, std::vector<UPLOAD_DETAILED>& list, int& total);
TOVICK_API int GetUploadSuccessByKey(int subject, std::string className, std::string key, int page, int pageSize,
                                     std::vector<UPLOAD_DETAILED>& list, int& total);
TOVICK_API int GetUploadSussceeClassNameList(int subject, std::vector<std::string>& list);

// ---- Store fixes and batch changes ---------------------------------------
// Forwarders as above. A refusal changes nothing; a store error gives -10.
// Every fix that leaves a paper ready for upload (no exception left, not
// sent) reopens the paper's batch for upload, so that a running or later
// upload sends it; a batch left closed by a crash between the two is
// reopened at the next start.

// Settles an exam-number conflict: the kept papers lose the conflict (bit 64
// and their conflict rows) and go up again; the others are deleted. 0; -1 an
// id names no paper, or no id is given; -2 an id is both kept and deleted.
TOVICK_API int ConflictPaperDo(int subject, std::vector<int>& keepIds, std::vector<int>& deleteIds);
// Clears the subject (bit 512) or fill (bit 256) exception: 0; -1 the paper
// is not there or has no such exception.
TOVICK_API int DeleteSubjectError(int subject, long paperId);
TOVICK_API int DeleteUnAnswerError(int subject, long paperId);
// Deletes a merged paper: 0; -1 there is none of that id.
TOVICK_API int IgnoreErrorPaper(int subject, long paperId);
// Deletes a paper: 0; -1 there is none of that id.
TOVICK_API int IgnorePaper(int subject, long paperId);
// Deletes the listed papers and merged papers: 0; -1 the list is empty or
// names none.
TOVICK_API int IgnorePaperList(int subject, std::vector<long> paperIds);
// Gives papers to one student as one merged paper, in one step: the merged
// paper is stored and its papers deleted together. 0; -1 the student has a
// merged paper already; -2 no student id or exam number (or no id); -3 an id
// names no stored paper, or the papers hold no page; -4 a paper is a normal
// one (no exception to settle by hand) or was uploaded already.
TOVICK_API int MergePapersToStudent(int subject, std::vector<long> paperIds, std::string studentId,
                                    std::string examNumber, std::string studentName, std::string className);
// Lets a paper take the place of the student's uploaded paper (replacedPaperId
// below 1: of none): 0; -1 no such paper; -2 its exam number differs; -3 it
// was uploaded already; -4 no paper to replace of that id; -5 that paper's
// exam number differs; -6 that paper was not uploaded; -7 (none named) an
// uploaded paper has the number; -8 (none named) a normal paper waits with the
// number; -9 the two ids are one.
TOVICK_API int ReplacePaperStudent(int subject, int paperId, std::string examNumber, int replacedPaperId);
// Gives a paper the chosen student: 0; -1 no such paper; -2 the paper has that
// exam number already; -4 the student has other papers now (all of them are
// marked as a conflict).
TOVICK_API int UpdatePaperStudent(int subject, int paperId, std::string studentId, std::string examNumber,
                                  std::string studentName, long schoolId, std::string className);
// Stores the page images of a merged paper (in this order), and of a stored
// paper its pages' images: 0; -1 there is neither of that id.
TOVICK_API int SetErrorPaperByID(int subject, long paperId, std::vector<std::string>& images);
// Writes a fill-exception paper's corrected answers and clears bit 256: 0;
// -2 when the paper is gone or has no fill exception; -3 no answer is given,
// or one answers a question the paper does not hold (nothing written).
TOVICK_API int SetKeGuantiAnswerResultByPaperID(int subject, int paperId, std::vector<KEGUANTI_INFO>& answers);
// Settles a paper's exam number: 0; -1 the paper is not in the store.
TOVICK_API int SetSussecssStudent(int subject, int paperId);
// Withdraws an uploaded paper from the server, then deletes it: 0; -1 no such
// paper; -2 no reply to read (a failed request included) or not JSON; -3 a
// reply without status; -4 the server refused.
TOVICK_API int RemoveUploadByID(int subject, long paperId);
// Reopens a batch of the subject for upload: 0; -1 the subject has no such
// batch.
TOVICK_API int openReUploadPaper(int subject, long folderId);
// Sends the batch's failed papers again (their batch reopened): 0; -1 the
// subject has no such batch.
TOVICK_API int reUploadAllPaperImg(int subject, long folderId);
// Sends a paper again (its batch reopened): 0; -1 no such paper.
TOVICK_API int reUploadPaperImg(int subject, long paperId);
