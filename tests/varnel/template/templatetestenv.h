#pragma once
// The template window against the stand-in marking server, in a program
// folder of the test's own: config.ini, the template image folders and the
// client log live there. Message boxes are answered with
// QBaseDialog::presetAnswer; every box shown is recorded ("title:text").
#include "markingroutes.h"
#include "settingskeys.h"
#include "standinserver.h"

#include <QNetworkAccessManager>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

class Varnel;

class TemplateTestEnv : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void setSetting(const settings::Key& key, const QString& value);
    void removeSetting(const settings::Key& key);
    // A window whose model found no stored template: FirstPage, new work folder.
    std::unique_ptr<Varnel> makeWindow();
    // Writes a sample image; the extension picks the format.
    QString writeImage(const QString& name, const cv::Mat& image);
    // A JPEG with a JFIF header of the given units and density.
    QString writeJpeg(const QString& name, int units, int density);
    // A plain page image: a ruled frame and some lines of strokes.
    static cv::Mat pageImage(int width = 400, int height = 560, int seed = 1);
    // Chooses files through the window's chooser, as the teacher would.
    void choose(Varnel& window, const QStringList& files);
    QString folder() const { return program.path(); }

    QTemporaryDir program;
    QTemporaryDir data;
    standin::StandInServer server;
    std::unique_ptr<QNetworkAccessManager> network;
    // The boxes shown so far, "title:text".
    static QStringList& messages();
};

// Serves what the wizard asks the marking server for when it opens: the exam
// ("期中考试", 数学, subject 7), the question list `paperBody` and no stored
// template.
void serveWizardRoutes(standin::StandInServer& server, const std::string& paperBody);

// Runs the event loop until done() holds or about five seconds have passed.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 5000);
