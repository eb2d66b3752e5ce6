/*
 * Copies cookies between a network manager's jar and a shared memory block, so that processes can
 * share a session. The thread repeats one pass per interval, writing or reading as model says,
 * until stop() is called. The jar belongs to the manager's thread, so a pass sends its jar work
 * there through onManagerThread and waits; the block is touched only under its own lock. The block
 * holds a zero-ended JSON array of base64 cookies.
 */
#include "qcookieshare.h"

#include "platform/qsharedblock.h"
#include "qapplicationconfig.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <cstring>
#include <future>
#include <memory>

const char* const QCookieShare::kMemoryKey = "Veloran_SESSION20151112132211";

namespace {
// The longest time a thread waiting for the manager takes to notice stop().
const int kStopCheckMs = 100;
}

QCookieShare::QCookieShare(QNetworkAccessManager* manager, MODEL model, QObject* parent, const QString& key)
    : QThread(parent), networkManager(manager), sharedMemory(new QSharedBlock(key)), model(model)
{
    if (!sharedMemory->create(kBlockSize))
        qWarning() << "cookie share: no shared block" << key;
}

QCookieShare::~QCookieShare()
{
    // The order matters: run() uses the block, which may be deleted only after the thread has
    // ended.
    stop();
    wait();
    delete sharedMemory;
}

void QCookieShare::stop()
{
    QMutexLocker lock(&mutex_);
    stop_ = true;
    wake_.wakeAll();
}

bool QCookieShare::stopping()
{
    QMutexLocker lock(&mutex_);
    return stop_;
}

void QCookieShare::run()
{
    for (;;) {
        if (stopping())
            return;
        if (model == WRITE)
            writePass();
        else if (model == READ)
            readPass();
        QMutexLocker lock(&mutex_);
        // stop_ is tested under the mutex that stop() takes, so a stop between the pass and the
        // wait is not missed; one during the wait ends it early.
        if (!stop_)
            wake_.wait(&mutex_, static_cast<unsigned long>(intervalMs_));
        if (stop_)
            return;
    }
}

// Runs job on the manager's thread and returns true once it has finished. False means it was not
// seen to finish, so a job must own its data and not refer to the caller's stack.
bool QCookieShare::onManagerThread(const std::function<void()>& job)
{
    if (!networkManager)
        return false;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    QMetaObject::invokeMethod(
        networkManager, [job, done] { job(), done->set_value(); }, Qt::QueuedConnection);
    // Leaves the queued job as the promise's only owner. If the job is discarded unrun, the
    // promise dies with it and get() below throws; with this reference kept, the wait would go on
    // until stop().
    done.reset();
    while (finished.wait_for(std::chrono::milliseconds(kStopCheckMs)) != std::future_status::ready) {
        // This exit also prevents a deadlock when the destructor waits on the manager's own
        // thread, where the job cannot run meanwhile.
        if (stopping())
            return false;  // the job may still run later; it owns what it uses
    }
    try {
        finished.get();
        return true;
    } catch (const std::future_error&) {
        return false;  // the manager went away before the job ran
    }
}

QByteArray QCookieShare::encodeCookies(const QList<QNetworkCookie>& cookies, int* kept)
{
    QJsonArray array;
    QByteArray text = "[]";
    int count = 0;
    for (const QNetworkCookie& cookie : cookies) {
        array.append(QString::fromLatin1(cookie.toRawForm(QNetworkCookie::Full).toBase64()));
        // The whole array is serialized again for each cookie, and text keeps the last version
        // that fits with its zero byte. A single cookie "a=1" becomes ["YT0x"], 8 characters, so
        // it needs 9 bytes. The first cookie that does not fit ends the list, even if a later one
        // is shorter.
        const QByteArray longer = QJsonDocument(array).toJson(QJsonDocument::Compact);
        if (longer.size() + 1 > kBlockSize) {
            qWarning() << "cookie share: the jar does not fit the block; shared" << count << "of" << cookies.size()
                       << "cookies";
            break;
        }
        text = longer;
        ++count;
    }
    if (kept)
        *kept = count;
    return text;
}

QList<QNetworkCookie> QCookieShare::decodeCookies(const char* data, int size)
{
    QList<QNetworkCookie> cookies;
    // Without a zero byte the whole size is read, never more. A block that starts with zero gives
    // empty text, which is no array and so no cookies.
    const void* end = std::memchr(data, 0, size_t(size));
    const int length = end ? int(static_cast<const char*>(end) - data) : size;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(data, length));
    if (!doc.isArray())
        return cookies;
    for (const QJsonValue& entry : doc.array()) {
        const QByteArray raw = QByteArray::fromBase64(entry.toString().toUtf8());
        cookies += QNetworkCookie::parseCookies(raw);
    }
    return cookies;
}

void QCookieShare::writePass()
{
    if (!sharedMemory->isAttached())
        return;
    // The marking server's cookies (and any without a domain).
    QList<QNetworkCookie> cookies;
    const QStringList addresses = {QString(), QApplicationConfig::server_address,
                                   QApplicationConfig::server_address_login,
                                   QApplicationConfig::server_address_quorvex};
    QPointer<QNetworkAccessManager> manager(networkManager);
    auto collected = std::make_shared<QList<QNetworkCookie>>();
    const bool ok = onManagerThread([manager, addresses, collected] {
        if (!manager || !manager->cookieJar())
            return;
        QSet<QByteArray> seen;
        for (const QString& address : addresses) {
            for (const QNetworkCookie& c : manager->cookieJar()->cookiesForUrl(QUrl(address))) {
                // One cookie can match several addresses; name, domain and path together identify
                // it. The line breaks keep "ab" + "c" apart from "a" + "bc".
                const QByteArray id = c.name() + '\n' + c.domain().toUtf8() + '\n' + c.path().toUtf8();
                if (!seen.contains(id)) {
                    seen.insert(id);
                    collected->append(c);
                }
            }
        }
    });
    if (!ok)
        return;
    // Encoded before the lock is taken, so other processes wait only for the copy. An empty jar
    // writes "[]".
    const QByteArray text = encodeCookies(*collected);
    sharedMemory->lock();
    char* block = static_cast<char*>(sharedMemory->data());
    const int room = qMin(sharedMemory->size(), int(kBlockSize));
    // Text that does not fit is not cut: the block keeps its previous contents.
    if (text.size() + 1 <= room) {
        std::memcpy(block, text.constData(), size_t(text.size()));
        block[text.size()] = 0;
    }
    sharedMemory->unlock();
}

void QCookieShare::readPass()
{
    if (!sharedMemory->isAttached())
        return;
    sharedMemory->lock();
    // Decoding reads the block in place, so it stays inside the lock; the resulting list is
    // independent of the block.
    const QList<QNetworkCookie> cookies =
        decodeCookies(static_cast<const char*>(sharedMemory->data()), qMin(sharedMemory->size(), int(kBlockSize)));
    sharedMemory->unlock();
    // An empty list changes nothing, so cookies already in this jar stay when the writer's jar is
    // emptied.
    if (cookies.isEmpty())
        return;
    QPointer<QNetworkAccessManager> manager(networkManager);
    // The result is ignored because the next pass inserts the cookies again; insertCookie replaces
    // one with the same identity, so repeats do not pile up.
    onManagerThread([manager, cookies] {
        if (!manager || !manager->cookieJar())
            return;
        for (const QNetworkCookie& c : cookies)
            manager->cookieJar()->insertCookie(c);
    });
}
