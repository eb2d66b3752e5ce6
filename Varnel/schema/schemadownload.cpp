// The template window's road to an existing template: ask the marking server
// which package the launch's template id names, download it and install it.
#include "schemalog.h"
#include "schemamodel.h"
#include "schemareply.h"
#include "schemasettings.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const char* const kTitle = "提示";

// Returns an empty path when there is no private temporary folder.
QString downloadPath()
{
    const QString folder = SchemaModel::privateTempDir();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/1111.zip");
}

}  // namespace

// Starts a chain of slots: this request's answer names the package, finished_getSchemaURL starts
// its download, and finished_getSchema installs it. Each step that fails emits loadSchemaFailure
// and ends the chain.
void SchemaModel::requestTemplate()
{
    const QString url = urlWithQuery(QStringLiteral("/api/get-template"),
                                     {{"school_id", readSetting(settings::scanAnswerCard::school_id)},
                                      {"subject_id", readSetting(settings::createTemplate::subject_id)},
                                      {"exam_id", readSetting(settings::paperInfo::exam_id)},
                                      {"template_id", readSetting(settings::createTemplate::templateID)}});
    QNetworkReply* reply = sendGet(url, true);
    if (reply)
        connect(reply, &QNetworkReply::finished, this, &SchemaModel::finished_getSchemaURL);
    else
        emit loadSchemaFailure();
}

void SchemaModel::finished_getSchemaURL()
{
    QByteArray body;
    if (!takeFinishedReply(body)) {
        emit loadSchemaFailure();
        return;
    }
    writeDailyLog(QStringLiteral("finished_getSchemaURL"));
    writeDailyLog(maskUrlQueries(QString::fromUtf8(body)));
    QJsonObject object;
    if (!replyObject(body, object) || !isSuccess(object)) {
        emit loadSchemaFailure();
        return;
    }
    const QJsonObject data = object.value(QStringLiteral("data")).toObject();
    const QString src = data.value(QStringLiteral("template_src")).toString();
    // Only the number 1 marks the main template; the text "1" does not.
    const QJsonValue main = data.value(QStringLiteral("isMainTemplate"));
    // A missing field also counts as not being the main template. The signal goes out before the
    // address is checked, so it can come ahead of a failure.
    if (!(main.isDouble() && main.toDouble() == 1.0))
        emit hideMinganqu();
    if (src.isEmpty())
        emit loadSchemaFailure();
    else
        loadSchemaFromURL(src);
}

void SchemaModel::loadSchemaFromURL(QString url)
{
    if (!manager) {
        schemaLog("no network access manager for the template package");
        emit loadSchemaFailure();
        return;
    }
    QNetworkRequest request;
    request.setRawHeader("Accept-Encoding", "deflate");
    request.setUrl(QUrl(url, QUrl::TolerantMode));
    QNetworkReply* reply = manager->get(request);
    writeDailyLog(QStringLiteral("loadSchemaFromURL: ") + maskUrlQueries(url));
    // Kept for finished_getSchema, which may have to ask for the same address again.
    schemaUrl = url;
    // finished_getSchema is overloaded, so the variant without arguments has to be picked
    // explicitly.
    connect(reply, &QNetworkReply::finished, this, QOverload<>::of(&SchemaModel::finished_getSchema));
}

void SchemaModel::finished_getSchema()
{
    auto reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // Deletion waits for the event loop, so the reply can still be read in the rest of this slot.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        writeDailyLog(QStringLiteral("Error outer:") + maskUrlQueries(reply->errorString()));
        emit loadSchemaFailure();
        return;
    }
    writeDailyLog(QStringLiteral("NoError!"));
    const QString path = downloadPath();
    {
        // The enclosing block closes the file before its size is checked; data still in the write
        // buffer would otherwise be missed.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(reply->readAll());
    }
    // An empty download is fetched once more, straight into the file.
    if (QFileInfo(path).size() == 0) {
        bool fetched = false;
        if (QNetworkReply* again = sendGet(schemaUrl, false)) {
            waitForReply(again);
            QFile file(path);
            // The file is opened only once the reply is known to be free of errors. A second empty
            // body still counts as fetched, because writing 0 bytes satisfies the test.
            fetched = again->error() == QNetworkReply::NoError && file.open(QIODevice::WriteOnly) &&
                file.write(again->readAll()) >= 0;
            again->deleteLater();
        }
        writeDailyLog(QString::fromUtf8(fetched ? "\n重新下载模板成功" : "\n重新下载模板失败"));
    }
    QString message;
    // The result of the second fetch is only logged. Whether the package is usable is decided
    // here, and the message filled in by the loader is what the user sees on failure.
    if (loadSchemaFromZip(path, message)) {
        emit loadSchemaSuccessed();
    } else {
        emit information(QString::fromUtf8(kTitle), message);
        emit loadSchemaFailure();
    }
}
