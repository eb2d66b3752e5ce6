/*
 * Replaces an installation's files with those of its update folder in stages, so that a failure at
 * any stage can be undone. run derives the paths from the program's own folder, polls until two
 * shared blocks are free, and lets replaceTree do the file work. replaceTree keeps lists of what
 * it has made, staged and swapped, and its rollback reads them to undo that work. Only after a
 * successful replacement are the update folder removed, the version written to config.ini and the
 * program's own folder deleted, in that order. Failures travel as false plus a text in why, which
 * run logs.
 */
#include "pellancore.h"

#include "installfolder.h"
#include "platform/qsharedblock.h"
#include "settingskeys.h"
#include "updatekit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace pellan {

namespace {

// Appended to the full target path, so bin/tool is staged as bin/tool.pellan-new: same folder,
// same file system, which rename needs.
const char* const kNewSuffix = ".pellan-new";
constexpr qint64 kMaxVersionBytes = 256;
const char* const kOldSuffix = ".pellan-old";

// Returns false so that a caller can report and leave in one statement; why may be null.
bool fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

std::string native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Reads errno as it stands, so call it before any cleanup that could overwrite it.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Copies source to a new file target (mode of the source without set-id
// bits), through no link, and syncs it.
bool copyFile(const std::string& source, const std::string& target, QString* why)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return fail(why, QStringLiteral("cannot read %1: %2").arg(QString::fromStdString(source), errnoText()));
    struct stat st {};
    ::fstat(in, &st);
    ::unlink(target.c_str());
    // O_EXCL makes the open fail if something reappears under the name after the unlink. The umask
    // may narrow the mode given here, so fchmod sets it again once the data is written.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        // Taken before close, which may change errno.
        const QString text = errnoText();
        ::close(in);
        return fail(why, QStringLiteral("cannot write %1: %2").arg(QString::fromStdString(target), text));
    }
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0)
            break;
        // Anything but a complete write of the block ends the copy as failed.
        if (n < 0 || ::write(out, buffer.data(), size_t(n)) != n) {
            ok = false;
            break;
        }
    }
    const QString text = errnoText();
    // The data is synced before the caller renames the file into place, so that a crash does not
    // leave a target with missing content.
    ok = ok && ::fchmod(out, st.st_mode & 0777) == 0 && ::fsync(out) == 0;
    ::close(in);
    // A delayed write error may show up only at close, so its result counts too.
    if (::close(out) != 0)
        ok = false;
    if (!ok) {
        ::unlink(target.c_str());
        return fail(why, QStringLiteral("cannot write %1: %2").arg(QString::fromStdString(target), text));
    }
    return true;
}

// Paths are relative to the update folder, so the same text can be joined to the source and to the
// target.
struct Plan {
    std::vector<std::string> folders;  // relative, parents first
    std::vector<std::string> files;    // relative
};

// Lists the package without touching the installation. The walk reports a folder before its
// content ("a", then "a/b"), which gives Plan its parents-first order. One link or special file
// refuses the whole package.
bool planTree(const fs::path& source, Plan& plan, QString* why)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(source, fs::directory_options::none, ec), end;
    if (ec)
        return fail(why, QStringLiteral("cannot read the update folder"));
    for (; it != end; it.increment(ec)) {
        if (ec)
            return fail(why, QStringLiteral("cannot read the update folder"));
        // Looks at the entry itself; a status that followed links would let a link to a file pass
        // as a regular file.
        const fs::file_status st = it->symlink_status();
        const std::string rel = fs::relative(it->path(), source).string();
        if (fs::is_symlink(st))
            return fail(why, QStringLiteral("link in the package: ") + QString::fromStdString(rel));
        if (fs::is_directory(st))
            plan.folders.push_back(rel);
        else if (fs::is_regular_file(st))
            plan.files.push_back(rel);
        else
            return fail(why, QStringLiteral("not a file: ") + QString::fromStdString(rel));
    }
    return true;
}

}  // namespace

// Says that the update failed because files could not be replaced, that the old ones are restored,
// and that the client should be closed and the update run again. run also shows it when the wait
// timed out; the exact reason goes to the log.
QString failureText()
{
    return QStringLiteral("客户端更新失败：有文件无法替换，已恢复原有文件。请关闭客户端后重新运行更新。");
}

// Works in passes: plan, make folders, stage all new files, swap them in, drop the second names.
// Installed files change only in the swap pass, so an earlier failure just removes what was added.
// The update folder itself is left for the caller to remove.
bool replaceTree(const QString& updateFolder, const QString& installFolder, QString* why)
{
    const fs::path source(native(updateFolder));
    const fs::path target(native(installFolder));
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(source, ec)))
        return fail(why, QStringLiteral("no update folder"));
    Plan plan;
    if (!planTree(source, plan, why))
        return false;

    std::vector<std::string> madeFolders;
    std::vector<std::string> staged;
    // hadOld decides the undo: true renames the second name back over the target, false deletes
    // the target, as the package had added it.
    struct Swapped {
        std::string rel;
        bool hadOld;
    };
    std::vector<Swapped> swapped;
    // Undoes the work in reverse, and works at any stage because the lists hold only what was
    // reached. Staged names already renamed into place no longer exist, so their unlink does
    // nothing. Folders go children first, since rmdir removes only empty ones.
    auto rollback = [&] {
        for (auto it = swapped.rbegin(); it != swapped.rend(); ++it) {
            const std::string dest = (target / it->rel).string();
            if (it->hadOld)
                ::rename((dest + kOldSuffix).c_str(), dest.c_str());
            else
                ::unlink(dest.c_str());
        }
        for (const std::string& rel : staged)
            ::unlink(((target / rel).string() + kNewSuffix).c_str());
        for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it)
            ::rmdir((target / *it).c_str());
        return false;
    };

    // Folders: each must be a real folder of the installation, never a link.
    for (const std::string& rel : plan.folders) {
        const fs::path dest = target / rel;
        const fs::file_status st = fs::symlink_status(dest, ec);
        // An existing folder is not added to madeFolders, so rollback leaves it alone.
        if (fs::is_directory(st))
            continue;
        if (fs::exists(st)) {
            rollback();
            return fail(why, QStringLiteral("not a folder in the installation: ") + QString::fromStdString(rel));
        }
        if (::mkdir(dest.c_str(), 0755) != 0) {
            const QString text = errnoText();
            rollback();
            return fail(why, QStringLiteral("cannot make folder %1: %2").arg(QString::fromStdString(rel), text));
        }
        madeFolders.push_back(rel);
    }
    // Files: check, then write every new file beside its target.
    for (const std::string& rel : plan.files) {
        const std::string dest = (target / rel).string();
        struct stat st {};
        // rename needs write permission on the folder, not on the file, so it would replace a
        // read-only file without complaint. Hence the explicit test: 0444 & 0200 is 0 and refuses,
        // 0644 & 0200 is not 0 and passes.
        if (::lstat(dest.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
            rollback();
            return fail(why, QStringLiteral("read-only file: ") + QString::fromStdString(rel));
        }
        // rename cannot put a file over a folder; finding this here stops the run before any file
        // is swapped.
        if (::lstat(dest.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            rollback();
            return fail(why, QStringLiteral("a folder where the package has a file: ") + QString::fromStdString(rel));
        }
        // Listed before the copy, so that rollback also clears a staged name whose copy failed.
        staged.push_back(rel);
        if (!copyFile((source / rel).string(), dest + kNewSuffix, why)) {
            rollback();
            return false;
        }
    }
    // Put them in place: the old file stays reachable under a second name
    // until all are done, and the rename over the target is atomic.
    for (const std::string& rel : plan.files) {
        const std::string dest = (target / rel).string();
        // A second name left by a run that was killed would make link fail, so it is removed
        // first.
        const std::string old = dest + kOldSuffix;
        ::unlink(old.c_str());
        struct stat st {};
        const bool hadOld = ::lstat(dest.c_str(), &st) == 0;
        if (hadOld && ::link(dest.c_str(), old.c_str()) != 0) {
            const QString text = errnoText();
            rollback();
            return fail(why, QStringLiteral("cannot keep %1: %2").arg(QString::fromStdString(rel), text));
        }
        // This file is not in swapped yet, so rollback would miss its second name; the failure
        // branch removes it itself.
        if (::rename((dest + kNewSuffix).c_str(), dest.c_str()) != 0) {
            const QString text = errnoText();
            ::unlink(old.c_str());
            rollback();
            return fail(why, QStringLiteral("cannot replace %1: %2").arg(QString::fromStdString(rel), text));
        }
        // Recorded only after the rename, so rollback restores just the files that hold new
        // content.
        swapped.push_back({rel, hadOld});
    }
    // From here on there is no way back: the old contents lose their last name in the
    // installation.
    for (const std::string& rel : plan.files)
        ::unlink(((target / rel).string() + kOldSuffix).c_str());
    return true;
}

namespace {

// A successful attach is taken as the sign that the other program still runs. The probe detaches
// at once, so run can repeat it at every poll.
bool someoneHolds(const char* key)
{
    QSharedBlock block(QString::fromLatin1(key));
    const bool held = block.attach();
    block.detach();
    return held;
}

// The copy the updater made in the installation's tempExe has done its
// work: it goes with the folder (a running program's file can be removed
// here). A copy started from anywhere else leaves its folder alone.
void removeOwnFolder(const QString& programFolder, const QString& installFolder)
{
    // Both the name and the resolved path must match before anything is deleted, because
    // remove_all takes the folder with all its content.
    const QFileInfo own(programFolder);
    if (own.fileName() != QLatin1String("tempExe") ||
        own.canonicalFilePath() != QFileInfo(installFolder + QStringLiteral("/tempExe")).canonicalFilePath())
        return;
    std::error_code ec;
    fs::remove_all(fs::path(native(programFolder)), ec);
}

}  // namespace

QString versionToRecord(const QString& programFolder)
{
    QFile file(programFolder + QStringLiteral("/version.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // A version is a short line; anything longer is no version.
    const QByteArray text = file.read(kMaxVersionBytes + 1);
    // One byte more than the limit was requested to tell the cases apart: 256 bytes are accepted,
    // 257 mean the file is too long.
    if (text.size() > kMaxVersionBytes)
        return QString();
    return QString::fromUtf8(text).trimmed();
}

bool recordVersion(const QString& installFolder, const QString& version)
{
    QSettings ini(installFolder + QStringLiteral("/config.ini"), QSettings::IniFormat);
    for (const settings::Key* key : {&settings::GLOBAL::client_version, &settings::GLOBAL::original_client_version})
        ini.setValue(QString::fromLatin1(key->path().c_str()), version);
    // QSettings may delay its writing; sync forces it now, so that status reports the result of
    // this write.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

int run(const QString& programFolder, const RunOptions& options)
{
    // Resolved as text: /opt/x/tempExe/.. becomes /opt/x.
    const QString install = QDir::cleanPath(programFolder + QStringLiteral("/.."));
    const QString update = install + QStringLiteral("/update");
    const QString launcher = install + QStringLiteral("/Ostrem");
    // Nothing is written into an installation that cannot be written all
    // through. The teacher is told once; the launcher is not started, as it
    // would only say the same again.
    const std::string unwritable = installfolder::unwritablePath(QFile::encodeName(install).toStdString());
    if (!unwritable.empty()) {
        const QString text = QString::fromStdString(installfolder::unwritableText(unwritable));
        updatekit::tellConsole(QStringLiteral("copy-and-run: ") + text);
        if (options.tell)
            options.tell(text);
        return 1;
    }
    updatekit::appendLog(install, QStringLiteral("copy-and-run: started"));

    // The updater and the client must have let go of the installation.
    QElapsedTimer clock;
    clock.start();
    bool running = true;
    // The blocks are probed before the clock is read, so running holds the latest answer when the
    // loop ends: false as soon as both are free, true on time-out. The defaults give about 600
    // polls of 200 ms.
    while ((running = someoneHolds(updatekit::kUpdaterBlockKey) || someoneHolds(updatekit::kClientBlockKey)) &&
           clock.elapsed() < options.waitMs)
        QThread::msleep(unsigned(options.pollMs));

    // Stays 0 when there is no update folder: nothing is installed or recorded, and the launcher
    // still starts.
    int result = 0;
    QString why;
    if (running) {
        why = QStringLiteral("the updater or the client still runs");
        result = 1;
    } else if (QFileInfo::exists(update) || QFileInfo(update).isSymLink()) {
        // An update folder that is a link, even a dangling one, gets here too and is refused by
        // replaceTree.
        if (replaceTree(update, install, &why)) {
            std::error_code ec;
            fs::remove_all(fs::path(native(update)), ec);
            // The version goes in last: killed before this line, the
            // installation keeps its old version and is offered the update
            // again, which puts the same files in place once more.
            const QString version = versionToRecord(programFolder);
            // A missing or unrecorded version is only logged; the result stays 0, as the new files
            // are already in place.
            if (version.isEmpty())
                updatekit::appendLog(install, QStringLiteral("copy-and-run: update installed, no version to record"));
            else if (recordVersion(install, version))
                updatekit::appendLog(install, QStringLiteral("copy-and-run: update installed, version ") + version);
            else
                updatekit::appendLog(install,
                                     QStringLiteral("copy-and-run: update installed, but version ") + version +
                                         QStringLiteral(" could not be recorded in config.ini"));
            // Must follow versionToRecord, which reads version.txt from this folder.
            removeOwnFolder(programFolder, install);
        } else {
            result = 1;
        }
    }
    if (result != 0) {
        updatekit::appendLog(install, QStringLiteral("copy-and-run: update not installed, old files kept: ") + why);
        if (options.tell)
            options.tell(failureText());
    }
    // Reached after success and failure alike; a launcher that does not start is logged and leaves
    // the result unchanged.
    if (!updatekit::startHandOver(launcher, install))
        updatekit::appendLog(install, QStringLiteral("copy-and-run: the launcher did not start"));
    return result;
}

}  // namespace pellan
