/*
 * Shows a web page inside a tab and opens further pages over it. popupWithNavigate() builds a
 * popup with two levels, offers it to the host through popupRequest() and then has it load the
 * upper level. When the popup asks for its parent to be refreshed, this view reloads.
 */
#include "qwebwidgetfortabpagewithcef.h"

#include "qseesionexpirehandler.h"
#include "qwebwidgetforpopupcontentwithcef.h"
#include "webbridge.h"

#include <QUrl>
#include <QWebChannel>
#include <QWebEngineDownloadItem>
#include <QWebEngineView>

QWebWidgetForTabPageWithCef::QWebWidgetForTabPageWithCef(QWidget* parent)
    : QTabPageWidget(parent), channel_(new QWebChannel)
{
    widget_cef = crestal::setUpWebWidget(this, "QWebWidgetForTabPageWithCef", QSize(660, 492), channel_);
}

QWebWidgetForTabPageWithCef::~QWebWidgetForTabPageWithCef()
{
    // Deleted before the channel, which its page still uses and which has no other owner here.
    delete widget_cef;
    widget_cef = nullptr;
    delete channel_;
}

void QWebWidgetForTabPageWithCef::load(const QString& url)
{
    widget_cef->load(QUrl(url));
}

void QWebWidgetForTabPageWithCef::sessionExpire()
{
    if (sessionExpireHandler)
        sessionExpireHandler->seesionExpire();
}

void QWebWidgetForTabPageWithCef::refresh()
{
    widget_cef->reload();
}

void QWebWidgetForTabPageWithCef::closeParent()
{
    emit requestCloseParent();
}

void QWebWidgetForTabPageWithCef::popupWithNavigate(QString currentLabel, QString id, QString label, QString url)
{
    // Created without a parent, so this object does not delete it.
    auto* popup = new QWebWidgetForPopupContentWithCef(nullptr);
    popup->push_back(QString(), currentLabel, QString());  // level 0 stands for this tab page
    popup->push_back(id, label, url);
    connect(popup, &QWebWidgetForPopupContentWithCef::requestRefreshParent, this,
            &QWebWidgetForTabPageWithCef::refresh);
    // The uri has the same form as the popup's own location. Both captions go in through one arg()
    // call, so a %1 or %2 inside a caption stays plain text.
    emit popupRequest(QString("%1\\%2").arg(currentLabel, label), popup, true);
    // push_back() has loaded nothing so far; this starts the load, after the host has had the
    // chance to connect to the popup.
    popup->gotoId(id);
}

void QWebWidgetForTabPageWithCef::loadFinished(bool)
{
    if (!widget_cef->page()->webChannel())
        return;
    widget_cef->page()->setWebChannel(channel_, 0);
    widget_cef->page()->runJavaScript(crestal::shortReloadScript());
}

void QWebWidgetForTabPageWithCef::downloadHandler(QWebEngineDownloadItem* download)
{
    QString path;
    if (download && crestal::askSavePath(this, download, path)) {
        download->setPath(path);
        download->accept();
    }
}
