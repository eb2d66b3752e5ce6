// The export of a group's page images into a zip archive.
#include "yichangsubjectitem.h"

#include "exceptiontext.h"
#include "qzipfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A name not yet in the archive's folder: "a.jpg", then "a_2.jpg", "a_3.jpg".
QString distinctName(const QString& name, QSet<QString>& taken)
{
    QString candidate = name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2; taken.contains(candidate); ++n)
        candidate = QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix);
    taken.insert(candidate);
    return candidate;
}

// Whether the file's bytes have reached the disk, so that a crash of the
// machine after the rename cannot leave a named archive with holes.
bool onDisk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

QString yichangSubjectItem::exportImages(const std::vector<std::string>& images, const QString& target,
                                         const QString& folder, int* exported)
{
    if (exported)
        *exported = 0;
    // The archive is written beside the target and takes its name only when
    // whole: a kill or a failure mid-way leaves an earlier export of that
    // name as it was, and at most a ".part" file that the next export of the
    // name replaces.
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    QFile file(part);
    // A folder we cannot write into is reported before anything is read.
    if (!file.open(QIODevice::WriteOnly)) {
        return QString::fromUtf8("无法写入文件：%1").arg(target);
    }
    file.close();

    QStringList unreadable;
    bool written = true;
    int entries = 0;
    {
        QZipFile zip(&file);
        zip.open();
        const std::string folderEntry = exceptiontext::bytes(folder) + "/";
        written = zip.newFile(folderEntry, false, std::time(nullptr)) && written;
        QSet<QString> taken;
        char buffer[4096];
        for (const std::string& path : images) {
            QFile image(exceptiontext::local(path));
            if (!image.open(QIODevice::ReadOnly)) {
                unreadable << exceptiontext::local(path);
                continue;
            }
            const QString name = distinctName(exceptiontext::fileName(exceptiontext::local(path)), taken);
            // Each page keeps the time it was scanned.
            const std::time_t scanned = QFileInfo(image).lastModified().toSecsSinceEpoch();
            written = zip.newFile(folderEntry + exceptiontext::bytes(name), false, scanned) && written;
            bool whole = true;
            for (;;) {
                const qint64 got = image.read(buffer, sizeof buffer);
                if (got <= 0) {
                    if (got < 0) {
                        unreadable << exceptiontext::local(path);
                        whole = false;
                    }
                    break;
                }
                written = zip.write(buffer, static_cast<int>(got)) && written;
            }
            image.close();
            entries += whole ? 1 : 0;
        }
        written = zip.close() && written;
    }
    if (written)
        written = onDisk(part) &&
            std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) == 0;
    if (!written) {
        QFile::remove(part);
        return QString::fromUtf8("导出失败：无法写入文件 %1").arg(target);
    }
    if (exported)
        *exported = entries;
    if (!unreadable.isEmpty()) {
        const int shown = qMin(unreadable.size(), 5);
        QString text = QString::fromUtf8("导出完成，但有%1张图片无法读取，未能导出：").arg(unreadable.size());
        for (int i = 0; i < shown; ++i)
            text += QStringLiteral("\n") + unreadable[i];
        if (unreadable.size() > shown)
            text += QStringLiteral("\n…");
        return text;
    }
    return QString();
}
