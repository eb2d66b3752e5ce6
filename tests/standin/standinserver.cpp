/*
 * Serves HTTP from a background thread, records each request and then answers it by the first rule
 * that applies: the failure mode, a route set by the test, a built-in reply, or the upload folder,
 * where a PUT writes a file and a GET reads it back. Handlers run on the library's threads while
 * the test calls the setters and getters, so the state they share is kept in Impl under one mutex.
 * Replies, waits and file work happen on copies, outside that lock. start() binds the port and
 * stop() wakes waiting handlers before it joins the thread.
 */
#include "standinserver.h"

#include <httplib.h>

#include "markingroutes.h"
#include "ucloudsigner.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

// Keeps an upload path inside the upload folder: no "..", no empty segments.
bool safeRelative(const std::string& path, std::string& rel)
{
    // The path is rebuilt from its segments: "/photos//a.png" becomes "photos/a.png", while
    // "/photos/../a.png" is refused as a whole. A path of slashes alone leaves nothing and is
    // refused too.
    rel.clear();
    std::stringstream ss(path);
    std::string seg;
    while (std::getline(ss, seg, '/')) {
        if (seg.empty())
            continue;
        if (seg == "." || seg == "..")
            return false;
        if (!rel.empty())
            rel += '/';
        rel += seg;
    }
    return !rel.empty();
}

bool makeParents(const std::string& file)
{
    size_t pos = 0;
    // Starting at pos + 1 skips the leading slash of an absolute path. For "/tmp/u/photos/a.png"
    // this visits "/tmp", "/tmp/u" and "/tmp/u/photos"; the file name has no slash after it and is
    // not made a folder.
    while ((pos = file.find('/', pos + 1)) != std::string::npos) {
        std::string dir = file.substr(0, pos);
        struct stat st;
        // Another request may make the same folder at the same moment.
        if (::stat(dir.c_str(), &st) != 0 && ::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

std::string lower(std::string s)
{
    for (auto& c : s)
        c = char(std::tolower((unsigned char)c));
    return s;
}

// The object a request names: the bucket from a "<bucket>.localhost" host,
// else the first segment of the path.
std::string objectPath(const httplib::Request& req)
{
    std::string host = req.get_header_value("Host");
    host = host.substr(0, host.find(':'));
    const std::string suffix = ".localhost";
    // Host "photos.localhost:8080" with path "/a.png" gives "/photos/a.png". The suffix is
    // compared in lower case, but the bucket keeps the case it was sent in.
    if (host.size() > suffix.size() && lower(host).compare(host.size() - suffix.size(), suffix.size(), suffix) == 0)
        return "/" + host.substr(0, host.size() - suffix.size()) + req.path;
    return req.path;
}

// Splits at the first '=', so a value may hold further ones. An item without '=' is dropped, and
// of a repeated name the last value stays.
std::map<std::string, std::string> splitPairs(const std::string& text)
{
    std::map<std::string, std::string> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, '&')) {
        size_t eq = item.find('=');
        if (eq != std::string::npos)
            out[item.substr(0, eq)] = item.substr(eq + 1);
    }
    return out;
}

// Checks a PUT's authorization against the key pair as each provider does.
// Returns an empty text when it holds, else the reason.
std::string checkSignature(const httplib::Request& req, const std::string& objPath, const std::string& publicKey,
                           const std::string& privateKey)
{
    std::string auth = req.get_header_value("Authorization");
    // "/photos/june/a.png" splits into the bucket "photos" and the key "june/a.png"; the search
    // starts at 1 to pass the leading slash.
    size_t slash = objPath.find('/', 1);
    std::string bucket = objPath.substr(1, slash - 1);
    std::string key = slash == std::string::npos ? std::string() : objPath.substr(slash + 1);
    if (auth.compare(0, 7, "UCloud ") == 0) {
        size_t colon = auth.find(':');
        if (colon == std::string::npos || auth.substr(7, colon - 7) != publicKey)
            return "unknown public key";
        // The map sorts by lower-case name, so the signed text does not depend on the order in
        // which the headers arrived.
        std::map<std::string, std::string> ucloudHeaders;
        for (const auto& h : req.headers)
            if (lower(h.first).compare(0, 9, "x-ucloud-") == 0)
                ucloudHeaders[lower(h.first)] = h.second;
        std::string canonical;
        for (const auto& h : ucloudHeaders)
            canonical += h.first + ":" + h.second + "\n";
        // The client must have signed this very text: method, three header values each on its own
        // line (empty when absent), the x-ucloud- headers, and the object as "/bucket/key".
        std::string toSign = req.method + "\n" + req.get_header_value("Content-MD5") + "\n" +
            req.get_header_value("Content-Type") + "\n" + req.get_header_value("Date") + "\n" + canonical + "/" +
            bucket + "/" + key;
        if (auth.substr(colon + 1) != ucloud::base64(ucloud::hmacSha1(privateKey, toSign)))
            return "signature does not match";
        return std::string();
    }
    if (auth.compare(0, 17, "q-sign-algorithm=") == 0) {
        // A field missing from the header reads as an empty text from the map, so it fails the
        // comparisons below instead of needing a test of its own.
        auto q = splitPairs(auth);
        if (q["q-sign-algorithm"] != "sha1")
            return "unknown algorithm";
        if (q["q-ak"] != publicKey)
            return "unknown secret id";
        std::string keyTime = q["q-key-time"];
        if (q["q-sign-time"] != keyTime)
            return "sign time and key time differ";
        long long start = 0, end = 0;
        // The key time is a span of Unix seconds, "start;end", and both ends still count as valid.
        // It is checked against this machine's clock.
        if (std::sscanf(keyTime.c_str(), "%lld;%lld", &start, &end) != 2)
            return "bad key time";
        long long now = (long long)std::time(nullptr);
        if (now < start || now > end)
            return "request has expired";
        std::vector<std::string> names;
        std::stringstream list(q["q-header-list"]);
        std::string name;
        while (std::getline(list, name, ';'))
            names.push_back(name);
        // The signed text lists headers by name in sorted order, whatever order the client named
        // them in.
        std::sort(names.begin(), names.end());
        // Insisting on the host ties the signature to the bucket, which is not part of the path
        // signed below.
        if (std::find(names.begin(), names.end(), "host") == names.end())
            return "host is not signed";
        std::string headerText;
        for (const auto& n : names) {
            if (!headerText.empty())
                headerText += "&";
            headerText += n + "=" + ucloud::urlEncode(req.get_header_value(n.c_str()));
        }
        // The lines are method, path, query and headers. The query line is left empty, so
        // parameters in the address are not part of what is checked.
        std::string httpString = lower(req.method) + "\n/" + key + "\n\n" + headerText + "\n";
        std::string stringToSign = "sha1\n" + keyTime + "\n" + ucloud::toHex(ucloud::sha1(httpString)) + "\n";
        // The signing key is the hex text of the first HMAC, not its raw bytes; using the bytes
        // would give another signature.
        std::string signKey = ucloud::toHex(ucloud::hmacSha1(privateKey, keyTime));
        if (q["q-signature"] != ucloud::toHex(ucloud::hmacSha1(signKey, stringToSign)))
            return "signature does not match";
        return std::string();
    }
    return "no authorization";
}

}  // namespace

// Names are compared without regard to case, and a header that is absent can't be told from an
// empty one.
std::string RecordedRequest::header(const std::string& name) const
{
    for (const auto& h : headers)
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0)
            return h.second;
    return std::string();
}

std::string RecordedRequest::param(const std::string& name) const
{
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

// The largest upload whose bytes a request record keeps.
constexpr size_t kRecordedUploadBytes = 64 * 1024;
// Connections waiting to be accepted: at least the library's parallel
// uploads of a paper and then some, so that none is dropped and retried.
constexpr int kListenBacklog = 256;

// Holds what the handlers and the test's calls share. The mutex guards the lists, modes, keys and
// counters; folder is set in the constructor, before any handler runs, and only read afterwards.
struct StandInServer::Impl {
    httplib::Server server;
    int listenSocket = -1;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable stopCv;
    bool stopping = false;
    std::vector<Route> routes;
    std::vector<Student> students;
    std::map<std::string, int> lookupDelays;  // value -> ms, GET get-student and search
    std::vector<RecordedRequest> requests;
    std::vector<std::string> uploads;
    Mode mode = Mode::Normal;
    int stallMs = 10000;
    std::string folder;
    std::string cloudPublicKey;
    std::string cloudPrivateKey;
    int refused = 0;

    // Waits ms, or less when the server stops.
    void pause(int ms)
    {
        // The wait gives the mutex up while it sleeps, so other requests go on. Testing stopping
        // in the predicate also covers a stop that came before the wait began.
        std::unique_lock<std::mutex> lock(mutex);
        stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        RecordedRequest rec;
        rec.method = req.method;
        rec.path = req.path;
        // An upload's bytes are in its file: the record keeps only a small
        // one, so that a sitting of thousands of sheets is not held in memory.
        if (req.method != "PUT" || req.body.size() <= kRecordedUploadBytes)
            rec.body = req.body;
        for (const auto& h : req.headers)
            rec.headers.emplace(h.first, h.second);
        for (const auto& p : req.params)
            rec.params.emplace(p.first, p.second);
        // Multipart fields are recorded as parameters, so param() finds a value whether it came in
        // the query, a form or a multipart body.
        for (const auto& f : req.files)
            rec.params.emplace(f.first, f.second.content);

        Mode m;
        int stall;
        {
            // Recording comes before the mode is looked at, so requests that are failed or stalled
            // also show up in requests(). Mode and stall time are read together and hold for this
            // request even if the test changes them meanwhile.
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(rec);
            m = mode;
            stall = stallMs;
        }
        switch (m) {
        case Mode::Fail:
            res.status = 500;
            res.set_content("{\"code\":500,\"msg\":\"stand-in failure\"}", "application/json");
            return;
        // A stall only delays: after the wait the request is answered like a normal one.
        case Mode::Stall:
            pause(stall);
            break;
        // The status stays 200, so the client has to notice the expired session from the body.
        case Mode::SessionExpired:
            res.status = 200;
            res.set_content("{\"session\":false}", "application/json");
            return;
        case Mode::Normal:
            break;
        }

        Route route;
        bool found = false;
        {
            // The route is copied so that the delay and the reply need no lock, and a test may
            // replace it meanwhile.
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto& r : routes)
                if (r.method == req.method && r.path == req.path) {
                    route = r;
                    found = true;
                    break;
                }
        }
        // Set routes come before the built-in answers, so a test can override each of those,
        // including the storing of a PUT. The path has to match exactly.
        if (found) {
            if (route.delayMs > 0)
                pause(route.delayMs);
            res.status = route.status;
            for (const auto& h : route.headers)
                res.set_header(h.first.c_str(), h.second);
            if (route.file.empty() && route.sending == Route::Sending::Whole)
                res.set_content(route.body, route.contentType.c_str());
            else
                streamBody(route, res);
            return;
        }
        if (req.method == "POST" && req.path == "/api/get-student") {
            res.status = 200;
            res.set_content(studentReply(rec.param("school_card")), "application/json;charset=UTF-8");
            return;
        }
        // The client's lookups: GET get-student by exam number, GET search by
        // a text the students' names hold; each value may be delayed, so
        // that an earlier request can answer last.
        if (req.method == "GET" && (req.path == "/api/get-student" || req.path == "/api/search")) {
            const bool byCard = req.path == "/api/get-student";
            const std::string value = rec.param(byCard ? "school_card" : "keyword");
            int delay = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                auto it = lookupDelays.find(value);
                if (it != lookupDelays.end())
                    delay = it->second;
            }
            if (delay > 0)
                pause(delay);
            res.status = 200;
            res.set_content(lookupReply(value, byCard), "application/json;charset=UTF-8");
            return;
        }
        if (req.method == "POST" && req.path == "/api/del-student-rs") {
            res.status = 200;
            res.set_content("{\"status\":0,\"msg\":\"ok\"}", "application/json;charset=UTF-8");
            return;
        }
        if (req.method == "GET" && req.path == kUploadListPath) {
            std::vector<RecordedRequest> seen;
            {
                // The copy already holds the present request, as it was recorded on entry; the
                // page is built from it without the lock.
                std::lock_guard<std::mutex> lock(mutex);
                seen = requests;
            }
            res.status = 200;
            res.set_content(uploadListPage(seen, rec.param("exam_id"), rec.param("subject_id")),
                            "text/html;charset=UTF-8");
            return;
        }
        if (req.method == "PUT") {
            storeUpload(req, res);
            return;
        }
        // A GET that nothing above took is tried as a download of a stored object, and becomes a
        // 404 when there is none.
        if (req.method == "GET") {
            std::string content;
            if (readUpload(objectPath(req), content)) {
                res.status = 200;
                res.set_content(content, "application/octet-stream");
                return;
            }
        }
        res.status = 404;
        res.set_content("{\"code\":404,\"msg\":\"no such route\"}", "application/json");
    }

    bool isStopping()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return stopping;
    }

    // The library calls the providers set here while it writes the reply, after handle() has
    // returned. What they need is therefore captured by value or held by a shared pointer, not
    // taken by reference from the route.
    void streamBody(const Route& route, httplib::Response& res)
    {
        if (route.sending == Route::Sending::Flood) {
            res.set_chunked_content_provider(route.contentType, [this](size_t, httplib::DataSink& sink) {
                static const std::string piece(64 * 1024, 'F');
                // A flood has no announced length and goes on until the client leaves or the
                // server stops.
                if (isStopping() || !sink.is_writable())
                    return false;
                return sink.write(piece.data(), piece.size());
            });
            return;
        }
        std::shared_ptr<std::ifstream> in;
        size_t size = route.body.size();
        if (!route.file.empty()) {
            in = std::make_shared<std::ifstream>(route.file, std::ios::binary);
            in->seekg(0, std::ios::end);
            // tellg gives -1 on a failed stream; the clamp keeps that from turning into an
            // enormous size.
            size = size_t(std::max<std::streamoff>(0, in->tellg()));
        }
        // The full size is still announced for a reply cut short. With 200000 bytes announced,
        // sending stops at 100000, after pieces of 65536 and 34464.
        const size_t stopAt = route.sending == Route::Sending::CutShort ? size / 2 : size;
        const std::string body = route.body;
        res.set_content_provider(size, route.contentType,
                                 [this, in, body, stopAt](size_t offset, size_t length, httplib::DataSink& sink) {
                                     if (offset >= stopAt || isStopping())
                                         return false;  // closes the connection short of the announced length
                                     std::string piece(std::min<size_t>({length, 64 * 1024, stopAt - offset}), '\0');
                                     if (in) {
                                         in->seekg(std::streamoff(offset));
                                         in->read(&piece[0], std::streamsize(piece.size()));
                                         // A file that has shrunk since its size was taken gives a
                                         // short read, and the reply is broken off rather than
                                         // padded with zero bytes.
                                         if (size_t(in->gcount()) != piece.size())
                                             return false;
                                     } else {
                                         piece = body.substr(offset, piece.size());
                                     }
                                     return sink.write(piece.data(), piece.size());
                                 });
    }

    static std::string quoted(const std::string& text)
    {
        std::string out = "\"";
        for (char c : text) {
            // Only the quote and the backslash get a backslash in front. Bytes of UTF-8 characters
            // beyond ASCII can't equal either, so Chinese names pass through whole.
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "\"";
    }

    // The students of the comma-separated exam numbers, each known one once.
    std::string studentReply(const std::string& cards)
    {
        std::vector<Student> known;
        {
            std::lock_guard<std::mutex> lock(mutex);
            known = students;
        }
        std::string data;
        std::vector<std::string> seen;
        std::stringstream list(cards);
        std::string card;
        while (std::getline(list, card, ',')) {
            // For "7,7,8" the second 7 is skipped. A number that belongs to no student adds
            // nothing, and the reply still has status 1.
            if (std::find(seen.begin(), seen.end(), card) != seen.end())
                continue;
            seen.push_back(card);
            for (const Student& s : known) {
                if (s.card != card)
                    continue;
                data += std::string(data.empty() ? "" : ",") + "{\"student_card\":" + quoted(s.card) +
                    ",\"student_id\":" + quoted(s.id) + ",\"student_name\":" + quoted(s.name) +
                    ",\"class_name\":" + quoted(s.className) + ",\"school_id\":" + std::to_string(s.schoolId) +
                    ",\"class_id\":" + std::to_string(s.classId) + "}";
            }
        }
        return "{\"status\":1,\"data\":[" + data + "]}";
    }

    // {"message":"success","data":[...]}: the student of the exam number, or
    // every student whose name holds the text.
    std::string lookupReply(const std::string& value, bool byCard)
    {
        std::vector<Student> known;
        {
            std::lock_guard<std::mutex> lock(mutex);
            known = students;
        }
        std::string data;
        for (const Student& s : known) {
            // An empty keyword has to be ruled out, because find would report it in every name and
            // return the whole list.
            const bool match = byCard ? s.card == value : (!value.empty() && s.name.find(value) != std::string::npos);
            if (!match)
                continue;
            // These entries carry no class_id, unlike those of studentReply.
            data += std::string(data.empty() ? "" : ",") + "{\"student_card\":" + quoted(s.card) +
                ",\"student_id\":" + quoted(s.id) + ",\"student_name\":" + quoted(s.name) +
                ",\"class_name\":" + quoted(s.className) + ",\"school_id\":" + std::to_string(s.schoolId) + "}";
        }
        return "{\"message\":\"success\",\"data\":[" + data + "]}";
    }

    // The steps run from cheap refusal to lasting effect: path, signature, folders, file, and only
    // then the entry in the list of uploads. A refused upload therefore leaves nothing on disk.
    void storeUpload(const httplib::Request& req, httplib::Response& res)
    {
        std::string path = objectPath(req);
        std::string rel;
        if (!safeRelative(path, rel)) {
            res.status = 400;
            return;
        }
        std::string publicKey, privateKey;
        {
            // Both keys are copied under one lock, so a check can't mix the old public key with a
            // new private one.
            std::lock_guard<std::mutex> lock(mutex);
            publicKey = cloudPublicKey;
            privateKey = cloudPrivateKey;
        }
        // Signatures are checked only while a public key is set; until then each upload passes
        // without one.
        if (!publicKey.empty()) {
            // The path checked is the rebuilt one, so doubled slashes in the request are already
            // gone from the text to be signed.
            std::string why = checkSignature(req, "/" + rel, publicKey, privateKey);
            if (!why.empty()) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++refused;
                }
                res.status = 403;
                // The refusal takes the form that fits the Authorization header's scheme: JSON for
                // UCloud, XML otherwise, including when the header is absent.
                if (req.get_header_value("Authorization").compare(0, 7, "UCloud ") == 0)
                    res.set_content("{\"RetCode\":-148653,\"ErrMsg\":\"" + why + "\"}", "application/json");
                else
                    res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>"
                                    "SignatureDoesNotMatch</Code><Message>" +
                                        why + "</Message></Error>",
                                    "application/xml");
                return;
            }
        }
        std::string file = folder + "/" + rel;
        if (!makeParents(file)) {
            res.status = 500;
            return;
        }
        // Truncating makes a second PUT to the same path replace the first, though the path is
        // then listed twice in uploads.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << req.body;
        if (!out) {
            res.status = 500;
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            uploads.push_back("/" + rel);
        }
        res.status = 200;
        // The tag is a plain hash of the body in quotes, not an MD5, so it can't be compared with
        // a checksum the client computed.
        res.set_header("ETag", "\"" + std::to_string(std::hash<std::string>()(req.body)) + "\"");
    }

    bool readUpload(const std::string& path, std::string& content) const
    {
        std::string rel;
        // Goes through the same rebuilding as storeUpload, so a path finds the file that was
        // stored under it. On failure content keeps its old value.
        if (!safeRelative(path, rel))
            return false;
        std::ifstream in(folder + "/" + rel, std::ios::binary);
        if (!in)
            return false;
        std::ostringstream ss;
        ss << in.rdbuf();
        content = ss.str();
        return true;
    }
};

StandInServer::StandInServer(std::string uploadFolder) : impl_(new Impl), uploadFolder_(std::move(uploadFolder))
{
    if (uploadFolder_.empty()) {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/standin-uploads-XXXXXX";
        if (::mkdtemp(tmpl))
            uploadFolder_ = tmpl;
        // Marks the folder for removal by the destructor; a folder named by the caller is never
        // marked.
        ownsFolder_ = true;
    } else {
        ::mkdir(uploadFolder_.c_str(), 0755);
    }
    impl_->folder = uploadFolder_;
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
    // The catch-all pattern sends each path to handle(), which does its own matching, so routes
    // can be set and removed while the server runs.
    impl_->server.Get(".*", handler);
    // POST bodies are read here rather than by the server library: its form
    // parser refuses a multipart body whose closing line has no line end
    // after it, which is how the suite's client ends one (valid HTTP).
    impl_->server.Post(
        ".*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
            // The request is const here, so the body and fields that are read go into a copy,
            // which handle() then sees as if the library had parsed it.
            httplib::Request full = req;
            if (req.is_multipart_form_data()) {
                std::string current;
                reader(
                    [&](const httplib::MultipartFormData& field) {
                        current = field.name;
                        full.files.emplace(field.name, field);
                        return true;
                    },
                    [&](const char* data, size_t size) {
                        // Data arrives in chunks without a field name, hence current. When two
                        // fields share a name, find gives the first and the loop moves on to the
                        // last, which was inserted behind it.
                        auto it = full.files.find(current);
                        for (auto next = it; next != full.files.end() && next->first == current; ++next)
                            it = next;  // the last field of that name is the one being read
                        if (it != full.files.end())
                            it->second.content.append(data, size);
                        return true;
                    });
            } else {
                reader([&](const char* data, size_t size) {
                    full.body.append(data, size);
                    return true;
                });
                // Testing for position 0 also accepts a charset after the type. The raw body is
                // kept beside the decoded parameters, so tests can check either.
                if (req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") == 0)
                    httplib::detail::parse_query_text(full.body, full.params);
            }
            res.status = 200;
            impl_->handle(full, res);
        });
    impl_->server.Put(".*", handler);
    impl_->server.Delete(".*", handler);
    impl_->server.Patch(".*", handler);
    impl_->server.Options(".*", handler);
}

StandInServer::~StandInServer()
{
    // The server has to be down first, or a running handler could still write into the folder
    // being removed.
    stop();
    if (ownsFolder_ && !uploadFolder_.empty()) {
        // Remove the folder we made ourselves; never a caller's.
        std::error_code ec;
        // With ec given, a failed removal is reported there and not thrown out of the destructor.
        std::filesystem::remove_all(uploadFolder_, ec);
    }
}

bool StandInServer::start(int port, const std::string& host)
{
    // A second call while the server runs changes nothing: it keeps its port, and the arguments
    // are ignored.
    if (impl_->thread.joinable())
        return true;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Cleared before the thread starts, so that after an earlier stop() delays and streamed
        // replies work again.
        impl_->stopping = false;
    }
    // The library's own build listens with a backlog of 5: the socket is
    // taken as it is made and listens again with a backlog of our own.
    impl_->server.set_socket_options([this](int sock) {
        // Setting options of our own replaces the library's, so its defaults are applied here by
        // hand.
        httplib::default_socket_options(sock);
        impl_->listenSocket = int(sock);
    });
    // Port 0 asks for a free one. Failure in either branch leaves -1, which the test below
    // catches.
    if (port == 0)
        port_ = impl_->server.bind_to_any_port(host.c_str());
    else
        port_ = impl_->server.bind_to_port(host.c_str(), port) ? port : -1;
    if (port_ <= 0)
        return false;
    // Calling listen again on a socket that already listens only changes its backlog; it has to
    // happen after the bind, which is when the socket comes into being.
    if (impl_->listenSocket >= 0)
        ::listen(impl_->listenSocket, kListenBacklog);
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    // Waits up to about five seconds for the accept loop to report itself running. If it never
    // does, start() returns false, and the thread is still joined by stop().
    for (int i = 0; i < 5000 && !impl_->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return impl_->server.is_running();
}

void StandInServer::stop()
{
    {
        // The flag is set under the mutex so that a handler can't test it, miss the change and
        // then sleep through the notification.
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    // Without this wake-up the join below would last until the longest stall or delay had run out.
    // The whole call can be repeated, as the thread is joined only while joinable.
    impl_->stopCv.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable())
        impl_->thread.join();
}

std::string StandInServer::baseUrl() const
{
    // Holds a usable address only once start() has set the port.
    return "http://127.0.0.1:" + std::to_string(port_);
}

void StandInServer::setLookupDelay(const std::string& value, int delayMs)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The key is the exam number or keyword exactly as the client's lookup carries it after
    // decoding. A delay of 0 lifts an earlier one.
    impl_->lookupDelays[value] = delayMs;
}

void StandInServer::setStudents(const std::vector<Student>& students)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->students = students;
}

void StandInServer::setRoute(const Route& route)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Method and path together identify a route. Replacing in place keeps one entry per pair, so
    // the first match in handle() is the latest one set.
    for (auto& r : impl_->routes)
        if (r.method == route.method && r.path == route.path) {
            r = route;
            return;
        }
    impl_->routes.push_back(route);
}

// Afterwards the built-in answer for that path, if it has one, applies again; removing an unknown
// route does nothing.
void StandInServer::removeRoute(const std::string& method, const std::string& path)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto& rs = impl_->routes;
    for (auto it = rs.begin(); it != rs.end(); ++it)
        if (it->method == method && it->path == path) {
            rs.erase(it);
            return;
        }
}

void StandInServer::setMode(Mode mode, int stallMs)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->mode = mode;
    impl_->stallMs = stallMs;
}

std::vector<RecordedRequest> StandInServer::requests() const
{
    // Returns a copy, so the caller can walk it while further requests arrive.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests;
}

std::vector<RecordedRequest> StandInServer::requestsTo(const std::string& path) const
{
    std::vector<RecordedRequest> out;
    // Goes through requests(), which has released the lock by the time the loop runs; holding the
    // mutex here as well would deadlock, as it is not recursive.
    for (const auto& r : requests())
        if (r.path == path)
            out.push_back(r);
    return out;
}

// Forgets the requests only: the list of stored uploads and the count of refused ones stay. The
// upload list page is built from these requests and so starts afresh too.
void StandInServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->requests.clear();
}

// An empty public key turns the check off again.
void StandInServer::setCloudKeys(const std::string& publicKey, const std::string& privateKey)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->cloudPublicKey = publicKey;
    impl_->cloudPrivateKey = privateKey;
}

// Counts only failed signatures, answered with 403, not uploads turned away for their path or a
// write error.
int StandInServer::refusedUploads() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->refused;
}

// Takes the path in its "/bucket/key" form, even when the client put the bucket in the host name.
// The file is read from disk at each call.
bool StandInServer::upload(const std::string& path, std::string& content) const
{
    return impl_->readUpload(path, content);
}

// Lists the paths in the order they were stored.
std::vector<std::string> StandInServer::uploadedPaths() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->uploads;
}

}  // namespace standin
