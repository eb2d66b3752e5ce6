#include "platform/qtmessages.h"

#include <QMetaObject>
#include <QThread>

#include <mutex>

namespace platform {

// Runs jobs on the thread of a context object by queued invocation. The
// context is owned here and deleted on its own thread; jobs still queued for
// it are then dropped by Qt, which breaks a waiting send's promise (answer 0).
class QtReceiverThread : public ReceiverThread {
public:
    explicit QtReceiverThread(QObject* owner) : context_(new QObject), thread_(owner->thread())
    {
        context_->moveToThread(thread_);
    }
    ~QtReceiverThread() override { shutDown(); }

    bool dispatch(std::function<void()> job) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!context_)
            return false;
        return QMetaObject::invokeMethod(context_, std::move(job), Qt::QueuedConnection);
    }

    bool isCurrentThread() const override { return QThread::currentThread() == thread_; }

    // On the owner's thread.
    void shutDown()
    {
        QObject* context = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::swap(context, context_);
        }
        delete context;  // drops what is still queued for it
    }

private:
    std::mutex mutex_;
    QObject* context_;
    QThread* const thread_;
};

QtMessageReceiver::QtMessageReceiver(QObject* owner, MessageHandler handler)
    : QObject(owner), thread_(std::make_shared<QtReceiverThread>(owner))
{
    hwnd_ = RegisterReceiver(thread_, std::move(handler));
}

QtMessageReceiver::~QtMessageReceiver()
{
    close();
}

void QtMessageReceiver::close()
{
    if (!hwnd_)
        return;
    DestroyReceiver(hwnd_);
    thread_->shutDown();
    hwnd_ = nullptr;
}

HWND registerQtReceiver(QObject* owner, MessageHandler handler)
{
    return (new QtMessageReceiver(owner, std::move(handler)))->hwnd();
}

}  // namespace platform
