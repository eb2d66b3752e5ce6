/*
 * Shows a web page in an embedded view that talks to this object over a web channel.
 * setUpWebWidget() builds the view, and loadFinished() sets the channel again and runs a script.
 * Content comes either from an address through load() or from a bundled resource through
 * attemptLoadFromResource().
 */
#include "qwebwidgetforgeneral.h"

#include "qseesionexpirehandler.h"
#include "webbridge.h"

#include <QFile>
#include <QUrl>
#include <QWebChannel>
#include <QWebEngineDownloadItem>
#include <QWebEngineView>

QWebWidgetForGeneral::QWebWidgetForGeneral(QWidget* parent) : QWidget(parent), channel_(new QWebChannel)
{
    widget_cef = crestal::setUpWebWidget(this, "QWebWidgetForGeneral", QSize(400, 300), channel_);
}

QWebWidgetForGeneral::~QWebWidgetForGeneral()
{
    delete widget_cef;  // the page lets go of the channel before it goes
    widget_cef = nullptr;
    delete channel_;
}

void QWebWidgetForGeneral::runJavaScript(const QString& code)
{
    widget_cef->page()->runJavaScript(code);
}

void QWebWidgetForGeneral::load(const QString& url)
{
    widget_cef->load(QUrl(url));
}

void QWebWidgetForGeneral::sessionExpire()
{
    if (sessionExpireHandler)
        sessionExpireHandler->seesionExpire();
}

void QWebWidgetForGeneral::loadFinished(bool)
{
    if (!widget_cef->page()->webChannel())
        return;  // a page without the bridge does not get it back here
    // World 0 is the page's own script world, so the page's scripts can reach the channel.
    widget_cef->page()->setWebChannel(channel_, 0);
    widget_cef->page()->runJavaScript(crestal::generalReloadScript());
}

void QWebWidgetForGeneral::downloadHandler(QWebEngineDownloadItem* download)
{
    QString path;
    if (download && crestal::askSavePath(this, download, path)) {
        // The path can only be set before accept(); a download that is not accepted is cancelled.
        download->setPath(path);
        download->accept();
    }
}

bool QWebWidgetForGeneral::attemptLoadFromResource(const QString& url)
{
    // False means that nothing was shown: the url has no resource, or the resource could not be
    // opened.
    const QString resource = crestal::resourceFor(url);
    if (resource.isEmpty())
        return false;
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The cast is unchecked and relies on setUpWebWidget() having installed a BridgePage.
    static_cast<crestal::BridgePage*>(widget_cef->page())
        ->showHtml(QString::fromUtf8(file.readAll()), QUrl(crestal::baseAddressOf(url)));
    return true;
}
