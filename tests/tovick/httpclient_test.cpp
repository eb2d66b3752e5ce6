#include "myhttpclient.h"
#include "pipeline/httpclient.h"
#include "pipeline/tovickapp.h"
#include "platform/sharedmemory.h"
#include "windowmessages.h"

#include "markingroutes.h"
#include "rawcapture.h"
#include "standinserver.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// The line between parts is the boundary value from the Content-Type header with two more dashes
// in front, as the multipart format requires. The closing line adds two dashes at the end as well.
const std::string kBoundaryLine = "-----------------------------7b4a6d158c9";

// A file field that hands out its bytes in small reads; it can announce more
// bytes than it has, as a file that shrank after being measured.
class BytesField : public CInputFiled {
public:
    // A negative announced length means the real size, while 0 is taken as given. The size is read
    // from bytes_, not from the parameter, which has been moved from by then; this relies on
    // bytes_ being declared before announced_.
    BytesField(const std::wstring& name, const std::wstring& fileName, std::string bytes, long long announced = -1)
        : CInputFiled(name, fileName, 1), bytes_(std::move(bytes)),
          announced_(announced < 0 ? (long long)bytes_.size() : announced)
    {}
    long long length() override { return announced_; }
    void open() override
    {
        ++opens;
        // Rewinds, so a field that is posted again would be read from its first byte.
        pos_ = 0;
    }
    void close() override { ++closes; }
    long read(char* buffer, long size) override
    {
        // The smallest of the caller's size, 1000 and what is left. A 10000-byte field therefore
        // takes at least ten reads, and once the bytes are used up every further read returns 0,
        // even if more were announced.
        long n = long(std::min<size_t>(size_t(std::min(size, 1000L)), bytes_.size() - pos_));
        std::memcpy(buffer, bytes_.data() + pos_, size_t(n));
        pos_ += size_t(n);
        return n;
    }
    int opens = 0, closes = 0;

private:
    std::string bytes_;
    long long announced_;
    size_t pos_ = 0;
};

std::string binaryBytes(size_t size)
{
    std::string s(size, '\0');
    // Since 7 is odd, each run of 256 bytes holds every byte value once, and i / 256 shifts each
    // run by one: s[0] is 0, while s[256] is 1792 + 1, which is 1 in the low byte. Neighbouring
    // runs differ, so a lost or repeated block shows up in a comparison. The pattern starts over
    // after 65536 bytes.
    for (size_t i = 0; i < size; ++i)
        s[i] = char((i * 7 + i / 256) & 0xFF);
    return s;
}

class HttpClientTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running against a server that is not there.
    // Each test has its own fixture object and so its own server.
    void SetUp() override { ASSERT_TRUE(server.start()); }
    std::wstring url(const std::string& path) const { return wide(server.baseUrl() + path); }
    void route(const std::string& method, const std::string& path, int status, const std::string& body)
    {
        // makeRoute takes the body before the status, the other way round from this helper.
        server.setRoute(standin::makeRoute(method, path, body, status));
    }
    standin::StandInServer server;
};

}  // namespace

TEST(HttpClientWire, UrlEncodedPostSendsHeadersInOrderAndBodyWhole)
{
    standin::RawCapture capture;
    ASSERT_TRUE(capture.start());
    capture.setReply(200, "{\"status\":1,\"msg\":\"\xE6\x88\x90\xE5\x8A\x9F\"}");

    // Short, Chinese and longer than the old 4096-byte buffer: each is sent whole.
    struct Case {
        const char* name;
        std::wstring token;
        std::wstring body;
        std::string wire;
    };
    std::string longBody(9000, 'x');
    // The wire column is the UTF-8 form of the wide body. In the Chinese case 7 characters become
    // 5 + 6 = 11 bytes, so a Content-Length counted in characters would be wrong.
    std::vector<Case> cases = {
        {"no token", L"", L"subjectId=3&schoolId=9", "subjectId=3&schoolId=9"},
        {"token and Chinese", L"abc123", L"name=\u5f20\u4e09", "name=\xE5\xBC\xA0\xE4\xB8\x89"},
        {"long body", L"t", wide(longBody), longBody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CHttpClient client(kStandardUserAgent);
        client.SetToken(c.token);
        std::string reply;
        EXPECT_EQ(client.HttpPost(wide(capture.baseUrl() + "/api/get-student?examId=7"), c.body, reply), HTTP_OK);
        EXPECT_EQ(reply, "{\"status\":1,\"msg\":\"\xE6\x88\x90\xE5\x8A\x9F\"}");

        // One capture serves all the cases, so the request just made is the last in its list.
        auto got = capture.requests().back();
        EXPECT_EQ(got.requestLine, "POST /api/get-student?examId=7 HTTP/1.1");
        EXPECT_EQ(got.body, c.wire);
        EXPECT_EQ(got.header("Content-Length"), std::to_string(c.wire.size()));
        EXPECT_EQ(got.header("User-Agent"),
                  "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727)");
        int accept = got.indexOf("Accept: *,*/*");
        int language = got.indexOf("Accept-Language: zh-cn");
        int type = got.indexOf("Content-Type: application/x-www-form-urlencoded");
        // indexOf gives -1 for a header that is not there. With accept known to be 0 or more, the
        // two comparisons below also prove that the other headers exist, since a -1 would fail
        // them.
        ASSERT_GE(accept, 0);
        EXPECT_LT(accept, language);
        EXPECT_LT(language, type);
        int token = got.indexOf("token");
        if (c.token.empty()) {
            // An empty token must leave the header out altogether, not send it with an empty
            // value.
            EXPECT_EQ(token, -1);
        } else {
            EXPECT_GT(token, type);
            EXPECT_EQ(got.headers[size_t(token)], "token:" + std::string(c.token.begin(), c.token.end()));
        }
        // An Expect header would ask the server for a go-ahead before the body is sent. It must be
        // absent for the 9000-byte body too.
        EXPECT_EQ(got.indexOf("Expect"), -1);
    }
}

TEST(HttpClientWire, MultipartBodyIsExactAndItsLengthDeclared)
{
    standin::RawCapture capture;
    ASSERT_TRUE(capture.start());
    capture.setReply(200, "{\"status\":1}");

    std::string fileBytes = binaryBytes(10000);  // zeros included, several reads
    // The fields live on the stack and are passed by pointer, so they have to outlive every
    // request below; the three text fields are used in two of the cases.
    CInputFiled school(L"school_id", L"12");
    CInputFiled subject(L"subject_id", L"\u8bed\u6587");
    CInputFiled exam(L"exam_id", L"345");
    BytesField file(L"img", L"a.jpg", fileBytes);

    // Each text part is the boundary line, the disposition, an empty line, the value and a line
    // break. The subject's two characters are expected as six UTF-8 bytes.
    std::string textParts = kBoundaryLine + "\r\nContent-Disposition: form-data; name=\"school_id\"\r\n\r\n12\r\n" +
        kBoundaryLine + "\r\nContent-Disposition: form-data; name=\"subject_id\"\r\n\r\n\xE8\xAF\xAD\xE6\x96\x87\r\n" +
        kBoundaryLine + "\r\nContent-Disposition: form-data; name=\"exam_id\"\r\n\r\n345\r\n";
    std::string fileExpected = kBoundaryLine +
        "\r\nContent-Disposition: form-data; name=\"img\"; filename=\"a.jpg\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        fileBytes + "\r\n";
    // No line break follows the closing line. A request without fields consists of this line
    // alone, and its declared length is just the length of this line.
    std::string closing = kBoundaryLine + "--";

    struct Case {
        const char* name;
        std::vector<CInputFiled*> fields;
        std::string expected;
    };
    std::vector<Case> cases = {
        {"three text fields", {&school, &subject, &exam}, textParts + closing},
        {"text and a file", {&school, &subject, &exam, &file}, textParts + fileExpected + closing},
        {"no field", {}, closing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CHttpClient client;
        client.SetToken(L"tok");
        std::string reply;
        EXPECT_EQ(client.HttpPostMultipart(wide(capture.baseUrl() + "/api/up"), c.fields, reply), HTTP_OK);
        EXPECT_EQ(reply, "{\"status\":1}");
        auto got = capture.requests().back();
        // An exact comparison of std::string, which also covers the zero bytes inside the file
        // part.
        EXPECT_EQ(got.body, c.expected);
        EXPECT_EQ(got.header("Content-Length"), std::to_string(c.expected.size()));
        EXPECT_EQ(got.header("Content-Type"), "multipart/form-data; boundary=---------------------------7b4a6d158c9");
        EXPECT_LT(got.indexOf("Accept-Language: zh-cn"), got.indexOf("Content-Type: multipart"));
        EXPECT_EQ(got.headers[size_t(got.indexOf("token"))], "token:tok");
    }
    // The file is in only one of the cases. A single open means its length was declared without
    // opening it an extra time, and the single close that it was not left open.
    EXPECT_EQ(file.opens, 1);
    EXPECT_EQ(file.closes, 1);
}

TEST(HttpClientWire, FileFieldShorterThanAnnouncedFailsWithoutHanging)
{
    standin::RawCapture capture;
    ASSERT_TRUE(capture.start());
    // Has 100 bytes but announces 5000: after the first 100, read returns 0 while 4900 bytes are
    // still owed to the declared length.
    BytesField shrunk(L"img", L"a.jpg", binaryBytes(100), 5000);
    CHttpClient client;
    // A hang would end in the time-out (a result of 2); the abandoned
    // request fails at once (1), far within it on any machine.
    client.setTimeouts(60000, 60000);
    std::string reply;
    EXPECT_EQ(client.HttpPostMultipart(wide(capture.baseUrl() + "/api/up"), {&shrunk}, reply), HTTP_FAILED);
    // The failing path has to close the field as often as it opened it.
    EXPECT_EQ(shrunk.opens, shrunk.closes);
}

// Only a 2xx reply counts, for every request, and only a request that
// succeeded hands back its body: a 500 whose body says "success" gives the
// caller nothing to act on.
TEST_F(HttpClientTest, StatusDecidesEveryRequest)
{
    struct Case {
        int status;
        int result;
    };
    // 302 is expected to fail just like 404 and 500, so a redirect is a failed request to the
    // caller.
    for (Case c : {Case{200, 0}, Case{404, 1}, Case{500, 1}, Case{302, 1}}) {
        SCOPED_TRACE(c.status);
        // The status is part of the body, so a reply served from another round's route would not
        // match.
        const std::string body = "{\"status\":1,\"code\":" + std::to_string(c.status) + "}";
        const std::string delivered = c.result == 0 ? body : std::string();
        route("POST", "/r", c.status, body);
        route("GET", "/r", c.status, body);
        CHttpClient client;
        std::string reply;
        EXPECT_EQ(client.HttpPost(url("/r"), L"a=1", reply), c.result);
        EXPECT_EQ(reply, delivered);
        CInputFiled f(L"a", L"1");
        // The same string goes in again. After a 200 it still holds the first reply and must end
        // up with one copy of the body, so text replies are replaced, whereas the byte vectors
        // below are appended to.
        EXPECT_EQ(client.HttpPostMultipart(url("/r"), {&f}, reply), c.result);
        EXPECT_EQ(reply, delivered);
        std::vector<char> bytes = {'k'};  // appended to, never cleared
        EXPECT_EQ(client.HttpGet(url("/r"), L"", bytes), c.result);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "k" + delivered);
        CMyHttpClient download;
        bytes.clear();
        EXPECT_EQ(download.HttpDownload(url("/r").c_str(), L"", bytes), c.result);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), delivered);
    }
}

TEST_F(HttpClientTest, OtherSchemesSendNothing)
{
    // Keeps host and port but drops the scheme. The ftp and the bare address thus point at the
    // live server, and a client that ignored the scheme would show up in its request list.
    std::string hostPort = server.baseUrl().substr(std::strlen("http://"));
    for (std::string u :
         {"ftp://" + hostPort + "/r", hostPort + "/r", std::string("file:///etc/hosts"), std::string()}) {
        SCOPED_TRACE(u);
        CHttpClient client;
        // Filled beforehand to show that a refused request still empties the caller's reply.
        std::string reply = "old";
        CInputFiled f(L"a", L"1");
        std::vector<char> bytes;
        EXPECT_EQ(client.HttpPost(wide(u), L"a=1", reply), HTTP_FAILED);
        EXPECT_EQ(reply, "");
        EXPECT_EQ(client.HttpPostMultipart(wide(u), {&f}, reply), HTTP_FAILED);
        EXPECT_EQ(client.HttpGet(wide(u), L"", bytes), HTTP_FAILED);
        CMyHttpClient download;
        EXPECT_EQ(download.HttpDownload(wide(u).c_str(), L"", bytes), HTTP_FAILED);
        EXPECT_TRUE(bytes.empty());
    }
    // Checked once after all the addresses, since the server keeps its requests for the whole
    // test.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, StalledServerTimesOutAndRefusedConnectionFails)
{
    route("GET", "/slow", 200, "late");
    route("POST", "/slow", 200, "late");
    // Each request gives up within its time-out: the stall, which the
    // server's stop cuts short, ends long after on any machine, and had it
    // ended first the reply would have been read (0).
    server.setMode(standin::Mode::Stall, 600000);
    CHttpClient client;
    client.setTimeouts(1000, 500);
    std::string reply;
    std::vector<char> bytes;
    CInputFiled f(L"a", L"1");
    EXPECT_EQ(client.HttpPost(url("/slow"), L"a=1", reply), HTTP_TIMEOUT);
    EXPECT_EQ(client.HttpPostMultipart(url("/slow"), {&f}, reply), HTTP_TIMEOUT);
    EXPECT_EQ(client.HttpGet(url("/slow"), L"", bytes), HTTP_TIMEOUT);
    server.setMode(standin::Mode::Normal);

    // The address is taken while the server is still up. After the stop nobody listens on that
    // port, so the connection is refused and the result is a failure instead of a time-out.
    std::wstring closed = url("/slow");
    server.stop();
    EXPECT_EQ(client.HttpPost(closed, L"a=1", reply), HTTP_FAILED);
}

TEST_F(HttpClientTest, ExactSessionFalseReplyPostsOneMessage)
{
    // A block of this process's own, so that no other process reads the handle.
    std::string name = std::string(kMainWindowMappingName) + ".test." + std::to_string(::getpid());
    ASSERT_TRUE(tovickApp().useMainWindowMapping(name));
    platform::NamedSharedMemory block(name);
    ASSERT_TRUE(block.attach());
    auto queue = std::make_shared<platform::MessageQueue>();
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> got;
    // The handler keeps a reference to got, so the receiver has to be destroyed before this test
    // returns.
    HWND hwnd = platform::RegisterReceiver(queue, [&](UINT m, WPARAM w, LPARAM l) {
        got.emplace_back(m, w, l);
        return LRESULT(0);
    });
    // The client is given no window handle; it has to find it in the shared block, where it is
    // stored as four bytes at the start.
    uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(hwnd));
    std::memcpy(block.data(), &value, sizeof(value));

    struct Case {
        const char* name;
        std::string reply;
        bool multipart;
        size_t messages;
    };
    // Only a plain post whose reply matches to the last character may post the message. A further
    // member, one blank or a multipart request is enough to keep it back.
    std::vector<Case> cases = {
        {"exact reply", "{\"session\":false}", false, 1},
        {"inside a longer reply", "{\"session\":false,\"x\":1}", false, 0},
        {"with a blank", "{\"session\": false}", false, 0},
        {"to a multipart post", "{\"session\":false}", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        got.clear();
        route("POST", "/api/s", 200, c.reply);
        CHttpClient client;
        std::string reply;
        CInputFiled f(L"a", L"1");
        if (c.multipart)
            client.HttpPostMultipart(url("/api/s"), {&f}, reply);
        else
            client.HttpPost(url("/api/s"), L"a=1", reply);
        EXPECT_EQ(reply, c.reply);
        // Where no message is expected, the short wait gives a wrong one time to arrive. The call
        // after it empties the queue, so a second message would be counted too.
        queue->waitAndProcess(c.messages ? 2000 : 100);
        queue->processPending();
        ASSERT_EQ(got.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(got[0], std::make_tuple(UINT(WM_SESSION_EXPIRED), WPARAM(0), LPARAM(0)));
        }
    }
    // Clears the four handle bytes before the receiver goes, so that the block never names a
    // destroyed window. The usual mapping name is put back last, because the application object
    // outlives this test.
    std::memset(block.data(), 0, 4);
    platform::DestroyReceiver(hwnd);
    block.detach();
    tovickApp().useMainWindowMapping(kMainWindowMappingName);
}

TEST_F(HttpClientTest, BinaryDownloadArrivesIntactAndAppended)
{
    // Larger than the buffer's growth step, with every byte value in it.
    std::string image = binaryBytes(1300 * 1000);
    server.setRoute(standin::makeRoute("GET", "/img/a.jpg", image, 200, "image/jpeg"));

    CHttpClient client;
    // The byte already in the vector must still be in front of the image afterwards.
    std::vector<char> bytes = {'X'};
    ASSERT_EQ(client.HttpGet(url("/img/a.jpg"), L"", bytes), HTTP_OK);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "X" + image);

    // The exported client: its header goes out as the token, copies are independent.
    CMyHttpClient* original = new CMyHttpClient();
    original->SetSendHeader(L"sess-1");
    CMyHttpClient copy(*original);
    // The original goes before the copy is used, so the copy can send the token below only if it
    // holds one of its own.
    delete original;
    bytes.clear();
    ASSERT_EQ(copy.HttpDownload(url("/img/a.jpg").c_str(), nullptr, bytes), HTTP_OK);
    EXPECT_EQ(bytes.size(), image.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin()));
    EXPECT_EQ(server.requestsTo("/img/a.jpg").back().header("token"), "sess-1");
    // Two calls must give the same pointer, so there is one shared instance.
    EXPECT_EQ(CMyHttpClient::GetInstance(), CMyHttpClient::GetInstance());
}

namespace {

// A self-signed certificate for 127.0.0.1, written as PEM files: a server
// nobody vouches for.
bool writeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath)
{
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    if (!key || !cert)
        return false;
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from now on for 3600 seconds, so the certificate is not refused for being out of date.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer and subject are the same name, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(cert, name);
    // The signature covers the fields set above, so signing has to come after all of them.
    bool ok = X509_sign(cert, key, EVP_sha256()) > 0;
    FILE* f = std::fopen(certPath.c_str(), "wb");
    // A failed signature or open skips the write and leaves ok false. It stays false through the
    // key file, so the caller sees one result for all steps.
    ok = ok && f && PEM_write_X509(f, cert);
    if (f)
        std::fclose(f);
    f = std::fopen(keyPath.c_str(), "wb");
    ok = ok && f && PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    if (f)
        std::fclose(f);
    // The certificate holds its own reference to the key, so both are released here. The name
    // belongs to the certificate and is not freed separately.
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

}  // namespace

TEST(HttpClientTls, UntrustedCertificateIsRefusedBeforeAnythingIsSent)
{
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tls-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    std::string cert = std::string(tmpl) + "/cert.pem", key = std::string(tmpl) + "/key.pem";
    ASSERT_TRUE(writeSelfSignedCertificate(cert, key));
    httplib::SSLServer server(cert.c_str(), key.c_str());
    // Without a usable certificate and key the request would fail for the wrong reason, and the
    // test would prove nothing.
    ASSERT_TRUE(server.is_valid());
    // Atomic because the handler runs on the server's threads while the test reads the count.
    std::atomic<int> served{0};
    server.Post(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("{\"status\":1}", "application/json");
    });
    // Binding before the thread starts makes the port known here, whichever free one was picked.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    // A request sent too early could be refused as a connection and give the same HTTP_FAILED
    // without the certificate ever being looked at.
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    CHttpClient client;
    client.SetToken(L"secret-session");
    std::string reply;
    EXPECT_EQ(client.HttpPost(wide("https://127.0.0.1:" + std::to_string(port) + "/api/x"), L"a=1", reply),
              HTTP_FAILED);
    EXPECT_EQ(served.load(), 0);  // neither the form nor the token reached it

    // listen_after_bind returns only once the server is stopped, so the join has to come second.
    // The files are then removed first, since rmdir takes only an empty folder.
    server.stop();
    thread.join();
    std::remove(cert.c_str());
    std::remove(key.c_str());
    ::rmdir(tmpl);
}
