#pragma once
// A stand-in for the school's marking server and the cloud object store, on
// loopback with a port chosen at start. It answers from a route table, records
// every request it received, stores PUT uploads under a folder (readable back
// with GET), and can be told to fail, stall or say the session has expired.
//
// Object store: a request to "<bucket>.localhost:<port>/<key>" (the bucket as
// the host name, as both cloud providers address buckets) is the object
// "/<bucket>/<key>"; a request to the plain address names "/<bucket>/<key>"
// in its path. Once setCloudKeys() has been called, every PUT must carry a
// UFile ("UCloud <public key>:<signature>") or COS ("q-sign-algorithm=sha1&
// ...") authorization that the store recomputes from the request; anything
// else is refused with 403 and the provider's kind of error body.
//
// Threads: requests are served on the server's own threads; every public call
// is safe from any thread.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace standin {

struct Route {
    std::string method;  // "GET", "POST", ...
    std::string path;    // exact path, without the query
    int status = 200;
    std::string body;
    std::string contentType = "application/json;charset=UTF-8";
    std::map<std::string, std::string> headers;
    int delayMs = 0;
    // Non-empty: the body is this file's content, sent in pieces as it is
    // read (a package of hundreds of megabytes never sits in memory).
    std::string file;
    // How the body goes out: whole; Flood, endless pieces without a length
    // (body and file ignored); CutShort, the length of the whole body is
    // announced but the connection closes after half of it.
    enum class Sending { Whole, Flood, CutShort };
    Sending sending = Sending::Whole;
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> params;  // query and form fields
    std::multimap<std::string, std::string> headers;
    std::string body;

    std::string header(const std::string& name) const;
    std::string param(const std::string& name) const;
};

// One student the stand-in marking server knows.
struct Student {
    std::string card;  // exam number
    std::string id;
    std::string name;  // UTF-8
    std::string className;
    long long schoolId = 0;
    long long classId = 0;
};

enum class Mode {
    Normal,
    Fail,            // every request answers 500
    Stall,           // every request waits stallMs (or until stop) before answering
    SessionExpired,  // every request answers 200 {"session":false}
};

class StandInServer {
public:
    // uploadFolder empty: a fresh folder under /tmp, removed again by the destructor.
    explicit StandInServer(std::string uploadFolder = std::string());
    ~StandInServer();
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    // Listens on host:port (port 0 picks a free one). False when it cannot bind.
    bool start(int port = 0, const std::string& host = "127.0.0.1");
    void stop();
    int port() const { return port_; }
    std::string baseUrl() const;

    void setRoute(const Route& route);  // replaces a route of the same method and path
    void removeRoute(const std::string& method, const std::string& path);
    void setMode(Mode mode, int stallMs = 10000);

    // The students that POST /api/get-student finds: it answers
    // {"status":1,"data":[...]} with one element per known exam number of
    // its "school_card" list. POST /api/del-student-rs answers {"status":0}.
    // A route set for either path answers instead.
    void setStudents(const std::vector<Student>& students);
    // The client's lookups answer from the same students: GET
    // /api/get-student by "school_card", GET /api/search by a "keyword" the
    // name holds, each {"message":"success","data":[...]}; a route set for
    // the path answers instead. A value may be answered after delayMs.
    void setLookupDelay(const std::string& value, int delayMs);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    void clearRequests();

    // The access key pair the object store checks signatures with.
    void setCloudKeys(const std::string& publicKey, const std::string& privateKey);
    // PUTs refused for their authorization so far.
    int refusedUploads() const;

    std::string uploadFolder() const { return uploadFolder_; }
    // The stored body of an upload to path ("/bucket/key"); false when none.
    bool upload(const std::string& path, std::string& content) const;
    std::vector<std::string> uploadedPaths() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string uploadFolder_;
    bool ownsFolder_ = false;
    int port_ = 0;
};

}  // namespace standin
