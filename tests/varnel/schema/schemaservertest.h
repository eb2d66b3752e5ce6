#pragma once
// A model wired to the stand-in marking server, with config.ini pointing at it.
#include "fakelogiclibrary.h"
#include "markingroutes.h"
#include "schemamodel.h"
#include "schematestenv.h"
#include "standinserver.h"

#include <QNetworkAccessManager>

#include <functional>
#include <memory>

class SchemaServerTest : public SchemaTestEnv {
protected:
    void SetUp() override;
    void TearDown() override;

    // Answers GET path with a JSON body.
    void answer(const std::string& path, const std::string& body, int status = 200, int delayMs = 0);
    // Stores bytes as an object of the server's store; returns its URL.
    QString storeObject(const std::string& key, const QByteArray& bytes);
    // The messages the model asked the window to show.
    QStringList messages;

    standin::StandInServer server;
    std::unique_ptr<QNetworkAccessManager> manager;
    std::unique_ptr<SchemaModel> model;
    FakeLogicLibrary library;
};

// Runs the event loop until done() holds or about five seconds have passed.
void runUntil(const std::function<bool()>& done);

// A zip archive of the named entries, written with the client's zip writer.
QByteArray zipOf(const std::vector<std::pair<std::string, QByteArray>>& entries);
