// How much memory the updater needs for a big package: downloads a package
// of the given size from the stand-in server with the real updater program
// and prints its peak resident memory (not part of the tests).
//   update_bench [--mb 200] [--signed]
#include "markingroutes.h"
#include "standinserver.h"
#include "updatesupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <minizip/zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace updatetest;

namespace {

// One stored entry of `megabytes` MB, written a megabyte at a time.
bool writeBigPackage(const QString& path, int megabytes)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    zip_fileinfo info{};
    // The two zeros before the last argument are the method and the level, so the data goes in
    // uncompressed. The final 1 turns on zip64, which an entry of 4 GB or more needs.
    bool ok = zipOpenNewFileInZip64(zip, "data/big.bin", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1) == ZIP_OK;
    QByteArray block(1 << 20, '\0');
    for (int i = 0; ok && i < megabytes; ++i) {
        // Each group of four bytes gets its own offset in the block, then its first byte becomes
        // the number of the megabyte. On a little-endian machine the group at 0x1234 in megabyte 5
        // reads 05 12 00 00. Neighbouring megabytes therefore differ; the pattern repeats after
        // 256 of them.
        for (int j = 0; j < block.size(); j += 4)
            std::memcpy(block.data() + j, &j, 4), block[j] = char(i);
        ok = zipWriteInFileInZip(zip, block.constData(), unsigned(block.size())) == ZIP_OK;
    }
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    // zipClose stands first in the condition so that the handle is released even when an earlier
    // step failed.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int megabytes = 200;
    bool sign = false;
    for (int i = 1; i < argc; ++i) {
        // A trailing --mb without a number fails the second test and is ignored, leaving 200.
        if (std::strcmp(argv[i], "--mb") == 0 && i + 1 < argc)
            megabytes = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--signed") == 0)
            sign = true;
    }
    QTemporaryDir dir;
    const QString install = dir.filePath(QStringLiteral("install"));
    const QString package = dir.filePath(QStringLiteral("package.zip"));
    QDir().mkpath(install);
    if (!writeBigPackage(package, megabytes)) {
        std::fprintf(stderr, "update_bench: cannot write the package\n");
        return 1;
    }
    SigningKey key;
    standin::StandInServer server;
    if (!server.start())
        return 1;
    // The reply needs the server's address and the package's signature, so the server must be
    // started and the package fully written before this route is made.
    server.setRoute(standin::makeRoute(
        "POST", "/pemrin/iointerface_v2/getVersion",
        "{\"success\":1,\"object\":{\"version_number\":\"2.0.0\",\"file_url\":\"" + server.baseUrl() +
            "/update/package.zip\"" +
            (sign ? ",\"file_signature\":\"" + key.signFileBase64(package).toStdString() + "\"" : std::string()) +
            "}}"));
    standin::Route route;
    route.method = "GET";
    route.path = "/update/package.zip";
    route.file = package.toStdString();
    server.setRoute(route);
    QFile::copy(QStringLiteral(BRISCA_PROGRAM), install + QStringLiteral("/Brisca"));
    writeFile(install + QStringLiteral("/Pellan"), "#!/bin/sh\nexit 0\n", true);
    QByteArray ini =
        "[GLOBAL]\nserver_url_update=" + QByteArray::fromStdString(server.baseUrl()) + "\nclient_version=1.0.0\n";
    // The signature in the reply and the public key in the settings depend on the same flag, so a
    // run has both or neither.
    if (sign)
        ini += "update_public_key=" + key.publicKeyBase64().toLatin1() + "\n";
    writeFile(install + QStringLiteral("/config.ini"), ini);

    QElapsedTimer clock;
    clock.start();
    // Encoded before the fork, which leaves the child only its environment to set and the program
    // to start. If that start fails, the child ends with 127, which shows up as the updater's exit
    // code.
    const QByteArray program = QFile::encodeName(install + QStringLiteral("/Brisca"));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(program.constData(), program.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Sampled while it runs: the anonymous (heap) part of its memory apart
    // from file pages it maps, which the kernel can drop at any time.
    long peakAnonKb = 0, peakFileKb = 0;
    int status = 0;
    struct rusage usage {};
    // With WNOHANG the call returns 0 while the child runs. Once the child has ended it reaps it
    // and fills status and usage, so the printed peak comes from the kernel's own record and
    // doesn't depend on the 5 ms sampling.
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        QFile file(QStringLiteral("/proc/%1/status").arg(pid));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                // simplified() turns tabs and runs of blanks into single spaces, so the name is
                // parts[0] and the number of kB is parts[1].
                const QList<QByteArray> parts = line.simplified().split(' ');
                if (parts.size() >= 2 && parts[0] == "RssAnon:")
                    peakAnonKb = std::max(peakAnonKb, parts[1].toLong());
                else if (parts.size() >= 2 && parts[0] == "RssFile:")
                    peakFileKb = std::max(peakFileKb, parts[1].toLong());
            }
        }
        ::usleep(5000);
    }
    const double seconds = clock.elapsed() / 1000.0;
    // The cast comes before the shift so that 2048 MB and more don't overflow an int; 200 MB gives
    // 209715200 bytes. A missing file has size 0 and counts as not whole.
    const bool unpacked = QFile(install + QStringLiteral("/update/data/big.bin")).size() == qint64(megabytes) << 20;
    std::printf("package %d MB (%s), updater exit %d, unpacked %s, %.1f s\n", megabytes,
                sign ? "signed, verified" : "not signed", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                unpacked ? "whole" : "NOT whole", seconds);
    std::printf("peak resident memory of the updater: %.1f MB (target: under 100 MB)\n", usage.ru_maxrss / 1024.0);
    std::printf("  sampled peaks: %.1f MB anonymous, %.1f MB file pages (the package mapped for its check)\n",
                peakAnonKb / 1024.0, peakFileKb / 1024.0);
    // ru_maxrss is in kB on Linux, so the limit is 102400. The updater's exit code is only
    // printed; it doesn't decide the result.
    return unpacked && usage.ru_maxrss < 100 * 1024 ? 0 : 1;
}
