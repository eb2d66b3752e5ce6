#include "pipeline/httpclient.h"

#include "pipeline/tovickapp.h"
#include "pipeline/widetext.h"
#include "platform/system.h"
#include "windowmessages.h"

#include <algorithm>
#include <cstring>

const char* const kMultipartBoundary = "---------------------------7b4a6d158c9";

namespace {

const char* const kFormContentType = "application/x-www-form-urlencoded";
const char* const kSessionExpiredReply = "{\"session\":false}";
// The session check looks only at short replies.
constexpr size_t kSessionCheckLimit = 100;
// A file field is read in pieces of this size.
constexpr long kFileChunk = 4096;
// A download's buffer starts at this much room and doubles when full, so that
// the bytes are copied a bounded number of times whatever the length; it
// never grows past what the download may hold.
constexpr size_t kDownloadFirstRoom = 512 * 1024;
// A download is a template package or a scanned page: far below this.
constexpr int64_t kDownloadLimit = int64_t(64) << 20;

// One piece of a multipart body: text, or the bytes of a file field.
struct BodyPart {
    std::string text;
    CInputFiled* file = nullptr;
    long long fileLength = 0;
};

// Streams the parts in order, each file field between its open and close.
// A file that yields fewer bytes than it announced abandons the request, as
// the declared length could then not be kept; one that yields more is cut.
class MultipartSource {
public:
    explicit MultipartSource(std::vector<BodyPart>& parts) : parts_(parts) {}
    ~MultipartSource()
    {
        if (opened_)
            parts_[index_].file->close();
    }

    long operator()(char* buffer, size_t size)
    {
        while (index_ < parts_.size()) {
            BodyPart& part = parts_[index_];
            if (!part.file) {
                if (offset_ < part.text.size()) {
                    size_t n = std::min(size, part.text.size() - offset_);
                    std::memcpy(buffer, part.text.data() + offset_, n);
                    offset_ += n;
                    return long(n);
                }
            } else {
                if (!opened_) {
                    part.file->open();
                    opened_ = true;
                }
                if (offset_ < size_t(part.fileLength)) {
                    long want =
                        long(std::min<long long>({(long long)size, kFileChunk, part.fileLength - (long long)offset_}));
                    long n = part.file->read(buffer, want);
                    if (n <= 0)
                        return -1;
                    n = std::min(n, want);
                    offset_ += size_t(n);
                    return n;
                }
                part.file->close();
                opened_ = false;
            }
            ++index_;
            offset_ = 0;
        }
        return 0;
    }

private:
    std::vector<BodyPart>& parts_;
    size_t index_ = 0;
    size_t offset_ = 0;
    bool opened_ = false;
};

// The result of a request: only a 2xx reply read whole counts, and a failed
// request hands back no body, so that no caller can act on the text of an
// error page (a 500 whose body says "success").
template <typename Body>
int keepReplyOfSuccess(int rc, long status, Body& body, size_t keep = 0)
{
    if (rc == HTTP_OK && (status < 200 || status > 299))
        rc = HTTP_FAILED;
    if (rc != HTTP_OK)
        body.resize(keep);
    return rc;
}

void postSessionExpired()
{
    HWND hwnd = tovickApp().mainWindowHandle();
    if (hwnd)
        PostMessage(hwnd, WM_SESSION_EXPIRED, 0, 0);
}

}  // namespace

namespace httpdetail {

std::vector<std::string> requestHeaders(const std::string& contentType, const std::wstring& token)
{
    std::vector<std::string> headers = {"Accept: *,*/*", "Accept-Language: zh-cn", "Content-Type: " + contentType};
    if (!token.empty())
        headers.push_back("token:" + wideToUtf8(token));
    return headers;
}

int getInto(HttpSession& session, const std::wstring& url, const std::wstring& token, std::vector<char>& bytes)
{
    HttpSession::Request request;
    request.url = wideToUtf8(url);
    request.headers = requestHeaders(kFormContentType, token);
    request.maxReply = kDownloadLimit;
    const size_t before = bytes.size();
    long status = 0;
    // The session hands over at most kDownloadLimit bytes.
    const size_t most = bytes.size() + size_t(kDownloadLimit);
    int rc = session.perform(
        request,
        [&bytes, most](const char* data, size_t size) {
            const size_t needed = bytes.size() + size;
            if (needed > bytes.capacity())
                bytes.reserve(std::max(needed, std::min(most, std::max(2 * bytes.capacity(), kDownloadFirstRoom))));
            bytes.insert(bytes.end(), data, data + size);
        },
        status);
    session.clear();
    return keepReplyOfSuccess(rc, status, bytes, before);
}

}  // namespace httpdetail

CHttpClient::CHttpClient(const std::wstring& userAgent) : session_(new HttpSession(wideToUtf8(userAgent))) {}

CHttpClient::~CHttpClient()
{
    Clear();
}

int CHttpClient::SetToken(const std::wstring& token)
{
    token_ = token;
    return 0;
}

const std::string& CHttpClient::failure() const
{
    return session_->failure();
}

void CHttpClient::Clear()
{
    session_->clear();
}

int CHttpClient::HttpPost(const std::wstring& url, const std::wstring& body, std::string& reply)
{
    reply.clear();
    HttpSession::Request request;
    request.post = true;
    request.url = wideToUtf8(url);
    request.headers = httpdetail::requestHeaders(kFormContentType, token_);
    // The whole body goes out, however long: a cut form would post other values.
    request.body = wideToUtf8(body);
    std::string raw;
    long status = 0;
    int rc = session_->perform(
        request, [&raw](const char* data, size_t size) { raw.append(data, size); }, status);
    reply = platform::utf8ToLocal(raw);
    if (rc == HTTP_OK && reply.size() < kSessionCheckLimit && reply == kSessionExpiredReply)
        postSessionExpired();
    Clear();
    return keepReplyOfSuccess(rc, status, reply);
}

int CHttpClient::HttpPostMultipart(const std::wstring& url, const std::vector<CInputFiled*>& fields, std::string& reply)
{
    reply.clear();
    std::string urlText = wideToUtf8(url);
    if (!HttpSession::isHttpUrl(urlText))
        return HTTP_FAILED;

    const std::string boundaryLine = std::string("--") + kMultipartBoundary;
    std::vector<BodyPart> parts;
    int64_t total = 0;
    for (CInputFiled* field : fields) {
        BodyPart head;
        std::string name = wideToUtf8(field->name);
        std::string value = wideToUtf8(field->value);
        if (field->kind == 0) {
            head.text =
                boundaryLine + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
            total += int64_t(head.text.size());
            parts.push_back(std::move(head));
            continue;
        }
        head.text = boundaryLine + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + value +
            "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        total += int64_t(head.text.size());
        parts.push_back(std::move(head));
        BodyPart data;
        data.file = field;
        data.fileLength = std::max<long long>(0, field->length());
        total += data.fileLength;
        parts.push_back(std::move(data));
        BodyPart end;
        end.text = "\r\n";
        total += 2;
        parts.push_back(std::move(end));
    }
    BodyPart closing;
    closing.text = boundaryLine + "--";
    total += int64_t(closing.text.size());
    parts.push_back(std::move(closing));

    HttpSession::Request request;
    request.post = true;
    request.url = urlText;
    request.headers =
        httpdetail::requestHeaders(std::string("multipart/form-data; boundary=") + kMultipartBoundary, token_);
    MultipartSource source(parts);
    request.source = [&source](char* buffer, size_t size) { return source(buffer, size); };
    request.bodyLength = total;
    std::string raw;
    long status = 0;
    int rc = session_->perform(
        request, [&raw](const char* data, size_t size) { raw.append(data, size); }, status);
    reply = platform::utf8ToLocal(raw);
    Clear();
    return keepReplyOfSuccess(rc, status, reply);
}

int CHttpClient::HttpGet(const std::wstring& url, const std::wstring&, std::vector<char>& bytes)
{
    return httpdetail::getInto(*session_, url, token_, bytes);
}

std::string formEncode(const std::string& value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
