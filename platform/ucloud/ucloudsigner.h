#pragma once
// The request signatures of the two providers' simple upload (PUT Object).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ucloud {

std::string hmacSha1(const std::string& key, const std::string& data);
std::string sha1(const std::string& data);
std::string toHex(const std::string& bytes);
std::string base64(const std::string& bytes);
// Percent-encodes everything but A-Z a-z 0-9 - _ . ~ (upper-case hex);
// keepSlash leaves "/" as it is (for paths).
std::string urlEncode(const std::string& text, bool keepSlash = false);

// UFile: "UCloud <public key>:<Base64 HMAC-SHA1 of the string to sign>", the
// string being "PUT\n" + Content-MD5 + "\n" + Content-Type + "\n" + Date +
// "\n" + the x-ucloud- headers + "/" + bucket + "/" + key.
std::string ufileAuthorization(const std::string& publicKey, const std::string& privateKey,
                               const std::string& contentMd5, const std::string& contentType, const std::string& date,
                               const std::string& bucket, const std::string& key);

// COS: the q-sign-algorithm=sha1&... header over the signed headers (names in
// any case; they are lower-cased and sorted), valid from start to end (Unix
// seconds). path is "/" + the object key, not encoded.
std::string cosAuthorization(const std::string& secretId, const std::string& secretKey, int64_t start, int64_t end,
                             const std::string& path, const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace ucloud
