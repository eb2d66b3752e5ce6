#pragma once
// A program folder (config.ini, the client log) and a per-user data folder
// of the test's own, and the one QCoreApplication the model's requests need.
#include "settingskeys.h"

#include <QString>
#include <QTemporaryDir>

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
