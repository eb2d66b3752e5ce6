// The scanning console on the real library: a folder of generated sheets is
// imported into the subject, recognised, and its batch deleted after
// confirmation.
#include "consoleroadenv.h"

#include "myprocessbar2.h"

TEST_F(ConsoleRoadTest, AFolderIsImportedRecognisedAndItsBatchDeleted)
{
    // One paper of two pages; the template's own images stay out of the
    // folder the teacher picks.
    const std::string root = data.path().toStdString();
    const scanroad::RoadBatch batch = scanroad::makeRoadBatch(root + "/gen", 1, {});
    QDir().mkpath(data.path() + "/sheets");
    for (const std::string& image : batch.images) {
        const QString from = QString::fromStdString(image);
        ASSERT_TRUE(QFile::rename(from, data.path() + "/sheets/" + QFileInfo(from).fileName()));
    }

    ASSERT_NO_FATAL_FAILURE(loadLibrary(batch));

    auto scan = console(0, kRoadSubject);
    EXPECT_TRUE(scan->batchRows().isEmpty());
    chosenFolder = data.path() + "/sheets";
    emit part<QPushButton>(scan.get(), "pushButton_addDatika")->clicked(false);
    ASSERT_TRUE(runUntil([&] { return scan->batchRows().size() == 1; }, 20000)) << boxes.join(";").toStdString();
    saomiaoItem* row = scan->batchRows()[0];
    EXPECT_EQ(row->getTotalNum(), 2);
    EXPECT_EQ(row->getFolderPath(), chosenFolder);
    EXPECT_TRUE(part(scan.get(), "pushButton_addDatika")->isEnabled());

    clickStart(scan.get());
    EXPECT_EQ(startText(scan.get()), QString::fromUtf8("暂停识别"));
    ASSERT_TRUE(runUntil([&] { return startText(scan.get()) == QString::fromUtf8("开始识别"); }, 120000))
        << boxes.join(";").toStdString();
    EXPECT_TRUE(scan->getSaomiaoOver());
    EXPECT_EQ(row->getFinishNum(), 2);
    EXPECT_EQ(part<myProcessBar2>(scan.get(), "procerssBar")->value(), 2);

    // The batch was not uploaded: asked, confirmed, gone from the store.
    const int id = row->getPiciID();
    boxes.clear();
    emit row->delItem(id);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(";").toStdString();
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("确定要删除该批次答题卡吗？")));
    EXPECT_TRUE(scan->batchRows().isEmpty());
    std::vector<FILE_INFO> left;
    GetFilesInfo(kRoadSubject, left);
    EXPECT_TRUE(left.empty());
}
