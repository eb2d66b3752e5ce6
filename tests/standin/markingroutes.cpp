#include "markingroutes.h"

#include <json/json.h>

#include <cstdio>

namespace standin {

namespace {

// JSON string literal of text (UTF-8 passes through).
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    // The character must be unsigned: where char is signed, UTF-8 bytes from 0x80 up would be
    // negative, pass the test for control characters and be escaped wrongly.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

}  // namespace

Route makeRoute(const std::string& method, const std::string& path, const std::string& body, int status,
                const std::string& contentType, int delayMs, const std::map<std::string, std::string>& headers)
{
    Route r;
    r.method = method;
    r.path = path;
    r.body = body;
    r.status = status;
    r.contentType = contentType;
    r.delayMs = delayMs;
    r.headers = headers;
    return r;
}

void addUploadRoutes(StandInServer& server)
{
    const std::string accepted = "{\"status\":1,\"message\":\"成功\"}";
    for (const char* path : {kResultUploadPath, kMissExamPath, kErrorPaperUploadPath})
        server.setRoute(makeRoute("POST", path, accepted));
    // Without students the reply still has a data array, just an empty one.
    server.setRoute(makeRoute("POST", kErrorStudentListPath, errorStudentListBody({})));
    // A corrected paper is marked handled once its report was accepted.
    server.setRoute(makeRoute("GET", kErrorPaperHandledPath, accepted));
}

// Each student is encoded twice: first as an object, then that text as a JSON string. The data
// array therefore holds strings, and a reader must parse each entry again to reach its fields.
std::string errorStudentListBody(const std::vector<ErrorStudent>& students, int status)
{
    std::string data;
    for (const ErrorStudent& s : students) {
        std::string imgs;
        // The comma goes in front of an image only when one is already there, so none trails; a
        // student without images gets "[]".
        for (const ErrorStudentImage& i : s.imgs)
            imgs += std::string(imgs.empty() ? "" : ",") + "{\"key\":" + quoted(i.key) + ",\"name\":" + quoted(i.name) +
                "}";
        std::string student = "{\"studentCode\":" + quoted(s.studentCode) + ",\"name\":" + quoted(s.name) +
            ",\"studentId\":" + quoted(s.studentId) + ",\"imgs\":[" + imgs + "]}";
        data += std::string(data.empty() ? "" : ",") + quoted(student);
    }
    return "{\"status\":" + std::to_string(status) + ",\"data\":[" + data + "]}";
}

namespace {

std::string htmlEscaped(const std::string& text)
{
    std::string out;
    // One pass over the input means the "&" of an added entity is not escaped again: "<b" becomes
    // "&lt;b", not "&amp;lt;b".
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string uploadListPage(const std::vector<RecordedRequest>& requests, const std::string& examId,
                           const std::string& subjectId)
{
    std::string rows;
    int count = 0;
    for (const RecordedRequest& r : requests) {
        if (r.method != "POST" || r.path != kResultUploadPath)
            continue;
        // An empty id switches its own filter off. When both are given, a request must match both.
        if ((!examId.empty() && r.param("exam_id") != examId) ||
            (!subjectId.empty() && r.param("subject_id") != subjectId))
            continue;
        Json::Value paper;
        Json::Reader reader;
        // Text that does not parse, or is not an object, is passed over before counting. The
        // object check also guards the get calls below, which are not valid on arrays or plain
        // values.
        if (!reader.parse(r.param("json"), paper) || !paper.isObject())
            continue;
        // Counted after the filters, so the row numbers have no gaps and the last one equals the
        // total shown above the table.
        ++count;
        // A missing list comes back as a null value, which is not an array, so its column shows 0.
        const Json::Value images = paper.get("imgList", Json::Value());
        const Json::Value questions = paper.get("questionList", Json::Value());
        rows += "<tr><td>" + std::to_string(count) + "</td><td>" +
            htmlEscaped(paper.get("studentCode", "").asString()) + "</td><td>" +
            htmlEscaped(paper.get("studentId", "").asString()) + "</td><td>" +
            std::to_string(images.isArray() ? images.size() : 0) + "</td><td>" +
            std::to_string(questions.isArray() ? questions.size() : 0) + "</td></tr>\n";
    }
    // The heading needs the final count, so the page is put together only after the rows. The ids
    // come from the caller and are escaped like the recorded fields.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>上传成功列表</title>"
           "<style>body{font-family:sans-serif;margin:24px;color:#333}h1{font-size:20px;color:#3296fa}"
           "table{border-collapse:collapse;width:100%}th,td{border:1px solid #d9e6f5;padding:6px 10px;text-align:left}"
           "th{background:#eaf3fe}</style></head><body>\n<h1>上传成功列表</h1>\n<p>考试 " +
        htmlEscaped(examId) + "，科目 " + htmlEscaped(subjectId) + "：已上传 <b id=\"count\">" + std::to_string(count) +
        "</b> 份答卷</p>\n<table><tr><th>序号</th><th>考号</th><th>学生ID</th><th>图片</th><th>题目</th></tr>\n" +
        rows + "</table></body></html>\n";
}

}  // namespace standin
