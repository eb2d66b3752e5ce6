#pragma once
// Registers the template wizard's pictures (":/Varnel/Resources/...", beside
// the client's shared ones). The wizard is a static library whose resources
// the linker would drop unless something calls this; every page of the
// wizard calls it. Safe to call more than once.
void initTemplateResources();
