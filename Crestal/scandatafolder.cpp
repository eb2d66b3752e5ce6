/*
 * Works out a default folder for scans from a list of mounts. currentMountTable supplies that
 * list, from the replacement function if one is set and otherwise from readMountTable;
 * chooseScanDataRoot filters and ranks it, and defaultScanDataPath adds the folder name. The last
 * two work only on the list they are given, so a made-up list is enough to exercise them. The
 * replacement function is shared by the whole process without a lock: set it while no other thread
 * is asking for mounts.
 */
#include "scandatafolder.h"

#include <QFile>
#include <QSet>

#include <mntent.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace crestal {

const char* const kScanDataFolderName = "Quillet扫描数据";

namespace {

std::function<QList<MountCandidate>()>& mountSource()
{
    static std::function<QList<MountCandidate>()> source;
    return source;
}

// File systems that hold no user data or vanish at reboot.
bool isPseudoFileSystem(const QString& type)
{
    static const QSet<QString> pseudo = {
        "proc",       "sysfs",      "devtmpfs", "devpts",    "tmpfs",           "ramfs",      "cgroup",
        "cgroup2",    "securityfs", "pstore",   "debugfs",   "tracefs",         "configfs",   "fusectl",
        "mqueue",     "hugetlbfs",  "bpf",      "autofs",    "binfmt_misc",     "efivarfs",   "nsfs",
        "rpc_pipefs", "squashfs",   "iso9660",  "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal"};
    return pseudo.contains(type);
}

}  // namespace

QList<MountCandidate> readMountTable()
{
    QList<MountCandidate> mounts;
    FILE* table = ::setmntent("/proc/self/mounts", "r");
    if (!table)
        return mounts;
    QSet<QString> seen;
    while (struct mntent* entry = ::getmntent(table)) {
        MountCandidate m;
        m.mountPoint = QString::fromLocal8Bit(entry->mnt_dir);
        if (seen.contains(m.mountPoint))
            continue;  // a mount hidden under a later one is not reachable
        seen.insert(m.mountPoint);
        m.fsType = QString::fromLocal8Bit(entry->mnt_type);
        // hasmntopt matches whole options, so "errors=remount-ro" does not count as "ro".
        m.readOnly = ::hasmntopt(entry, "ro") != nullptr;
        m.writable = ::access(entry->mnt_dir, W_OK) == 0;
        struct statvfs st;
        m.queried = ::statvfs(entry->mnt_dir, &st) == 0;
        // A mount whose query fails stays in the list with 0 free bytes and queried false, and
        // chooseScanDataRoot passes over it.
        if (m.queried) {
            // Blocks are counted in units of f_frsize. Both factors are widened first so that the
            // product is made in 64 bits: 2,000,000 blocks of 4096 bytes are 8,192,000,000 bytes.
            m.freeBytes = quint64(st.f_bfree) * quint64(st.f_frsize);
            if (st.f_flag & ST_RDONLY)
                m.readOnly = true;
        }
        mounts.append(m);
    }
    ::endmntent(table);
    return mounts;
}

QString chooseScanDataRoot(const QList<MountCandidate>& mounts)
{
    QString best;
    quint64 bestFree = 0;
    for (const MountCandidate& m : mounts) {
        if (!m.queried || m.readOnly || !m.writable || isPseudoFileSystem(m.fsType))
            continue;
        // With 5, 9 and 9 free bytes the second mount wins. Starting from 0 also keeps out a mount
        // with nothing free.
        if (m.freeBytes > bestFree) {  // strictly: the first of equals stays
            bestFree = m.freeBytes;
            best = m.mountPoint;
        }
    }
    return best;
}

QString defaultScanDataPath(const QList<MountCandidate>& mounts)
{
    const QString name = QString::fromUtf8(kScanDataFolderName);
    QString root = chooseScanDataRoot(mounts);
    if (root.isEmpty())
        return name;
    // The root mount "/" already ends in a slash; "/data" gets one here.
    if (!root.endsWith('/'))
        root += '/';
    return root + name;
}

void setMountTableSource(std::function<QList<MountCandidate>()> source)
{
    mountSource() = std::move(source);
}

QList<MountCandidate> currentMountTable()
{
    return mountSource() ? mountSource()() : readMountTable();
}

}  // namespace crestal
