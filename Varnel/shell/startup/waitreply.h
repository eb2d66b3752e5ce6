#pragma once
// A GET that the start-up must wait for: it runs in a nested event loop on
// the GUI thread (other queued events and timers may run meanwhile) that ends
// only on this request's own reply, or after timeoutMs, when the request is
// aborted and its body is empty.
#include <QByteArray>
#include <QNetworkReply>

class QNetworkAccessManager;
class QNetworkRequest;

// The default wait for a reply of the marking server.
constexpr int kStartupRequestTimeoutMs = 30000;

struct WaitedReply {
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool timedOut = false;
};

WaitedReply getAndWait(QNetworkAccessManager* manager, const QNetworkRequest& request, int timeoutMs);
