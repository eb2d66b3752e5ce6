/*
 * Registers the compiled-in resources once per process, however many widgets or threads ask.
 */
#include "crestalresources.h"

#include <QtCore/qglobal.h>

#include <mutex>

// Stands outside the namespace because Q_INIT_RESOURCE declares a function that must be global.
static void registerCrestalResources()
{
    Q_INIT_RESOURCE(crestal);
}

namespace crestal {

void initResources()
{
    static std::once_flag once;
    std::call_once(once, registerCrestalResources);
}

}  // namespace crestal
