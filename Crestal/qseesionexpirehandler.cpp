/*
 * Couples a timer that polls a shared byte with a slot that sets it. Construction starts the clock
 * and prepares the byte, while the timer itself starts from a queued call. A report shows the
 * notice, sets expired_ and the byte, waits in a local event loop and then ends the main loop; the
 * timer does the same with another code when it reads 1.
 */
#include "qseesionexpirehandler.h"

#include "platform/qsharedblock.h"
#include "qmessagedialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <new>

// A constant, so it is ready before the global handler below is constructed. Processes share the
// flag only if they use the same key.
const char* const QSeesionExpireHandler::kMemoryKey = "sessionExpire20160804111324";

namespace {

const int kCheckIntervalMs = 500;
const int kGoodbyeMs = 1500;  // lets the other processes' checks run first
const int kReportedExitCode = 999;
const int kSeenExitCode = 1;

}  // namespace

// Null if the memory for the object cannot be had.
QSeesionExpireHandler* sessionExpireHandler = new (std::nothrow) QSeesionExpireHandler;

QSeesionExpireHandler::QSeesionExpireHandler(QObject* parent, const QString& key)
    : QObject(parent), key_(key), clock_(new QElapsedTimer), timer_(new QTimer), memory_(new QSharedBlock(key))
{
    expired_ = false;
    beginWork();
}

QSeesionExpireHandler::~QSeesionExpireHandler()
{
    memory_->detach();
    delete memory_;
    delete clock_;
    delete timer_;
}

void QSeesionExpireHandler::beginWork()
{
    clock_->start();
    // Only the process that creates the block writes 0; one that attaches must not wipe a flag
    // already set. If both calls fail, reading and writing the flag do nothing.
    if (!memory_->attach() && memory_->create(1))
        writeFlag(0);
    timer_->setInterval(kCheckIntervalMs);
    connect(timer_, &QTimer::timeout, this, &QSeesionExpireHandler::checkeSeesionExpire, Qt::UniqueConnection);
    // Made while the library loads there is no event loop yet: the start is
    // queued and runs once the application's loop does.
    QTimer* timer = timer_;
    // With this as context, the queued call is dropped if the handler is destroyed first, so the
    // captured timer is not used after its deletion.
    QMetaObject::invokeMethod(
        this, [timer] { timer->start(); }, Qt::QueuedConnection);
}

bool QSeesionExpireHandler::readFlag(char& value)
{
    if (!memory_->isAttached() || !memory_->lock())
        return false;
    value = *static_cast<volatile char*>(memory_->data());
    memory_->unlock();
    return true;
}

void QSeesionExpireHandler::writeFlag(char value)
{
    if (!memory_->isAttached() || !memory_->lock())
        return;
    *static_cast<volatile char*>(memory_->data()) = value;
    memory_->unlock();
}

void QSeesionExpireHandler::checkeSeesionExpire()
{
    // The reporting process would otherwise read its own flag during the wait and end with 1
    // instead of 999.
    if (expired_)
        return;
    char value = 0;
    if (readFlag(value) && value == 1)
        QCoreApplication::exit(kSeenExitCode);
}

void QSeesionExpireHandler::seesionExpire()
{
    // With the default of 5000, a report at exactly 5000 ms is still ignored and one at 5001 is
    // taken.
    if (clock_->elapsed() <= quietMs_)
        return;
    // Restarted before the box so that a report arriving while it opens falls into the quiet
    // period, and again after it so that the wait below is covered too.
    clock_->restart();
    QMessageDialog::information(QString::fromUtf8("提示"),
                                QString::fromUtf8("您过久没有操作，已断开连接，请重新登录。"), 2, QMap<int, QString>());
    expired_ = true;
    writeFlag(1);
    clock_->restart();
    QEventLoop wait;
    QTimer::singleShot(kGoodbyeMs, &wait, &QEventLoop::quit);
    wait.exec();
    QCoreApplication::exit(kReportedExitCode);
}
