// What the processor the engine runs on can do beyond the build's baseline.
#pragma once

#include <cstdlib>

// Whether the 256-bit integer instructions may be used (asked once). With
// MELVAR_PORTABLE_CODE set in the environment, never: the portable paths,
// which processors without them take, can then be checked on any machine.
inline bool cpu_has_avx2()
{
#if defined(__x86_64__)
    static const bool have = __builtin_cpu_supports("avx2") && !std::getenv("MELVAR_PORTABLE_CODE");
    return have;
#else
    return false;
#endif
}
