// The controls library's export macro. The library is built with hidden
// default visibility: only classes and globals marked CRESTAL_API are visible
// to the client, the launcher and anything else that loads libCrestal.so.
#pragma once

#include <QtCore/qglobal.h>

#if defined(CRESTAL_BUILDING)
#define CRESTAL_API Q_DECL_EXPORT
#else
#define CRESTAL_API Q_DECL_IMPORT
#endif
