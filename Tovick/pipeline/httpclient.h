#pragma once
// The request client of the library's workers, for the marking server.
//
// Every call is synchronous and returns one of HttpResult (httpsession.h):
// 0 sent and its reply read, 1 failure (also a URL that is not http or
// https, for which nothing is sent), 2 time-out. A status outside 200..299
// counts as 1 for every request. Only a request that succeeded hands back a
// body: after a failure the reply is empty (a GET appends nothing), so that
// no caller acts on the text of an error page. Every reply is bounded (a POST's
// to HttpSession::kReplyLimit, a GET's to 64 MiB) and every request has an
// overall deadline and a low-speed limit (see HttpSession).
//
// Threads: a client belongs to the thread that made it; workers make one per
// request or per run. Several clients may run requests at the same time.
#include "pipeline/httpsession.h"

#include <memory>
#include <string>
#include <vector>

// One field of a multipart form. kind 0 is a text field (value is its text);
// any other kind is a file field, whose value is the file name announced and
// whose bytes a subclass supplies through length, open, read and close.
class CInputFiled {
public:
    CInputFiled(const std::wstring& name, const std::wstring& value, int kind = 0)
        : kind(kind), value(value), name(name)
    {}
    virtual ~CInputFiled() = default;

    // Number of data bytes of a file field.
    virtual long long length() { return 0; }
    virtual void open() {}
    virtual void close() {}
    // Copies up to size bytes of file data; returns how many, 0 at the end.
    virtual long read(char* buffer, long size) { return 0; }

    int kind;
    std::wstring value;
    std::wstring name;
};

class CHttpClient {
public:
    explicit CHttpClient(const std::wstring& userAgent = kStandardUserAgent);
    virtual ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // Sent as the header "token:<token>" when not empty. Returns 0.
    int SetToken(const std::wstring& token);

    // URL-encoded POST of body (sent as UTF-8, whole). reply receives the
    // reply body in the local code page when the request succeeded. A
    // reply of exactly {"session":false} posts WM_SESSION_EXPIRED once to the
    // window named in the library's main-window block.
    int HttpPost(const std::wstring& url, const std::wstring& body, std::string& reply);
    // Multipart POST of the fields in list order (none may be null).
    int HttpPostMultipart(const std::wstring& url, const std::vector<CInputFiled*>& fields, std::string& reply);
    // GET; the reply body is appended to bytes unchanged. unused is ignored.
    int HttpGet(const std::wstring& url, const std::wstring& unused, std::vector<char>& bytes);

    // Frees what the last request left.
    void Clear();
    // Why the last request failed (see HttpSession::failure).
    const std::string& failure() const;

    // Time-outs of this client (see HttpSession).
    void setTimeouts(int connectMs, int idleMs) { session_->setTimeouts(connectMs, idleMs); }

private:
    std::unique_ptr<HttpSession> session_;
    std::wstring token_;
};

// The multipart boundary: 27 dashes and "7b4a6d158c9".
extern const char* const kMultipartBoundary;

namespace httpdetail {
// The request headers every client sends, in order: Accept, Accept-Language,
// the content type, and the token when not empty.
std::vector<std::string> requestHeaders(const std::string& contentType, const std::wstring& token);
// A GET whose body is appended to bytes; the shared body of HttpGet and
// CMyHttpClient::HttpDownload.
int getInto(HttpSession& session, const std::wstring& url, const std::wstring& token, std::vector<char>& bytes);
}  // namespace httpdetail

// Percent-encoding of one value of an application/x-www-form-urlencoded body:
// letters, digits and "-._~" stay, every other byte becomes %XX, so a value
// can neither add nor change a field.
std::string formEncode(const std::string& value);
