#pragma once
// Catches every download of the web engine's default profile, asks the user
// where to save it and lets it run there; a refused download is cancelled,
// a finished one's item deleted. GUI thread only.
#include "crestal_api.h"

#include <QObject>
#include <QWebEngineDownloadItem>

class CRESTAL_API QDownloadHandler : public QObject {
    Q_OBJECT
public:
    explicit QDownloadHandler(QObject* parent = nullptr);

private:
    Q_INVOKABLE void downloadHandler(QWebEngineDownloadItem* download);
    Q_INVOKABLE void stateChangedHandler(QWebEngineDownloadItem::DownloadState state);
    Q_INVOKABLE void finishedHandler();
};
