// Loading a subject's stored template: the package is downloaded into the
// template folder, its page images unpacked beside it and its template text
// read into the model's list of subject templates.
#include "schemamodel.h"

#include "schemajson.h"
#include "schemalog.h"
#include "schemapackage.h"
#include "schemareply.h"
#include "schemasettings.h"

#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

#include <algorithm>
#include <map>

namespace {

const char* const kTitle = "提示";
const char* const kBadPackage = "模板格式不正确";
const char* const kSchemaEntry = "schema.bytes";
constexpr int kLibraryAttempts = 3;

QString packagePath(int subjectId)
{
    return QStringLiteral("%1/1111_%2.zip").arg(SchemaModel::templateRoot()).arg(subjectId);
}

QString templateFolder(int subjectId)
{
    return QStringLiteral("%1/1111_%2").arg(SchemaModel::templateRoot()).arg(subjectId);
}

// Writes one archive entry under folder; the name has been checked to stay inside it.
void writeEntry(const QString& folder, const std::string& name, const QByteArray& bytes)
{
    const QString path = folder + QLatin1Char('/') + QString::fromStdString(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        schemaLog("cannot write " + path.toStdString());
}

}  // namespace

// The one rule of the settings table: unset or naming nothing, the folder of
// the user's data; a set path that exists, followed directly by "OrvoMuban".
QString SchemaModel::templateRoot()
{
    return QString::fromStdString(settings::templateRoot(platform::configIniPath()));
}

void SchemaModel::loadSchemaFromURL(QString url, SubjectInfo& subject)
{
    schemaLog("mubanData - loadSchemaFromURL start");
    QNetworkReply* reply = nullptr;
    if (manager) {
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Accept-Encoding", "deflate");
        reply = manager->get(request);
    } else {
        schemaLog("no network access manager for " + url.toStdString());
        return;
    }
    waitForReply(reply);
    finished_getSchema(reply, subject);
}

// A body that is empty replaces nothing: the package already there stays whole.
bool SchemaModel::replaceFileWith(const QString& path, const QByteArray& body)
{
    if (body.isEmpty()) {
        schemaLog("empty download, package kept: " + path.toStdString());
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        schemaLog("cannot write " + path.toStdString());
        return false;
    }
    return true;
}

// The logic library fetches the package once more. It downloads into a
// side file, which replaces the package only when it holds something.
void SchemaModel::fetchAgainThroughLibrary(const QString& path)
{
    if (!logic) {
        schemaLog("no logic library to fetch the package again");
        return;
    }
    const QString side = path + QStringLiteral(".part");
    for (int attempt = 0; attempt < kLibraryAttempts; ++attempt) {
        schemaLog("strFrom");
        schemaLog(maskUrlQueries(templateSrc).toStdString());
        schemaLog("strTo");
        schemaLog(path.toStdString());
        const int result = logic->HttpDownloadTemplate(templateSrc.toStdString(), side.toStdString());
        if (result == 0)
            continue;
        if (QFileInfo(side).size() > 0) {
            QFile::remove(path);
            if (!QFile::rename(side, path))
                schemaLog("cannot replace " + path.toStdString());
        }
        break;
    }
    QFile::remove(side);
}

void SchemaModel::finished_getSchema(QNetworkReply* reply, SubjectInfo& subject)
{
    schemaLog("mubanData - finished_getSchema start");
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        emit information(QString::fromUtf8(kTitle), QString::fromUtf8("网络错误%1").arg(int(reply->error())));
        return;
    }
    const QByteArray body = reply->readAll();
    schemaLog("mubanData - finished_getSchema start1");
    QDir().mkpath(templateRoot());
    schemaLog("mubanData - finished_getSchema start2");
    const QString path = packagePath(subject.subject_id);
    replaceFileWith(path, body);
    schemaLog("mubanData - finished_getSchema start3");
    fetchAgainThroughLibrary(path);
    schemaLog("mubanData - finished_getSchema start4");
    QString error;
    if (!loadSchemaFromFile(path, error, subject))
        emit information(QString::fromUtf8(kTitle), error);
    schemaLog("mubanData - finished_getSchema end");
}

bool SchemaModel::loadSchemaFromFile(QString zipPath, QString& error, SubjectInfo& subject)
{
    schemaLog("mubanData - loadSchemaFromFile start");
    const QString folder = templateFolder(subject.subject_id);
    QDir().mkpath(folder);

    bool haveSchema = false;
    std::string schemaText;
    const bool opened = readPackageEntries(zipPath, [&](const std::string& name, const QByteArray& bytes) {
        if (name == kSchemaEntry) {
            haveSchema = true;
            schemaText.assign(bytes.constData(), size_t(bytes.size()));
        } else {
            writeEntry(folder, name, bytes);
        }
    });
    if (!opened || !haveSchema) {
        error = QString::fromUtf8(kBadPackage);
        return false;
    }

    SCHEMA body;
    SCHEMA_VERSION header;
    parseSchemaJson(schemaText, body, header);  // text that does not parse gives a template without pages
    body.loadedSubjectId = subject.subject_id;
    // A subject loaded again replaces its template rather than adding its pages twice.
    subjectSchemas.erase(std::remove_if(subjectSchemas.begin(), subjectSchemas.end(),
                                        [&](const SCHEMA& s) { return s.loadedSubjectId == subject.subject_id; }),
                         subjectSchemas.end());
    subjectSchemas.push_back(std::move(body));
    subject.templateLoaded = true;
    schemaLog("mubanData - loadSchemaFromFile end");
    return true;
}
