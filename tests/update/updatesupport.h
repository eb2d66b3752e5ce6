#pragma once
// What the update tests share: zip archives made entry by entry (names and
// attributes a packer would refuse to write), Ed25519 keys and signatures,
// temporary installations with stub programs, and a snapshot of a folder to
// tell whether anything in it changed.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace updatetest {

struct ZipEntry {
    QByteArray name;
    QByteArray data;
    unsigned unixMode = 0100644;  // with the file type bits; 0120777 makes a link
};
bool writeZip(const QString& path, const std::vector<ZipEntry>& entries);

class SigningKey {
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;
    QString publicKeyBase64() const;
    QString signBase64(const QByteArray& data) const;
    QString signFileBase64(const QString& path) const;

private:
    void* key_ = nullptr;
};

QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& data, bool executable = false);

// Relative path -> content and permission bits of every file and link below
// folder, folders listed too; the folders named in skip are left out.
QMap<QString, QByteArray> snapshot(const QString& folder, const QStringList& skip = {});

// Waits, handling events, until done() or timeoutMs passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Starts program with arguments and extra environment entries; returns the
// process id or -1. The child's standard output goes to /dev/null.
qint64 spawn(const QString& program, const QStringList& args, const QStringList& env = {});
// Whether the process has ended (and reaps it), waiting at most timeoutMs.
bool ended(qint64 pid, int timeoutMs, int* exitCode = nullptr);

}  // namespace updatetest
