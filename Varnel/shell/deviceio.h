#pragma once
// The seven stream operations on a QIODevice, shared by the reader and the
// writer over a device. The device belongs to the caller.
#include <QIODevice>

#include <cstdint>

namespace deviceio {

// Opens for reading and writing. A QFile is opened unbuffered, so that a
// device that takes only part of a block (a full disk) says so at that write
// rather than later at a flush nobody checks.
void open(QIODevice* device);
int read(QIODevice* device, char* buffer, int size);
int write(QIODevice* device, const char* buffer, int size);
int64_t tell(QIODevice* device);
// Origins: 0 from the current position, 1 from the end, 2 from the start.
void seek(QIODevice* device, int32_t offset, int origin);
void close(QIODevice* device);
// The error code of the device taken as a file device; 0 for other devices.
int error(QIODevice* device);

}  // namespace deviceio
