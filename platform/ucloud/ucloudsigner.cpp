/*
 * Builds the Authorization values for UFile and COS from small hash and encoding helpers over
 * OpenSSL. Both signers assemble a canonical text of the request and key an HMAC-SHA1 with the
 * secret, so the caller must send exactly the values it passes in. UFile signs once and encodes in
 * Base64; COS first derives a key bound to a time span, then signs a digest of the request and
 * writes it in hex. The functions share no mutable state of their own.
 */
#include "ucloudsigner.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>

namespace {

// OpenSSL's own clean-up at the end of the process frees its digests while
// the callers' upload threads may still be signing: a segmentation fault or
// a corrupted heap. Initialised when the code is loaded, before anything
// else can initialise it, without that clean-up; the system takes the memory
// back with the process.
struct OpenSslWithoutExitCleanup {
    OpenSslWithoutExitCleanup() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }
} openSslWithoutExitCleanup;

}  // namespace

namespace ucloud {

std::string hmacSha1(const std::string& key, const std::string& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(), out,
         &len);
    // Raw bytes, 20 for SHA-1, possibly with zeros among them, hence the explicit length.
    return std::string(reinterpret_cast<char*>(out), len);
}

std::string sha1(const std::string& data)
{
    unsigned char out[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
    return std::string(reinterpret_cast<char*>(out), sizeof(out));
}

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string base64(const std::string& bytes)
{
    // EVP_EncodeBlock also writes a closing zero, which needs the extra byte. For 20 input bytes
    // the buffer is 4 * 7 + 1 = 29; the call returns 28 and the resize cuts the zero off.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                            reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(size_t(n));
    return out;
}

std::string urlEncode(const std::string& text, bool keepSlash)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so bytes from 128 up give valid table indexes: 0xE4 becomes "%E4".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || (keepSlash && c == '/')) {
            out += char(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string ufileAuthorization(const std::string& publicKey, const std::string& privateKey,
                               const std::string& contentMd5, const std::string& contentType, const std::string& date,
                               const std::string& bucket, const std::string& key)
{
    // No x-ucloud- header is sent, so their canonical block is empty.
    std::string toSign = "PUT\n" + contentMd5 + "\n" + contentType + "\n" + date + "\n" + "/" + bucket + "/" + key;
    // The secret enters only as the HMAC key; the public key travels in clear.
    return "UCloud " + publicKey + ":" + base64(hmacSha1(privateKey, toSign));
}

std::string cosAuthorization(const std::string& secretId, const std::string& secretKey, int64_t start, int64_t end,
                             const std::string& path, const std::vector<std::pair<std::string, std::string>>& headers)
{
    std::vector<std::pair<std::string, std::string>> signedHeaders;
    for (const auto& h : headers) {
        std::string name = h.first;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // Slashes are encoded here as well: "image/jpeg" is signed as "image%2Fjpeg".
        signedHeaders.emplace_back(urlEncode(name), urlEncode(h.second));
    }
    // List and string must name the headers in the same sorted order, here content-length,
    // content-type, host.
    std::sort(signedHeaders.begin(), signedHeaders.end());
    std::string headerList, headerString;
    for (const auto& h : signedHeaders) {
        if (!headerList.empty()) {
            headerList += ';';
            headerString += '&';
        }
        headerList += h.first;
        headerString += h.first + "=" + h.second;
    }
    // The same span goes into the derived key, the string to sign and the header; a difference
    // would invalidate the signature.
    std::string keyTime = std::to_string(start) + ";" + std::to_string(end);
    // The 40 hex characters themselves, not the 20 bytes they stand for, are the key of the second
    // HMAC.
    std::string signKey = toHex(hmacSha1(secretKey, keyTime));
    // The empty line stands for the query parameters; there are none, which matches the empty
    // q-url-param-list below.
    std::string httpString = "put\n" + path + "\n\n" + headerString + "\n";
    std::string stringToSign = "sha1\n" + keyTime + "\n" + toHex(sha1(httpString)) + "\n";
    std::string signature = toHex(hmacSha1(signKey, stringToSign));
    return "q-sign-algorithm=sha1&q-ak=" + secretId + "&q-sign-time=" + keyTime + "&q-key-time=" + keyTime +
        "&q-header-list=" + headerList + "&q-url-param-list=&q-signature=" + signature;
}

}  // namespace ucloud
