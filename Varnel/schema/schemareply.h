#pragma once
// Replies of the marking server to the template model: JSON objects whose
// "message" says whether the request succeeded.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

class QNetworkReply;

// "网络错误" and the reply's error code.
QString networkErrorText(QNetworkReply* reply);
// The body as a JSON object; false when it is none.
bool replyObject(const QByteArray& body, QJsonObject& object);
bool replyObject(QNetworkReply* reply, QJsonObject& object);
// True only when "message" is "success" itself (white space around it allowed).
bool isSuccess(const QJsonObject& object);
// Package URLs are signed in their query: logs keep only what comes before it
// ("?***" in its place), for every http(s) URL in the text.
QString maskUrlQueries(QString text);
