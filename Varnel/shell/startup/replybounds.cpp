#include "replybounds.h"

#include "settingskeys.h"

#include <QNetworkReply>
#include <QTimer>

namespace {

const char* const kBoundFailure = "boundFailure";

void giveUp(QNetworkReply* reply, const char* reason)
{
    if (reply->isFinished())
        return;
    reply->setProperty(kBoundFailure, QString::fromUtf8(reason));
    reply->abort();
}

}  // namespace

void boundReply(QNetworkReply* reply, int deadlineMs, qint64 limit)
{
    if (!reply || reply->isFinished())
        return;
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] { giveUp(reply, "服务器响应超时"); });
    QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
        if (received > limit || total > limit)
            giveUp(reply, "服务器回复过长");
    });
    deadline->start(deadlineMs);
}

int replyDeadlineMs()
{
    return settings::readNetworkLimits().deadlineSeconds * 1000;
}

QString replyFailure(QNetworkReply* reply)
{
    const QString bound = reply->property(kBoundFailure).toString();
    if (!bound.isEmpty())
        return bound;
    return reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
}
