// The exam's subjects for the scanning window, and the question lookups the
// template editor makes in the exam's question list.
#include "schemamodel.h"
#include "schemareply.h"
#include "schemasettings.h"
#include "writelog.h"

#include <QJsonArray>
#include <QNetworkReply>

namespace {

const char* const kTitle = "提示";

// The exam list keeps its numbers as UTF-8 std::string, so Qt texts are converted before they are
// compared.
std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

}  // namespace

// Returns as soon as the request is sent; finished_getSubject does the rest. That slot finds the
// reply through sender(), so it has to be reached by the signal and not by a direct call.
void SchemaModel::getKaoshiSubjectByexamID()
{
    writeLog("getKaoshiSubjectByexamID");
    const QString url =
        urlWithQuery(QStringLiteral("/api/get-subject"), {{"exam_id", readSetting(settings::paperInfo::exam_id)}});
    QNetworkReply* reply = sendGet(url, true);
    if (reply)
        connect(reply, &QNetworkReply::finished, this, &SchemaModel::finished_getSubject);
}

// The reply is released only at the end: the subject's loads below wait in
// nested event loops.
void SchemaModel::finished_getSubject()
{
    writeLog("finished_getSubject");
    // Emptied before the reply is looked at, so a failed request does not leave the subjects of an
    // earlier one in place.
    subjects.clear();
    auto reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    const QString title = QString::fromUtf8(kTitle);
    QJsonObject object;
    if (reply->error() != QNetworkReply::NoError) {
        emit information(title, networkErrorText(reply));
    } else {
        const QByteArray body = reply->readAll();
        writeDailyLog(QString::fromUtf8(body));
        if (!replyObject(body, object)) {
            emit information(title, QString::fromUtf8("数据类型错误"));
        } else if (!isSuccess(object)) {
            emit information(title, object.value(QStringLiteral("message")).toString());
        } else {
            const int wanted = readSetting(settings::scanAnswerCard::subject_id).toInt();
            for (const QJsonValue& value : object.value(QStringLiteral("data")).toArray()) {
                const QJsonObject item = value.toObject();
                SubjectInfo subject;
                // QJsonValue::toString gives an empty text for a JSON number, so the id counts
                // only when it is sent as text: "12" becomes 12, a bare 12 becomes 0.
                subject.subject_id = item.value(QStringLiteral("subject_id")).toString().toInt();
                subject.subject_name = item.value(QStringLiteral("subject_name")).toString();
                if (subject.subject_id != wanted) {
                    writeLog("get subjectI id");
                    writeLog(subject.subject_id);
                    continue;
                }
                // Both calls wait for their reply and write their results into this local record.
                // It is copied into the list only afterwards, so that the stored subject carries
                // the template name and the loaded flags.
                getSubjectSchemaURL(subject);
                getSubjectTimuInfo(subject);
                subjectId = subject.subject_id;
                subjects.push_back(subject);
                // Only the subject chosen in the settings is loaded, and the first match ends the
                // search.
                break;
            }
            // Reached for every successful reply, also when no listed subject has the wanted id;
            // the view then switches with an empty subject list.
            initParams();
            emit loadMubanOverAndSwitchView();
            loadTimer.stop();
        }
    }
    writeLog("finished_getSubject end");
    reply->deleteLater();
}

// The search does not stop at the first match, so every entry with the same number is flagged.
// Numbers that are not in the list are ignored.
void SchemaModel::markQuestionsUsed(QStringList orders)
{
    for (const QString& order : orders) {
        const std::string text = utf8(order);
        for (TimuInfo& t : timuInfos)
            if (t.topic_order == text)
                t.used = true;
    }
}

// Works on the exam's list only; the template's own question rows are removed elsewhere. A number
// given twice does no harm, since the flag is simply set to false again.
void SchemaModel::markQuestionsUnused(QStringList orders)
{
    for (const QString& order : orders) {
        const std::string text = utf8(order);
        for (TimuInfo& t : timuInfos)
            if (t.topic_order == text)
                t.used = false;
    }
}

// Unknown numbers give 0, as findOptionCount returns it.
int SchemaModel::getOptionCountByNo(std::string no) const
{
    return findOptionCount(timuInfos, no);
}

// An empty result stands for an unknown number as well as for a question listed without a text.
std::string SchemaModel::getQuestionTextByNo(std::string no) const
{
    for (const TimuInfo& t : timuInfos)
        if (t.topic_order == no)
            return t.topic_no_text;
    return std::string();
}
