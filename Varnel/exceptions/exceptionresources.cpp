/*
 * Loads both picture sets from one static initialiser, so later calls find the work done.
 */
#include "exceptionresources.h"

#include "varnelresources.h"

#include <QtGlobal>

static void registerExceptionPictures()
{
    Q_INIT_RESOURCE(exceptions);
}

void initExceptionResources()
{
    static const bool done = (registerExceptionPictures(), initVarnelResources(), true);
    (void)done;
}
