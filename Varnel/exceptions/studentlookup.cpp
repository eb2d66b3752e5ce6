/*
 * Sends one student request at a time to the marking server and turns its reply into an outcome
 * and a JSON array. start builds the URL and arms the timer; then either finished or the timeout
 * reports through answered, and cancel ends the request silently. reply_ marks the current
 * request: it is cleared before a result is reported, so a receiver may call start again at once.
 */
#include "studentlookup.h"

#include "qapplicationconfig.h"
#include "schemasettings.h"
#include "settingskeys.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

namespace {

// The encoded text is pure ASCII, so the Latin-1 conversion loses nothing: "a&b" becomes "a%26b".
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A missing key or a value that is not a string, such as a number, gives an empty text.
std::string text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString().toLocal8Bit().toStdString() : std::string();
}

QString unicode(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

}  // namespace

StudentLookup::StudentLookup(Kind kind, QObject* parent) : QObject(parent), kind_(kind), timer_(new QTimer(this))
{
    // The timer runs once from the start of the request and is not extended by progress, so it
    // limits the whole exchange.
    timer_->setSingleShot(true);
    // A request that does not answer in time counts as failed.
    connect(timer_, &QTimer::timeout, this, [this] {
        const QString value = value_;
        cancel();
        emit answered(value, Failed, QJsonArray());
    });
}

// The manager owns the reply, which would otherwise go on after this object is gone.
StudentLookup::~StudentLookup()
{
    cancel();
}

// All five values go into one arg call, which replaces the markers in a single pass. Chained calls
// would take the "%20" of an encoded space for a marker and damage the value. The server address
// is not encoded, since its "://" and slashes must stay.
QUrl StudentLookup::requestUrl(Kind kind, int subject, const QString& value)
{
    const QString format = kind == ByExamNumber
        ? QStringLiteral("%1/api/get-student?school_id=%2&subject_id=%3&exam_id=%4&school_card=%5")
        : QStringLiteral("%1/api/search?school_id=%2&subject_id=%3&exam_id=%4&keyword=%5");
    // The values are encoded before they are put together: a "&", "=", "#"
    // or "+" inside a value stays part of that value.
    return QUrl(format.arg(readSetting(settings::GLOBAL::server_url),
                           encoded(readSetting(settings::scanAnswerCard::school_id)), encoded(QString::number(subject)),
                           encoded(readSetting(settings::paperInfo::exam_id)), encoded(value)),
                QUrl::StrictMode);
}

bool StudentLookup::saysSuccess(const QString& message)
{
    static const QRegularExpression word(QStringLiteral("\\bsuccess\\b"));
    return word.match(message).hasMatch();
}

// Failed means a network error or a body that is no JSON object; Refused means an object whose
// message lacks the word, or that has no message. An accepted reply without a "data" array gives
// an empty one.
StudentLookup::Outcome StudentLookup::readReply(QNetworkReply::NetworkError error, const QByteArray& body,
                                                QJsonArray& data)
{
    data = QJsonArray();
    if (error != QNetworkReply::NoError)
        return Failed;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return Failed;
    const QJsonObject object = doc.object();
    if (!saysSuccess(object.value(QStringLiteral("message")).toString()))
        return Refused;
    data = object.value(QStringLiteral("data")).toArray();
    return Accepted;
}

// An empty array gives a student with empty texts and school 0, so callers must check the fields.
// A school_id sent as a string also gives 0.
LookedUpStudent StudentLookup::studentOf(const QJsonArray& data)
{
    LookedUpStudent student;
    if (data.isEmpty())
        return student;
    const QJsonObject first = data.first().toObject();
    student.id = text(first, "student_id");
    student.card = text(first, "student_card");
    student.name = text(first, "student_name");
    student.className = text(first, "class_name");
    const QJsonValue school = first.value(QStringLiteral("school_id"));
    student.schoolId = school.isDouble() ? school.toInt() : 0;
    return student;
}

// No element is skipped: the result has the same length and order as the array, and an element
// that is no object becomes a candidate with empty texts.
std::vector<SearchedStudent> StudentLookup::searchedOf(const QJsonArray& data)
{
    std::vector<SearchedStudent> out;
    for (const QJsonValue& value : data) {
        const QJsonObject object = value.toObject();
        out.push_back(
            {unicode(object, "student_name"), unicode(object, "class_name"), unicode(object, "student_card")});
    }
    return out;
}

void StudentLookup::start(int subject, const QString& value)
{
    cancel();
    if (!manager) {
        emit answered(value, Failed, QJsonArray());
        return;
    }
    QNetworkRequest request(requestUrl(kind_, subject, value));
    request.setRawHeader("token", readSetting(settings::SESSIONID::session_id).toLocal8Bit());
    value_ = value;
    reply_ = manager->get(request);
    connect(reply_.data(), &QNetworkReply::finished, this, &StudentLookup::finished);
    timer_->start(timeoutMs_);
}

void StudentLookup::cancel()
{
    timer_->stop();
    if (QNetworkReply* reply = reply_.data()) {
        // Cleared before the abort, so the object already counts as idle; the local pointer still
        // reaches the reply for the remaining steps.
        reply_.clear();
        // Disconnected first: an aborted request reports nothing.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void StudentLookup::finished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // deleteLater only acts once control is back in the event loop, so the error and body can
    // still be read below.
    reply->deleteLater();
    if (reply != reply_.data())
        return;  // an older request's late answer
    reply_.clear();
    timer_->stop();
    QJsonArray data;
    const Outcome outcome = readReply(reply->error(), reply->readAll(), data);
    emit answered(value_, outcome, data);
}
