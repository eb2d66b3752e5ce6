#pragma once
// The marking server's reply convention: a reply counts as a success only
// when it has no network error, its body is a JSON object and its "success"
// member is the number 1 (a missing, text or boolean "success" is a failure).
#include <QJsonObject>

class QNetworkReply;

namespace crestal {

// Reads the body of a finished reply; true with the object on success.
bool successfulReply(QNetworkReply* reply, QJsonObject& body);

// A JSON string member, or empty text when it is missing or not a string.
QString textOf(const QJsonObject& object, const char* key);
// A JSON integer member as a signed 32-bit value; 0 when missing or out of range.
int intOf(const QJsonObject& object, const char* key);

}  // namespace crestal
