// Saving a template to the marking server: the package goes into cloud
// storage, then the server is told where it lies and what it holds.
#include "cloudtarget.h"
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

// The teacher's words for what the cloud library reported.
QString cloudFailureReason(const ufile_error& e)
{
    switch (e.code) {
    case UFILE_ERROR_NOT_INITIALIZED:
        return QString::fromUtf8("云存储未初始化，请检查配置文件中的云存储密钥");
    case UFILE_ERROR_BAD_ARGUMENT:
        // The bucket is empty when the start-up's initialisation was refused.
        return bucketName.empty() ? QString::fromUtf8("云存储未初始化，请检查配置文件中的云存储设置")
                                  : QString::fromUtf8("云存储参数不完整");
    case UFILE_ERROR_FILE:
        return QString::fromUtf8("模板文件无法读取");
    case UFILE_ERROR_NETWORK:
        return QString::fromUtf8("无法连接云存储，请检查网络");
    case UFILE_ERROR_TIMEOUT:
        return QString::fromUtf8("云存储长时间没有响应，请检查网络");
    case 401:
    case 403:
        return QString::fromUtf8("云存储拒绝了上传（密钥或权限有误）");
    case 404:
        return QString::fromUtf8("云存储中没有这个存储桶");
    default:
        return QString::fromUtf8("云存储返回错误");
    }
}

QString percent(float value)
{
    return QString::number(double(value), 'f', 2);
}

}  // namespace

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

QStringList SchemaModel::saveProblems() const
{
    QStringList problems;
    bool tied = false;
    for (const SCHEMA_PAGE& p : curSchema.pages)
        tied =
            tied || !p.keguantiMatrix.empty() || !p.matrixsXuanZuoTi.empty() || !p.clips.empty() || !p.clips2.empty();
    if (!tied)
        problems << QString::fromUtf8("没有关联题号的题目区域，请在“设置题目区域”中框选题目并选择题号");
    for (size_t i = 0; i < curSchema.pages.size(); ++i) {
        const SCHEMA_PAGE& p = curSchema.pages[i];
        const size_t loose = p.matrixsColumn5.size() + p.matrixsColumn17.size();
        if (loose > 0)
            problems << QString::fromUtf8("第%1页有%2个框选区域未关联题号，请关联题号或删除").arg(i + 1).arg(loose);
    }
    for (size_t i = 0; i < curSchema.pages.size(); ++i) {
        const SCHEMA_PAGE& p = curSchema.pages[i];
        if (p.locatePoints.empty() && p.locateAreas.empty())
            problems << QString::fromUtf8("第%1页没有定位点或定位区域，请在“其他设置”中框选").arg(i + 1);
    }
    const int lost = pageWithoutImage();
    if (lost >= 0)
        problems << QString::fromUtf8("第%1页的图片已丢失，请删除该页后重新添加答题卡图片").arg(lost + 1);
    return problems;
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
            const float left = pw > 0 ? (a.centerx - a.width / 2.0f) * 100.0f / pw : 0.0f;
            const float top = ph > 0 ? (a.centery - a.height / 2.0f) * 100.0f / ph : 0.0f;
            const float width = pw > 0 ? 100.0f * a.width / pw : 0.0f;
            const float height = ph > 0 ? 100.0f * a.height / ph : 0.0f;
            areas << QStringLiteral("{\"PageNo\":%1,\"left\":%2,\"top\":%3,\"width\":%4,\"height\":%5}")
                         .arg(int(i) + 1)
                         .arg(percent(left), percent(top), percent(width), percent(height));
        }
    }
    if (areas.isEmpty())
        return QString();
    return QStringLiteral("{\"content\":[") + areas.join(QLatin1Char(',')) + QStringLiteral("]}");
}

void SchemaModel::uploadTemplate()
{
    const QString subject = readSetting(settings::createTemplate::subject_id);
    const QString exam = readSetting(settings::paperInfo::exam_id);
    const QString templateId = readSetting(settings::createTemplate::templateID);
    // The package names the exam and the subject by the launch's ids and by
    // the names the window knows (setExamData); the exam id text stands in
    // only for a name not known.
    examId = exam.toInt();
    examCourseId = subject.toInt();
    if (examName.isEmpty())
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

    const QStringList problems = saveProblems();
    if (!problems.isEmpty()) {
        schemaLog("template not saved: " + problems.join(QStringLiteral("; ")).toStdString());
        emit information(kitra, QString::fromUtf8("模板无法保存：\n") + problems.join(QLatin1Char('\n')));
        emit sgnSaveMubanFinished();
        return;
    }

    int cardLength = 0;
    bool barCode = false;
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
    if (path.isEmpty()) {
        emit information(kitra, QString::fromUtf8("模板保存失败：模板文件无法写入"));
        emit sgnSaveMubanFinished();
        return;
    }
    const QString key = QString::fromStdString(templateObjectKey(
        exam.toStdString(), templateId.toStdString(), subject.toStdString(), QFileInfo(path).fileName().toStdString()));
    const QByteArray bucket = QByteArray::fromStdString(bucketName);
    const QByteArray keyBytes = key.toLatin1();
    const QByteArray pathBytes = path.toUtf8();
    auto put = [&] {
        return ufile_put_file_by_filepath(bucket.constData(), keyBytes.constData(), "", pathBytes.constData());
    };
    ufile_error result = put();
    if (!stored(result)) {
        writeLog("云服务重传");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        result = put();
    }
    const std::string where = " key = " + key.toStdString() + " path=" + path.toStdString() + " \n";
    if (!stored(result)) {
        writeLog("云服务上传失败：" + where);
        writeLog("cloud library: " + std::string(result.message ? result.message : "") + " (" +
                 std::to_string(result.code) + "), bucket \"" + bucketName + "\"");
        emit information(kitra,
                         QString::fromUtf8("模板上传失败：%1（%2）").arg(cloudFailureReason(result)).arg(result.code));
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
    form->append(textPart("zipUrl", QString::fromStdString(objectUrlPrefix) + key));

    QNetworkRequest request(QUrl(urlWithQuery(QStringLiteral("/api/upload-template"), {}), QUrl::TolerantMode));
    request.setRawHeader("token", readSetting(settings::SESSIONID::session_id).toUtf8());
    QNetworkReply* reply = manager->post(request, form);
    form->setParent(reply);
    connect(reply, &QNetworkReply::finished, this, &SchemaModel::schemaUploadFinished);
    waitForReply(reply);
}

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
            if (isSuccess(object)) {
                // Saved as it stands: closing the window loses nothing now.
                modified = false;
                emit information(kitra, QString::fromUtf8("模板保存成功!"));
            } else
                emit information(kitra, object.value(QStringLiteral("message")).toString());
        }
    }
    reply->deleteLater();
    emit sgnSaveMubanFinished();
}
