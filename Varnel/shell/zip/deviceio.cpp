/*
 * Carries out the stream operations on a QIODevice and turns Qt's results into the plain numbers
 * the zip layer passes on. A null device is tolerated throughout: reads and writes then report -1,
 * the rest do nothing or give 0.
 */
#include "deviceio.h"

#include <QFileDevice>

namespace deviceio {

void open(QIODevice* device)
{
    if (!device)
        return;
    QIODevice::OpenMode mode = QIODevice::ReadWrite;
    // Unbuffered, so that a failed file write shows in its own count and not at a later flush.
    if (qobject_cast<QFileDevice*>(device))
        mode |= QIODevice::Unbuffered;
    device->open(mode);
}

int read(QIODevice* device, char* buffer, int size)
{
    return device ? static_cast<int>(device->read(buffer, size)) : -1;
}

int write(QIODevice* device, const char* buffer, int size)
{
    return device ? static_cast<int>(device->write(buffer, size)) : -1;
}

int64_t tell(QIODevice* device)
{
    return device ? device->pos() : 0;
}

void seek(QIODevice* device, int32_t offset, int origin)
{
    if (!device)
        return;
    switch (origin) {
    case 2:
        device->seek(offset);
        break;
    case 0:
        device->seek(device->pos() + offset);
        break;
    case 1:
        // Offsets from the end are normally negative: -22 in a device of 100 bytes leads to 78.
        device->seek(device->size() + offset);
        break;
    default:
        break;
    }
}

void close(QIODevice* device)
{
    if (device)
        device->close();
}

int error(QIODevice* device)
{
    auto* file = qobject_cast<QFileDevice*>(device);
    return file ? static_cast<int>(file->error()) : 0;
}

}  // namespace deviceio
