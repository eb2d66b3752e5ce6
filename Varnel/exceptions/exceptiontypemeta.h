#pragma once
// EXCEPTION_TYPE as a Qt meta type, for the pages' signals that carry it
// (queued connections and signal spies copy their arguments).
#include "storerecords.h"

#include <QMetaType>

Q_DECLARE_METATYPE(EXCEPTION_TYPE)

// Registers the type once; every widget that emits it calls this.
inline void registerExceptionTypeMeta()
{
    static const int id = qRegisterMetaType<EXCEPTION_TYPE>("EXCEPTION_TYPE");
    (void)id;
}
