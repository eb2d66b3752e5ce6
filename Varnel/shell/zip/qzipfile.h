#pragma once
// Zip writer over a QIODevice that the caller owns and passes unopened; the
// writer opens it for reading and writing and the archive's close closes it.
#include "czipfile.h"
#include "deviceio.h"

class QZipFile : public DeviceArchive<CZipFile> {
public:
    using DeviceArchive<CZipFile>::DeviceArchive;
};
