#pragma once
// The byte stream through which the zip engine reads and writes an archive.
// A subclass supplies the seven device operations on its own device; this base owns
// the engine's callback table, whose opaque pointer is the object itself, so
// the engine never sees a file name.
//
// Seek origins of the operations: 0 from the current position, 1 from the
// end, 2 from the start (the callbacks map the engine's own origins to these).
#include <cstdint>
#include <memory>

struct zlib_filefunc_def_s;

class CIOBase {
public:
    CIOBase();
    virtual ~CIOBase();
    CIOBase(const CIOBase&) = delete;
    CIOBase& operator=(const CIOBase&) = delete;

    // The device operations. They carry an "io" prefix because the reader
    // and writer above use open, read, write and close for the archive and
    // its entries.
    virtual void ioOpen() {}
    // Bytes read, negative on error.
    virtual int ioRead(char* buffer, int size) { return -1; }
    // Bytes written, negative on error. A result short of size makes the
    // engine fail the operation instead of leaving a damaged archive behind.
    virtual int ioWrite(const char* buffer, int size) { return size; }
    virtual int64_t ioTell() { return 0; }
    virtual void ioSeek(int32_t offset, int origin) {}
    virtual void ioClose() {}
    virtual int ioError() { return 0; }

    // True once a write came back short or failed; the writer reports it.
    bool writeFailed() const { return writeFailed_; }

protected:
    zlib_filefunc_def_s* fileFunctions() const { return functions_.get(); }
    void clearWriteFailed() { writeFailed_ = false; }

private:
    friend struct CIOBaseCallbacks;
    std::unique_ptr<zlib_filefunc_def_s> functions_;
    bool writeFailed_ = false;
};
