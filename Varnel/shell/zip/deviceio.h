#pragma once
// The stream operations of a zip archive on a QIODevice, shared by the reader
// (CUnZipFile) and the writer (QZipFile): one adapter, DeviceArchive, puts
// the seven device operations under either archive class. The device belongs
// to the caller, who passes it unopened; the archive opens it for reading and
// writing and the archive's close closes it.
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

// Archive is UZipFile or CZipFile: a CIOBase whose close() ends the archive.
template <class Archive>
class DeviceArchive : public Archive {
public:
    explicit DeviceArchive(QIODevice* device) : device_(device) {}
    // Closing here, while the device operations are still this class's, lets
    // the engine close the device; the base destructor could no longer reach
    // it.
    ~DeviceArchive() override { this->close(); }

protected:
    void ioOpen() override { deviceio::open(device_); }
    int ioRead(char* buffer, int size) override { return deviceio::read(device_, buffer, size); }
    int ioWrite(const char* buffer, int size) override { return deviceio::write(device_, buffer, size); }
    int64_t ioTell() override { return deviceio::tell(device_); }
    void ioSeek(int32_t offset, int origin) override { deviceio::seek(device_, offset, origin); }
    void ioClose() override { deviceio::close(device_); }
    int ioError() override { return deviceio::error(device_); }

private:
    QIODevice* device_;
};
