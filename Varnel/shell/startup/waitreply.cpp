/*
 * Turns an asynchronous GET into a blocking call by running a local event loop until the reply
 * finishes; a timeout aborts the request, and the finished signal that the abort causes is what
 * ends the loop.
 */
#include "waitreply.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

WaitedReply getAndWait(QNetworkAccessManager* manager, const QNetworkRequest& request, int timeoutMs)
{
    WaitedReply out;
    if (!manager) {
        out.error = QNetworkReply::UnknownNetworkError;
        return out;
    }
    QNetworkReply* reply = manager->get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        out.timedOut = true;
        reply->abort();
    });
    // A reply that has already finished would send no further signal to quit the loop.
    if (!reply->isFinished()) {
        timer.start(timeoutMs);
        loop.exec();
    }
    timer.stop();
    out.error = reply->error();
    out.body = out.timedOut ? QByteArray() : reply->readAll();
    reply->deleteLater();
    return out;
}
