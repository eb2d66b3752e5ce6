#include "launchurl.h"

#include <QUrl>

namespace {

int sessionFieldOf(LaunchMode mode)
{
    switch (mode) {
    case LaunchMode::Scan:
        return scanField::SessionId;
    case LaunchMode::Exception:
        return exceptionField::SessionId;
    case LaunchMode::Template:
        return templateField::SessionId;
    default:
        return -1;
    }
}

}  // namespace

QString LaunchUrl::sessionId() const
{
    return field(sessionFieldOf(mode));
}

QString LaunchUrl::uploadUrl() const
{
    switch (mode) {
    case LaunchMode::Scan:
        return field(scanField::UploadUrl);
    case LaunchMode::Exception:
        return field(exceptionField::UploadUrl);
    default:
        return QString();
    }
}

LaunchUrl parseLaunchUrl(const QByteArray& argument)
{
    LaunchUrl url;
    url.text = QString::fromUtf8(QByteArray::fromPercentEncoding(argument));
    if (url.text.endsWith(QLatin1Char('/')))
        url.text.chop(1);
    if (url.text.contains(QLatin1String("scanAnswerCard")))
        url.mode = LaunchMode::Scan;
    else if (url.text.contains(QLatin1String("YichangHandle")))
        url.mode = LaunchMode::Exception;
    else if (url.text.contains(QLatin1String("createTemplate")))
        url.mode = LaunchMode::Template;
    url.fields = url.text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    return url;
}

// The raw text is masked field by field where its commas stand unencoded,
// and the session id is masked wherever it appears, encoded or not, in case
// the page encoded the commas too.
QByteArray maskedLaunchArgument(const QByteArray& argument)
{
    const LaunchUrl url = parseLaunchUrl(argument);
    const int index = sessionFieldOf(url.mode);
    QByteArray out = argument;
    QList<QByteArray> raw = argument.split(',');
    const bool commasUnencoded = raw.size() == url.fields.size();
    if (commasUnencoded && index > 0 && index < raw.size() && !raw[index].isEmpty()) {
        raw[index] = "***";
        out = raw.join(',');
    }
    const QString session = url.sessionId();
    if (!session.isEmpty()) {
        out.replace(session.toUtf8(), "***");
        out.replace(QUrl::toPercentEncoding(session), "***");
    }
    return out;
}

bool isTrustedUploadUrl(const QString& uploadUrl, const QString& serverUrl, const QStringList& allowedHosts)
{
    if (uploadUrl.isEmpty())
        return true;
    const QUrl upload(uploadUrl, QUrl::StrictMode);
    const QString scheme = upload.scheme().toLower();
    if (!upload.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    const QString host = upload.host().toLower();
    if (host.isEmpty())
        return false;
    const QString serverHost = QUrl(serverUrl).host().toLower();
    if (!serverHost.isEmpty() && host == serverHost)
        return true;
    for (const QString& allowed : allowedHosts)
        if (host == allowed.trimmed().toLower())
            return true;
    return false;
}
