#pragma once
// A program folder (config.ini, the client log) and a per-user data folder
// of the test's own, and the one QCoreApplication the model's requests need.
#include "settingskeys.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QAbstractItemModel;
class QAbstractItemModelTester;

#include <gtest/gtest.h>

class SchemaTestEnv : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void setSetting(const settings::Key& key, const QString& value);
    QString programFolder() const { return program.path(); }
    QString dataFolder() const;
    // The client log so far.
    QString log() const;

    QTemporaryDir program;
    QTemporaryDir data;
};

// Qt's model tester on a model while the watch lives; its complaints are
// collected (one watch at a time). The root row's display role is an address
// by design, so the tester's text check on it is left out.
class ModelWatch {
public:
    explicit ModelWatch(QAbstractItemModel* model);
    ~ModelWatch();
    QStringList failures;

private:
    std::unique_ptr<QAbstractItemModelTester> tester;
    QtMessageHandler previous = nullptr;
};
