// The batch tile of the scanning console and the upload tile of the upload
// console: their texts, bars and the requests their clicks make.
#include "consoletestenv.h"

#include "customerqlabel.h"
#include "myprocessbar1.h"

#include <QTest>

class BatchTilesTest : public ConsoleTestEnv {};

TEST_F(BatchTilesTest, TheTimeTextBreaksAtTheLastBlank)
{
    const std::pair<const char*, const char*> cases[] = {
        {"2020-05-12 10:11:12", "    2020-05-12\r\n     10:11:12"},
        {"20200512", "   \r\n     20200512"},
        {"", "   \r\n     "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(saomiaoItem::timeText(QString::fromUtf8(c.first)), QString::fromUtf8(c.second));
    }
    // The bar shows the stored counts whatever setJindu is given.
    saomiaoItem row(4, 7, 0, 1, 0, "2020-05-12 10:11:12", "/data/4", 0, 0);
    EXPECT_EQ(part<myProcessBar1>(&row, "widget")->total(), 0);
    row.setTotalNum(12);
    row.setFinishNum(5);
    row.setJindu(1, 99);
    EXPECT_EQ(part<myProcessBar1>(&row, "widget")->value(), 5);
    EXPECT_EQ(part<myProcessBar1>(&row, "widget")->total(), 12);
}

TEST_F(BatchTilesTest, TheUploadTileShowsItsCountsAndAsksForTheStateItsCountsGive)
{
    struct Case {
        int uploaded, total, failed;
        DATABASE_STATE state;
    };
    const Case cases[] = {
        {0, 10, 3, DATABASE_NOT_UPLOADED},
        {10, 10, 0, DATABASE_UPLOADED},
        {4, 10, 1, DATABASE_UPLOADING},
        {0, 0, 0, DATABASE_NOT_UPLOADED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.uploaded) + "/" + std::to_string(c.total));
        uploadItem tile(9, 7, c.uploaded, c.total, c.failed);
        tile.show();
        EXPECT_EQ(part<QLabel>(&tile, "label")->text(), QString::fromUtf8("\r\n      批次:9     "));
        EXPECT_EQ(part<QLabel>(&tile, "label_4")->text(), QString::fromUtf8("%1份").arg(c.uploaded));
        EXPECT_EQ(part<QLabel>(&tile, "label_8")->isVisible(), c.failed != 0);
        EXPECT_FALSE(part<QLabel>(&tile, "label_5")->isVisible());
        EXPECT_EQ(part<myProcessBar1>(&tile, "widget")->value(), c.uploaded + c.failed);
        std::vector<DATABASE_STATE> asked;
        QObject::connect(&tile, &uploadItem::getUploadDataByPiciID, [&](int batch, int subject, DATABASE_STATE state) {
            EXPECT_EQ(batch, 9);
            EXPECT_EQ(subject, 7);
            asked.push_back(state);
        });
        QTest::mouseClick(part<CustomerQlabel>(&tile, "label"), Qt::LeftButton);
        EXPECT_EQ(asked, std::vector<DATABASE_STATE>{c.state});
    }
    // The failed count appears with the first failure and goes again.
    uploadItem tile(9, 7, 0, 10, 0);
    tile.show();
    for (int failed : {2, 0}) {
        tile.setFailNum(failed);
        tile.updateValue();
        EXPECT_EQ(part<QLabel>(&tile, "label_7")->isVisible(), failed != 0);
        EXPECT_EQ(part<QLabel>(&tile, "label_8")->text(), QString::fromUtf8("%1份").arg(failed));
    }
    // The click on a tile of the upload console reaches the window, which
    // opens the batch's results.
    logic->uploadFiles[7] = {FILE_UPLOAD_INFO{9, 10, 0, 0, "", 0}};
    auto upload = console(scaningSubjectWidget::ModeUpload);
    auto* built = upload->findChild<uploadItem*>();
    ASSERT_NE(built, nullptr);
    QTest::mouseClick(part<CustomerQlabel>(built, "label"), Qt::LeftButton);
    EXPECT_EQ(part<QStackedWidget>(window.get(), "stackedWidget")->currentIndex(), ScanMainWnd::PageSuccessDetail);
}
