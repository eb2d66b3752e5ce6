/*
 * Listens to the finished signal of one manager and turns each reply that failed, other than by
 * cancellation, into a message box. The manager is held weakly, so it may be destroyed before the
 * handler.
 */
#include "qnetworkerrorhandler.h"

#include "qmessagedialog.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

QNetWorkErrorHandler::QNetWorkErrorHandler(QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent), manager_(manager)
{
    if (manager_)
        connect(manager_, &QNetworkAccessManager::finished, this, &QNetWorkErrorHandler::finishedHandler);
}

QNetWorkErrorHandler::~QNetWorkErrorHandler()
{
    if (manager_)
        disconnect(manager_, &QNetworkAccessManager::finished, this, &QNetWorkErrorHandler::finishedHandler);
}

QString QNetWorkErrorHandler::messageFor(QNetworkReply* reply)
{
    // A request that got no HTTP answer, such as one whose host was not found, has no status
    // attribute and shows 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->url().toString() + "\n" +
        QString("%1(ERRCODE:%2,HTTPSTATE:%3)").arg(reply->errorString()).arg(int(reply->error())).arg(status);
}

void QNetWorkErrorHandler::finishedHandler(QNetworkReply* reply)
{
    // Successful replies also arrive here, because finished is sent for every request of the
    // manager.
    if (!reply || reply->error() == QNetworkReply::NoError || reply->error() == QNetworkReply::OperationCanceledError)
        return;
    QMessageDialog::information(QString::fromUtf8("提示"), messageFor(reply), 2, QMap<int, QString>());
}
