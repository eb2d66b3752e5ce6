/*
 * Decides whether a server reply succeeded and reads typed members from its JSON, turning missing
 * or mistyped members into empty text or 0.
 */
#include "serverreply.h"

#include <QJsonDocument>
#include <QNetworkReply>

#include <limits>

namespace crestal {

bool successfulReply(QNetworkReply* reply, QJsonObject& body)
{
    if (!reply || reply->error() != QNetworkReply::NoError)
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    if (!doc.isObject())
        return false;
    // Filled before the success check, so a caller can still read the object of a refused request.
    body = doc.object();
    const QJsonValue success = body.value("success");
    return success.isDouble() && success.toDouble() == 1;
}

QString textOf(const QJsonObject& object, const char* key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

int intOf(const QJsonObject& object, const char* key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    // Checked before the cast, which is undefined for a double outside int: 3000000000 gives 0,
    // while 2.9 is cut to 2.
    if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return 0;
    return int(d);
}

}  // namespace crestal
