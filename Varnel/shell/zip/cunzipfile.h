#pragma once
// Zip reader over a QIODevice that the caller owns and passes unopened; the
// reader opens it for reading and writing and the archive's close closes it.
#include "deviceio.h"
#include "uzipfile.h"

class CUnZipFile : public DeviceArchive<UZipFile> {
public:
    using DeviceArchive<UZipFile>::DeviceArchive;
};
