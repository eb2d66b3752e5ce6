#pragma once
// A program folder with config.ini pointing at the stand-in marking server,
// the one QApplication and network access manager of the client, and a
// watcher that answers the client's message boxes and keeps their texts.
#include "markingroutes.h"
#include "recordingscanlogic.h"
#include "settingskeys.h"
#include "standinserver.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

class ScanMainWnd;

class ScanTestEnv : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void setSetting(const settings::Key& key, const QString& value);
    void answer(const std::string& path, const std::string& body, int status = 200);
    QString programFolder() const { return program.path(); }
    QString log() const;
    // A window on a recording logic; calls land in `calls`.
    std::unique_ptr<ScanMainWnd> recordedWindow(int mode);
    // A mode-0 recorded window whose subject load (no subject) is over, so
    // that the test's own subjects stay.
    std::unique_ptr<ScanMainWnd> loadedRecordedWindow();

    QTemporaryDir program;
    QTemporaryDir data;
    standin::StandInServer server;
    std::vector<std::string> calls;
    RecordingScanLogic* logic = nullptr;  // the last recorded window's

    // Texts of the message boxes so far ("title|text"); each is answered
    // with boxAnswer (a button value; 0 closes it).
    QStringList boxes;
    int boxAnswer = 2;
    // Set: the next box is handed to this, once, instead of being answered
    // (what happens to a box while it is open, e.g. a termination request).
    std::function<void()> onNextBox;

private:
    QTimer boxWatch;
};

// Runs the event loop until done() holds or about eight seconds have passed.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 8000);
