#pragma once
// Registers the client's pictures and icons (":/Varnel/Resources/...") with
// Qt. The shell is a static library, whose resources the linker would drop
// unless something calls this; every widget that shows a picture calls it,
// so may anyone else. Safe to call more than once.
void initVarnelResources();
