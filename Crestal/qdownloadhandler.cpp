/*
 * Asks for a save path whenever the default web profile reports a download, and starts the
 * download only once a path was chosen.
 */
#include "qdownloadhandler.h"

#include "webbridge.h"

#include <QWebEngineProfile>

QDownloadHandler::QDownloadHandler(QObject* parent) : QObject(parent)
{
    connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested, this,
            &QDownloadHandler::downloadHandler);
}

void QDownloadHandler::downloadHandler(QWebEngineDownloadItem* download)
{
    if (!download)
        return;
    connect(download, &QWebEngineDownloadItem::stateChanged, this, &QDownloadHandler::stateChangedHandler);
    connect(download, &QWebEngineDownloadItem::finished, this, &QDownloadHandler::finishedHandler);
    QString path;
    // The path has to be set before accept(), because Qt takes no new path for a download that is
    // already accepted.
    if (crestal::askSavePath(nullptr, download, path)) {
        download->setPath(path);
        download->accept();
    } else {
        download->deleteLater();
    }
}

void QDownloadHandler::stateChangedHandler(QWebEngineDownloadItem::DownloadState) {}

void QDownloadHandler::finishedHandler()
{
    // One slot serves several downloads at once, so sender() tells which item ended; deleteLater()
    // lets its signal return first.
    if (QObject* item = sender())
        item->deleteLater();
}
