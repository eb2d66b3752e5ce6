// Scanner drivers built on SANE's thread helper run their reader threads with
// asynchronous cancellation and cancel them as soon as a page has been read.
// A thread cancelled that way can end inside malloc or free and leave a heap
// arena locked; the next thread that takes that arena (the reader of the next
// page, or any thread of this program) then waits for ever. Seen with SANE's
// own test device: eight processes feeding pages stalled within a minute.
//
// This definition comes before the C library's in the program's symbol
// lookup, so the drivers, loaded later, call it: a driver asking for
// asynchronous cancellation gets deferred cancellation, and its reader ends at
// the next read, write or sleep instead. Every other caller keeps what it
// asks for.
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>

namespace {

using SetCancelType = int (*)(int, int*);

SetCancelType realSetCancelType()
{
    static const SetCancelType real = reinterpret_cast<SetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    return real;
}

// SANE's loader is libsane.so, its drivers libsane-<name>.so.
bool calledByScannerDriver(const void* caller)
{
    Dl_info info;
    if (!caller || !dladdr(caller, &info) || !info.dli_fname)
        return false;
    const char* base = std::strrchr(info.dli_fname, '/');
    base = base ? base + 1 : info.dli_fname;
    return std::strncmp(base, "libsane", 7) == 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_setcanceltype(int type, int* oldType)
{
    if (type == PTHREAD_CANCEL_ASYNCHRONOUS && calledByScannerDriver(__builtin_return_address(0)))
        type = PTHREAD_CANCEL_DEFERRED;
    const SetCancelType real = realSetCancelType();
    return real ? real(type, oldType) : ENOSYS;
}
