/*
 * Builds the inputs of an update test, runs programs and records what a folder holds. Archives are
 * written straight through minizip and signatures come from a fresh Ed25519 key for each
 * SigningKey, so a test can sign a file it has just written and hand out the matching public key.
 * A process started by spawn has to be collected with ended, which works only from the same parent
 * process. Two snapshots of a folder compare equal when paths, modes, file contents and link
 * targets are the same.
 */
#include "updatesupport.h"

#include "waitevents.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <minizip/zip.h>
#include <openssl/evp.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace updatetest {

// Names go in as given, up to their first null byte. After a failure the remaining entries are
// skipped, but the archive is still closed and the result is false.
bool writeZip(const QString& path, const std::vector<ZipEntry>& entries)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info{};
        // Months count from 0 here, so 5 is June.
        info.tmz_date = {0, 30, 10, 15, 5, 2024};  // 2024-06-15 10:30:00
        // The upper 16 bits of the external attributes carry the Unix mode: 0100644 is 0x81A4 and
        // becomes 0x81A40000.
        info.external_fa = uLong(entry.unixMode) << 16;
        // The high byte 3 names Unix as the creating system, which tells a reader that the
        // attributes hold a Unix mode; the low byte 20 is format version 2.0.
        const uLong madeOnUnix = (3u << 8) | 20u;
        // The data is stored uncompressed. Flag 0x800 marks the name as UTF-8.
        ok = ok &&
            zipOpenNewFileInZip4_64(zip, entry.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0,
                                    -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, madeOnUnix, 0x800,
                                    0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, entry.data.constData(), unsigned(entry.data.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

SigningKey::SigningKey()
{
    key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
}

SigningKey::~SigningKey()
{
    // The key is held as void*, so the header needs no OpenSSL types. Copying is deleted, so a key
    // is freed once.
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

QString SigningKey::publicKeyBase64() const
{
    // The bare 32 key bytes without any ASN.1 wrapping, which makes 44 base64 characters.
    unsigned char raw[32];
    size_t size = sizeof raw;
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(key_), raw, &size);
    return QString::fromLatin1(QByteArray(reinterpret_cast<char*>(raw), int(size)).toBase64());
}

QString SigningKey::signBase64(const QByteArray& data) const
{
    unsigned char signature[64];
    size_t size = sizeof signature;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so the digest argument has to be null and the data must be
    // signed in one call instead of piece by piece.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_));
    EVP_DigestSign(ctx, signature, &size, reinterpret_cast<const unsigned char*>(data.constData()),
                   size_t(data.size()));
    EVP_MD_CTX_free(ctx);
    return QString::fromLatin1(QByteArray(reinterpret_cast<char*>(signature), int(size)).toBase64());
}

QString SigningKey::signFileBase64(const QString& path) const
{
    return signBase64(readFile(path));
}

// An unreadable file and an empty one both give an empty array, so signFileBase64 on a missing
// path signs empty data.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data, bool executable)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return false;
    file.close();
    // The execute bits are added to the present ones; without the flag an existing file keeps its
    // mode.
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return true;
}

QMap<QString, QByteArray> snapshot(const QString& folder, const QStringList& skip)
{
    QMap<QString, QByteArray> out;
    QDir root(folder);
    // Hidden adds dot files and System adds broken links and special files. Links to folders are
    // listed but not entered.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = root.relativeFilePath(path);
        bool skipped = false;
        // The slash keeps the match to whole names: skipping "update" drops "update/a" but keeps
        // "update2".
        for (const QString& s : skip)
            skipped = skipped || rel == s || rel.startsWith(s + QLatin1Char('/'));
        if (skipped)
            continue;
        // lstat describes a link itself, where stat would follow it. The value starts with the
        // octal mode including type bits, such as "100644:" before a file's content.
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QByteArray value = QByteArray::number(uint(st.st_mode), 8) + ":";
        if (S_ISLNK(st.st_mode))
            value += QFile::encodeName(it.fileInfo().symLinkTarget());
        else if (S_ISREG(st.st_mode))
            value += readFile(path);
        out.insert(rel, value);
    }
    return out;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    return testwait::waitUntilEvents(done, timeoutMs);
}

qint64 spawn(const QString& program, const QStringList& args, const QStringList& env)
{
    // store and envStore own the bytes that argv and envp point to, so both must live until
    // posix_spawn returns.
    std::vector<QByteArray> store;
    store.push_back(QFile::encodeName(program));
    for (const QString& a : args)
        store.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStore;
    // The child inherits this process's environment; extra entries are appended and don't replace
    // an inherited one of the same name.
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    for (const QString& e : env)
        envStore.push_back(e.toUtf8());
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // There is no PATH search, so program has to be a path. Errors come back as the return value,
    // not in errno.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool ended(qint64 pid, int timeoutMs, int* exitCode)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_t(pid), &status, WNOHANG);
        if (r == pid_t(pid)) {
            // A process killed by a signal reports 128 plus its number, as shells do: signal 9
            // gives 137.
            if (exitCode)
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        // A negative result means there is no such child, which is also the case once it was
        // reaped, so a second call returns false. After a timeout the process is left running and
        // can be waited for again.
        if (r < 0 || clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

}  // namespace updatetest
