#pragma once
// Ends every program of the suite on this machine when the marking server
// says the user's session has expired. The process that learns of it tells
// the user, sets a one-byte flag in shared memory and ends its event loop
// with 999; every other process sees the flag within half a second and ends
// its event loop with 1. GUI thread only.
//
// The library makes one handler per process as it loads (sessionExpireHandler);
// its check starts once the application's event loop runs. A flag left by
// processes that are all gone does not end the next start (QSharedBlock).
#include "crestal_api.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QSharedBlock;
class QTimer;

class CRESTAL_API QSeesionExpireHandler : public QObject {
    Q_OBJECT
public:
    static const char* const kMemoryKey;

    explicit QSeesionExpireHandler(QObject* parent = nullptr, const QString& key = QString::fromLatin1(kMemoryKey));
    ~QSeesionExpireHandler() override;

    // Starts the clock, attaches to (or creates) the flag and arms the check.
    void beginWork();

    // For tests: how long after the start, or after an accepted report,
    // further reports are ignored (5000 ms).
    Q_DECL_HIDDEN void setQuietPeriod(int ms) { quietMs_ = ms; }

public slots:
    // Reported by a page through the web bridge. Shows the notice, sets the
    // flag, lets pending events run for 1.5 s and ends the event loop (999).
    void seesionExpire();

private slots:
    void checkeSeesionExpire();

private:
    bool readFlag(char& value);
    void writeFlag(char value);

    QString key_;
    QElapsedTimer* clock_ = nullptr;
    QTimer* timer_ = nullptr;
    QSharedBlock* memory_ = nullptr;
    bool expired_ = false;
    int quietMs_ = 5000;
};

// One per process, made while the library loads; never deleted.
extern CRESTAL_API QSeesionExpireHandler* sessionExpireHandler;
