#pragma once
// Replies of the marking server to the template model: JSON objects whose
// "message" says whether the request succeeded.
#include "schemarecords.h"

#include <QByteArray>
#include <QJsonArray>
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

// The questions of an api/paper reply, big question by big question. Within
// a big question one record is reused, so values that a type does not set
// carry over from the question before it.
// badNumber given: a question number above 1000 ends the list there and is
// handed back. withSpareText: the third text is filled too, from
// "topic_no_text", or "topic_no" for type "17" (without one, the numbers of
// the big question's optional questions joined with "/").
std::vector<TimuInfo> readQuestionList(const QJsonArray& data, bool withLargeText, QString* badNumber = nullptr,
                                       bool withSpareText = false);
