// The template model bound to the real logic library: loading a stored
// template fetches the package a second time through the library, which
// replaces the file the model then unpacks.
#include "schemafixtures.h"
#include "schemajson.h"
#include "schemaservertest.h"
#include "tovicklogiclibrary.h"

#include <QFile>

using LibraryBinding = SchemaServerTest;

TEST_F(LibraryBinding, TemplateFetchGoesThroughTheLibrary)
{
    TovickLogicLibrary tovick;
    model->setLogicLibrary(&tovick);
    SCHEMA body = fullTemplate();
    std::string text;
    writeSchemaJson(text, body, currentSchemaVersion());
    const QByteArray package = zipOf({{"schema.bytes", QByteArray::fromStdString(text)}});
    const QString src = storeObject("bucket/templates/7.zip", package);
    answer("/api/get-template",
           QString(R"({"message":"success","data":{"template_src":"%1","template_name":"T1","open_scan":"1"}})")
               .arg(src)
               .toStdString());

    SubjectInfo subject;
    subject.subject_id = 7;
    model->getSubjectSchemaURL(subject);

    EXPECT_TRUE(subject.templateLoaded);
    ASSERT_EQ(model->getSubjectSchemas().size(), 1u);
    // Once by the model, once by the library (whose requests name it).
    const auto fetches = server.requestsTo("/bucket/templates/7.zip");
    ASSERT_EQ(fetches.size(), 2u);
    EXPECT_NE(fetches[0].header("User-Agent"), fetches[1].header("User-Agent"));
    QFile file(programFolder() + "/OrvoMuban/1111_7.zip");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), package);
}
