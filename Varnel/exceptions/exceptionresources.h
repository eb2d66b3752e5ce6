#pragma once
// Registers the exception pages' pictures (":/Varnel/Resources/...", beside
// the client's shared ones) with Qt. The pages live in a static library,
// whose resources the linker would drop unless something calls this; every
// page and row that shows a picture calls it. Safe to call more than once.
void initExceptionResources();
