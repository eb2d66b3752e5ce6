#pragma once
// A tab page showing a page of the marking server, published to it as
// "Veloran"; the page can open a pop-up page over the tab
// (popupWithNavigate) and ask the host to close the tab (closeParent).
#include "crestal_api.h"
#include "qtabpagewidget.h"

class QWebChannel;
class QWebEngineDownloadItem;
class QWebEngineView;

class CRESTAL_API QWebWidgetForTabPageWithCef : public QTabPageWidget {
    Q_OBJECT
public:
    explicit QWebWidgetForTabPageWithCef(QWidget* parent = nullptr);
    ~QWebWidgetForTabPageWithCef() override;

    void load(const QString& url);
    QWebEngineView* view() const { return widget_cef; }

public slots:
    void sessionExpire();
    void refresh();
    virtual void popupWithNavigate(QString currentLabel, QString id, QString label, QString url);
    virtual void closeParent();

signals:
    void requestCloseParent();

private:
    Q_INVOKABLE void loadFinished(bool ok);
    Q_INVOKABLE void downloadHandler(QWebEngineDownloadItem* download);

    QWebEngineView* widget_cef = nullptr;
    QWebChannel* channel_ = nullptr;
};
