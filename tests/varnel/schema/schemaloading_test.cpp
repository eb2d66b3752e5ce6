// Loading a subject's stored template package: download, unpacking into the
// template folder, and the template added to the model.
#include "schemafixtures.h"
#include "schemajson.h"
#include "schemaservertest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A missing file yields empty bytes, because the open fails and readAll has nothing to return.
// Comparing the result with non-empty content therefore also proves that the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QByteArray schemaText(const SCHEMA& body, SCHEMA_VERSION header = currentSchemaVersion())
{
    std::string text;
    writeSchemaJson(text, body, header);
    return QByteArray::fromStdString(text);
}

// Fixture with one good package on the test server, announced as the template of subject 7. Tests
// change what the server or the library delivers, call load, and then look at the model and at the
// files under root.
class Loading : public SchemaServerTest {
protected:
    void SetUp() override
    {
        // The base has to run first: the server, the model and the program folder used below come
        // from it.
        SchemaServerTest::SetUp();
        full = fullTemplate();
        package = zipOf({{"schema.bytes", schemaText(full)},
                         {"templete.json", "[]"},
                         {"10000000.jpg", "page one"},
                         {"10000019.jpg", "page two"},
                         {"../escape.jpg", "outside"},
                         {"/tmp/absolute.jpg", "outside"}});
        // The address returned by storeObject goes into the announced answer, so the model finds
        // the package by asking for the template first, as it would in use.
        src = storeObject("bucket/templates/7.zip", package);
        announce(src);
        root = programFolder() + "/OrvoMuban";
    }
    // Sets the server's reply to the template query, with url in place of %1. Calling it again
    // replaces the earlier reply, which DownloadFailureIsShown relies on.
    void announce(const QString& url)
    {
        answer("/api/get-template",
               QString(R"({"message":"success","data":{"template_src":"%1","template_name":"T1","open_scan":"1"}})")
                   .arg(url)
                   .toStdString());
    }
    // Runs the whole chain for subject 7, from the template query to the added template. The model
    // reports through the subject it is given, so the copy returned here carries the name and the
    // result flags.
    SubjectInfo load()
    {
        SubjectInfo subject;
        subject.subject_id = 7;
        model->getSubjectSchemaURL(subject);
        return subject;
    }

    SCHEMA full;
    QByteArray package;
    QString src;
    QString root;
};

TEST_F(Loading, PackageIsStoredUnpackedAndRead)
{
    const SubjectInfo subject = load();
    EXPECT_TRUE(subject.templateOk);
    EXPECT_TRUE(subject.templateLoaded);
    EXPECT_EQ(subject.templateName, QString("T1"));
    EXPECT_EQ(model->getTemplateSrc(), src);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(',').toStdString();

    // The archive is kept byte for byte beside the folder it is unpacked into, both named 1111_7.
    EXPECT_EQ(readFile(root + "/1111_7.zip"), package);
    EXPECT_EQ(readFile(root + "/1111_7/10000019.jpg"), QByteArray("page two"));
    EXPECT_TRUE(QFileInfo::exists(root + "/1111_7/templete.json"));
    // The template text ends up in the model, and its file is not left among the page images.
    EXPECT_FALSE(QFileInfo::exists(root + "/1111_7/schema.bytes"));
    // Seen from 1111_7, the entry ../escape.jpg would land here in root, so this is the place to
    // look. The absolute entry is looked for at its own path.
    EXPECT_FALSE(QFileInfo::exists(root + "/escape.jpg"));
    EXPECT_FALSE(QFileInfo::exists("/tmp/absolute.jpg"));

    ASSERT_EQ(model->getSubjectSchemas().size(), 1u);
    const SCHEMA& loaded = model->getSubjectSchemas()[0];
    EXPECT_EQ(loaded.loadedSubjectId, 7);
    EXPECT_EQ(loaded.pages.size(), full.pages.size());
    EXPECT_EQ(loaded.nNextObjID, full.nNextObjID);

    // The package request carries no token and asks for deflate only.
    const auto downloads = server.requestsTo("/bucket/templates/7.zip");
    // One request to the server is enough, and it comes in addition to the library's attempts
    // counted below.
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].header("Accept-Encoding"), "deflate");
    EXPECT_EQ(downloads[0].header("token"), "");
    // The library's fetch ran up to three times while it brought nothing.
    EXPECT_EQ(std::count(library.calls.begin(), library.calls.end(), "HttpDownloadTemplate " + src.toStdString()), 3);
    EXPECT_TRUE(log().contains("mubanData - loadSchemaFromFile end"));
}

// A download that comes back empty, from the server or through the library,
// leaves the good package whole; loading the subject again replaces its
// template instead of adding its pages a second time.
TEST_F(Loading, EmptyRedownloadKeepsThePackage)
{
    load();
    // The same address now answers with no bytes, so neither way of fetching can deliver a usable
    // package on the second load.
    storeObject("bucket/templates/7.zip", QByteArray());
    library.download = [](const std::string&, const std::string& path) {
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);  // truncates, as the library does
        return 0;
    };
    const SubjectInfo again = load();
    EXPECT_TRUE(again.templateLoaded);
    // The second load still succeeds because it reads the archive kept from the first. An empty
    // download written straight over that file would have destroyed it.
    EXPECT_EQ(readFile(root + "/1111_7.zip"), package);
    EXPECT_EQ(model->getSubjectSchemas().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(root + "/1111_7.zip.part"));
}

TEST_F(Loading, LibraryFetchReplacesThePackage)
{
    SCHEMA other;
    // Marks this body. The server still holds the fixture's package, so finding 42 in the model
    // proves that the library's file was the one read.
    other.nNextObjID = 42;
    const QByteArray newer = zipOf({{"schema.bytes", schemaText(other)}});
    library.download = [newer](const std::string&, const std::string& path) {
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(newer);
        return 1;
    };
    load();
    // A single library call: a fetch that brings a package is not repeated.
    EXPECT_EQ(library.calls.size(), 1u);
    EXPECT_EQ(readFile(root + "/1111_7.zip"), newer);
    ASSERT_EQ(model->getSubjectSchemas().size(), 1u);
    EXPECT_EQ(model->getSubjectSchemas()[0].nNextObjID, 42);
}

TEST_F(Loading, DownloadFailureIsShown)
{
    // Points below the server's own address at an object that was not stored, so the query
    // succeeds and the download itself fails.
    announce(QString::fromStdString(server.baseUrl()) + "/bucket/missing.zip");
    const SubjectInfo subject = load();
    EXPECT_FALSE(subject.templateLoaded);
    ASSERT_EQ(messages.size(), 1);
    // Just the start of the message is compared; what follows it may vary with the network error.
    // The failed load adds no template and leaves no archive behind.
    EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8("提示:网络错误")));
    EXPECT_TRUE(model->getSubjectSchemas().empty());
    EXPECT_FALSE(QFileInfo::exists(root + "/1111_7.zip"));
}

TEST_F(Loading, PackagesFromFile)
{
    SCHEMA other;
    SCHEMA_VERSION newerVersion(0, 12, "Sorvani");
    const struct {
        const char* name;
        QByteArray bytes;
        bool loads;
        size_t pages;
    } cases[] = {
        {"not a zip", "this is no archive", false, 0},
        {"no schema.bytes", zipOf({{"10000000.jpg", "x"}}), false, 0},
        {"schema.bytes not JSON", zipOf({{"schema.bytes", "{not json"}}), true, 0},
        {"another version", zipOf({{"schema.bytes", schemaText(full, newerVersion)}}), true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The model is shared by the rows, so a template left from one row would spoil the count
        // of 0 or 1 expected in the next.
        model->getSubjectSchemas().clear();
        const QString path = programFolder() + "/case.zip";
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(c.bytes);
        // Closing writes out what QFile still buffers; without it the model could read an
        // incomplete archive.
        file.close();
        SubjectInfo subject;
        subject.subject_id = 9;
        QString error;
        EXPECT_EQ(model->loadSchemaFromFile(path, error, subject), c.loads);
        EXPECT_EQ(subject.templateLoaded, c.loads);
        EXPECT_EQ(error, c.loads ? QString() : QString::fromUtf8("模板格式不正确"));
        EXPECT_EQ(model->getSubjectSchemas().size(), c.loads ? 1u : 0u);
        if (c.loads) {
            EXPECT_EQ(model->getSubjectSchemas()[0].pages.size(), c.pages);
        }
    }
}

TEST_F(Loading, MissingPackageIsNotCreated)
{
    SubjectInfo subject;
    subject.subject_id = 9;
    QString error;
    const QString path = programFolder() + "/missing.zip";
    EXPECT_FALSE(model->loadSchemaFromFile(path, error, subject));
    EXPECT_EQ(error, QString::fromUtf8("模板格式不正确"));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(Loading, TemplateRootFromTheSetting)
{
    // Makes the one folder that two of the rows below name; /none is deliberately not created, so
    // it falls back to the default.
    QDir().mkpath(programFolder() + "/store");
    // Unset or naming nothing: the one default, the user's data folder; never
    // a folder named after a Windows drive under the working directory.
    const QString userData = QString::fromStdString(settings::userDataFolder());
    // The folder name is appended to the setting as it stands. With "store/" the root lies inside
    // that folder; with "store" the result is its sibling "storeOrvoMuban".
    const struct {
        QString setting;
        QString root;
    } cases[] = {
        {"", userData + "/OrvoMuban"},
        {programFolder() + "/store/", programFolder() + "/store/OrvoMuban"},
        {programFolder() + "/store", programFolder() + "/storeOrvoMuban"},
        {programFolder() + "/none/", userData + "/OrvoMuban"},
        {"D://OrvoMuban", userData + "/OrvoMuban"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        // templateRoot is static and follows the setting at each call, so no new model is needed
        // between rows.
        setSetting(settings::GLOBAL::mubanPath, c.setting);
        EXPECT_EQ(SchemaModel::templateRoot(), c.root);
    }
}

}  // namespace
