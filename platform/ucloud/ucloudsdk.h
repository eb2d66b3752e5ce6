#pragma once
// Our cloud-storage kit: puts local files into a bucket of UCloud UFile or
// Tencent Cloud COS with each provider's simple upload (one signed HTTP PUT
// of the whole file to the object's key), over libcurl.
//
// Calling order: set_upload_company, ufile_sdk_initialize, any number of
// ufile_put_file_by_filepath (from any thread, also several at once),
// ufile_sdk_cleanup. Nothing is logged; no key leaves the process except as
// a signature.
//
// A put ends within the suite's transfer limits, read from config.ini at
// each put ([network] requestDeadline, lowSpeedLimit, lowSpeedTime): an
// overall deadline and a low-speed limit, so a store that stalls or trickles
// never holds its caller for ever. The store's answer is read up to 1 MiB.
//
// Where a put goes:
// - UFile: <file host>, e.g. "cn-bj.ufileos.com"; the object is
//   https://<bucket>.<file host>/<key>.
// - COS: the bucket is "<name>-<appid>" (the appid is appended when
//   missing); the file host is "cos.<region>.myqcloud.com", or a domain that
//   becomes "cos.<region>.<domain>", or empty for "myqcloud.com".
// A file host that names a scheme ("http://localhost:8080") is used as it
// stands, the bucket still in front of its host name.
#include <cstdint>

#if defined(UCLOUD_BUILDING)
#define UCLOUD_API __attribute__((visibility("default")))
#else
#define UCLOUD_API
#endif

// Passed by value to ufile_sdk_initialize; the kit copies the texts.
struct ufile_config {
    const char* public_key;   // UFile public key; COS SecretId
    const char* private_key;  // UFile private key; COS SecretKey
    const char* file_host;
    const char* bucket_host;  // the provider's management host; not used by puts
    long long appid;          // COS application id; 0 when none
    const char* region;
    int reserved;
};

// code: 0, or the 2xx status of the store, is success; any other value is a
// failure: the store's status (403 a refused signature, 404 no such bucket,
// ...) or one of the negative codes below. message is a constant text.
struct ufile_error {
    int code;
    const char* message;
};

enum {
    UFILE_ERROR_NOT_INITIALIZED = -1,  // no initialisation, or one without keys
    UFILE_ERROR_BAD_ARGUMENT = -2,     // empty bucket, key or path
    UFILE_ERROR_FILE = -3,             // the file cannot be read
    UFILE_ERROR_NETWORK = -4,          // the store could not be reached
    UFILE_ERROR_TIMEOUT = -5,          // the store stopped answering, or the put took too long
    UFILE_ERROR_REPLY_TOO_LONG = -6,   // the store answered far more than a status
};

extern "C" {
// 0 chooses UFile, 1 COS; returns 0, or -1 for another value (then the
// choice stays as it was).
UCLOUD_API int set_upload_company(int company);
// Keeps a copy of the configuration for later puts. Fails (and keeps
// nothing) without a public and a private key, or without a file host for UFile.
UCLOUD_API ufile_error ufile_sdk_initialize(ufile_config config, int flags);
// Puts the file at file_path as object key of bucket. An empty mime_type
// is chosen from the key's extension.
UCLOUD_API ufile_error ufile_put_file_by_filepath(const char* bucket, const char* key, const char* mime_type,
                                                  const char* file_path);
// Forgets the configuration; later puts fail until the next initialisation.
UCLOUD_API void ufile_sdk_cleanup();
}
