#pragma once
// The request engine under the library's HTTP clients: one libcurl handle
// that keeps its connection alive between requests, and one call that runs
// a whole request and classifies its outcome.
//
// Threads: a session belongs to the thread that uses it; requests on one
// session must not overlap. Several sessions may run at once.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef void CURL;
struct curl_slist;

// Result codes of every request of the library's HTTP clients.
enum HttpResult {
    HTTP_OK = 0,       // sent and its reply read
    HTTP_FAILED = 1,   // not http(s), or any failure other than a time-out
    HTTP_TIMEOUT = 2,  // no connection, or no bytes moving, within the time-out
};

// The standard user agent of every client of the library.
extern const wchar_t* const kStandardUserAgent;

class HttpSession {
public:
    // Supplies the request body piece by piece: fills up to size bytes and
    // returns how many, 0 at the end, or -1 to abandon the request.
    using BodySource = std::function<long(char* buffer, size_t size)>;
    // Receives the reply body piece by piece.
    using ReplySink = std::function<void(const char* data, size_t size)>;

    struct Request {
        bool post = false;
        std::string url;
        std::vector<std::string> headers;  // in order
        // A POST's body: either bytes, or bodyLength bytes from source.
        std::string body;
        BodySource source;
        int64_t bodyLength = 0;
        // The most reply bytes the caller takes; a longer reply fails the
        // request (HTTP_FAILED) as soon as it is seen to be longer. 0 means
        // kReplyLimit, the bound of a JSON reply.
        int64_t maxReply = 0;
    };

    // The bound of a JSON reply: no answer of the marking server comes near it.
    static constexpr int64_t kReplyLimit = 1 << 20;

    explicit HttpSession(const std::string& userAgent);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Runs the request; returns HTTP_OK with the status in status (0 when
    // none was read), or HTTP_FAILED / HTTP_TIMEOUT. The reply body goes to
    // sink as it arrives, also when the request fails later on.
    int perform(const Request& request, const ReplySink& sink, long& status);
    // Frees what the last request left (its header list).
    void clear();
    // Why the last request failed, in words fit for the teacher's upload list
    // ("HTTP 500", a time-out, a reply too long, no connection); empty after
    // a request that succeeded with a 2xx status.
    const std::string& failure() const { return failure_; }

    // True when url names the http or https scheme (any case).
    static bool isHttpUrl(const std::string& url);

    // Time-outs of new sessions: connecting, and the longest time without a
    // byte moving either way once connected. Tests shorten them.
    static void setDefaultTimeouts(int connectMs, int idleMs);
    void setTimeouts(int connectMs, int idleMs);
    // The overall deadline of one request and its low-speed limit: a request
    // moving fewer than lowSpeedBytes a second for lowSpeedSeconds is given
    // up. New sessions read them from config.ini ([network] requestDeadline,
    // lowSpeedLimit, lowSpeedTime); a test's values (> 0) take precedence.
    static void setDefaultLimitsForTest(int deadlineMs, int lowSpeedBytes, int lowSpeedSeconds);

private:
    CURL* curl_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::string userAgent_;
    int connectMs_;
    int idleMs_;
    int deadlineMs_;
    int lowSpeedBytes_;
    int lowSpeedSeconds_;
    std::string failure_;
};

// At most limit bytes of text (a reply, a body) for a log line or a stored
// reason, with the full length said when it was cut.
std::string boundedText(const std::string& text, size_t limit = 512);
