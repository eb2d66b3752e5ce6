// The start of the exception-handling mode: a second get-exam request for
// the header, the question list of the launched subject for the correction
// page, a fresh download folder and the start of the library's download of
// the papers to correct.
#include "scanmainwnd.h"
#include "ui_scanmainwnd.h"

#include "qmessagedialog.h"
#include "schemamodel.h"
#include "schemareply.h"
#include "schemasettings.h"
#include "writelog.h"

#include "platform/system.h"
#include "privatefiles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrl>

namespace {

QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

}  // namespace

void ScanMainWnd::getExamInfoInYichangHandle()
{
    const QString url =
        QStringLiteral("%1/api/get-exam?exam_id=%2&school_id=%3&subject_id=%4")
            .arg(readSetting(settings::GLOBAL::server_url), encoded(readSetting(settings::paperInfo::exam_id)),
                 encoded(readSetting(settings::scanAnswerCard::school_id)),
                 encoded(readSetting(settings::createTemplate::subject_id)));
    sendTokenGet(url, &ScanMainWnd::finished_getExamInfoInYichangHandle);
}

void ScanMainWnd::finished_getExamInfoInYichangHandle()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    fillHeaderFromReply(reply);
    if (reply)
        reply->deleteLater();
    // The questions are asked for whatever the header request gave.
    sendGetTimuInfoInYichangHandle();
}

void ScanMainWnd::sendGetTimuInfoInYichangHandle()
{
    const QString url =
        QStringLiteral("%1/api/paper?subject_id=%2&exam_id=%3")
            .arg(readSetting(settings::GLOBAL::server_url), encoded(readSetting(settings::createTemplate::subject_id)),
                 encoded(readSetting(settings::paperInfo::exam_id)));
    sendTokenGet(url, &ScanMainWnd::finished_getTimuInfoInYichangHandle);
}

QString ScanMainWnd::downloadFolder() const
{
    return QString::fromLocal8Bit(platform::programFolder().c_str()) + QStringLiteral("/handleYichangImg/");
}

void ScanMainWnd::finished_getTimuInfoInYichangHandle()
{
    std::vector<TimuInfo> questions;
    QString failure;
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        failure = QString::fromUtf8("没有应答");
    } else if (reply->error() != QNetworkReply::NoError) {
        failure = networkErrorText(reply);
    } else {
        QJsonObject object;
        if (!replyObject(reply, object)) {
            failure = QString::fromUtf8("数据类型错误");
        } else {
            const QString message = object.value(QStringLiteral("message")).toString();
            if (message.contains(QLatin1String("success")))
                questions = readQuestionList(object.value(QStringLiteral("data")).toArray(), true, nullptr, true);
            else
                failure = message;
        }
    }
    if (reply)
        reply->deleteLater();
    // Without the question list the teacher could not correct a single
    // answer: say so, and still fetch the papers.
    if (!failure.isEmpty()) {
        writeLog("finished_getTimuInfoInYichangHandle failed");
        QMessageDialog::information(QString::fromUtf8("Kitra提示"),
                                    QString::fromUtf8("获取题目信息失败：%1").arg(failure), QMessageDialog::Ok);
    }
    emit timuInfoReady(questions);

    const QString folder = downloadFolder();
    removeFolder(folder);
    // The students' pages: the user's alone.
    privatefiles::makeFolder(QFile::encodeName(folder).constData());

    const QString subject = readSetting(settings::createTemplate::subject_id);
    bool isNumber = false;
    const int subjectId = subject.toInt(&isNumber, 10);
    logic->StartDownStudentsPaper(
        hwnd(), readSetting(settings::GLOBAL::server_url).toLocal8Bit().toStdString(),
        readSetting(settings::scanAnswerCard::school_id).toLocal8Bit().toStdString(),
        readSetting(settings::paperInfo::exam_id).toLocal8Bit().toStdString(), isNumber ? subjectId : 0,
        readSetting(settings::SESSIONID::session_id).toLocal8Bit().toStdString(), folder.toLocal8Bit().toStdString());
}

bool ScanMainWnd::removeFolder(QString path)
{
    // The model's removal deletes the folder tree only, never a parent that
    // is left empty.
    return SchemaModel::removeFolder(path);
}
