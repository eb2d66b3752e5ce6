/*
 * Lets a second start of the program wake the first through one byte of shared memory.
 * signalRunningInstance() sets the byte in the second process; in the first, a timer polls it,
 * clears it and raises the window. Until setWidget() has supplied a window the byte is left as it
 * is, so an early request waits.
 */
#include "qsingleinstanceapplication.h"

#include <QGuiApplication>
#include <QWidget>

namespace {
const int kWatchIntervalMs = 100;
}

QSingleInstanceApplication::QSingleInstanceApplication(QWidget* parent)
    : QObject(parent), memory_(new QSharedBlock(QString())), timer_(new QTimer)
{}

QSingleInstanceApplication::~QSingleInstanceApplication()
{
    if (timer_->isActive())
        timer_->stop();
    // The timer has no parent, so nothing else deletes it.
    delete timer_;
    delete memory_;  // detaches
}

void QSingleInstanceApplication::setMemoryKey(QString key)
{
    delete memory_;
    memory_ = new QSharedBlock(key);
    // Succeeds only while a live holder has the block, so signalRunningInstance() must have
    // created it first; the timer does not try to attach again.
    memory_->attach();
    timer_->setInterval(kWatchIntervalMs);
    timer_->start();
    connect(timer_, &QTimer::timeout, this, &QSingleInstanceApplication::timer_timeoutHandler, Qt::UniqueConnection);
}

void QSingleInstanceApplication::setWidget(QWidget* window)
{
    window_ = window;
}

void QSingleInstanceApplication::timer_timeoutHandler()
{
    if (!window_ || !memory_->isAttached())
        return;
    if (!memory_->lock())
        return;
    auto* byte = static_cast<volatile char*>(memory_->data());
    if (*byte == 0) {
        memory_->unlock();
        return;
    }
    *byte = 0;
    // The lock is released before the window work, so another start is not kept waiting by it.
    memory_->unlock();
    if (window_->isMinimized())
        window_->showNormal();
    window_->show();
    window_->activateWindow();
    BringWindowToTop(static_cast<unsigned int>(window_->winId()));
}

bool QSingleInstanceApplication::InitAPIVar()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

void QSingleInstanceApplication::BringWindowToTop(unsigned int window)
{
    if (!InitAPIVar())
        return;
    QWidget* w = QWidget::find(WId(window));
    if (!w)
        return;
    w = w->window();
    w->raise();
    w->activateWindow();
    w->setFocus(Qt::ActiveWindowFocusReason);
}

bool QSingleInstanceApplication::signalRunningInstance(QSharedBlock& block)
{
    if (!block.create(1))
        return false;  // no block at all: run without the protection
    if (!block.alreadyExisted())
        return false;
    if (block.lock()) {
        *static_cast<volatile char*>(block.data()) = 1;
        block.unlock();
    }
    // Gives up the second process's hold, so the block lasts only as long as the first instance.
    block.detach();
    return true;
}
