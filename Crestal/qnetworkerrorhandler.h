#pragma once
// Tells the user about every failed request of one network manager (normally
// the shared one) in a message box naming the address, the error text, the
// error code and the HTTP status. Cancelled requests are not reported. The
// handler neither reads nor releases replies. GUI thread only.
#include "crestal_api.h"

#include <QObject>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;

class CRESTAL_API QNetWorkErrorHandler : public QObject {
    Q_OBJECT
public:
    // A null manager makes a handler that never reports anything.
    QNetWorkErrorHandler(QNetworkAccessManager* manager, QObject* parent = nullptr);
    ~QNetWorkErrorHandler() override;

    // The text of the box for a failed reply.
    static QString messageFor(QNetworkReply* reply);

public slots:
    void finishedHandler(QNetworkReply* reply);

private:
    QPointer<QNetworkAccessManager> manager_;
};
