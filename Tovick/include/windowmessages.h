#pragma once
// The window messages the logic library's workers send or post to the
// client's and the launcher's windows, and the records that travel with them.
//
// Ownership: a posted message whose wParam points to a record hands that
// record to the receiver, which deletes it after handling, also when it
// ignores the message. A message that is never handled (unknown window, or a
// window destroyed before the message reached it) has its record deleted by
// the message layer: post records only with postRecord() below.
// A sent message carries a pointer to the sender's own data, valid only while
// the receiver handles it.
#include "platform/messages.h"
#include "storerecords.h"

#include <string>
#include <vector>

#define WM_INSERTFILE_STOPED (WM_USER + 61)               // 1085, sent
#define WM_URL_PROTOCOL_REGISTERED (WM_USER + 62)         // 1086, sent
#define WM_KEEPLIVE_BROKEN (WM_USER + 63)                 // 1087
#define WM_IDENTIFOR_PAPER_SAVED (WM_USER + 64)           // 1088, SCAN_FILE_PROGRESS*
#define WM_IDENTIFOR_SUBJECT_END (WM_USER + 65)           // 1089
#define WM_IDENTIFOR_SCANER_OVER (WM_USER + 66)           // 1090
#define WM_SCAN_ERROR_NOTICE (WM_USER + 67)               // 1091, ScanNoticeInfo*
#define WM_SCANNED_EXCEPTION (WM_USER + 68)               // 1092
#define WM_IDENTIFOR_UPLOAD_TASK_PROGRESS (WM_USER + 69)  // 1093, IMG_UPLOAD_TASK*
#define WM_IDENTIFOR_UPLOAD_SUBJECT_END (WM_USER + 70)    // 1094
#define WM_STUDENT_MATCH_RESULT (WM_USER + 71)            // 1095, FILE_UPLOAD_INFO*
#define WM_IDENTIFOR_BATCH_TAKEN (WM_USER + 72)           // 1096, SCAN_FILE_PROGRESS*, images taken
#define WM_SCANER_BATCH_BEGIN (WM_USER + 73)              // 1097, FILE_INFO_MSG*
#define WM_SCANER_OPEN_RESULT (WM_USER + 76)              // 1100
#define WM_SCANER_STOPED (WM_USER + 77)                   // 1101
#define WM_SCANER_PAGE_SAVED (WM_USER + 78)               // 1102, SCANER_INFO_PROGRESS*
#define WM_ERROR_PAPER_UPLOAD_PROGRESS (WM_USER + 81)     // 1105
#define WM_ERROR_PAPER_UPLOAD_END (WM_USER + 82)          // 1106
#define WM_ERROR_STUDENTS_DOWNLOADED (WM_USER + 83)       // 1107, ERROR_STUDENT_INFO*
#define WM_ERROR_STUDENTS_DOWNLOAD_END (WM_USER + 84)     // 1108
#define WM_PAPER_STATE_CHANGED (WM_USER + 85)             // 1109
#define WM_IDENTIFY_ALERT (WM_USER + 86)                  // 1110
#define WM_SESSION_EXPIRED (WM_USER + 200)                // 1224

// Alert codes of WM_IDENTIFY_ALERT.
enum IDENTIFY_ALERT_CODE {
    IDENTIFY_ALERT_PAPER_OK = 0,
    IDENTIFY_ALERT_FILE_COUNT = 1,
    IDENTIFY_ALERT_FILE_NAMES = 2,
    IDENTIFY_ALERT_SUBJECT_EXCEPTIONS = 3,
    IDENTIFY_ALERT_IMAGE_EXCEPTIONS = 4,
};

// A batch (the store's FILE_INFO) together with its subject.
struct FILE_INFO_MSG : FILE_INFO {
    int subject = 0;
};

// The import request of WM_INSERTFILE_STOPED: the batch, then the window to notify.
struct INSERT_FILE_REQUEST : FILE_INFO_MSG {
    HWND hwnd = nullptr;
};

// lParam of WM_INSERTFILE_STOPED: how the import ended (a batch id is filled
// only when it was recorded).
enum INSERT_FILE_RESULT {
    INSERT_FILE_RECORDED = 0,
    INSERT_FILE_FAILED = -2,        // the store failed (logged)
    INSERT_FILE_COPY_FAILED = -3,   // a copy could not be written: a full disk or no work folder
    INSERT_FILE_NAME_REFUSED = -4,  // the folder's name is not valid UTF-8 (or holds a NUL byte)
    INSERT_FILE_NO_FOLDER = -5,     // no folder of that name
};

// WM_IDENTIFOR_PAPER_SAVED: count is the batch's images recognised so far.
// WM_IDENTIFOR_BATCH_TAKEN (posted when recognition takes a stored batch,
// before its first paper is read, with lParam the images taken): count is
// the papers taken.
struct SCAN_FILE_PROGRESS {
    int subject = 0;
    int folderId = 0;
    int count = 0;
};

struct SCANER_INFO_PROGRESS {
    int subject = 0;
    int folderId = 0;
    int pages = 0;  // pages scanned so far in the batch
};

struct ScanNoticeInfo {
    int kind = 1;
    char text[256] = {0};  // NUL-terminated
};

struct IMG_UPLOAD_TASK {
    int upload_task_id = 0;  // the batch's folder id
    char temp_path[512] = {0};
    int uploaded = 0;  // papers with upload result 2
    int failed = 0;    // papers with upload result 3
    int total = 0;     // papers counted for the progress
    int subject = 0;
};

// One downloaded image of a student with error papers.
struct ERROR_STUDENT_IMAGE {
    std::string key;   // cloud object key
    std::string name;  // file name
    std::string path;  // local file written by the library
};

// WM_ERROR_STUDENTS_DOWNLOADED's record: one student with error papers.
struct ERROR_STUDENT_INFO {
    std::vector<ERROR_STUDENT_IMAGE> images;
    std::string name;
    std::string studentCode;
    std::string studentId;
};

// Posts a message that hands a new record to the receiver. The record is
// freed exactly once: by the receiver after handling, or by the message layer
// when it is not delivered. Returns whether the message was queued.
template <typename Record>
inline bool postRecord(HWND hwnd, UINT msg, Record* record, LPARAM lParam = 0)
{
    return PostOwnedMessage(hwnd, msg, reinterpret_cast<WPARAM>(record), lParam, [record] { delete record; }) != FALSE;
}

// The receiver's side: takes ownership of a posted record.
template <typename Record>
inline Record* takeRecord(WPARAM wParam)
{
    return reinterpret_cast<Record*>(wParam);
}
