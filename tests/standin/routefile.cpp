#include "routefile.h"

#include <json/json.h>

#include <fstream>
#include <sstream>

namespace standin {

namespace {

bool readWhole(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

std::string withBase(std::string text, const std::string& base)
{
    const std::string mark = "{base}";
    // The search goes on behind the inserted address, so replaced text is not scanned again and
    // the loop ends even if the address held the mark.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + base.size()))
        text.replace(at, mark.size(), base);
    return text;
}

}  // namespace

bool loadRouteFile(StandInServer& server, const std::string& path, std::string& error)
{
    std::string text;
    if (!readWhole(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &error) || !root.isObject()) {
        // Text that parses but is an array, say, leaves no parser message, hence the wording of
        // our own.
        error = path + ": " + (error.empty() ? "not a JSON object" : error);
        return false;
    }
    // "exams/a.json" gives "exams", and a bare "a.json" gives the current folder.
    const std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
    for (const Json::Value& r : root["routes"]) {
        Route route;
        route.method = r["method"].asString();
        route.path = r["path"].asString();
        // A body file is served byte for byte, which suits images and archives; only an inline
        // body has "{base}" replaced.
        if (r.isMember("bodyFile")) {
            if (!readWhole(folder + "/" + r["bodyFile"].asString(), route.body)) {
                error = "cannot read " + folder + "/" + r["bodyFile"].asString();
                return false;
            }
        } else {
            route.body = withBase(r["body"].asString(), server.baseUrl());
        }
        if (r.isMember("contentType"))
            route.contentType = r["contentType"].asString();
        server.setRoute(route);
    }
    std::vector<Student> students;
    for (const Json::Value& s : root["students"]) {
        Student student;
        student.card = s["card"].asString();
        student.id = s["id"].asString();
        student.name = s["name"].asString();
        student.className = s["className"].asString();
        student.schoolId = s["schoolId"].asInt64();
        student.classId = s["classId"].asInt64();
        students.push_back(student);
    }
    // A file without students leaves those set earlier as they are, since setStudents replaces the
    // whole list.
    if (!students.empty())
        server.setStudents(students);
    const Json::Value& keys = root["cloudKeys"];
    // Without this object the keys stay unchanged, and with them whether uploads are checked.
    if (keys.isObject())
        server.setCloudKeys(keys["public"].asString(), keys["private"].asString());
    return true;
}

}  // namespace standin
