#pragma once
// A scanning window on the real logic library, engine and store, against the
// stand-in marking server; the library gets the subject's template from
// generated sheets. The library's services run once per process, so each
// program holds one test of it.
#include "consoletestenv.h"

#include "roadcrops.h"
#include "sanetestconfig.h"
#include "scanroadfixture.h"
#include "tovick.h"

#include <QDir>
#include <QFile>

constexpr int kRoadSubject = 7;

class ConsoleRoadTest : public ConsoleTestEnv {
protected:
    void SetUp() override
    {
        ScanTestEnv::SetUp();
        answer("/api/get-subject", R"({"message":"success","data":[]})");
        window = std::make_unique<ScanMainWnd>(0);  // the library's own binding
        auto* stack = window->findChild<QStackedWidget*>("stackedWidget");
        ASSERT_TRUE(runUntil([&] { return stack->currentIndex() == ScanMainWnd::PageRead; }));
        scaningSubjectWidget::scanServerStarted = false;
        scaningSubjectWidget::uploadServerStarted = false;
        scaningSubjectWidget::autoUploadState = Qt::Unchecked;
        scaningSubjectWidget::folderChooser = [this](QWidget*, const QString&) { return chosenFolder; };
    }

    // The launch's hand-over to the library: configuration, store, the
    // answer standard and the subject's template.
    void loadLibrary(const scanroad::RoadBatch& batch)
    {
        const std::string root = data.path().toStdString();
        const std::string program = programFolder().toStdString();
        QDir().mkpath(data.path() + "/store");
        ASSERT_EQ(SetConfig(server.baseUrl(), server.baseUrl() + "/upload", program, root + "/store"), 0);
        ASSERT_EQ(InitQuillet("321"), 0);
        std::vector<MY_SCHEMA_QUESTION> questions(1);
        questions[0].number = 1;
        questions[0].answer_std = "A";
        questions[0].score_full = 2;
        questions[0].question_type = 1;
        ASSERT_EQ(SaveQuestionStd(321, kRoadSubject, "321", 0, "123456", questions), 0);
        // The crops every recognised paper holds: one per written question.
        std::vector<CQtImgeInfo> crops = scanroad::writtenCrops(batch.sheets);
        ASSERT_EQ(LoadTemplate(kRoadSubject, batch.pages, int(batch.pages.size()), crops), 0);
        setTemplatePages(kRoadSubject, int(batch.pages.size()));
    }
};
