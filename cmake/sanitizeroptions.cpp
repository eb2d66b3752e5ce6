// The sanitizers' default options of every program of a -DORVO_SANITIZE=ON
// build. The environment (ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS) still
// overrides them.

extern "C" {

// The first fault ends the process with its report; a leak report at the
// end of the process counts as a fault too. A program with Qt's GUI or the
// scanner layer traces allocations through the system's libraries as well
// (they keep no frame pointers), so that the suppressions below see who made
// them.
const char* __asan_default_options()
{
#ifdef ORVO_SANITIZE_TRACE_SYSTEM_LIBRARIES
    return "halt_on_error=1:abort_on_error=0:detect_leaks=1:fast_unwind_on_malloc=0";
#else
    return "halt_on_error=1:abort_on_error=0:detect_leaks=1";
#endif
}

const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}

// Allocations that the system libraries and Qt keep for the life of the
// process by design; the suite's own leaks are all reported.
const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n"
           "leak:libdbus\n"
           "leak:libglib\n"
           "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
           "leak:QtWebEngineCore::initialize\n"
           "leak:libxerces-c\n"
           "leak:libsane\n";
}

}  // extern "C"
