// A scanner library for the scanner-exit test: every SANE call goes on to the
// system's libsane (so the `test` backend answers), and, like the C++ SANE
// backends (genesys among them), it holds static data that the end of the
// process destroys. A sane_exit that comes after that data is gone is the
// crash a teacher saw when closing the window after picking scanner mode: it
// aborts here, so the test sees it whatever backends the machine has.
#include <sane/sane.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

bool staticsDestroyed = false;

struct BackendStatics {
    ~BackendStatics() { staticsDestroyed = true; }
};
BackendStatics backendStatics;

void* systemSane()
{
    static void* lib = dlopen(SYSTEM_SANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "backendlikesane: %s\n", dlerror());
        std::abort();
    }
    return lib;
}

template <typename Fn>
Fn next(const char* name)
{
    void* fn = dlsym(systemSane(), name);
    if (!fn) {
        std::fprintf(stderr, "backendlikesane: no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Fn>(fn);
}

}  // namespace

extern "C" {

SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback authorize)
{
    return next<decltype(&sane_init)>("sane_init")(version, authorize);
}

void sane_exit(void)
{
    if (staticsDestroyed) {
        std::fprintf(stderr, "backendlikesane: sane_exit after the backend's static data was destroyed\n");
        std::abort();
    }
    next<decltype(&sane_exit)>("sane_exit")();
}

SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool localOnly)
{
    return next<decltype(&sane_get_devices)>("sane_get_devices")(list, localOnly);
}

SANE_Status sane_open(SANE_String_Const name, SANE_Handle* handle)
{
    return next<decltype(&sane_open)>("sane_open")(name, handle);
}

void sane_close(SANE_Handle handle)
{
    next<decltype(&sane_close)>("sane_close")(handle);
}

const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle handle, SANE_Int option)
{
    return next<decltype(&sane_get_option_descriptor)>("sane_get_option_descriptor")(handle, option);
}

SANE_Status sane_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value, SANE_Int* info)
{
    return next<decltype(&sane_control_option)>("sane_control_option")(handle, option, action, value, info);
}

SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* params)
{
    return next<decltype(&sane_get_parameters)>("sane_get_parameters")(handle, params);
}

SANE_Status sane_start(SANE_Handle handle)
{
    return next<decltype(&sane_start)>("sane_start")(handle);
}

SANE_Status sane_read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length)
{
    return next<decltype(&sane_read)>("sane_read")(handle, data, maxLength, length);
}

void sane_cancel(SANE_Handle handle)
{
    next<decltype(&sane_cancel)>("sane_cancel")(handle);
}

SANE_String_Const sane_strstatus(SANE_Status status)
{
    return next<decltype(&sane_strstatus)>("sane_strstatus")(status);
}

}  // extern "C"
