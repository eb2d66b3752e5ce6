/*
 * Runs one HTTP request at a time on a libcurl handle that stays open between requests. The
 * constructor fixes the time-outs and limits, and perform() rebuilds the options from them for
 * each request, then blocks in curl_easy_perform. During that call the callbacks move the body
 * pieces and watch for silence, sharing one Transfer record on perform()'s stack. A callback can
 * only make libcurl give up, so it leaves a flag in that record, and perform() reads the flags
 * with the curl code to choose the result and the failure text.
 */
#include "pipeline/httpsession.h"

#include "settingskeys.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <strings.h>

const wchar_t* const kStandardUserAgent =
    L"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727)";

namespace {

// A server that neither accepts nor answers for a minute is taken as gone.
constexpr int kDefaultConnectMs = 60000;
constexpr int kDefaultIdleMs = 60000;
// Redirects are followed as a browser's internet layer does, within reason.
constexpr long kMaxRedirects = 5;

// The constructor copies these, so a change reaches only sessions made afterwards. They are atomic
// because sessions may be created on several threads.
std::atomic<int> defaultConnectMs{kDefaultConnectMs};
std::atomic<int> defaultIdleMs{kDefaultIdleMs};
// For the three test values 0 means not set, and the configured limit is used.
std::atomic<int> testDeadlineMs{0};
std::atomic<int> testLowSpeedBytes{0};
std::atomic<int> testLowSpeedSeconds{0};

void globalInit()
{
    // Sessions may be made on several threads at once; the others wait here until the one global
    // set-up is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

// What the callbacks of one transfer share.
struct Transfer {
    const HttpSession::ReplySink* sink = nullptr;
    const HttpSession::BodySource* source = nullptr;
    int idleMs = 0;
    // No real byte total equals -1, so the first progress call counts as movement and starts the
    // idle clock there.
    curl_off_t lastMoved = -1;
    Clock::time_point lastChange = Clock::now();
    bool idleExpired = false;
    bool sourceFailed = false;
    int64_t maxReply = 0;
    int64_t received = 0;
    bool tooLarge = false;
};

size_t onWrite(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // Tested before the piece is passed on, so the sink never gets more than maxReply bytes. With
    // a limit of 1048576 and 1040000 received, a piece of 16384 would make 1056384 and is refused
    // whole. This also covers replies that announce no length.
    if (t->received + int64_t(n) > t->maxReply) {
        t->tooLarge = true;
        return 0;  // the reply is longer than the caller takes: the request fails
    }
    t->received += int64_t(n);
    try {
        if (t->sink && *t->sink)
            (*t->sink)(data, n);
    } catch (...) {
        return 0;  // no exception may cross libcurl; the request fails instead
    }
    return n;
}

size_t onRead(char* buffer, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    // Starts as a failure, so a source that throws takes the same path as one that returns -1.
    long n = -1;
    try {
        n = (*t->source)(buffer, size * count);
    } catch (...) {
    }
    if (n < 0) {
        t->sourceFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return size_t(n);
}

int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto* t = static_cast<Transfer*>(user);
    auto now = Clock::now();
    // Both directions are added, so a long upload with no reply yet still counts as alive. Any
    // change of the sum restarts the clock.
    if (dlnow + ulnow != t->lastMoved) {
        t->lastMoved = dlnow + ulnow;
        t->lastChange = now;
        return 0;
    }
    if (now - t->lastChange >= std::chrono::milliseconds(t->idleMs)) {
        // The non-zero return ends the transfer as "aborted by callback", the same code an
        // abandoned body source gives. This flag lets perform() report a time-out instead.
        t->idleExpired = true;
        return 1;
    }
    return 0;
}

}  // namespace

HttpSession::HttpSession(const std::string& userAgent)
    : userAgent_(userAgent), connectMs_(defaultConnectMs.load()), idleMs_(defaultIdleMs.load())
{
    const settings::NetworkLimits limits = settings::readNetworkLimits();
    // The configured deadline is in seconds and the test value in milliseconds: 30 in the
    // configuration becomes 30000.
    deadlineMs_ = testDeadlineMs > 0 ? testDeadlineMs.load() : limits.deadlineSeconds * 1000;
    lowSpeedBytes_ = testLowSpeedBytes > 0 ? testLowSpeedBytes.load() : limits.lowSpeedBytes;
    lowSpeedSeconds_ = testLowSpeedSeconds > 0 ? testLowSpeedSeconds.load() : limits.lowSpeedSeconds;
    globalInit();
    curl_ = curl_easy_init();
}

HttpSession::~HttpSession()
{
    clear();
    if (curl_)
        curl_easy_cleanup(curl_);
}

void HttpSession::clear()
{
    if (headers_) {
        curl_slist_free_all(headers_);
        headers_ = nullptr;
    }
}

bool HttpSession::isHttpUrl(const std::string& url)
{
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

void HttpSession::setDefaultTimeouts(int connectMs, int idleMs)
{
    defaultConnectMs = connectMs > 0 ? connectMs : kDefaultConnectMs;
    defaultIdleMs = idleMs > 0 ? idleMs : kDefaultIdleMs;
}

void HttpSession::setDefaultLimitsForTest(int deadlineMs, int lowSpeedBytes, int lowSpeedSeconds)
{
    testDeadlineMs = deadlineMs;
    testLowSpeedBytes = lowSpeedBytes;
    testLowSpeedSeconds = lowSpeedSeconds;
}

void HttpSession::setTimeouts(int connectMs, int idleMs)
{
    // Zero or less selects the built-in minute, not the value given to setDefaultTimeouts.
    connectMs_ = connectMs > 0 ? connectMs : kDefaultConnectMs;
    idleMs_ = idleMs > 0 ? idleMs : kDefaultIdleMs;
}

int HttpSession::perform(const Request& request, const ReplySink& sink, long& status)
{
    status = 0;
    // The handle still refers to the old header list until the reset below; nothing may be
    // performed in between.
    clear();
    failure_.clear();
    if (!isHttpUrl(request.url) || !curl_) {
        failure_ = "地址无效";
        return HTTP_FAILED;
    }

    // Options from nothing for every request; the live connection stays.
    curl_easy_reset(curl_);
    // The handle keeps pointers to this local record after the return. They are replaced before
    // the next transfer, since each request resets the handle first.
    Transfer t;
    t.sink = &sink;
    t.idleMs = idleMs_;
    t.maxReply = request.maxReply > 0 ? request.maxReply : kReplyLimit;

    for (const auto& h : request.headers)
        headers_ = curl_slist_append(headers_, h.c_str());
    // No "Expect: 100-continue" round trip before a body.
    headers_ = curl_slist_append(headers_, "Expect:");

    CURL* c = curl_;
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, userAgent_.c_str());
    // libcurl copies the URL and user agent strings but not this list, so it must live until the
    // transfer ends; clear() frees it later.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its time-outs, which would not suit sessions running on
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(connectMs_));
    // A server that stalls, or trickles a byte now and then, holds no worker
    // for ever.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(deadlineMs_));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, long(lowSpeedBytes_));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(lowSpeedSeconds_));
    // A reply announced longer than the caller takes is refused before its body.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t.maxReply));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    if (request.post) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        if (request.source) {
            t.source = &request.source;
            curl_easy_setopt(c, CURLOPT_READFUNCTION, onRead);
            curl_easy_setopt(c, CURLOPT_READDATA, &t);
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.bodyLength));
        } else {
            // The explicit size lets a body contain zero bytes. The bytes are not copied, so
            // request.body must stay unchanged until the transfer returns.
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        }
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    CURLcode rc = curl_easy_perform(c);
    // Connect, deadline and low-speed limits all arrive as the first code; the idle limit is known
    // only by its flag.
    if (rc == CURLE_OPERATION_TIMEDOUT || (rc == CURLE_ABORTED_BY_CALLBACK && t.idleExpired)) {
        failure_ = "服务器响应超时";
        return HTTP_TIMEOUT;
    }
    // A refusal by onWrite surfaces as a general write error, so the flag has to be tested before
    // the generic branch.
    if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        failure_ = "服务器回复过长";
        return HTTP_FAILED;
    }
    if (rc != CURLE_OK) {
        failure_ = std::string("服务器无法连接: ") + curl_easy_strerror(rc);
        return HTTP_FAILED;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // A reply such as 404 still returns HTTP_OK, because the exchange itself worked. Callers have
    // to look at status or failure() as well.
    if (status < 200 || status > 299)
        failure_ = "HTTP " + std::to_string(status);
    return HTTP_OK;
}

std::string boundedText(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    // text[cut] is the first byte left out. If a three-byte character fills bytes 511 to 513 and
    // the limit is 512, byte 512 is a continuation byte, so cut moves to 511 and the whole
    // character is dropped. The suffix comes on top of the limit.
    size_t cut = limit;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "... (" + std::to_string(text.size()) + " bytes)";
}
