#pragma once
// Registers the manual-correction page's pictures (":/new/exchandle/...").
// They sit in a static library, whose resources the linker would drop unless
// something calls this; the page and its crop editor do. Safe to call more
// than once.
void initCorrectionResources();
