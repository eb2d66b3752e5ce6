/*
 * Downloads over HTTP through a session that each client object owns, with a user agent fixed in
 * the session and a header text handed over at each download. Copies share settings but not
 * sessions. Failures reach the caller as a return code instead of an exception.
 */
#include "myhttpclient.h"

#include "pipeline/httpclient.h"
#include "pipeline/widetext.h"

CMyHttpClient::CMyHttpClient(const wchar_t* userAgent) : session_(nullptr), userAgent_(userAgent ? userAgent : L"")
{
    session_ = new HttpSession(wideToUtf8(userAgent_));
}

CMyHttpClient::CMyHttpClient() : CMyHttpClient(kStandardUserAgent) {}

// The destructor deletes session_, so a memberwise copy would delete it twice; the copy builds its
// own session with the same user agent.
CMyHttpClient::CMyHttpClient(const CMyHttpClient& other) : CMyHttpClient(other.userAgent_.c_str())
{
    sendHeader_ = other.sendHeader_;
}

CMyHttpClient& CMyHttpClient::operator=(const CMyHttpClient& other)
{
    if (this != &other) {
        // Keeps its own connection; takes the other's settings.
        if (userAgent_ != other.userAgent_) {
            delete session_;
            userAgent_ = other.userAgent_;
            session_ = new HttpSession(wideToUtf8(userAgent_));
        }
        sendHeader_ = other.sendHeader_;
    }
    return *this;
}

CMyHttpClient::~CMyHttpClient()
{
    Clear();
    delete session_;
}

std::shared_ptr<CMyHttpClient> CMyHttpClient::GetInstance()
{
    static std::shared_ptr<CMyHttpClient> instance = std::make_shared<CMyHttpClient>();
    return instance;
}

void CMyHttpClient::Clear()
{
    if (session_)
        session_->clear();
}

// The second argument is ignored, and a null url is passed on as an empty one.
int CMyHttpClient::HttpDownload(const wchar_t* url, const wchar_t*, std::vector<char>& body)
{
    try {
        return httpdetail::getInto(*session_, url ? url : L"", sendHeader_, body);
    } catch (...) {
        // Nothing may leave an exported call as an exception (out of memory
        // while growing the body is the one that can happen).
        Clear();
        return HTTP_FAILED;
    }
}

// The header stays for later downloads until it is replaced; the session need not be rebuilt for
// it.
int CMyHttpClient::SetSendHeader(std::wstring header)
{
    sendHeader_ = std::move(header);
    return 0;
}
