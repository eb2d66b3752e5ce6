#pragma once
// Zip writer over a QIODevice that the caller owns and passes unopened; the
// writer opens it for reading and writing and the archive's close closes it.
#include "czipfile.h"

class QIODevice;

class QZipFile : public CZipFile {
public:
    explicit QZipFile(QIODevice* device);
    ~QZipFile();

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
