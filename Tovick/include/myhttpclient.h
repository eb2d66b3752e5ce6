#pragma once
// The library's exported download client. The template download export uses
// its process-wide instance from the client's GUI thread; its requests must
// not overlap.
//
// Results as CHttpClient's (httpclient.h): 0 read, 1 failure, 2 time-out.
#include "tovick_api.h"

#include <memory>
#include <string>
#include <vector>

class HttpSession;

class TOVICK_API CMyHttpClient {
public:
    explicit CMyHttpClient(const wchar_t* userAgent);
    // With the library's standard user agent.
    CMyHttpClient();
    // A copy has a connection of its own and the same header; nothing is
    // shared, so each copy closes only what it opened.
    CMyHttpClient(const CMyHttpClient& other);
    CMyHttpClient& operator=(const CMyHttpClient& other);
    virtual ~CMyHttpClient();

    // The one process-wide client, made on first use.
    static std::shared_ptr<CMyHttpClient> GetInstance();

    // GET of url; the reply body is appended to body unchanged when the
    // status is 2xx (1 and nothing appended otherwise). unused is ignored.
    int HttpDownload(const wchar_t* url, const wchar_t* unused, std::vector<char>& body);
    // Sent as the header "token:<header>" when not empty. Returns 0.
    int SetSendHeader(std::wstring header);

private:
    void Clear();

    HttpSession* session_;
    std::wstring userAgent_;
    std::wstring sendHeader_;
};
