#include "standinserver.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

namespace standin {

namespace {

// Keeps an upload path inside the upload folder: no "..", no empty segments.
bool safeRelative(const std::string& path, std::string& rel)
{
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
    while ((pos = file.find('/', pos + 1)) != std::string::npos) {
        std::string dir = file.substr(0, pos);
        struct stat st;
        if (::stat(dir.c_str(), &st) != 0 && ::mkdir(dir.c_str(), 0755) != 0)
            return false;
    }
    return true;
}

}  // namespace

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

struct StandInServer::Impl {
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable stopCv;
    bool stopping = false;
    std::vector<Route> routes;
    std::vector<RecordedRequest> requests;
    std::vector<std::string> uploads;
    Mode mode = Mode::Normal;
    int stallMs = 10000;
    std::string folder;

    // Waits ms, or less when the server stops.
    void pause(int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        RecordedRequest rec;
        rec.method = req.method;
        rec.path = req.path;
        rec.body = req.body;
        for (const auto& h : req.headers)
            rec.headers.emplace(h.first, h.second);
        for (const auto& p : req.params)
            rec.params.emplace(p.first, p.second);
        for (const auto& f : req.files)
            rec.params.emplace(f.first, f.second.content);

        Mode m;
        int stall;
        {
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
        case Mode::Stall:
            pause(stall);
            break;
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
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto& r : routes)
                if (r.method == req.method && r.path == req.path) {
                    route = r;
                    found = true;
                    break;
                }
        }
        if (found) {
            if (route.delayMs > 0)
                pause(route.delayMs);
            res.status = route.status;
            for (const auto& h : route.headers)
                res.set_header(h.first.c_str(), h.second);
            res.set_content(route.body, route.contentType.c_str());
            return;
        }
        if (req.method == "PUT") {
            storeUpload(req, res);
            return;
        }
        if (req.method == "GET") {
            std::string content;
            if (readUpload(req.path, content)) {
                res.status = 200;
                res.set_content(content, "application/octet-stream");
                return;
            }
        }
        res.status = 404;
        res.set_content("{\"code\":404,\"msg\":\"no such route\"}", "application/json");
    }

    void storeUpload(const httplib::Request& req, httplib::Response& res)
    {
        std::string rel;
        if (!safeRelative(req.path, rel)) {
            res.status = 400;
            return;
        }
        std::string file = folder + "/" + rel;
        if (!makeParents(file)) {
            res.status = 500;
            return;
        }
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
        res.set_header("ETag", "\"" + std::to_string(std::hash<std::string>()(req.body)) + "\"");
    }

    bool readUpload(const std::string& path, std::string& content) const
    {
        std::string rel;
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

StandInServer::StandInServer(std::string uploadFolder)
    : impl_(new Impl), uploadFolder_(std::move(uploadFolder))
{
    if (uploadFolder_.empty()) {
        char tmpl[] = "/tmp/standin-uploads-XXXXXX";
        if (::mkdtemp(tmpl))
            uploadFolder_ = tmpl;
        ownsFolder_ = true;
    } else {
        ::mkdir(uploadFolder_.c_str(), 0755);
    }
    impl_->folder = uploadFolder_;
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        impl_->handle(req, res);
    };
    impl_->server.Get(".*", handler);
    // POST bodies are read here rather than by the server library: its form
    // parser refuses a multipart body whose closing line has no line end
    // after it, which is how the suite's client ends one (valid HTTP).
    impl_->server.Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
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
    stop();
    if (ownsFolder_ && !uploadFolder_.empty()) {
        // Remove the folder we made ourselves; never a caller's.
        std::error_code ec;
        std::filesystem::remove_all(uploadFolder_, ec);
    }
}

bool StandInServer::start(int port, const std::string& host)
{
    if (impl_->thread.joinable())
        return true;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = false;
    }
    if (port == 0)
        port_ = impl_->server.bind_to_any_port(host.c_str());
    else
        port_ = impl_->server.bind_to_port(host.c_str(), port) ? port : -1;
    if (port_ <= 0)
        return false;
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    for (int i = 0; i < 5000 && !impl_->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return impl_->server.is_running();
}

void StandInServer::stop()
{
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stopCv.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable())
        impl_->thread.join();
}

std::string StandInServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

void StandInServer::setRoute(const Route& route)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (auto& r : impl_->routes)
        if (r.method == route.method && r.path == route.path) {
            r = route;
            return;
        }
    impl_->routes.push_back(route);
}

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
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests;
}

std::vector<RecordedRequest> StandInServer::requestsTo(const std::string& path) const
{
    std::vector<RecordedRequest> out;
    for (const auto& r : requests())
        if (r.path == path)
            out.push_back(r);
    return out;
}

void StandInServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->requests.clear();
}

bool StandInServer::upload(const std::string& path, std::string& content) const
{
    return impl_->readUpload(path, content);
}

std::vector<std::string> StandInServer::uploadedPaths() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->uploads;
}

}  // namespace standin
