/*
 * Runs the cloud upload SDK against a local object store and checks which bytes arrive, how
 * failures are coded and how long a put may last. A test picks a provider, initialises the SDK
 * with keys and a server address, puts files from its own temporary folder and asks the server
 * what it received. The chosen provider and the initialised state belong to the whole process, so
 * the provider is set before each initialise and the teardown cleans up for the next test. The
 * last test replaces the signature-checking server with raw ones that misbehave on purpose.
 */
#include "ucloudsdk.h"

#include "rawserver.h"
#include "settingskeys.h"
#include "standinserver.h"

#include "platform/system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

namespace {

// The callers' success rule.
bool succeeded(const ufile_error& e)
{
    // Integer division accepts 200 to 299: 204 / 100 is 2, while 403 / 100 is 4. Code 0 covers
    // calls that end well without an HTTP status.
    return e.code == 0 || e.code / 100 == 2;
}

// One row per storage service, so that the same test body runs against both.
struct Provider {
    const char* name;
    int company;
    long long appid;
    // For COS the store sees the bucket name joined to the appid, orvo-scan and 1250000000 giving
    // orvo-scan-1250000000; for UFile the name stays as the caller passed it.
    std::string bucketOnStore;  // the bucket as the store sees it
};

class CloudSdkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        server.setCloudKeys("pub-key-1", "priv-secret-1");
        // mkdtemp writes the final name into this array, so it must be a writable buffer and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/ucloud-files-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        folder = tmpl;
    }
    void TearDown() override
    {
        // The SDK state and the program folder outlive the fixture, so both are reset before the
        // next test.
        ufile_sdk_cleanup();
        platform::setProgramFolder("");
        std::string cmd = "rm -rf '" + folder + "'";
        (void)std::system(cmd.c_str());
    }
    // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
    // file before the path is handed out.
    std::string writeFile(const std::string& name, const std::string& bytes)
    {
        std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Selects the provider first, then initialises. The config only points into host, so host has
    // to live until the call returns. The .invalid name is reserved and never resolves, so no test
    // can reach a real service through it.
    ufile_error init(const Provider& p, const char* publicKey, const char* privateKey)
    {
        set_upload_company(p.company);
        std::string host = "http://localhost:" + std::to_string(server.port());
        ufile_config c{publicKey, privateKey, host.c_str(), "api.example.invalid", p.appid, "ap-beijing", 0};
        return ufile_sdk_initialize(c, 0);
    }
    standin::StandInServer server;
    std::string folder;
};

// LocalFailuresHaveTheirOwnCodes takes the UFile row by index 0, so the order matters.
const std::vector<Provider> kProviders = {
    {"UFile", 0, 0, "orvo-scan"},
    {"COS", 1, 1250000000LL, "orvo-scan-1250000000"},
};

// The bytes follow from size and seed alone, so a test can rebuild the expected content instead of
// keeping it. There is no JPEG header; only the file name suggests an image.
std::string jpegLike(size_t size, int seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = char((i * 31 + size_t(seed) * 7) % 251);
    return s;
}

}  // namespace

TEST_F(CloudSdkTest, PutLandsUnderItsKeyWithAnAcceptedSignature)
{
    std::string bytes = jpegLike(200 * 1000, 1);
    std::string path = writeFile("scaner_0000001.jpg", bytes);
    for (const auto& p : kProviders) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(succeeded(init(p, "pub-key-1", "priv-secret-1")));
        // The second key holds non-ASCII bytes, a space and a plus sign, which have to be escaped
        // in the URL and still agree with the signature and the stored path.
        for (std::string key :
             {"orvo/upload-rs/7/3/12/scaner_0000001.jpg", "orvo/upload-error-rs/7/3/\xE5\xBC\xA0 \xE4\xB8\x89+1.jpg"}) {
            SCOPED_TRACE(key);
            ufile_error e = ufile_put_file_by_filepath("orvo-scan", key.c_str(), "", path.c_str());
            EXPECT_TRUE(succeeded(e)) << e.code << " " << e.message;
            std::string stored;
            ASSERT_TRUE(server.upload("/" + p.bucketOnStore + "/" + key, stored));
            EXPECT_TRUE(stored == bytes);
        }
        auto puts = server.requests();
        // Only the last put of each provider is looked at here.
        EXPECT_EQ(puts.back().header("Content-Type"), "image/jpeg");
    }
    EXPECT_EQ(server.refusedUploads(), 0);
}

TEST_F(CloudSdkTest, WrongKeyOrSecretIsRefusedAsAFailure)
{
    std::string path = writeFile("a.jpg", "data");
    struct Keys {
        const char* name;
        const char* publicKey;
        const char* privateKey;
    };
    // The server's count runs on across both providers, so it must read 1, 2, 3, 4. A put that was
    // silently retried after a refusal would make it jump.
    int refused = 0;
    for (const auto& p : kProviders) {
        for (Keys k :
             {Keys{"wrong secret", "pub-key-1", "priv-secret-2"}, Keys{"wrong key", "pub-key-2", "priv-secret-1"}}) {
            SCOPED_TRACE(std::string(p.name) + " " + k.name);
            // Initialising succeeds even with wrong keys; only the store can tell, when the put
            // arrives.
            ASSERT_TRUE(succeeded(init(p, k.publicKey, k.privateKey)));
            ufile_error e = ufile_put_file_by_filepath("orvo-scan", "orvo/x/a.jpg", "", path.c_str());
            EXPECT_EQ(e.code, 403);
            EXPECT_FALSE(succeeded(e));
            EXPECT_EQ(server.refusedUploads(), ++refused);
        }
    }
    EXPECT_TRUE(server.uploadedPaths().empty());
}

TEST_F(CloudSdkTest, PutsFromSeveralThreadsAllLand)
{
    // Thread t uploads the files from t * 12 to t * 12 + 11, so thread 1 with j = 3 sends file 15
    // and no file is sent twice.
    constexpr int kThreads = 4, kEach = 12;
    std::vector<std::string> paths;
    for (int i = 0; i < kThreads * kEach; ++i)
        paths.push_back(writeFile("p" + std::to_string(i) + ".jpg", jpegLike(20000 + size_t(i), i)));
    for (const auto& p : kProviders) {
        SCOPED_TRACE(p.name);
        // One initialise serves all four threads, which start only after it has succeeded.
        ASSERT_TRUE(succeeded(init(p, "pub-key-1", "priv-secret-1")));
        std::atomic<int> ok{0};
        std::vector<std::thread> threads;
        // t is captured by value because the loop changes it; the references stay valid because
        // the threads are joined within the same pass.
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int j = 0; j < kEach; ++j) {
                    int i = t * kEach + j;
                    std::string key = std::string("orvo/") + p.name + "/" + std::to_string(i) + ".jpg";
                    if (succeeded(ufile_put_file_by_filepath("orvo-scan", key.c_str(), "", paths[size_t(i)].c_str())))
                        ++ok;
                }
            });
        for (auto& th : threads)
            th.join();
        EXPECT_EQ(ok.load(), kThreads * kEach);
        // Each file differs in length and pattern, so bodies swapped between threads are caught
        // even when every put reported success.
        for (int i = 0; i < kThreads * kEach; ++i) {
            std::string stored;
            ASSERT_TRUE(
                server.upload("/" + p.bucketOnStore + "/orvo/" + p.name + "/" + std::to_string(i) + ".jpg", stored));
            EXPECT_EQ(stored, jpegLike(20000 + size_t(i), i));
        }
    }
}

TEST_F(CloudSdkTest, LocalFailuresHaveTheirOwnCodes)
{
    std::string path = writeFile("a.jpg", "data");
    const Provider& ufile = kProviders[0];
    EXPECT_FALSE(succeeded(init(ufile, "", "priv-secret-1")));
    // The failed initialise above must leave the SDK unusable, not half set up.
    EXPECT_EQ(ufile_put_file_by_filepath("orvo-scan", "k.jpg", "", path.c_str()).code, UFILE_ERROR_NOT_INITIALIZED);
    ASSERT_TRUE(succeeded(init(ufile, "pub-key-1", "priv-secret-1")));
    EXPECT_EQ(ufile_put_file_by_filepath("orvo-scan", "k.jpg", "", (folder + "/missing.jpg").c_str()).code,
              UFILE_ERROR_FILE);
    // On Linux a folder can be opened for reading and fails only when read, so it is a separate
    // case from the missing file.
    EXPECT_EQ(ufile_put_file_by_filepath("orvo-scan", "k.jpg", "", folder.c_str()).code, UFILE_ERROR_FILE);
    EXPECT_EQ(ufile_put_file_by_filepath("", "k.jpg", "", path.c_str()).code, UFILE_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(ufile_put_file_by_filepath("orvo-scan", nullptr, "", path.c_str()).code, UFILE_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(set_upload_company(2), -1);

    // An answer from the store keeps its HTTP status as the code; once the server has stopped
    // there is no status, and the network code takes its place.
    server.setMode(standin::Mode::Fail);
    EXPECT_EQ(ufile_put_file_by_filepath("orvo-scan", "k.jpg", "", path.c_str()).code, 500);
    server.stop();
    EXPECT_EQ(ufile_put_file_by_filepath("orvo-scan", "k.jpg", "", path.c_str()).code, UFILE_ERROR_NETWORK);
    ufile_sdk_cleanup();
    EXPECT_EQ(ufile_put_file_by_filepath("orvo-scan", "k.jpg", "", path.c_str()).code, UFILE_ERROR_NOT_INITIALIZED);
}

// A store that stalls, trickles or floods: every put ends within the
// transfer limits that config.ini gives (here a deadline of 2 s and at least
// 100 bytes a second over 1 s, instead of minutes), fails, and reads at most
// its bound of the store's answer.
TEST_F(CloudSdkTest, HostileStoresEndEveryPutWithinTheTransferLimits)
{
    // The limits are written to the test's own folder, and before the first initialise below.
    platform::setProgramFolder(folder);
    ASSERT_TRUE(settings::writeProfile(settings::network::requestDeadline, "2"));
    ASSERT_TRUE(settings::writeProfile(settings::network::lowSpeedLimit, "100"));
    ASSERT_TRUE(settings::writeProfile(settings::network::lowSpeedTime, "1"));
    const std::string path = writeFile("crop.jpg", jpegLike(4000, 3));
    // The promised 100000 bytes would take 200 seconds even at 500 bytes a second, far past the 2
    // second deadline.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    struct Case {
        const char* name;
        standin::RawServer::Behaviour behaviour;
        int code;
    } cases[] = {
        {"stalls", standin::stallFor(120000), UFILE_ERROR_TIMEOUT},
        {"drips 2 bytes a second", standin::trickle(head, "xx", 100000, 1000), UFILE_ERROR_TIMEOUT},
        // Fast enough for the low-speed limit: only the deadline ends it.
        {"trickles 500 bytes a second", standin::trickle(head, std::string(50, 'x'), 100000, 100), UFILE_ERROR_TIMEOUT},
        {"floods", standin::flood("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", size_t(2) << 30),
         UFILE_ERROR_REPLY_TOO_LONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The behaviour is fixed when the server is built, so each case gets its own server and
        // port, and the SDK is initialised again with that address.
        auto store = std::make_unique<standin::RawServer>(c.behaviour);
        set_upload_company(0);
        const std::string host = "http://localhost:" + std::to_string(store->port());
        ufile_config config{"pub-key-1", "priv-secret-1", host.c_str(), "api.example.invalid", 0, "", 0};
        ASSERT_EQ(ufile_sdk_initialize(config, 0).code, 0);
        // The put runs on another thread so that one that hangs fails the test instead of blocking
        // it.
        std::future<ufile_error> put = std::async(std::launch::async, [&] {
            return ufile_put_file_by_filepath("orvo-scan", "orvo/upload-rs/1/2/3/4/a.jpg", "", path.c_str());
        });
        // Far beyond the 2 s the settings allow, on any machine.
        const bool ended = put.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the put is still running";
        // Read before the reset, which destroys the server and its counter.
        const int64_t sent = store->bytesSent();
        store.reset();  // ends a put that is still running
        const ufile_error e = put.get();
        EXPECT_FALSE(succeeded(e));
        // A put that ended only because its server went away has a code that says nothing about
        // the limits.
        if (ended)
            EXPECT_EQ(e.code, c.code) << e.message;
        // The bound is 64 MiB against the 2 GiB on offer. It counts what the server sent, so it
        // leaves room for data sitting in socket buffers.
        EXPECT_LT(sent, int64_t(64) << 20);
    }
}
