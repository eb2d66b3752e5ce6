#pragma once
// Shares the session cookies of network managers between the suite's
// processes through one named shared block. A WRITE sharer copies its
// manager's cookies for the marking server into the block; a READ sharer
// puts the cookies of the block into its own manager's jar. Each runs a pass
// at once when started, then one every five minutes, until stop() or its
// destruction.
//
// Block: 4096 bytes, readable by the current user only; a compact JSON array
// of Base64 strings (each a cookie's whole Set-Cookie text), then a 0 byte.
// A jar too big for the block is cut after the last whole cookie that fits,
// and the cut is logged.
//
// Threads: the object is made and destroyed on the manager's thread; the
// passes run on the sharing thread, which touches the block only. The jar is
// read and filled on the manager's own thread (queued calls), so requests of
// that thread never race with a pass.
#include "crestal_api.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class QNetworkAccessManager;
class QSharedBlock;
class QNetworkCookie;

class CRESTAL_API QCookieShare : public QThread {
    Q_OBJECT
public:
    enum MODEL { WRITE = 0, READ = 1 };
    static const char* const kMemoryKey;
    static constexpr int kBlockSize = 4096;

    QCookieShare(QNetworkAccessManager* manager, MODEL model, QObject* parent = nullptr,
                 const QString& key = QString::fromLatin1(kMemoryKey));
    // Stops the thread and waits for it, then detaches from the block.
    ~QCookieShare() override;

    // Asks the loop to end; it does within moments, also from its pause.
    void stop();
    // For tests: the pause between passes (300 s).
    Q_DECL_HIDDEN void setPassInterval(int ms) { intervalMs_ = ms; }

    // The block's text for these cookies: whole cookies only, at most
    // kBlockSize - 1 bytes. `kept` tells how many went in.
    static QByteArray encodeCookies(const QList<QNetworkCookie>& cookies, int* kept = nullptr);
    // The cookies of a block's bytes (read up to the first 0 byte or the end).
    static QList<QNetworkCookie> decodeCookies(const char* data, int size);

protected:
    void run() override;

private:
    void writePass();
    void readPass();
    // Runs `job` on the manager's thread and waits for it, unless stopped.
    bool onManagerThread(const std::function<void()>& job);
    bool stopping();

    QNetworkAccessManager* networkManager;
    QSharedBlock* sharedMemory;
    MODEL model;
    int intervalMs_ = 300 * 1000;
    QMutex mutex_;
    QWaitCondition wake_;
    bool stop_ = false;
};
