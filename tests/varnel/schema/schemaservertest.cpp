#include "schemaservertest.h"

#include "qzipfile.h"
#include "waitevents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

void SchemaServerTest::SetUp()
{
    // The base comes first because it creates the application object that the network manager
    // needs and checks the folder setSetting writes to.
    SchemaTestEnv::SetUp();
    ASSERT_TRUE(server.start());
    setSetting(settings::GLOBAL::server_url, QString::fromStdString(server.baseUrl()));
    setSetting(settings::paperInfo::exam_id, "321");
    setSetting(settings::scanAnswerCard::school_id, "s4");
    setSetting(settings::createTemplate::subject_id, "7");
    setSetting(settings::SESSIONID::session_id, "sess-1");
    setSetting(settings::GLOBAL::mubanPath, programFolder() + "/");
    manager.reset(new QNetworkAccessManager);
    model.reset(new SchemaModel);
    model->setNetworkManager(manager.get());
    model->setLogicLibrary(&library);
    QObject::connect(model.get(), &SchemaModel::information,
                     [this](const QString& title, const QString& text) { messages << title + ":" + text; });
}

void SchemaServerTest::TearDown()
{
    // The model holds a plain pointer to the manager, so it is destroyed first.
    model.reset();
    manager.reset();
    server.stop();
    SchemaTestEnv::TearDown();
}

void SchemaServerTest::answer(const std::string& path, const std::string& body, int status, int delayMs)
{
    server.setRoute(standin::makeRoute("GET", path, body, status, standin::kJsonType, delayMs));
}

QString SchemaServerTest::storeObject(const std::string& key, const QByteArray& bytes)
{
    const QString path = QString::fromStdString(server.uploadFolder() + "/" + key);
    // A key may hold folders: "bucket/templates/7.zip" needs bucket/templates to exist before the
    // file can be opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return QString::fromStdString(server.baseUrl() + "/" + key);
}

void runUntil(const std::function<bool()>& done)
{
    // The outcome of the wait is dropped, so the caller must check its condition again afterwards.
    testwait::waitUntilEvents(done, 5000);
}

QByteArray zipOf(const std::vector<std::pair<std::string, QByteArray>>& entries)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/package.zip";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.close();
    {
        QZipFile zip(&file);
        zip.open();
        for (const auto& entry : entries) {
            zip.newFile(entry.first, false);
            zip.write(entry.second.constData(), entry.second.size());
        }
        // An archive's list of entries stands at its end, so the bytes are read back only after
        // the writer has closed.
        zip.close();
    }
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}
