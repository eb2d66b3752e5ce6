// The commit of a corrected paper: its crops are cut into the crop folder and
// put into cloud storage, the correction report is posted to the marking
// server, and once the server took it, the paper is marked handled there and
// in the list. Each reply carries the row of the paper it belongs to, so
// opening another paper meanwhile changes nothing of the outcome.
#include "manualshibieyichang.h"

#include "backyichangitem.h"
#include "clientstartup.h"
#include "correctionreport.h"
#include "launchurl.h"
#include "qapplicationconfig.h"
#include "schemasettings.h"
#include "shellglobals.h"
#include "ucloudsdk.h"
#include "writelog.h"

#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QToolButton>
#include <QUrl>

namespace {

const char* const kPaperRow = "paperRow";
// A reply that stalls gives the commit button back after this long.
constexpr int kReplyTimeoutMs = 60000;
// The server's answers are short JSON objects.
constexpr qint64 kReplyLimit = 1 << 20;

QString cropFolder()
{
    return QString::fromLocal8Bit(platform::programFolder().c_str()) + QStringLiteral("/uploadYichangImg/");
}

bool uploadSucceeded(int code)
{
    return code == 0 || code / 100 == 2;
}

QHttpPart textPart(const char* name, const QByteArray& value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(value);
    return part;
}

}  // namespace

bool manualshibieyichang::uploadToYunService(std::string key, std::string path)
{
    ufile_error result = ufile_put_file_by_filepath(bucketName.c_str(), key.c_str(), "", path.c_str());
    if (!uploadSucceeded(result.code)) {
        QThread::msleep(50);
        result = ufile_put_file_by_filepath(bucketName.c_str(), key.c_str(), "", path.c_str());
    }
    if (!uploadSucceeded(result.code))
        writeLog("upload of " + key + " failed: " + std::to_string(result.code));
    return uploadSucceeded(result.code);
}

bool manualshibieyichang::commit()
{
    if (committing || curPaper < 0 || curPaper >= int(papers.size()))
        return false;
    const int row = curPaper;
    const ErrorStudentPaper& paper = *papers[row];
    const std::vector<TimuHandleInfo>& entries = *paperTimus[row];
    const QString failed = QString::fromUtf8("提交失败：%1");

    const QString folder = cropFolder();
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder)) {
        tell(QString::fromUtf8("提示"), failed.arg(QString::fromUtf8("无法创建文件夹 %1").arg(folder)));
        return false;
    }

    std::vector<CropFile> files;
    std::map<std::string, int> essayPages;
    std::string badName;
    if (!planCropFiles(entries, files, essayPages, badName)) {
        tell(QString::fromUtf8("提示"),
             failed.arg(QString::fromUtf8("题号“%1”不能作为图片名").arg(QString::fromStdString(badName))));
        return false;
    }
    std::vector<bool> cropped(entries.size(), false);
    for (const CropFile& file : files) {
        std::vector<unsigned char> jpeg;
        QString error;
        const CropResult made = makeCropJpeg(file.blocks, paper, jpeg, error);
        if (made == CropResult::Failed) {
            tell(QString::fromUtf8("提示"), failed.arg(error));
            return false;
        }
        // Every block of it lay beside its image: nothing to send.
        if (made == CropResult::Empty)
            continue;
        QFile out(folder + QString::fromStdString(file.name));
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size())) != qint64(jpeg.size())) {
            tell(QString::fromUtf8("提示"), failed.arg(QString::fromUtf8("无法写入图片 %1").arg(out.fileName())));
            return false;
        }
        cropped[file.entry] = true;
    }
    // An essay whose parts were all empty is not announced as cut.
    for (auto it = essayPages.begin(); it != essayPages.end();) {
        int present = 0;
        for (int k = 1; k <= it->second; ++k)
            present += QFile::exists(folder + QString::fromStdString(it->first + "_" + std::to_string(k) + ".jpg"));
        if (present != it->second)
            it = essayPages.erase(it);
        else
            ++it;
    }

    const QString serverUrl = readSetting(settings::GLOBAL::server_url);
    const QString examId = readSetting(settings::paperInfo::exam_id);
    const QString schoolId = readSetting(settings::scanAnswerCard::school_id);
    const QString subjectId = readSetting(settings::createTemplate::subject_id);
    const QString uploadUrl = readSetting(settings::scanAnswerCard::uploadUrl);
    const QString sessionId = readSetting(settings::SESSIONID::session_id);
    // The ids become folders of the object key: each must be one plain name.
    const std::pair<const char*, QString> ids[] = {
        {"考试ID", examId}, {"学校ID", schoolId}, {"科目ID", subjectId}, {"考生ID", paper.studentId}};
    for (const auto& [label, id] : ids) {
        if (!isPlainFolderName(id)) {
            tell(QString::fromUtf8("提示"),
                 failed.arg(QString::fromUtf8("%1“%2”为空或含有路径符号").arg(QString::fromUtf8(label), id)));
            return false;
        }
    }
    // Keys and names go as UTF-8: a Latin-1 copy would turn a question number
    // in Chinese into "?".
    const std::string prefix = QStringLiteral("orvo/upload-rs/%1/%2/%3/%4/")
                                   .arg(examId, schoolId, subjectId, paper.studentId)
                                   .toUtf8()
                                   .toStdString();

    std::vector<UploadImgInfo> images;
    const QFileInfoList listing =
        QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : listing) {
        QFile check(info.filePath());
        if (!check.open(QIODevice::ReadOnly)) {
            tell(QString::fromUtf8("提示"), failed.arg(QString::fromUtf8("无法读取图片 %1").arg(info.fileName())));
            return false;
        }
        check.close();
        const std::string key = prefix + info.fileName().toUtf8().toStdString();
        if (!uploadToYunService(key, info.filePath().toLocal8Bit().toStdString())) {
            tell(QString::fromUtf8("提示"), failed.arg(QString::fromUtf8("图片 %1 上传失败").arg(info.fileName())));
            return false;
        }
        images.push_back({info.fileName().toUtf8().toStdString(), objectUrlPrefix + key});
    }
    for (const ErrorPaperImage& image : paper.images)
        images.push_back({image.name.toStdString(), image.key.toStdString()});

    ReportInput report;
    report.studentId = paper.studentId.toStdString();
    report.studentCode = paper.studentCode.toStdString();
    report.picFlag = picFlagOf(essayPages);
    report.images = images;
    report.entries = &entries;
    report.cropped = cropped;
    const std::string json = buildReport(report);

    auto* body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    body->append(textPart("exam_id", examId.toUtf8()));
    body->append(textPart("subject_id", subjectId.toUtf8()));
    body->append(textPart("school_id", schoolId.toUtf8()));
    body->append(textPart("json", QByteArray::fromStdString(json)));
    QNetworkRequest request(QUrl(uploadUrl, QUrl::TolerantMode));
    request.setTransferTimeout(kReplyTimeoutMs);
    // The session token goes only to an address of the marking server.
    if (isTrustedUploadUrl(uploadUrl, serverUrl, allowedUploadHosts()))
        request.setRawHeader("token", sessionId.toLocal8Bit());
    else
        writeLog("correction report: upload address is not the marking server's; sent without the session");
    QNetworkReply* reply = manager->post(request, body);
    body->setParent(reply);
    reply->setProperty(kPaperRow, row);
    connect(reply, &QNetworkReply::finished, this, &manualshibieyichang::UploadFinished2);
    committing = true;
    form.toolButton_commit->setEnabled(false);
    return true;
}

void manualshibieyichang::endCommit()
{
    committing = false;
    form.toolButton_commit->setEnabled(true);
}

void manualshibieyichang::UploadFinished2()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    const int row = reply->property(kPaperRow).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        endCommit();
        tell(QString::fromUtf8("提示"), reply->errorString());
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(reply->read(kReplyLimit));
    if (!doc.isObject()) {
        endCommit();
        writeLog("correction report: the reply is no JSON object");
        return;
    }
    const QJsonObject object = doc.object();
    if (object.value(QStringLiteral("status")).toInt(0) != 1) {
        endCommit();
        tell(QStringLiteral("Kitra"), object.value(QStringLiteral("message")).toString());
        return;
    }
    if (row < 0 || row >= int(papers.size())) {
        endCommit();
        return;
    }
    const auto encoded = [](const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    const QUrl url(QStringLiteral("%1/api/update-student-error-paper?exam_id=%2&student_id=%3")
                       .arg(readSetting(settings::GLOBAL::server_url),
                            encoded(readSetting(settings::paperInfo::exam_id)), encoded(papers[row]->studentId)));
    QNetworkRequest request(url);
    request.setTransferTimeout(kReplyTimeoutMs);
    request.setRawHeader("token", readSetting(settings::SESSIONID::session_id).toLocal8Bit());
    QNetworkReply* second = manager->get(request);
    second->setProperty(kPaperRow, row);
    connect(second, &QNetworkReply::finished, this, &manualshibieyichang::finished_upload3);
}

void manualshibieyichang::finished_upload3()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    endCommit();
    const int row = reply->property(kPaperRow).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        tell(QString::fromUtf8("提示"), reply->errorString());
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(reply->read(kReplyLimit));
    if (!doc.isObject())
        return;
    const QJsonObject object = doc.object();
    if (object.value(QStringLiteral("status")).toInt(0) == 1) {
        tell(QStringLiteral("Kitra"), QString::fromUtf8("上传成功!"));
        if (backYichangItem* item = paperRow(row))
            item->setHandled(true);
    } else {
        tell(QStringLiteral("Kitra"), object.value(QStringLiteral("message")).toString());
    }
}
