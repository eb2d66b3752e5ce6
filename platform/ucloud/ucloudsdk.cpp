/*
 * Turns a local file into one signed HTTP PUT through libcurl. ufile_sdk_initialize builds a
 * Config and publishes it in current; each put takes its own reference under stateLock and then
 * works without the lock. The inner put derives host, URL and headers from that Config, has the
 * provider's signature computed over the same values, sends the file and maps the outcome to a
 * ufile_error. The exported functions that allocate catch exceptions, so none of theirs crosses
 * the C interface.
 */
#include "ucloudsdk.h"

#include "settingskeys.h"
#include "ucloudsigner.h"

#include <curl/curl.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

enum Company { COMPANY_UFILE = 0, COMPANY_COS = 1 };

// A store that cannot be reached in this long is given up on; the callers
// try once more. How long a put may take in all, and how slow it may be, are
// the suite's transfer limits of config.ini.
constexpr long kConnectTimeoutSeconds = 30;
// A store's answer to a put is a short status text; more is not read.
constexpr curl_off_t kReplyLimit = 1 << 20;
// COS signatures are made valid a little before now, for clocks that differ.
constexpr int64_t kCosValidBefore = 60;
// With now at 1000000 the signature holds from 999940 to 1003600.
constexpr int64_t kCosValidFor = 3600;

// Owns its texts, so the caller's buffers may go once initialisation returns.
struct Config {
    int company = COMPANY_UFILE;
    std::string publicKey;
    std::string privateKey;
    std::string fileHost;
    std::string region;
    long long appid = 0;
};

// Guards chosenCompany and current. The Config behind current is not changed after publishing, so
// readers need the lock only to copy the pointer.
std::mutex stateLock;
int chosenCompany = COMPANY_UFILE;
std::shared_ptr<const Config> current;

// Only the pointer is stored, so message must be a text that outlives the call, such as a literal.
ufile_error result(int code, const char* message)
{
    return ufile_error{code, message};
}

// Building a std::string from null is undefined, so a null field from a C caller becomes an empty
// text.
std::string text(const char* s)
{
    return s ? std::string(s) : std::string();
}

bool hasScheme(const std::string& host)
{
    return strncasecmp(host.c_str(), "http://", 7) == 0 || strncasecmp(host.c_str(), "https://", 8) == 0;
}

// The endpoint under which buckets are hosts, with its scheme.
std::string endpointOf(const Config& c)
{
    // put adds the slash before the key itself, so trailing ones are dropped here.
    std::string host = c.fileHost;
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    // A host with a scheme skips the COS rules below: no region is put in front.
    if (hasScheme(host))
        return host;
    if (c.company == COMPANY_COS) {
        if (host.empty())
            host = "myqcloud.com";
        // Region "ap-beijing" with an empty host gives "cos.ap-beijing.myqcloud.com"; a host
        // already starting with "cos." is kept as it is.
        if (host.compare(0, 4, "cos.") != 0)
            host = "cos." + c.region + "." + host;
    }
    return "https://" + host;
}

// With appid 125, "photos" becomes "photos-125" and "photos-125" stays. A name that is nothing but
// the suffix still gets it appended.
std::string cosBucket(const Config& c, const std::string& bucket)
{
    if (c.appid == 0)
        return bucket;
    std::string suffix = "-" + std::to_string(c.appid);
    if (bucket.size() > suffix.size() && bucket.compare(bucket.size() - suffix.size(), suffix.size(), suffix) == 0)
        return bucket;
    return bucket + suffix;
}

std::string mimeOf(const std::string& key)
{
    // A plain array: nothing to destroy at the end of the process, while
    // the callers' threads may still be putting files.
    struct MimeType {
        const char* extension;
        const char* type;
    };
    static constexpr MimeType types[] = {
        {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},       {".png", "image/png"},
        {".tif", "image/tiff"},      {".tiff", "image/tiff"},       {".bmp", "image/bmp"},
        {".gif", "image/gif"},       {".json", "application/json"}, {".txt", "text/plain"},
        {".zip", "application/zip"}, {".pdf", "application/pdf"},
    };
    // The dot must lie in the last path part: "a/scan.JPG" gives image/jpeg, while "v1.2/scan" has
    // a slash after its dot and falls through to the general type.
    size_t dot = key.rfind('.');
    if (dot != std::string::npos && key.find('/', dot) == std::string::npos) {
        std::string ext = key.substr(dot);
        for (const MimeType& t : types)
            if (strcasecmp(ext.c_str(), t.extension) == 0)
                return t.type;
    }
    return "application/octet-stream";
}

// RFC 1123 date in English whatever the process locale is.
std::string httpDate(time_t now)
{
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm t;
    // The reentrant form is needed because puts run on several threads. Time 0 gives "Thu, 01 Jan
    // 1970 00:00:00 GMT".
    gmtime_r(&now, &t);
    char buf[64];
    snprintf(buf, sizeof(buf), "%s, %02d %s %04d %02d:%02d:%02d GMT", days[t.tm_wday], t.tm_mday, months[t.tm_mon],
             t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

size_t readFile(char* buffer, size_t size, size_t count, void* user)
{
    // An element size of 1 makes fread return bytes, the count libcurl expects.
    return fread(buffer, 1, size * count, static_cast<FILE*>(user));
}

// Counts the reply and drops it; a reply longer than kReplyLimit ends the put.
size_t discard(char*, size_t size, size_t count, void* user)
{
    auto* received = static_cast<curl_off_t*>(user);
    *received += curl_off_t(size * count);
    // Any count other than the one offered makes libcurl abort the transfer. Exactly kReplyLimit
    // bytes still pass, and the total stays above the limit after an abort so that put can
    // recognise the cause.
    return *received > kReplyLimit ? 0 : size * count;
}

// Has no destructor that shuts libcurl down, so threads still putting at process exit keep a
// working library.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

ufile_error put(const Config& c, const std::string& bucketName, std::string key, const std::string& mimeType,
                const std::string& path)
{
    // "/a/b.jpg" is stored as "a/b.jpg", and URL and signature both use the shortened key. A key
    // of slashes only ends up empty and is refused.
    while (!key.empty() && key.front() == '/')
        key.erase(0, 1);
    if (key.empty())
        return result(UFILE_ERROR_BAD_ARGUMENT, "empty object key");

    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return result(UFILE_ERROR_FILE, "file cannot be read");
    // Closes the file on every way out; it must live past curl_easy_perform, which reads from it.
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, fclose);
    struct stat st;
    // Asking the open handle, not the path, ties the size to the very file being read. A directory
    // can be opened with fopen on some systems, hence the check for a regular file.
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))
        return result(UFILE_ERROR_FILE, "file cannot be read");

    std::string bucket = c.company == COMPANY_COS ? cosBucket(c, bucketName) : bucketName;
    std::string endpoint = endpointOf(c);
    size_t hostStart = endpoint.find("://") + 3;
    std::string scheme = endpoint.substr(0, hostStart);
    std::string host = bucket + "." + endpoint.substr(hostStart);
    // Only the URL carries the encoded key, "a b/c.jpg" as "a%20b/c.jpg"; the signers below get it
    // unencoded.
    std::string url = scheme + host + "/" + ucloud::urlEncode(key, true);
    std::string contentType = mimeType.empty() ? mimeOf(key) : mimeType;
    std::string length = std::to_string((long long)st.st_size);

    // Host and Content-Type are set by hand so that what is sent equals what is signed.
    std::vector<std::string> headers = {"Host: " + host, "Content-Type: " + contentType};
    time_t now = time(nullptr);
    if (c.company == COMPANY_COS) {
        headers.push_back("Authorization: " +
                          ucloud::cosAuthorization(
                              c.publicKey, c.privateKey, int64_t(now) - kCosValidBefore, int64_t(now) + kCosValidFor,
                              "/" + key, {{"Host", host}, {"Content-Type", contentType}, {"Content-Length", length}}));
    } else {
        // One date text serves both header and signature; formatting the time twice could straddle
        // a second and break the match.
        std::string date = httpDate(now);
        headers.push_back("Date: " + date);
        headers.push_back("Authorization: " +
                          ucloud::ufileAuthorization(c.publicKey, c.privateKey, "", contentType, date, bucket, key));
    }
    // An empty value removes the "Expect: 100-continue" header, with which libcurl would wait for
    // the store's go-ahead before sending the body.
    headers.push_back("Expect:");

    const settings::NetworkLimits limits = settings::readNetworkLimits();
    // Runs once, at the first put, even when several threads arrive together, and has to come
    // before curl_easy_init.
    static CurlGlobal global;
    CURL* curl = curl_easy_init();
    if (!curl)
        return result(UFILE_ERROR_NETWORK, "no transfer handle");
    curl_slist* list = nullptr;
    // libcurl copies each text but not the list, which therefore is freed only after the transfer.
    for (const auto& h : headers)
        list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readFile);
    curl_easy_setopt(curl, CURLOPT_READDATA, file);
    // Gives the Content-Length that the COS signature covers; without a size libcurl would send
    // the body in chunks.
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(st.st_size));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_off_t received = 0;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    // Refuses a reply whose announced length is too big before reading it; discard handles those
    // that announce none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, kReplyLimit);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl's timeouts from using signals, which do not suit a process with many threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // A store that stalls, or trickles a byte now and then, holds no caller
    // for ever.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(limits.deadlineSeconds));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, long(limits.lowSpeedBytes));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(limits.lowSpeedSeconds));
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);

    if (rc == CURLE_OPERATION_TIMEDOUT)
        return result(UFILE_ERROR_TIMEOUT, "the store stopped answering");
    // Must precede the general check: an abort by discard arrives as a write error and would
    // otherwise be reported as a store out of reach.
    if (received > kReplyLimit || rc == CURLE_FILESIZE_EXCEEDED)
        return result(UFILE_ERROR_REPLY_TOO_LONG, "the store's reply is too long");
    if (rc != CURLE_OK)
        return result(UFILE_ERROR_NETWORK, "the store could not be reached");
    // A 204 gives 2 and succeeds; a 403 gives 4. Redirects are not followed, so a 301 counts as a
    // refusal too.
    if (status / 100 == 2)
        return result(int(status), "ok");
    return result(int(status), "refused by the store");
}

}  // namespace

extern "C" {

// Takes effect at the next ufile_sdk_initialize; a configuration already published keeps its
// provider.
int set_upload_company(int company)
{
    if (company != COMPANY_UFILE && company != COMPANY_COS)
        return -1;
    std::lock_guard<std::mutex> lock(stateLock);
    chosenCompany = company;
    return 0;
}

ufile_error ufile_sdk_initialize(ufile_config config, int)
{
    try {
        auto c = std::make_shared<Config>();
        std::lock_guard<std::mutex> lock(stateLock);
        c->company = chosenCompany;
        c->publicKey = text(config.public_key);
        c->privateKey = text(config.private_key);
        c->fileHost = text(config.file_host);
        c->region = text(config.region);
        c->appid = config.appid;
        if (c->publicKey.empty() || c->privateKey.empty())
            return result(UFILE_ERROR_NOT_INITIALIZED, "no access keys");
        if (c->company == COMPANY_UFILE && c->fileHost.empty())
            return result(UFILE_ERROR_NOT_INITIALIZED, "no file host");
        // The region matters only where endpointOf has to build the "cos.<region>." part itself.
        if (c->company == COMPANY_COS && c->region.empty() && !hasScheme(c->fileHost) &&
            c->fileHost.compare(0, 4, "cos.") != 0)
            return result(UFILE_ERROR_NOT_INITIALIZED, "no region");
        // Reached only after all checks, so a failed call leaves an earlier configuration in use.
        current = std::move(c);
        return result(0, "ok");
    } catch (...) {
        return result(UFILE_ERROR_NOT_INITIALIZED, "out of memory");
    }
}

ufile_error ufile_put_file_by_filepath(const char* bucket, const char* key, const char* mime_type,
                                       const char* file_path)
{
    try {
        if (!bucket || !*bucket || !key || !*key || !file_path || !*file_path)
            return result(UFILE_ERROR_BAD_ARGUMENT, "empty bucket, key or path");
        // This reference keeps the Config alive if cleanup or a new initialisation happens during
        // the put, and releasing the lock first lets puts run side by side.
        std::shared_ptr<const Config> c;
        {
            std::lock_guard<std::mutex> lock(stateLock);
            c = current;
        }
        if (!c)
            return result(UFILE_ERROR_NOT_INITIALIZED, "not initialised");
        return put(*c, bucket, key, text(mime_type), file_path);
    } catch (...) {
        return result(UFILE_ERROR_NETWORK, "out of memory");
    }
}

void ufile_sdk_cleanup()
{
    std::lock_guard<std::mutex> lock(stateLock);
    // Drops only the shared reference; puts already running finish with their own.
    current.reset();
}

}  // extern "C"
