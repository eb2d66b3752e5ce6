// The scanning console on the real library in scanner mode: SANE's test
// device scans into a batch until the teacher ends it.
#include "consoleroadenv.h"

TEST_F(ConsoleRoadTest, TheSaneTestDeviceScansIntoABatchUntilTheTeacherEndsIt)
{
    sanetest::useTestBackend();
    const scanroad::RoadBatch batch = scanroad::makeRoadBatch(data.path().toStdString() + "/gen", 1, {});
    ASSERT_NO_FATAL_FAILURE(loadLibrary(batch));
    auto scan = console(0, kRoadSubject);
    part<QComboBox>(scan.get(), "comboBox_saomiaoMode")->setCurrentIndex(1);
    ASSERT_NE(scan->getScanID(), -1);
    auto* read = part<QPushButton>(scan.get(), "pushButton_addDatika");

    // When the source stops, the teacher ends the batch.
    boxAnswer = 1;
    emit read->clicked(false);
    EXPECT_EQ(read->text(), QString::fromUtf8("正在扫描"));
    ASSERT_TRUE(runUntil([&] { return read->text() == QString::fromUtf8("开始扫描"); }, 120000))
        << boxes.join(";").toStdString();
    EXPECT_TRUE(read->isEnabled());
    EXPECT_TRUE(boxes.filter(QString::fromUtf8("当前试卷已扫描完成!")).size() >= 1) << boxes.join(";").toStdString();
    ASSERT_EQ(scan->batchRows().size(), 1);
    EXPECT_GT(scan->batchRows()[0]->getTotalNum(), 0);
}
