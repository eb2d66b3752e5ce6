#pragma once
// Window messages between threads and programs' windows.
//
// A receiver registers a handle together with the thread its handler must run
// on. PostMessage queues the message for that thread and returns at once;
// SendMessage blocks until the handler has returned (and runs it directly when
// called on the receiver's own thread). A post to an unknown or destroyed
// handle fails: the caller keeps ownership of any record it meant to hand over.
// PostOwnedMessage hands a record over for good: the receiver's handler owns
// it once called, and whenever the message is not delivered (unknown handle,
// a window destroyed before delivery, a queue that stops or drops its jobs)
// the layer runs the record's deleter instead, so it is freed exactly once.
//
// A handler that throws is caught on the receiver's thread and logged
// (setMessageLog); a sent message then answers 0.
//
// SendMessage and a receiver that waits for the sender: a sender waits at
// most the send time-out (setSendTimeout, 30 s unless set) for its message
// to start; when the receiver's thread has not taken it by then, or the
// window is destroyed meanwhile, the message is withdrawn (never delivered
// later, since its data belong to the sender) and SendMessage returns 0 with
// a log line. Once the handler has started, the sender waits for its end.
#include "platform/wintypes.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#define WM_USER 0x0400

namespace platform {

using MessageHandler = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

// The thread on which a receiver's handler runs. The Qt adapter dispatches to
// the GUI thread by queued invocation; MessageQueue below serves plain threads.
class ReceiverThread {
public:
    virtual ~ReceiverThread() = default;
    // Queues a job to run on the receiver's thread. False when that thread no
    // longer accepts work.
    virtual bool dispatch(std::function<void()> job) = 0;
    virtual bool isCurrentThread() const = 0;
};

// A plain message queue owned by one thread, which drains it with
// processPending() or runs it with run() until quit().
class MessageQueue : public ReceiverThread, public std::enable_shared_from_this<MessageQueue> {
public:
    // Binds the queue to the calling thread.
    MessageQueue();
    bool dispatch(std::function<void()> job) override;
    bool isCurrentThread() const override;
    // Moves the queue to the calling thread (for a queue created before its
    // owner thread started).
    void bindToCurrentThread();

    // Runs every queued job; returns how many ran.
    int processPending();
    // Waits up to timeoutMs for one job and runs what is queued; returns the count.
    int waitAndProcess(int timeoutMs);
    // Runs jobs until quit() is called.
    void run();
    void quit();

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::thread::id owner_;
    bool quit_ = false;
};

// Where the layer reports handlers that threw and withdrawn sends; standard
// error until a program installs its own log. Null restores the default.
void setMessageLog(std::function<void(const std::string&)> log);
// How long SendMessage waits for its message to start (milliseconds).
void setSendTimeout(int milliseconds);

// Registers a receiver and returns its handle; never null.
HWND RegisterReceiver(std::shared_ptr<ReceiverThread> thread, MessageHandler handler);
// Destroys a handle: later posts and sends to it fail; queued ones are dropped
// (their records freed) and senders still waiting get 0 at once.
void DestroyReceiver(HWND hwnd);
bool IsReceiver(HWND hwnd);

}  // namespace platform

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Posts a message whose wParam or lParam points to a record handed over with
// it; deleteRecord frees that record when the message is not delivered (also
// when this call fails). Returns whether the message was queued.
BOOL PostOwnedMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::function<void()> deleteRecord);
// Returns the handler's result, or 0 when the handle is unknown or destroyed.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hwnd);
// True while the calling thread handles a message that was sent (not posted),
// so a receiver can tell a sender's own record from one handed over to it.
BOOL InSendMessage();
