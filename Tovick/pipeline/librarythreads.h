#pragma once
// Every thread the library starts, known in one place, so that the end of
// the process can stop them all before it destroys what they use.
//
// The end of a process destroys its static objects (the store, the task
// lists, the engine's and the libraries' caches) in the reverse order of
// their making; a worker that still runs then reads freed memory and
// corrupts the heap. So the library stops its threads first: the exports and
// the workers' Start arm a stop that runs as the program's main thread ends
// the process (returning from main, or exit), after that thread's own
// thread-local objects are destroyed and before any static one; an exit from
// another thread is covered by an atexit hook as well. A thread that does not
// end within kExitWaitMs must not run on freed memory: the process then ends
// at once with kExitStuckCode.
//
// What is listed: every worker (IService and the error-paper re-upload, each
// from its construction to its destruction), and every short detached thread
// (folder import, protocol registration, keep-alive heartbeat) from its start
// to its end.
//
// Threads: any. The list's lock is held while stopAll commands and waits, so
// a worker must not be destroyed by another worker's thread while the
// process ends.
#include <functional>

namespace librarythreads {

// How long the end of the process waits for the library's threads: a paper
// being uploaded and a page being recognised are finished first.
constexpr int kExitWaitMs = 60000;
// The exit code of a process whose library threads did not end in time.
constexpr int kExitStuckCode = 70;

// A listed owner of threads.
class Stoppable {
public:
    virtual ~Stoppable() = default;
    // True while none of its threads runs.
    virtual bool stopped() = 0;
    // Tells its threads to end; never waits.
    virtual void commandStop() = 0;
    // Waits until its threads have ended; false when timeoutMs passed first.
    virtual bool waitStopped(int timeoutMs) = 0;
};

void add(Stoppable* owner);
void remove(Stoppable* owner);

// Runs body on a detached thread that stopAll waits for; stopAll calls stop
// (when given) to make it end sooner. Throws as std::thread does when no
// thread can be made (body is then not run).
void startDetached(std::function<void()> body, std::function<void()> stop = nullptr);

// Commands every listed owner and detached thread to stop, then waits for
// all of them, at most timeoutMs in all. True when none runs any more.
bool stopAll(int timeoutMs);

// True once the end of the process has begun stopping the library's threads.
bool exiting();

// Arms the stop at the end of the process (see above). Cheap; every start of
// a thread (a worker's Start, startDetached) calls it.
void stopAtProcessEnd();

}  // namespace librarythreads
