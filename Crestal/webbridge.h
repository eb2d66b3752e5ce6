#pragma once
// What the three web widgets share: their form, the bootstrap script that
// publishes the widget to its pages as "Veloran", the script run again after
// a load, the copies of the web application's static files in the resources,
// and the rule of which pages get the bridge.
//
// The bridge is offered only to pages of the marking server (the origins of
// the three configured addresses) and of the library's own resources: any
// other page's main frame is shown without the channel, and frames of other
// origins are not loaded inside a page that has it, so that a foreign page
// can never call the widget's slots (sessionExpire and the rest).
#include <QList>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

class QWebChannel;
class QWebEngineDownloadItem;
class QWebEngineView;
class QWidget;

namespace crestal {

const char* const kBridgeName = "Veloran";
const char* const kBootstrapScriptName = "script_webchannel";

// The page of the web widgets: applies the origin rule at each navigation.
class BridgePage : public QWebEnginePage {
    Q_OBJECT
public:
    BridgePage(QWebChannel* channel, QObject* parent);
    // Whether a page at `url` may use the bridge.
    static bool bridgeAllowed(const QUrl& url, const QList<QUrl>& trusted);
    QList<QUrl> trusted() const { return trusted_; }
    // Shows `html` as a page of `base`, judged by the rule as that address.
    void showHtml(const QString& html, const QUrl& base);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QWebChannel* channel_;
    QList<QUrl> trusted_;  // the configured addresses when the widget was made
    QUrl pendingBase_;     // the address of the HTML being shown by showHtml
};

// Builds the form (layout `verticalLayout`, view `widget_cef`), the channel
// with `widget` registered as "Veloran", and the bootstrap script.
QWebEngineView* setUpWebWidget(QWidget* widget, const char* className, QSize formSize, QWebChannel* channel);

// The bootstrap script with the addresses of the settings as they are now.
QString bootstrapScript();
// The web channel's JavaScript client.
QString webChannelClient();
// Run after a load: the general widget's longer form, or the short one.
QString generalReloadScript();
QString shortReloadScript();

// The resource copy of a static file of the marking server's web application
// for `url` (context path stripped, lower-cased), or empty when none.
QString resourceFor(const QString& url);
// The base address of `url`: up to its last "/" before any query, plus "/".
QString baseAddressOf(const QString& url);

// Asks where to save a download (filters by suffix, proposed on the desktop).
// True with the chosen path; false when the user cancelled.
bool askSavePath(QWidget* parent, QWebEngineDownloadItem* download, QString& path);
// The save dialog's filters for a suggested file name.
QString downloadFilters(const QString& fileName);

}  // namespace crestal
