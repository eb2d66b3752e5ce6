#pragma once
// Window messages for Qt objects: an object registers as a receiver and gets
// a handle; messages posted or sent to it run its handler on the object's own
// thread (the GUI thread for widgets) through Qt's event loop.
//
// - SendMessage from another thread blocks until the handler has run there
//   and returns its result; from the object's own thread it runs at once.
// - Once the object is destroyed its handle is gone: posts fail (the sender
//   keeps, and frees, its record: postRecord), sends return 0. A send that
//   was waiting when the object went away returns 0 instead of hanging.
#include "platform/messages.h"

#include <QObject>

#include <memory>

namespace platform {

class QtReceiverThread;

// A receiver tied to the life of its owner (a child of it). Create it on the
// owner's thread; the handle is destroyed with it.
class QtMessageReceiver : public QObject {
    Q_OBJECT
public:
    QtMessageReceiver(QObject* owner, MessageHandler handler);
    ~QtMessageReceiver() override;

    HWND hwnd() const { return hwnd_; }
    // Destroys the handle early, e.g. first thing in the owner's destructor,
    // before the members the handler uses are gone.
    void close();

private:
    std::shared_ptr<QtReceiverThread> thread_;
    HWND hwnd_ = nullptr;
};

// Registers `owner` and returns its handle, valid until the owner is destroyed.
HWND registerQtReceiver(QObject* owner, MessageHandler handler);

}  // namespace platform
