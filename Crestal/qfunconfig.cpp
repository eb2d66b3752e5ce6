/*
 * Fetches the user's menu flags asynchronously and answers queries from the stored list. load()
 * sends the request, finished_load() stores the flags, and loadSuccess keeps isExsit() false in
 * between.
 */
#include "qfunconfig.h"

#include "qapplicationconfig.h"
#include "serverreply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

QFunConfig* QFunConfig::_instance = nullptr;

QFunConfig* QFunConfig::getInstance()
{
    if (!_instance)
        _instance = new QFunConfig(nullptr);
    return _instance;
}

QFunConfig::QFunConfig(QObject* parent) : QObject(parent) {}

void QFunConfig::load()
{
    // Cleared before the manager check, so flags of an earlier load stop counting at once, even if
    // this request fails.
    loadSuccess = false;
    if (!manager)
        return;  // no manager yet: stays not loaded
    QNetworkReply* reply = manager->get(
        QNetworkRequest(QUrl(QString("%1/person/getCurrentUserInfo").arg(QApplicationConfig::server_address_login))));
    connect(reply, &QNetworkReply::finished, this, &QFunConfig::finished_load);
}

void QFunConfig::finished_load()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    QJsonObject body;
    if (crestal::successfulReply(reply, body)) {
        const QJsonValue flags = body.value("object").toObject().value("menuFlags");
        if (flags.isString()) {
            // Empty parts are kept: "a,,b" gives three entries, the middle one empty.
            menuFlags = flags.toString().split(',', Qt::KeepEmptyParts, Qt::CaseSensitive);
            loadSuccess = true;
        }
    }
    // Qt forbids deleting a reply directly in a slot of its finished() signal, hence the deferred
    // deletion.
    reply->deleteLater();
}

bool QFunConfig::isExsit(const QString& flag) const
{
    return loadSuccess && menuFlags.contains(flag, Qt::CaseSensitive);
}
