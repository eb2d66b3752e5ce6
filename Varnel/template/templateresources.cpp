#include "templateresources.h"

#include "varnelresources.h"

#include <QtGlobal>

static void registerTemplate()
{
    Q_INIT_RESOURCE(template);
}

void initTemplateResources()
{
    static const bool done = (initVarnelResources(), registerTemplate(), true);
    (void)done;
}
