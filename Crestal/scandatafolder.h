#pragma once
// Where scanned answer sheets go when the user has not chosen a folder yet:
// the mounted file system with the most free bytes among those the user can
// write. Pseudo and memory-backed file systems (proc, sysfs, tmpfs, ...) and
// read-only mounts never qualify; on a tie the mount listed first wins, and a
// file system with no free byte is never chosen.
#include <QList>
#include <QString>

#include <functional>

namespace crestal {

// The folder name under the chosen mount point.
extern const char* const kScanDataFolderName;

struct MountCandidate {
    QString mountPoint;
    QString fsType;
    bool readOnly = false;
    bool writable = true;   // the calling user may create folders there
    bool queried = true;    // false when the free-space query failed
    quint64 freeBytes = 0;  // the volume's free bytes, not the caller's quota
};

// The mounts of this system in mount-table order, with their free space.
QList<MountCandidate> readMountTable();

// The chosen mount point, or empty when none qualifies.
QString chooseScanDataRoot(const QList<MountCandidate>& mounts);

// The default scan-data folder: chosen mount + "/" + folder name, or the bare
// folder name (relative to the working folder) when no mount qualifies.
QString defaultScanDataPath(const QList<MountCandidate>& mounts);

// Tests replace the mount table; an empty function restores the real one.
void setMountTableSource(std::function<QList<MountCandidate>()> source);
QList<MountCandidate> currentMountTable();

}  // namespace crestal
