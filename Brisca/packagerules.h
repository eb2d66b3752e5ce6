#pragma once
// The updater's checks and steps that need no window: reading the version
// reply, the origin rule for the package address, the package's signature and
// unpacking it. Used on the dialog's thread.
#include <QByteArray>
#include <QString>
#include <QUrl>

namespace brisca {

struct VersionReply {
    bool success = false;   // "success" is an integer other than 0
    QString versionNumber;  // object.version_number; empty when missing or not text
    QString fileUrl;        // object.file_url
    QString fileSignature;  // object.file_signature (base64), when the server signs
};

VersionReply parseVersionReply(const QByteArray& body);

// The form body "versionNum=<v>&softwareId=13", the version percent-encoded.
QByteArray versionRequestBody(const QString& originalVersion);

// The version request's address, or an invalid URL when serverUrlUpdate is
// no absolute http(s) address.
QUrl versionRequestUrl(const QString& serverUrlUpdate);

// The package may come only from the scheme, host and port of the update server.
bool sameOrigin(const QUrl& package, const QUrl& server);

// The Ed25519 public key of a setting: base64 of the 32 raw bytes. Empty
// when the text is not such a key.
QByteArray decodePublicKey(const QString& base64);

// Checks the Ed25519 signature (base64 of 64 bytes) of the whole file with
// the raw 32-byte public key. The file is mapped, not read into memory.
bool verifyPackageSignature(const QString& file, const QByteArray& publicKey, const QString& signatureBase64,
                            QString* why);

// Removes a folder tree without following a link inside it; a link named
// `folder` itself is removed as a link. True when nothing is left.
bool removeTree(const QString& folder);

// Why an archive was not unpacked: it is no readable archive (Unreadable),
// an entry may not be written (Refused), or writing failed (WriteFailed).
enum class UnpackFailure { None, Unreadable, Refused, WriteFailed };

// Unpacks the zip archive into target, which it first empties (a folder left
// by an earlier run must not carry stale files into the installation). Every
// entry is checked before anything is written: a name that leads out of the
// target, a name too long to keep or a link entry fails the whole archive, and
// on any failure the target is removed again. Files keep the archive's time
// stamps and, for an archive made on Unix, their permission bits except
// set-id and sticky bits.
bool unpackPackage(const QString& zipPath, const QString& target, QString* why, UnpackFailure* failure = nullptr);

}  // namespace brisca
