/*
 * Fetches a list of students from the marking server and turns each entry into a posted record
 * with its images saved on disk. OnStarting makes the list request and keeps the parsed reply,
 * OnRunning takes one element of its "data" array per step and has downloadStudent build the
 * record, and OnStopping posts the end message. The setters and the steps share their fields under
 * settersLock_; a step copies what it needs and releases the lock before it goes to the network.
 * The reply and the position in it are used without the lock.
 */
#include "pipeline/downloaderrorstudent.h"

#include "pipeline/httpclient.h"
#include "pipeline/widetext.h"
#include "store/storelog.h"

#include <json/json.h>

#include "privatefiles.h"

#include <sys/stat.h>

namespace {

bool parseJson(const std::string& text, Json::Value& root)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
}

// The string member key of object, or false when it is missing or not a string.
bool stringMember(const Json::Value& object, const char* key, std::string& value)
{
    // The type is tested first because JsonCpp reports an error for a member lookup in, say, an
    // array or a number. A number is refused, not converted: 17 does not become "17".
    if (!object.isObject() || !object.isMember(key) || !object[key].isString())
        return false;
    value = object[key].asString();
    return true;
}

// The student's pages: the user's alone.
bool writeFile(const std::string& path, const std::vector<char>& bytes)
{
    return privatefiles::writeFile(path.c_str(), bytes.data(), bytes.size());
}

}  // namespace

// A NUL is refused because it would end the path early once passed as a C string. "a..b" passes,
// "../a" does not.
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
        name.find('\0') == std::string::npos;
}

CDownLoadErrorStudent::CDownLoadErrorStudent() = default;

CDownLoadErrorStudent::~CDownLoadErrorStudent()
{
    // The steps are virtual and use this class's members, so the worker has to end here, before
    // the base destructor runs.
    StopAndWait();
}

std::shared_ptr<CDownLoadErrorStudent> CDownLoadErrorStudent::GetInstance()
{
    static std::shared_ptr<CDownLoadErrorStudent> instance = std::make_shared<CDownLoadErrorStudent>();
    return instance;
}

void CDownLoadErrorStudent::setDownloadInfo(const std::string& saveFolder, const std::string& serverUrl,
                                            const std::string& token)
{
    std::lock_guard<std::mutex> guard(settersLock_);
    saveFolder_ = saveFolder;
    url_ = localToWide(serverUrl) + L"/api/get-student-error-paper";
    token_ = localToWide(token);
}

void CDownLoadErrorStudent::setExamInfo(const std::string& examId, int subject, const std::string& schoolId)
{
    std::lock_guard<std::mutex> guard(settersLock_);
    examId_ = localToWide(examId);
    subjectId_ = std::to_wstring(subject);
    schoolId_ = localToWide(schoolId);
}

void CDownLoadErrorStudent::setHwnd(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(settersLock_);
    hwnd_ = hwnd;
}

int CDownLoadErrorStudent::OnStarting()
{
    try {
        std::wstring url, token;
        CInputFiled school(L"school_id", L""), subject(L"subject_id", L""), exam(L"exam_id", L"");
        {
            std::lock_guard<std::mutex> guard(settersLock_);
            url = url_;
            token = token_;
            school.value = schoolId_;
            subject.value = subjectId_;
            exam.value = examId_;
        }
        std::string reply;
        {
            CHttpClient client(kStandardUserAgent);
            client.SetToken(token);
            // The result code is not needed: a failed request leaves reply empty, and empty text
            // does not parse.
            client.HttpPostMultipart(url, {&school, &subject, &exam}, reply);
        }
        // The object can be started again, so a start that fails must not leave the previous run's
        // students behind.
        reply_ = Json::Value();
        next_ = 0;
        Json::Value root;
        if (!parseJson(reply, root) || !root.isObject())
            return SERVICE_STOPPING;
        const Json::Value& status = root["status"];
        // Accepts true or any non-zero number, such as 1; 0, false, the text "1" and a missing
        // status end the run.
        bool ok = (status.isBool() && status.asBool()) || (status.isNumeric() && status.asDouble() != 0);
        const Json::Value& data = root["data"];
        if (!ok || !data.isArray() || data.empty())
            return SERVICE_STOPPING;
        reply_ = root;
        return SERVICE_RUNNING;
    } catch (const std::exception& e) {
        WriteLog(std::string("error students: ") + e.what());
    } catch (...) {
        WriteLog("error students: unknown error");
    }
    return SERVICE_STOPPING;
}

int CDownLoadErrorStudent::OnRunning()
{
    int next = IService::OnRunning();
    if (next != SERVICE_RUNNING)
        return next;
    const Json::Value& data = reply_["data"];
    if (next_ >= data.size())
        return SERVICE_STOPPING;
    // The position moves on before the download, so a student that is dropped or throws is not
    // tried again. With three elements, steps take 0, 1 and 2, and the fourth stops.
    const Json::Value& element = data[next_++];
    try {
        std::unique_ptr<ERROR_STUDENT_INFO> student = downloadStudent(element);
        HWND hwnd;
        {
            std::lock_guard<std::mutex> guard(settersLock_);
            hwnd = hwnd_;
        }
        if (student)
            postRecord(hwnd, WM_ERROR_STUDENTS_DOWNLOADED, student.release());
    } catch (const std::exception& e) {
        WriteLog(std::string("error student: ") + e.what());
    }
    return SERVICE_RUNNING;
}

std::unique_ptr<ERROR_STUDENT_INFO> CDownLoadErrorStudent::downloadStudent(const Json::Value& element)
{
    Json::Value student;
    // Each element is itself a string holding JSON, hence the second parse.
    if (!element.isString() || !parseJson(element.asString(), student) || !student.isObject())
        return nullptr;
    auto record = std::make_unique<ERROR_STUDENT_INFO>();
    std::string name;
    if (!stringMember(student, "studentId", record->studentId) ||
        !stringMember(student, "studentCode", record->studentCode) || !stringMember(student, "name", name))
        return nullptr;
    record->name = Utf8ToAnsi(name);
    // Checked before the id becomes part of a path.
    if (!isPlainFileName(record->studentId))
        return nullptr;
    std::string saveFolder;
    {
        std::lock_guard<std::mutex> guard(settersLock_);
        saveFolder = saveFolder_;
    }
    std::string folder = saveFolder + "/" + record->studentId;
    ::mkdir(folder.c_str(), 0700);

    // A missing "imgs" reads as null and loops zero times, so that student is still delivered,
    // with no images.
    const Json::Value& imgs = student["imgs"];
    if (!imgs.isNull() && !imgs.isArray())
        return nullptr;
    // One client serves all the student's images. No token is set on it, so these requests carry
    // no token header.
    CHttpClient client(kStandardUserAgent);
    for (const Json::Value& img : imgs) {
        ERROR_STUDENT_IMAGE image;
        if (!stringMember(img, "key", image.key) || !stringMember(img, "name", image.name) ||
            !isPlainFileName(image.name))
            return nullptr;
        // A new buffer for each image, because HttpGet appends to what it is given.
        std::vector<char> bytes;
        if (client.HttpGet(localToWide(image.key), L"", bytes) != 0 || bytes.empty())
            return nullptr;
        image.path = folder + "/" + image.name;
        if (!writeFile(image.path, bytes))
            return nullptr;
        // Listed only once its file is written. If a later image fails the whole record is
        // dropped, but files already written stay in the folder.
        record->images.push_back(std::move(image));
    }
    return record;
}

int CDownLoadErrorStudent::OnStopping()
{
    HWND hwnd;
    {
        std::lock_guard<std::mutex> guard(settersLock_);
        hwnd = hwnd_;
    }
    PostMessage(hwnd, WM_ERROR_STUDENTS_DOWNLOAD_END, 0, 0);
    return SERVICE_IDLE;
}
