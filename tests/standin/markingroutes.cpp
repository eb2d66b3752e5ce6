#include "markingroutes.h"

#include <cstdio>

namespace standin {

namespace {

// JSON string literal of text (UTF-8 passes through).
std::string quoted(const std::string& text)
{
    std::string out = "\"";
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
                const std::string& contentType, int delayMs)
{
    Route r;
    r.method = method;
    r.path = path;
    r.body = body;
    r.status = status;
    r.contentType = contentType;
    r.delayMs = delayMs;
    return r;
}

void addUploadRoutes(StandInServer& server)
{
    const std::string accepted = "{\"status\":1,\"message\":\"成功\"}";
    for (const char* path : {kResultUploadPath, kMissExamPath, kErrorPaperUploadPath})
        server.setRoute(makeRoute("POST", path, accepted));
    server.setRoute(makeRoute("POST", kErrorStudentListPath, errorStudentListBody({})));
}

std::string errorStudentListBody(const std::vector<ErrorStudent>& students, int status)
{
    std::string data;
    for (const ErrorStudent& s : students) {
        std::string imgs;
        for (const ErrorStudentImage& i : s.imgs)
            imgs += std::string(imgs.empty() ? "" : ",") + "{\"key\":" + quoted(i.key) + ",\"name\":" + quoted(i.name) +
                "}";
        std::string student = "{\"studentCode\":" + quoted(s.studentCode) + ",\"name\":" + quoted(s.name) +
            ",\"studentId\":" + quoted(s.studentId) + ",\"imgs\":[" + imgs + "]}";
        data += std::string(data.empty() ? "" : ",") + quoted(student);
    }
    return "{\"status\":" + std::to_string(status) + ",\"data\":[" + data + "]}";
}

}  // namespace standin
