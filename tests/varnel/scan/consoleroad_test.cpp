// The scanning console on the real logic library, engine and store: a folder
// of generated sheets is imported into the subject, recognised, and its batch
// deleted after confirmation. One process, as the library's state is.
#include "consoletestenv.h"

#include "scanroadfixture.h"
#include "tovick.h"

#include "myprocessbar2.h"

#include <QDir>
#include <QFile>

namespace {

constexpr int kSubject = 7;

}  // namespace

class ConsoleRoadTest : public ConsoleTestEnv {
protected:
    void SetUp() override
    {
        ScanTestEnv::SetUp();
        answer("/api/get-subject", R"({"message":"success","data":[]})");
        window = std::make_unique<ScanMainWnd>(0);  // the library's own binding
        auto* stack = window->findChild<QStackedWidget*>("stackedWidget");
        ASSERT_TRUE(runUntil([&] { return stack->currentIndex() == ScanMainWnd::PageRead; }));
        scanMainWnd = window.get();
        scaningSubjectWidget::scanServerStarted = false;
        scaningSubjectWidget::uploadServerStarted = false;
        scaningSubjectWidget::autoUploadState = Qt::Unchecked;
        scaningSubjectWidget::folderChooser = [this](QWidget*, const QString&) { return chosenFolder; };
    }
};

TEST_F(ConsoleRoadTest, AFolderIsImportedRecognisedAndItsBatchDeleted)
{
    // Two papers of two pages; the template's own images stay out of the
    // folder the teacher picks.
    const std::string root = data.path().toStdString();
    const scanroad::RoadBatch batch = scanroad::makeRoadBatch(root + "/gen", 2, {});
    QDir().mkpath(data.path() + "/sheets");
    for (const std::string& image : batch.images) {
        const QString from = QString::fromStdString(image);
        ASSERT_TRUE(QFile::rename(from, data.path() + "/sheets/" + QFileInfo(from).fileName()));
    }

    const std::string program = programFolder().toStdString();
    QDir().mkpath(data.path() + "/store");
    ASSERT_EQ(SetConfig(server.baseUrl(), server.baseUrl() + "/upload", program, root + "/store"), 0);
    ASSERT_EQ(InitQuillet("321"), 0);
    std::vector<MY_SCHEMA_QUESTION> questions(1);
    questions[0].number = 1;
    questions[0].answer_std = "A";
    questions[0].score_full = 2;
    questions[0].question_type = 1;
    ASSERT_EQ(SaveQuestionStd(321, kSubject, "321", 0, "123456", questions), 0);
    // The crops every recognised paper holds: one per written question.
    std::vector<CQtImgeInfo> crops;
    for (const sheetgen::template_sheet& sheet : batch.sheets) {
        for (const std::vector<int>* ids :
             {&sheet.questions.fill_in, &sheet.questions.subjective, &sheet.questions.essay})
            for (int number : *ids) {
                CQtImgeInfo info;
                info.number = number;
                info.kind = 3;
                crops.push_back(info);
            }
        if (!sheet.questions.optional.empty()) {
            CQtImgeInfo group;
            group.kind = 5;
            group.count = 1;
            group.numbers = sheet.questions.optional;
            crops.push_back(group);
        }
    }
    ASSERT_EQ(LoadTemplate(kSubject, batch.pages, int(batch.pages.size()), crops), 0);
    setTemplatePages(kSubject, int(batch.pages.size()));

    auto scan = console(0, kSubject);
    EXPECT_TRUE(scan->batchRows().isEmpty());
    chosenFolder = data.path() + "/sheets";
    emit part<QPushButton>(scan.get(), "pushButton_addDatika")->clicked(false);
    ASSERT_TRUE(runUntil([&] { return scan->batchRows().size() == 1; }, 20000)) << boxes.join(";").toStdString();
    saomiaoItem* row = scan->batchRows()[0];
    EXPECT_EQ(row->getTotalNum(), 4);
    EXPECT_EQ(row->getFolderPath(), chosenFolder);
    EXPECT_TRUE(part(scan.get(), "pushButton_addDatika")->isEnabled());

    clickStart(scan.get());
    EXPECT_EQ(startText(scan.get()), QString::fromUtf8("暂停识别"));
    ASSERT_TRUE(runUntil([&] { return startText(scan.get()) == QString::fromUtf8("开始识别"); }, 120000))
        << boxes.join(";").toStdString();
    EXPECT_TRUE(scan->getSaomiaoOver());
    EXPECT_EQ(row->getFinishNum(), 4);
    EXPECT_EQ(part<myProcessBar2>(scan.get(), "procerssBar")->value(), 4);

    // The batch was not uploaded: asked, confirmed, gone from the store.
    const int id = row->getPiciID();
    boxes.clear();
    emit row->delItem(id);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(";").toStdString();
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("确定要删除该批次答题卡吗？")));
    EXPECT_TRUE(scan->batchRows().isEmpty());
    std::vector<FILE_INFO> left;
    GetFilesInfo(kSubject, left);
    EXPECT_TRUE(left.empty());
}
