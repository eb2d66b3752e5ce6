#pragma once
// A plain web page of the suite, published to its page as "Veloran". It
// loads what it is given; the static files of the marking server's web
// application can be shown from the library's resources instead.
#include "crestal_api.h"

#include <QWidget>

class QWebChannel;
class QWebEngineDownloadItem;
class QWebEngineView;

class CRESTAL_API QWebWidgetForGeneral : public QWidget {
    Q_OBJECT
public:
    explicit QWebWidgetForGeneral(QWidget* parent = nullptr);
    ~QWebWidgetForGeneral() override;

    void runJavaScript(const QString& code);
    void load(const QString& url);
    QWebEngineView* view() const { return widget_cef; }

public slots:
    void sessionExpire();

private:
    Q_INVOKABLE void loadFinished(bool ok);
    Q_INVOKABLE void downloadHandler(QWebEngineDownloadItem* download);
    Q_INVOKABLE bool attemptLoadFromResource(const QString& url);

    QWebEngineView* widget_cef = nullptr;
    QWebChannel* channel_ = nullptr;
};
