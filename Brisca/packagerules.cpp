/*
 * Handles an update in two halves that share no state. The text half reads the server's reply,
 * builds the request and compares origins, and reports bad input as an empty value, an invalid URL
 * or false. The file half checks a signature over the whole package and unpacks it by walking the
 * archive twice, first only to check the entries, then to write them. Unpacking does not look at
 * the signature itself, so a caller that needs a signed package calls verifyPackageSignature
 * before unpackPackage.
 */
#include "packagerules.h"

#include "deviceio.h"
#include "uzipfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisca {

namespace {

constexpr int kEd25519KeySize = 32;
constexpr int kEd25519SignatureSize = 64;
constexpr int kChunk = 4096;

// Returns false so that a failing check can store its reason and leave in one statement; a null
// why drops the text.
bool fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

// A number or null under the name gives an empty string, just as a missing member does.
QString textMember(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? value.toString() : QString();
}

// An entry's DOS date and time, read as local time.
QDateTime dosDateTime(unsigned long dos)
{
    // Example: 0x5865528F gives year 44 + 1980 = 2024, month 3, day 5, and 10:20 with 15 * 2 = 30
    // seconds. Seconds are stored halved, so odd ones are lost. A zero field gives month 0 and day
    // 0, an invalid date that the caller tests for.
    const QDate date(int((dos >> 25) & 0x7f) + 1980, int((dos >> 21) & 0x0f), int((dos >> 16) & 0x1f));
    const QTime time(int((dos >> 11) & 0x1f), int((dos >> 5) & 0x3f), int(dos & 0x1f) * 2);
    return QDateTime(date, time, Qt::LocalTime);
}

// One pass over the archive: with write false only checks every entry.
// kind says why it failed.
bool walkArchive(const QString& zipPath, const QString& target, bool write, QString* why, UnpackFailure& kind)
{
    // Both passes run this same code, so an entry is judged by the same rules when it is checked
    // and when it is written. kind is set ahead of each group of steps, so that a plain return
    // already carries the right reason.
    QFile archiveFile(zipPath);
    DeviceArchive<UZipFile> zip(&archiveFile);
    kind = UnpackFailure::Unreadable;
    if (!zip.open())
        return fail(why, QStringLiteral("no zip archive"));
    std::vector<char> buffer(kChunk);
    while (zip.hasNextFile()) {
        std::string rawName;
        kind = UnpackFailure::Refused;
        if (!zip.nextFile(rawName))
            return fail(why, QStringLiteral("refused or unreadable entry"));
        // Backslashes become slashes before the name is split or tested for a folder, so "a\b.txt"
        // is treated as "a/b.txt".
        const QString name = QString::fromStdString(rawName).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (zip.entryIsLink())
            return fail(why, QStringLiteral("link entry ") + name);
        const bool isFolder = name.endsWith(QLatin1Char('/'));
        // The limit applies to each path part in its encoded form: NAME_MAX counts bytes, and one
        // character can take several.
        for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            if (QFile::encodeName(part).size() > NAME_MAX)
                return fail(why, QStringLiteral("name too long: ") + name.left(64));
        // The check pass ends here without reading the entry's data, so damaged contents show up
        // only in the writing pass.
        if (!write)
            continue;
        kind = UnpackFailure::WriteFailed;
        const QString path = target + QLatin1Char('/') + name;
        // The archive need not list a folder before its files: for "a/b.txt" the folder "a" is
        // made here first.
        const QString folder = isFolder ? path : QFileInfo(path).path();
        if (!QDir().mkpath(folder))
            return fail(why, QStringLiteral("cannot make folder ") + name);
        if (isFolder)
            continue;
        QFile out(path);
        // NewOnly: never through a link and never over an earlier entry.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(why, QStringLiteral("cannot create ") + name);
        for (;;) {
            const int n = zip.read(buffer.data(), kChunk);
            if (n < 0) {
                // A read error is the archive's fault and not the disk's, so the kind is changed
                // for this one return.
                kind = UnpackFailure::Unreadable;
                return fail(why, QStringLiteral("damaged entry ") + name);
            }
            if (n == 0)
                break;
            if (out.write(buffer.data(), n) != n)
                return fail(why, QStringLiteral("cannot write ") + name);
        }
        // The mask drops the set-id and sticky bits. Mode 0 means no permissions to apply, and the
        // file keeps those it was created with.
        const unsigned mode = zip.entryUnixMode() & 0777u;
        if (mode != 0 && ::fchmod(out.handle(), mode) != 0)
            return fail(why, QStringLiteral("cannot set mode of ") + name);
        // Buffered data must reach the file before the time is set, because a write during close()
        // would replace the time stamp with the current time.
        if (!out.flush())
            return fail(why, QStringLiteral("cannot write ") + name);
        const QDateTime stamp = dosDateTime(zip.entryDosDate());
        if (stamp.isValid())
            out.setFileTime(stamp, QFileDevice::FileModificationTime);
        out.close();
    }
    kind = UnpackFailure::None;
    return true;
}

}  // namespace

// A body that is no JSON object gives the default reply, with success false. If "object" is
// missing or of another type, toObject() yields an empty object and the three texts stay empty.
VersionReply parseVersionReply(const QByteArray& body)
{
    VersionReply reply;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return reply;
    const QJsonObject root = doc.object();
    const QJsonValue success = root.value(QStringLiteral("success"));
    // Only an integer counts: the boolean true and 1.5 do not.
    reply.success =
        success.isDouble() && std::trunc(success.toDouble()) == success.toDouble() && success.toDouble() != 0;
    const QJsonObject object = root.value(QStringLiteral("object")).toObject();
    reply.versionNumber = textMember(object, "version_number");
    reply.fileUrl = textMember(object, "file_url");
    reply.fileSignature = textMember(object, "file_signature");
    return reply;
}

QByteArray versionRequestBody(const QString& originalVersion)
{
    // Encoding keeps the version inside its field: "2.0+b" becomes "2.0%2Bb", while a bare "+"
    // would be read as a space and "&" would start a new field.
    return "versionNum=" + QUrl::toPercentEncoding(originalVersion) + "&softwareId=13";
}

QUrl versionRequestUrl(const QString& serverUrlUpdate)
{
    // The path is appended as plain text and the result is parsed strictly, so malformed input is
    // rejected and not repaired. The host test also catches an empty setting, which leaves only
    // the path.
    const QUrl url(serverUrlUpdate + QStringLiteral("/pemrin/iointerface_v2/getVersion"), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    return url;
}

bool sameOrigin(const QUrl& package, const QUrl& server)
{
    if (!package.isValid() || !server.isValid() || package.host().isEmpty())
        return false;
    const QString scheme = package.scheme().toLower();
    // Filling in the default port makes an https address without a port equal to one that says
    // 443.
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return scheme == server.scheme().toLower() && package.host().toLower() == server.host().toLower() &&
        package.port(defaultPort) == server.port(defaultPort);
}

QByteArray decodePublicKey(const QString& base64)
{
    // Without the abort option, illegal characters would be skipped and a mistyped key could still
    // decode to something. Here it decodes to nothing and fails the size test.
    const QByteArray raw = QByteArray::fromBase64(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return raw.size() == kEd25519KeySize ? raw : QByteArray();
}

bool verifyPackageSignature(const QString& file, const QByteArray& publicKey, const QString& signatureBase64,
                            QString* why)
{
    const QByteArray signature =
        QByteArray::fromBase64(signatureBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (signature.size() != kEd25519SignatureSize)
        return fail(why, QStringLiteral("no valid file_signature"));
    if (publicKey.size() != kEd25519KeySize)
        return fail(why, QStringLiteral("no valid public key"));
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(why, QStringLiteral("cannot open package"));
    struct stat st {};
    const void* data = nullptr;
    bool mapped = false;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        // Ed25519 is verified in one call over the complete message, so the file is mapped to give
        // that call one contiguous range. The mapping stays valid after the descriptor is closed.
        void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            ::madvise(map, size_t(st.st_size), MADV_SEQUENTIAL);
            data = map;
            mapped = true;
        }
    }
    ::close(fd);
    if (!mapped && st.st_size > 0)
        return fail(why, QStringLiteral("cannot map package"));
    // An empty file cannot be mapped; this byte gives the verifier a non-null pointer to go with
    // length 0.
    static const unsigned char kEmpty = 0;
    bool valid = false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                                size_t(publicKey.size()));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // The digest argument is null because Ed25519 does its own hashing; OpenSSL rejects a separate
    // digest for it.
    if (key && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1)
        valid = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()),
                                 size_t(signature.size()), data ? static_cast<const unsigned char*>(data) : &kEmpty,
                                 size_t(st.st_size)) == 1;
    // Both free functions accept null, so the path where a creation failed needs no branch. The
    // mapping is released only after the verifier has read it.
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    if (mapped)
        ::munmap(const_cast<void*>(data), size_t(st.st_size));
    return valid ? true : fail(why, QStringLiteral("signature does not match"));
}

bool removeTree(const QString& folder)
{
    std::error_code ec;
    const std::filesystem::path path(QFile::encodeName(folder).toStdString());
    // remove_all removes links themselves and never descends through them.
    std::filesystem::remove_all(path, ec);
    // Success is judged by what is left, not by remove_all's count, so a folder that never existed
    // also gives true.
    return !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool unpackPackage(const QString& zipPath, const QString& target, QString* why, UnpackFailure* failure)
{
    UnpackFailure ignored = UnpackFailure::None;
    UnpackFailure& kind = failure ? *failure : ignored;
    // The check pass runs before the target is touched, so an archive refused here leaves the
    // target as it was.
    if (!walkArchive(zipPath, target, false, why, kind))
        return false;
    kind = UnpackFailure::WriteFailed;
    if (!removeTree(target))
        return fail(why, QStringLiteral("cannot empty ") + target);
    if (!QDir().mkpath(target))
        return fail(why, QStringLiteral("cannot make ") + target);
    if (walkArchive(zipPath, target, true, why, kind))
        return true;
    // A half-written tree must not be taken for a complete package; why and kind keep the reason
    // from the failed walk.
    removeTree(target);
    return false;
}

}  // namespace brisca
