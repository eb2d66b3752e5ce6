/*
 * Connects a widget to the web pages it shows and decides at each navigation whether a page gets
 * that connection. setUpWebWidget builds the view, its BridgePage and the script that runs at the
 * start of every document; BridgePage then attaches or removes the channel as the main frame moves
 * between origins. The reload scripts connect an already loaded page again. The trusted origins
 * and the addresses in the bootstrap script are both taken from QApplicationConfig during setup,
 * so an existing widget does not follow later changes to them. The remaining functions map
 * addresses to bundled files and prepare the save dialog for downloads.
 */
#include "webbridge.h"

#include "crestalresources.h"
#include "qapplicationconfig.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace crestal {

namespace {

const char* const kCrLf = "\r\n";

// A port left out compares as -1, so an address without a port and the same one with an explicit
// ":80" are different origins.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(-1) == b.port(-1);
}

}  // namespace

BridgePage::BridgePage(QWebChannel* channel, QObject* parent) : QWebEnginePage(parent), channel_(channel)
{
    for (const QString& address : {QApplicationConfig::server_address, QApplicationConfig::server_address_login,
                                   QApplicationConfig::server_address_quorvex}) {
        const QUrl url(address);
        // Without a host there is no origin to compare, so such an address adds nothing to the
        // list.
        if (url.isValid() && !url.host().isEmpty())
            trusted_ << url;
    }
}

bool BridgePage::bridgeAllowed(const QUrl& url, const QList<QUrl>& trusted)
{
    if (url.scheme() == "qrc")
        return true;
    for (const QUrl& t : trusted) {
        if (sameOrigin(url, t))
            return true;
    }
    return false;
}

void BridgePage::showHtml(const QString& html, const QUrl& base)
{
    // Must be set before setHtml, whose navigation is judged by it in acceptNavigationRequest.
    pendingBase_ = base;
    setHtml(html, base);
}

bool BridgePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // HTML given with a base address arrives as a data: address.
    const QUrl judged = isMainFrame && url.scheme() == "data" && pendingBase_.isValid() ? pendingBase_ : url;
    // Good for one main-frame navigation only, whatever its address; otherwise a later data: page
    // would be judged by the base of an earlier one.
    if (isMainFrame)
        pendingBase_ = QUrl();
    const bool allowed = bridgeAllowed(judged, trusted_);
    if (isMainFrame) {
        // The main frame is let through whatever its origin; only the channel depends on the rule.
        // Attaching it again here brings the bridge back when the user returns from a foreign
        // page.
        setWebChannel(allowed ? channel_ : nullptr, 0);
        return true;
    }
    // A frame inside a page that has the bridge would share it.
    if (!allowed && webChannel() && url.scheme() != "about" && url.scheme() != "data") {
        qWarning() << "web view: a frame of another origin is not loaded beside the bridge:" << url.toString();
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QString webChannelClient()
{
    QFile file(":/qtwebchannel/qwebchannel.js");
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The order of the pieces matters: the client defines QWebChannel, and VeloranInit must exist
// before the channel's callback calls ready(). Until that callback runs, window.Veloran is an
// empty object, so pages wait through bindReady, which calls back at once if the channel is ready
// and otherwise keeps the function for ready(). One function is kept at a time: a second bindReady
// before then replaces the first.
QString bootstrapScript()
{
    // The addresses go through a single arg() call, which fills all markers in one pass, so a "%2"
    // inside an address stays as it is.
    const QStringList pieces = {
        webChannelClient(),
        ";window.Veloran={};",
        ";window.VeloranInit={};VeloranInit.initalized=false;VeloranInit.bindReady=function(callback){"
        "VeloranInit.readyCallback=callback;if(VeloranInit.initalized&&typeof(VeloranInit.readyCallback)==="
        "'function'){VeloranInit.readyCallback();delete VeloranInit.readyCallback}};VeloranInit.ready=function(){"
        "VeloranInit.initalized=true;if(typeof(VeloranInit.readyCallback)==='function'){VeloranInit.readyCallback();"
        "delete VeloranInit.readyCallback}};",
        QString(";VeloranInit.server_address_tessaly='%1';VeloranInit.server_address_user='%2';"
                "VeloranInit.server_address_quorvex='%3';")
            .arg(QApplicationConfig::server_address, QApplicationConfig::server_address_login,
                 QApplicationConfig::server_address_quorvex),
        QString::fromUtf8(";new QWebChannel(qt.webChannelTransport, function(channel) {window.Veloran = "
                          "channel.objects.Veloran;VeloranInit.ready(); console.info('window.Veloran初始化完成。"
                          "window.Veloran : '+typeof(window.Veloran));});"),
        ";console.info('qt.webChannelTransport : '+typeof(qt.webChannelTransport));",
        ";console.info('window.Veloran : '+typeof(window.Veloran));",
    };
    return pieces.join(kCrLf);
}

QString generalReloadScript()
{
    const QStringList pieces = {
        "window.Veloran={};" + webChannelClient(),
        QString::fromUtf8(";console.info('你好，执行完成1');console.info('qt.webChannelTransport.onmessage : '"
                          "+typeof(qt.webChannelTransport.onmessage));"),
        QString::fromUtf8(";new QWebChannel(qt.webChannelTransport, function(channel) {window.Veloran = "
                          "channel.objects.Veloran;console.info('window.Veloran初始化完成。window.Veloran : '"
                          "+typeof(window.Veloran));});"),
        QString::fromUtf8(";console.info('你好，执行完成2');"),
        ";console.info('qt.webChannelTransport : '+typeof(qt.webChannelTransport));",
        ";console.info('window.Veloran : '+typeof(window.Veloran));",
    };
    return pieces.join(kCrLf);
}

// Unlike the general form it does not empty window.Veloran, so the previous object stays in place
// until the new channel answers.
QString shortReloadScript()
{
    return webChannelClient() +
        "new QWebChannel(qt.webChannelTransport, function(channel) {window.Veloran = channel.objects.Veloran;});";
}

// Expects a widget without a layout. The widget owns the layout and the view, and the view owns
// the page; the channel is owned by neither and has to outlive the page.
QWebEngineView* setUpWebWidget(QWidget* widget, const char* className, QSize formSize, QWebChannel* channel)
{
    initResources();
    // A name given beforehand is kept.
    if (widget->objectName().isEmpty())
        widget->setObjectName(className);
    widget->resize(formSize);
    auto* verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QWebEngineView(widget);
    view->setObjectName("widget_cef");
    verticalLayout->addWidget(view);

    channel->registerObject(kBridgeName, widget);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    auto* page = new BridgePage(channel, view);
    view->setPage(page);
    page->setWebChannel(channel, 0);

    QWebEngineScript script;
    script.setName(kBootstrapScriptName);
    script.setSourceCode(bootstrapScript());
    // Runs before the page's own scripts, so they can already call VeloranInit.bindReady.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    // The same world as the 0 passed to setWebChannel; in another one the script would not find
    // qt.webChannelTransport, and pages would not see window.Veloran.
    script.setWorldId(QWebEngineScript::MainWorld);
    page->scripts().insert(script);
    return view;
}

QString resourceFor(const QString& url)
{
    const int scheme = url.indexOf("//");
    const int pathStart = url.indexOf('/', scheme + 2);
    if (pathStart < 0)
        return QString();
    const int contextEnd = url.indexOf('/', pathStart + 1);
    if (contextEnd < 0)
        return QString();
    const int query = url.indexOf('?', contextEnd);
    const QString rest = url.mid(contextEnd + 1, query < 0 ? -1 : query - contextEnd - 1).toLower();
    static const char* const kinds[] = {".png", ".html", ".css", ".js", ".jpg"};
    bool known = false;
    for (const char* k : kinds)
        known = known || rest.endsWith(QLatin1String(k));
    // Refusing ".." keeps the name below the resource folder.
    if (!known || rest.contains(".."))
        return QString();
    const QString name = QString(":/TessalyStaticResource/tessaly/%1").arg(rest);
    return QFile::exists(name) ? name : QString();
}

QString baseAddressOf(const QString& url)
{
    const int query = url.indexOf('?');
    const QString head = query < 0 ? url : url.left(query);
    return head.left(head.lastIndexOf('/')) + "/";
}

// "marks.tar.gz" gives "*.gz文件(*.gz);;所有文件(*.*)"; a name with no dot, or one ending in a dot, gets
// the all-files filter alone.
QString downloadFilters(const QString& fileName)
{
    QStringList filters;
    const int dot = fileName.lastIndexOf('.');
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1);
    if (!suffix.isEmpty() && suffix != fileName)
        filters << QString::fromUtf8("*.%1文件(*.%1)").arg(suffix);
    filters << QString::fromUtf8("所有文件(*.*)");
    return filters.join(";;");
}

// Blocks until the dialog closes. It neither accepts nor cancels the download, which is left to
// the caller, and on cancel path is overwritten with empty text.
bool askSavePath(QWidget* parent, QWebEngineDownloadItem* download, QString& path)
{
    const QString fileName = QFileInfo(download->path()).fileName();
    const QString proposed =
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QDir::separator() + fileName;
    path = QFileDialog::getSaveFileName(parent, QString::fromUtf8("请选择文件保存位置"), proposed,
                                        downloadFilters(fileName));
    return !path.isEmpty();
}

}  // namespace crestal
