#pragma once
// The library's icons and images live in its own resource file. Every widget
// that uses them calls this first, so they are registered whether the library
// is loaded as a shared object or linked statically (where the linker would
// otherwise drop the unreferenced resource object).
namespace crestal {
void initResources();
}
