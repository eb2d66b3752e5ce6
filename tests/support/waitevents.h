#pragma once
// The wait of the Qt tests: the thread that waits owns the widgets and
// network objects, so the event loop turns between polls, deferred deletions
// included (outside a running loop deleteLater() waits for an explicit turn).
#include "waituntil.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

namespace testwait {

inline void turnEventLoop()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(2);
}

// Runs the event loop until done() holds or timeoutMs has passed; returns
// whether done() held.
inline bool waitUntilEvents(const std::function<bool()>& done, int timeoutMs)
{
    return waitUntil(done, timeoutMs, &turnEventLoop);
}

// Runs the event loop for about ms milliseconds (to see that nothing more
// comes).
inline void runEventsFor(int ms)
{
    waitUntil([] { return false; }, ms, &turnEventLoop);
}

}  // namespace testwait
