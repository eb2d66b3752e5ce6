#include "qzipfile.h"

#include "deviceio.h"

QZipFile::QZipFile(QIODevice* device) : device_(device) {}

// Closing here, while the device operations are still this class's, lets the
// engine close the device; the base destructor could no longer reach it.
QZipFile::~QZipFile()
{
    close();
}

void QZipFile::ioOpen() { deviceio::open(device_); }
int QZipFile::ioRead(char* buffer, int size) { return deviceio::read(device_, buffer, size); }
int QZipFile::ioWrite(const char* buffer, int size) { return deviceio::write(device_, buffer, size); }
int64_t QZipFile::ioTell() { return deviceio::tell(device_); }
void QZipFile::ioSeek(int32_t offset, int origin) { deviceio::seek(device_, offset, origin); }
void QZipFile::ioClose() { deviceio::close(device_); }
int QZipFile::ioError() { return deviceio::error(device_); }
