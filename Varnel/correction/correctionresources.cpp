/*
 * Registers the picture resources inside a function-local static's initializer, so repeated calls
 * do it once.
 */
#include "correctionresources.h"

#include <QtGlobal>

static void registerCorrectionResources()
{
    Q_INIT_RESOURCE(correction);
}

void initCorrectionResources()
{
    static const bool done = (registerCorrectionResources(), true);
    Q_UNUSED(done);
}
