/*
 * Bridges the zip engine's C callbacks to the virtual operations of a CIOBase. The constructor
 * fills the table and stores the object as the opaque pointer; open returns that same object as
 * the stream, and the engine passes it back to the other callbacks. Failed writes are also
 * remembered in the object, so the writer can check them apart from the engine's own result codes.
 */
#include "ciobase.h"

#include <minizip/ioapi.h>

// The engine's view of a CIOBase: every entry reaches the object through the
// stream pointer that open handed out.
struct CIOBaseCallbacks {
    static voidpf open(voidpf opaque, const char*, int)
    {
        auto* io = static_cast<CIOBase*>(opaque);
        if (!io)
            return nullptr;
        // ioOpen gives no result, so the stream is handed out whatever the device did.
        io->ioOpen();
        return io;
    }
    static uLong read(voidpf, voidpf stream, void* buffer, uLong size)
    {
        if (!stream)
            return 0;
        int n = static_cast<CIOBase*>(stream)->ioRead(static_cast<char*>(buffer), static_cast<int>(size));
        // A negative result stays unequal to any size the engine asked for.
        return static_cast<uLong>(static_cast<long>(n));
    }
    static uLong write(voidpf, voidpf stream, const void* buffer, uLong size)
    {
        if (!stream)
            return 0;
        auto* io = static_cast<CIOBase*>(stream);
        int n = io->ioWrite(static_cast<const char*>(buffer), static_cast<int>(size));
        // Taking 10 of 16 bytes sets the flag and returns 10; a negative result returns 0, as the
        // engine expects a count.
        if (n < 0 || static_cast<uLong>(n) != size) {
            io->writeFailed_ = true;
            return n < 0 ? 0 : static_cast<uLong>(n);
        }
        return size;
    }
    static long tell(voidpf, voidpf stream)
    {
        if (!stream)
            return -1;
        // Passing through 32 unsigned bits keeps a position such as 3,000,000,000 positive where
        // long has 64 bits.
        return static_cast<long>(static_cast<uint32_t>(static_cast<CIOBase*>(stream)->ioTell()));
    }
    static long seek(voidpf, voidpf stream, uLong offset, int origin)
    {
        if (!stream)
            return -1;
        int mapped;
        switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            mapped = 2;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            mapped = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            mapped = 1;
            break;
        default:
            return -1;
        }
        static_cast<CIOBase*>(stream)->ioSeek(static_cast<int32_t>(offset), mapped);
        return 0;
    }
    static int close(voidpf, voidpf stream)
    {
        if (!stream)
            return -1;
        static_cast<CIOBase*>(stream)->ioClose();
        return 0;
    }
    // Only a null stream counts as an error here; device trouble reaches the engine through the
    // read and write counts.
    static int error(voidpf, voidpf stream) { return stream ? 0 : -1; }
};

CIOBase::CIOBase() : functions_(new zlib_filefunc_def)
{
    functions_->zopen_file = &CIOBaseCallbacks::open;
    functions_->zread_file = &CIOBaseCallbacks::read;
    functions_->zwrite_file = &CIOBaseCallbacks::write;
    functions_->ztell_file = &CIOBaseCallbacks::tell;
    functions_->zseek_file = &CIOBaseCallbacks::seek;
    functions_->zclose_file = &CIOBaseCallbacks::close;
    functions_->zerror_file = &CIOBaseCallbacks::error;
    // The table points at this very object, which is why a CIOBase cannot be copied.
    functions_->opaque = this;
}

// Defined here because unique_ptr needs the complete zlib_filefunc_def to delete it.
CIOBase::~CIOBase() = default;
