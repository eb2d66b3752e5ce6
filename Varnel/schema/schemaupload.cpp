// Saving a template to the marking server: the package goes into cloud
// storage, then the server is told where it lies and what it holds.
#include "objectkeys.h"
#include "schemalog.h"
#include "schemamodel.h"
#include "schemareply.h"
#include "schemasettings.h"
#include "ucloudsdk.h"
#include "writelog.h"

#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>
#include <thread>

namespace {

// Set by setCloudTarget and read by uploadTemplate. They belong to the file, not to a model, so
// all SchemaModel objects share one target, and both are empty until the first call.
QString cloudBucket;
QString cloudUrlPrefix;

// Takes 0 or an HTTP-like 2xx code as success. The integer division does the range test: 204 / 100
// is 2 and passes, 404 / 100 is 4 and fails.
bool stored(const ufile_error& e)
{
    return e.code == 0 || e.code / 100 == 2;
}

QHttpPart textPart(const char* name, const QString& body)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"").arg(QLatin1String(name)));
    part.setBody(body.toUtf8());
    return part;
}

// QString::number ignores the locale, so the decimal sign is a point and the text can stand
// unquoted as a JSON number: 12.5 gives 12.50.
QString percent(float value)
{
    return QString::number(double(value), 'f', 2);
}

}  // namespace

void SchemaModel::setCloudTarget(const QString& bucket, const QString& urlPrefix)
{
    cloudBucket = bucket;
    cloudUrlPrefix = urlPrefix;
}

// Both loops look for a counterexample, so a template with no questions and no choice matrices
// counts as complete. uploadTemplate sends the answer as the status field, "1" or "0"; an
// incomplete template is still uploaded.
bool SchemaModel::isTemplateComplete() const
{
    for (const TimuInfo& t : timuInfos)
        if (!t.used)
            return false;
    for (const SCHEMA_PAGE& p : curSchema.pages)
        for (const SCHEMA_MATRIX_XUANZUOTI& x : p.matrixsXuanZuoTi)
            if (!hasXuanzuotiFor(x))
                return false;
    return true;
}

// Positions as percentages of the page; a page without a size gives 0.
QString SchemaModel::sensitiveAreasText() const
{
    QStringList areas;
    for (size_t i = 0; i < curSchema.pages.size(); ++i) {
        const SCHEMA_PAGE& page = curSchema.pages[i];
        const float pw = page.width > 0 ? float(page.width) : 0.0f;
        const float ph = page.height > 0 ? float(page.height) : 0.0f;
        for (const SCHEMA_RECT& a : page.minganAreas) {
            // Areas are stored by their centre, the server gets the left edge. With centerx 500,
            // width 200 and a page 1000 wide: (500 - 100) * 100 / 1000 = 40.00. Dividing by 2.0f
            // keeps the half pixel of an odd width.
            const float left = pw > 0 ? (a.centerx - a.width / 2.0f) * 100.0f / pw : 0.0f;
            const float top = ph > 0 ? (a.centery - a.height / 2.0f) * 100.0f / ph : 0.0f;
            const float width = pw > 0 ? 100.0f * a.width / pw : 0.0f;
            const float height = ph > 0 ? 100.0f * a.height / ph : 0.0f;
            // Page numbers sent to the server start at 1. The four percentages go into one arg
            // call, which fills %2 to %5 in a single pass.
            areas << QStringLiteral("{\"PageNo\":%1,\"left\":%2,\"top\":%3,\"width\":%4,\"height\":%5}")
                         .arg(int(i) + 1)
                         .arg(percent(left), percent(top), percent(width), percent(height));
        }
    }
    // The empty text tells uploadTemplate to leave the position field out of the form altogether.
    if (areas.isEmpty())
        return QString();
    return QStringLiteral("{\"content\":[") + areas.join(QLatin1Char(',')) + QStringLiteral("]}");
}

// Works in a fixed order: check the ids, gather the form values, save the package, put it into
// cloud storage, and only then post the form, because zipUrl must name an object that is already
// stored. A refused id or a failed storage upload ends early, with a message and
// sgnSaveMubanFinished.
void SchemaModel::uploadTemplate()
{
    const QString subject = readSetting(settings::createTemplate::subject_id);
    const QString exam = readSetting(settings::paperInfo::exam_id);
    const QString templateId = readSetting(settings::createTemplate::templateID);
    examName = exam;
    etId = templateId;
    const QString kitra = QStringLiteral("Kitra");
    // The ids become steps of the object key.
    if (!isPlainFolderName(subject) || !isPlainFolderName(exam) || !isPlainFolderName(templateId)) {
        schemaLog("template upload refused: exam, template or subject id is no plain name");
        emit information(kitra, QString::fromUtf8("模板保存失败"));
        emit sgnSaveMubanFinished();
        return;
    }

    int cardLength = 0;
    bool barCode = false;
    // The card length is the digit count of the first column matrix on a page: its rows for
    // direction 0, its columns for direction 1. With 8 rows, 10 columns and direction 0 it is 8. A
    // later page with such a matrix overrides an earlier one, while one page with a code is enough
    // for barCode.
    for (const SCHEMA_PAGE& p : curSchema.pages) {
        if (!p.matrixsColumn16.empty()) {
            const SCHEMA_MATRIX& m = p.matrixsColumn16.front();
            if (m.direction == 0)
                cardLength = m.nRows;
            else if (m.direction == 1)
                cardLength = m.nCols;
        }
        barCode = barCode || !p.codes.empty();
    }
    const QString status = isTemplateComplete() ? QStringLiteral("1") : QStringLiteral("0");
    writeDailyLog(QStringLiteral("statusStr"));
    writeDailyLog(status);

    const QString path = saveTemplatePackage();
    const QString key = QString::fromStdString(templateObjectKey(
        exam.toStdString(), templateId.toStdString(), subject.toStdString(), QFileInfo(path).fileName().toStdString()));
    // These arrays own the bytes whose raw pointers go to the storage call. They stay alive for
    // the second attempt too, since the lambda captures them by reference.
    const QByteArray bucket = cloudBucket.toUtf8();
    const QByteArray keyBytes = key.toLatin1();
    const QByteArray pathBytes = path.toUtf8();
    auto put = [&] {
        return ufile_put_file_by_filepath(bucket.constData(), keyBytes.constData(), "", pathBytes.constData());
    };
    // At most two attempts, 50 ms apart. The sleep blocks the calling thread, so a longer pause
    // would be felt there.
    ufile_error result = put();
    if (!stored(result)) {
        writeLog("云服务重传");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        result = put();
    }
    const std::string where = " key = " + key.toStdString() + " path=" + path.toStdString() + " \n";
    if (!stored(result)) {
        writeLog("云服务上传失败：" + where);
        emit information(kitra, QString::fromUtf8("模板上传失败,请检查网络后重试"));
        emit sgnSaveMubanFinished();
        return;
    }
    writeLog("云服务上传成功：" + where);

    if (!manager) {
        schemaLog("no network access manager for the template upload");
        return;
    }
    auto form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    const QString position = sensitiveAreasText();
    if (!position.isEmpty())
        form->append(textPart("position", position));
    form->append(textPart("subject_id", subject));
    form->append(textPart("exam_id", exam));
    form->append(textPart("et_id", templateId));
    form->append(textPart("student_card_length", QString::number(cardLength)));
    form->append(textPart("bar_code", barCode ? QStringLiteral("1") : QStringLiteral("0")));
    form->append(textPart("status", status));
    // Prefix and key are joined as they are; a separator between them has to be part of one of the
    // two.
    form->append(textPart("zipUrl", cloudUrlPrefix + key));

    QNetworkRequest request(QUrl(urlWithQuery(QStringLiteral("/api/upload-template"), {}), QUrl::TolerantMode));
    request.setRawHeader("token", readSetting(settings::SESSIONID::session_id).toUtf8());
    QNetworkReply* reply = manager->post(request, form);
    // The post reads from the form while it is being sent, so the form must live as long as the
    // reply. As its child it is deleted with it.
    form->setParent(reply);
    // Connected before the wait, so that a finish during the wait reaches the handler.
    connect(reply, &QNetworkReply::finished, this, &SchemaModel::schemaUploadFinished);
    waitForReply(reply);
}

// Runs as a slot of the reply's finished signal and finds the reply through sender(); called
// directly, it has no sender and does nothing. A transport error shows Qt's own text, a refusal by
// the server shows the message field of its answer.
void SchemaModel::schemaUploadFinished()
{
    auto reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    const QString kitra = QStringLiteral("Kitra");
    if (reply->error() != QNetworkReply::NoError) {
        emit information(QString::fromUtf8("提示"), reply->errorString());
    } else {
        QJsonObject object;
        if (replyObject(QString::fromUtf8(reply->readAll()).toUtf8(), object)) {
            if (isSuccess(object))
                emit information(kitra, QString::fromUtf8("模板保存成功!"));
            else
                emit information(kitra, object.value(QStringLiteral("message")).toString());
        }
    }
    // The reply is still emitting its signal here, so it may only be deleted later, from the event
    // loop. The form goes with it.
    reply->deleteLater();
    emit sgnSaveMubanFinished();
}
