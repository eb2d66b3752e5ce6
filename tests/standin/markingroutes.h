#pragma once
// The marking server's upload paths as the stand-in answers them by default:
// every upload is accepted with {"status":1}, a corrected paper is marked
// handled, and the error-student list is empty. Tests replace a route to make the server refuse, stall or list
// students.
#include "standinserver.h"

#include <map>
#include <string>
#include <vector>

namespace standin {

// Where results are posted (the client hands this address to the library).
constexpr const char* kResultUploadPath = "/api/upload-student-rs";
constexpr const char* kMissExamPath = "/api/miss-exam";
constexpr const char* kErrorStudentListPath = "/api/get-student-error-paper";
constexpr const char* kErrorPaperUploadPath = "/api/upload-error-student-paper";
// GET with exam_id and student_id after a correction report was accepted.
constexpr const char* kErrorPaperHandledPath = "/api/update-student-error-paper";

void addUploadRoutes(StandInServer& server);

// Where the client's "上传成功列表" page is read from: GET with exam_id,
// school_id, token and subject_id. Unless a route is set for it, the
// stand-in answers an HTML page of the results posted so far for that exam
// and subject (uploadListPage).
constexpr const char* kUploadListPath = "/api/upload-list";
std::string uploadListPage(const std::vector<RecordedRequest>& requests, const std::string& examId,
                           const std::string& subjectId);

// The type of the marking server's replies.
constexpr const char* kJsonType = "application/json;charset=UTF-8";

// A route answering body (JSON unless told), after delayMs, with headers
// besides the usual ones.
Route makeRoute(const std::string& method, const std::string& path, const std::string& body, int status = 200,
                const std::string& contentType = kJsonType, int delayMs = 0,
                const std::map<std::string, std::string>& headers = {});

struct ErrorStudentImage {
    std::string key;  // download URL
    std::string name;
};
struct ErrorStudent {
    std::string studentCode, name, studentId;
    std::vector<ErrorStudentImage> imgs;
};
// The list reply: {"status":1,"data":[...]} where every element is the text
// of one student's JSON object.
std::string errorStudentListBody(const std::vector<ErrorStudent>& students, int status = 1);

}  // namespace standin
