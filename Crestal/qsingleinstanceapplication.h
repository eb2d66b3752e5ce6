#pragma once
// The running instance's half of the single-instance protocol. The program's
// start-up creates a small shared block under a key of its own; a second
// start finds the block, writes a non-zero byte at offset 0 (under the
// block's lock) and ends. This class watches the byte every 100 ms and, when
// it is set, clears it and brings the window forward.
//
// Both halves use QSharedBlock, so a block left behind by a crashed first
// instance counts as absent and never turns the next start away.
// GUI thread only.
#include "crestal_api.h"
#include "platform/qsharedblock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

class CRESTAL_API QSingleInstanceApplication : public QObject {
    Q_OBJECT
public:
    explicit QSingleInstanceApplication(QWidget* parent = nullptr);
    ~QSingleInstanceApplication() override;

    // Attaches to the block of `key` and starts watching it. Call it once.
    void setMemoryKey(QString key);
    void setWidget(QWidget* window);

    // Whether the window system can raise and focus windows.
    bool InitAPIVar();
    // Raises and focuses the top-level window of a native handle.
    void BringWindowToTop(unsigned int window);

    // The second start's half: when a live instance holds the block of `key`,
    // asks it to come forward and returns true (the caller then ends).
    // Otherwise creates the block, keeps it in `block` for the life of the
    // program and returns false.
    static bool signalRunningInstance(QSharedBlock& block);

public slots:
    void timer_timeoutHandler();

private:
    QSharedBlock* memory_ = nullptr;
    QTimer* timer_ = nullptr;
    QPointer<QWidget> window_;
};
