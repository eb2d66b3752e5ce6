#pragma once
// A pop-up page over a tab page. It keeps a stack of sub-pages (caption, url
// and id per level, level 0 standing for the tab page under it) that the
// navigation bar shows as a breadcrumb; the page moves within it through the
// bridge ("Veloran": push_back, pop_back, gotoId, ...).
#include "crestal_api.h"
#include "qnavigatecontentwidget.h"

#include <QStringList>

class QWebChannel;
class QWebEngineDownloadItem;
class QWebEngineView;

class CRESTAL_API QWebWidgetForPopupContentWithCef : public QNavigateContentWidget {
    Q_OBJECT
public:
    explicit QWebWidgetForPopupContentWithCef(QWidget* parent = nullptr);
    ~QWebWidgetForPopupContentWithCef() override;

    QString currentId() const;
    QStringList labels() const { return labels_; }
    QStringList urls() const { return urls_; }
    QWebEngineView* view() const { return widget_cef; }

public slots:
    void viewTo(const QString& uri, bool& cancel) override;
    virtual void viewTo(const QString& uri);
    void sessionExpire();
    void push_back(QString id, QString label, QString url);
    void pop_back(bool needLoad);
    void pop_back();
    void gotoId(QString id);
    void refreshParent();
    void reload();

signals:
    void requestRefreshParent();

private:
    Q_INVOKABLE void loadFinished(bool ok);
    Q_INVOKABLE void downloadHandler(QWebEngineDownloadItem* download);
    void truncateAbove(int level);
    QString location() const { return labels_.join('\\'); }

    QWebEngineView* widget_cef = nullptr;
    QWebChannel* channel_ = nullptr;
    QStringList labels_;
    QStringList urls_;
    QStringList ids_;
    bool refreshParent_ = false;
};
