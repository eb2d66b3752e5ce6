#pragma once
// Zip reader over a QIODevice that the caller owns and passes unopened; the
// reader opens it for reading and writing and the archive's close closes it.
#include "uzipfile.h"

class QIODevice;

class CUnZipFile : public UZipFile {
public:
    explicit CUnZipFile(QIODevice* device);
    ~CUnZipFile();

protected:
    void ioOpen() override;
    int ioRead(char* buffer, int size) override;
    int ioWrite(const char* buffer, int size) override;
    int64_t ioTell() override;
    void ioSeek(int32_t offset, int origin) override;
    void ioClose() override;
    int ioError() override;

private:
    QIODevice* device_;
};
