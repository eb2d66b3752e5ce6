// The model's requests to the marking server: the exam's question list and
// a subject's template source.
#include "schemamodel.h"

#include "schemalog.h"
#include "schemareply.h"
#include "schemasettings.h"
#include "writelog.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>

#include <cstdlib>

namespace {

const char* const kTitle = "提示";

// A missing field, or one that is not a JSON string, gives an empty text.
std::string utf8(const QJsonValue& value)
{
    return value.toString().toUtf8().toStdString();
}

// The number an optional question is shown and grouped by: its "topic_no".
// A list that gives none names the group by the numbers of its optional
// questions, e.g. "22/23", the same text for each of them.
std::string optionalGroupNumber(const QJsonObject& topic, const QJsonArray& topics)
{
    const std::string number = utf8(topic.value(QStringLiteral("topic_no")));
    if (!number.empty())
        return number;
    std::string joined;
    // The asking question is in this list too, so its own number is part of the result and the
    // text does not depend on which question asked. Of 21 (type "1"), 22 and 23 (both "17"), only
    // "22/23" remains.
    for (const QJsonValue& value : topics) {
        const QJsonObject other = value.toObject();
        if (other.value(QStringLiteral("topic_type")).toString() != QLatin1String("17"))
            continue;
        joined += (joined.empty() ? "" : "/") + utf8(other.value(QStringLiteral("topic_no_text")));
    }
    return joined;
}

}  // namespace

std::vector<TimuInfo> readQuestionList(const QJsonArray& data, bool withLargeText, QString* badNumber,
                                       bool withSpareText)
{
    std::vector<TimuInfo> list;
    for (const QJsonValue& bigValue : data) {
        const QJsonObject big = bigValue.toObject();
        const QJsonArray topics = big.value(QStringLiteral("topic")).toArray();
        // Declared inside the loop, so carried-over values end with the big question. Within it, a
        // question of kind 1 with 4 options leaves topic_option at 4 for a following one whose
        // kind is above 2 and not 5.
        TimuInfo record;
        record.large_topic_no = utf8(big.value(QStringLiteral("large_topic_no")));
        if (withLargeText)
            record.large_topic_no_text = utf8(big.value(QStringLiteral("large_topic_no_text")));
        for (const QJsonValue& topicValue : topics) {
            const QJsonObject topic = topicValue.toObject();
            record.topic_order = utf8(topic.value(QStringLiteral("topic_order")));
            // 1000 still passes and 1001 stops the reading. atoi gives 0 for a text that does not
            // start with a number, so such texts pass. The list returned holds the questions read
            // before the bad one.
            if (badNumber && std::atoi(record.topic_order.c_str()) > 1000) {
                *badNumber = QString::fromStdString(record.topic_order);
                return list;
            }
            record.topic_no_text = utf8(topic.value(QStringLiteral("topic_no_text")));
            const QString type = topic.value(QStringLiteral("topic_type")).toString();
            if (withSpareText)
                record.spareText = type == QLatin1String("17") ? optionalGroupNumber(topic, topics)
                                                               : utf8(topic.value(QStringLiteral("topic_no_text")));
            record.topic_type = type.toInt();
            int kind = 0;
            // A type without a kind code leaves the kind of the question before it in the record,
            // or 0 for the first one.
            if (kindOfTopicType(type.toStdString(), kind)) {
                record.kind = kind;
                if (kind <= 2)
                    record.topic_option = topic.value(QStringLiteral("topic_option")).toString().toInt();
                if (kind == 5) {
                    // The required count belongs to the big question, so all of its optional
                    // questions get the same two numbers.
                    record.topic_option = big.value(QStringLiteral("required")).toString().toInt();
                    record.topicCount = topics.size();
                }
            }
            record.used = false;
            // Stores a copy, which is what lets the record be filled again for the next question.
            list.push_back(record);
        }
    }
    return list;
}

QString networkErrorText(QNetworkReply* reply)
{
    return QString::fromUtf8("网络错误%1").arg(int(reply->error()));
}

bool replyObject(const QByteArray& body, QJsonObject& object)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return false;
    object = doc.object();
    return true;
}

// Reading empties the reply, so a second call on the same one finds no body.
bool replyObject(QNetworkReply* reply, QJsonObject& object)
{
    return replyObject(reply->readAll(), object);
}

QString maskUrlQueries(QString text)
{
    // The slashes may carry a backslash, as in JSON text, so raw reply bodies are masked too. The
    // query ends at a quote or white space, which keeps the text around it: "a.zip?x=1" at the end
    // of a URL becomes "a.zip?***".
    static const QRegularExpression query(QStringLiteral("(https?:(?:\\\\?/)+[^\"?\\s]*)\\?[^\"\\s]*"));
    return text.replace(query, QStringLiteral("\\1?***"));
}

// The whole message, not a word inside it: "unsuccessful" is no success.
bool isSuccess(const QJsonObject& object)
{
    // A missing message reads as an empty text and counts as failure. Upper and lower case matter.
    return object.value(QStringLiteral("message")).toString().trimmed() == QLatin1String("success");
}

// Values are percent-encoded, while the path and the names go in as they are. The path must have
// no query of its own, because the first pair opens one: a=1 and b="x y" give ?a=1&b=x%20y.
QString SchemaModel::urlWithQuery(const QString& path, const std::vector<std::pair<const char*, QString>>& query) const
{
    QString url = readSetting(settings::GLOBAL::server_url) + path;
    for (size_t i = 0; i < query.size(); ++i)
        url += QLatin1Char(i == 0 ? '?' : '&') + QLatin1String(query[i].first) + QLatin1Char('=') +
            QString::fromLatin1(QUrl::toPercentEncoding(query[i].second));
    return url;
}

// Usable only from a slot, since the reply comes from sender(). A network error is shown to the
// user here, so callers need no message of their own for it; on false, body is left as it was.
bool SchemaModel::takeFinishedReply(QByteArray& body)
{
    auto reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return false;
    // Deletion waits for the event loop, so the reply can still be read below and is released on
    // both ways out.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        emit information(QString::fromUtf8(kTitle), networkErrorText(reply));
        return false;
    }
    body = reply->readAll();
    return true;
}

// The caller has to release the reply, and has to handle a null result when there is no network
// manager.
QNetworkReply* SchemaModel::sendGet(const QString& url, bool withToken)
{
    if (!manager) {
        schemaLog("no network access manager for " + url.toStdString());
        return nullptr;
    }
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    if (withToken)
        request.setRawHeader("token", readSetting(settings::SESSIONID::session_id).toUtf8());
    return manager->get(request);
}

void SchemaModel::waitForReply(QNetworkReply* reply)
{
    // A finished reply will not send its signal again, so waiting for it would last until the
    // timer runs out.
    if (!reply || reply->isFinished())
        return;
    // The reply can be deleted while the nested loop runs; the guarded pointer then turns null and
    // the timeout leaves it alone.
    QPointer<QNetworkReply> guard(reply);
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(replyTimeoutMs);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Each piece of data restarts the timer, so the limit is on silence and not on the whole
    // transfer: a slow download that keeps arriving is not aborted.
    connect(reply, &QNetworkReply::downloadProgress, &stall, [&stall] { stall.start(); });
    connect(&stall, &QTimer::timeout, &loop, [guard] {
        if (guard) {
            schemaLog("no reply in time, request aborted: " + guard->url().toString().toStdString());
            // Aborting makes the reply emit finished, which ends the loop. The caller then sees an
            // ordinary network error.
            guard->abort();
        }
    });
    // Started before the loop, so a server that never sends anything is covered too.
    stall.start();
    // Other slots of the program can run while this loop waits, so the model may have changed when
    // it returns.
    loop.exec();
}

// Starts the chain of question list, then template: finished_getTimuinfo continues once the reply
// is in. If no request could be sent, the failure is signalled at once, because no reply will come
// to do it.
void SchemaModel::initTimuInfo()
{
    const QString url = urlWithQuery(QStringLiteral("/api/paper"),
                                     {{"subject_id", readSetting(settings::createTemplate::subject_id)},
                                      {"exam_id", readSetting(settings::paperInfo::exam_id)}});
    writeDailyLog(QStringLiteral("initTimuInfo"));
    QNetworkReply* reply = sendGet(url, true);
    if (reply)
        connect(reply, &QNetworkReply::finished, this, &SchemaModel::finished_getTimuinfo);
    else
        emit loadSchemaFailure();
}

// The template load starts only from a usable question list; every other
// end of this road reports that no template was loaded, so that the window
// waiting for the outcome goes on with a new template.
void SchemaModel::finished_getTimuinfo()
{
    QByteArray body;
    if (!takeFinishedReply(body)) {
        emit loadSchemaFailure();
        return;
    }
    writeLog("finished_getTimuinfo");
    writeLog(body.toStdString());
    QJsonObject object;
    if (!replyObject(body, object)) {
        emit loadSchemaFailure();
        return;
    }
    writeDailyLog(QStringLiteral("finished_getTimuinfo"));
    writeDailyLog(QString::fromUtf8(body));
    if (!isSuccess(object)) {
        emit information(QString::fromUtf8(kTitle), QString::fromUtf8("获取题目信息失败"));
        emit loadSchemaFailure();
        return;
    }
    // A second reply replaces the list rather than adding to it.
    QString badNumber;
    // The bad number doubles as the error flag: it is filled only for a number above 1000, so it
    // is never empty in that case.
    timuInfos = readQuestionList(object.value(QStringLiteral("data")).toArray(), true, &badNumber);
    if (!badNumber.isEmpty()) {
        emit information(QString::fromUtf8(kTitle), QString::fromUtf8("题号异常%1").arg(badNumber));
        emit loadSchemaFailure();
        return;
    }
    requestTemplate();
}

// Waits for the reply and then calls the handler directly, so sender() is of no use there and the
// reply is passed along. The subject is the caller's own record and has to stay alive during the
// wait.
void SchemaModel::getSubjectSchemaURL(SubjectInfo& subject)
{
    const QString url = urlWithQuery(QStringLiteral("/api/get-template"),
                                     {{"school_id", readSetting(settings::scanAnswerCard::school_id)},
                                      {"subject_id", QString::number(subject.subject_id)},
                                      {"exam_id", readSetting(settings::paperInfo::exam_id)}});
    QNetworkReply* reply = sendGet(url, true);
    if (!reply)
        return;
    waitForReply(reply);
    finished_getTemplateUrl(reply, subject);
}

// Differs from initTimuInfo in waiting for the reply, in taking the subject from its argument and
// in storing the list per subject.
void SchemaModel::getSubjectTimuInfo(SubjectInfo& subject)
{
    const QString url = urlWithQuery(
        QStringLiteral("/api/paper"),
        {{"subject_id", QString::number(subject.subject_id)}, {"exam_id", readSetting(settings::paperInfo::exam_id)}});
    QNetworkReply* reply = sendGet(url, true);
    if (!reply)
        return;
    waitForReply(reply);
    finished_getSubjectTimu(reply, subject);
}

void SchemaModel::finished_getTemplateUrl(QNetworkReply* reply, SubjectInfo& subject)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        emit information(QString::fromUtf8(kTitle), networkErrorText(reply));
        return;
    }
    QJsonObject object;
    if (!replyObject(reply, object))
        return;
    if (!isSuccess(object)) {
        // A refused request blocks the subject without a message to the user, unlike the network
        // error above.
        subject.templateOk = false;
        return;
    }
    // A missing "data" gives an empty object, so the source is empty and nothing is loaded.
    const QJsonObject data = object.value(QStringLiteral("data")).toObject();
    const QString src = data.value(QStringLiteral("template_src")).toString();
    QString name = data.value(QStringLiteral("template_name")).toString();
    // The number 1 does not count: the server sends the text "1".
    subject.templateOk = data.value(QStringLiteral("open_scan")).toString() == QLatin1String("1");
    if (name.isEmpty())
        name = QStringLiteral("--");
    // The scan flag has been taken by now, but the template name stays at its default when there
    // is no source.
    if (src.isEmpty())
        return;
    schemaLog(maskUrlQueries(src).toStdString());
    templateSrc = src;
    subject.templateName = name;
    loadSchemaFromURL(src, subject);
}

void SchemaModel::finished_getSubjectTimu(QNetworkReply* reply, SubjectInfo& subject)
{
    reply->deleteLater();
    // Failures end quietly here; the caller can tell them by questionsLoaded, which stays false.
    if (reply->error() != QNetworkReply::NoError)
        return;
    QJsonObject object;
    if (!replyObject(reply, object) || !isSuccess(object))
        return;
    // A subject that already has a list keeps it.
    subjectTimuInfos.emplace(subject.subject_id,
                             readQuestionList(object.value(QStringLiteral("data")).toArray(), false));
    // Also set when an earlier list was kept or the reply held no questions, so it says that a
    // valid answer came, not that the list has entries.
    subject.questionsLoaded = true;
}
