#include "cunzipfile.h"

#include "deviceio.h"

CUnZipFile::CUnZipFile(QIODevice* device) : device_(device) {}

// Closing here, while the device operations are still this class's, lets the
// engine close the device; the base destructor could no longer reach it.
CUnZipFile::~CUnZipFile()
{
    close();
}

void CUnZipFile::ioOpen() { deviceio::open(device_); }
int CUnZipFile::ioRead(char* buffer, int size) { return deviceio::read(device_, buffer, size); }
int CUnZipFile::ioWrite(const char* buffer, int size) { return deviceio::write(device_, buffer, size); }
int64_t CUnZipFile::ioTell() { return deviceio::tell(device_); }
void CUnZipFile::ioSeek(int32_t offset, int origin) { deviceio::seek(device_, offset, origin); }
void CUnZipFile::ioClose() { deviceio::close(device_); }
int CUnZipFile::ioError() { return deviceio::error(device_); }
