/*
 * Registers the resources through a static's initialiser, once per process.
 */
#include "varnelresources.h"

#include <QtGlobal>

static void registerVarnel()
{
    Q_INIT_RESOURCE(Varnel);
}

void initVarnelResources()
{
    static const bool done = (registerVarnel(), true);
    (void)done;
}
