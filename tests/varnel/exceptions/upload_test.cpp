// The upload of merged papers started from the summary's image row, against
// the stand-in: the count follows message 1105, the end frees a second
// start, and a start with nothing waiting says so.
#include "exceptionenv.h"

#include "scanmainwnd.h"
#include "settingskeys.h"
#include "yichangmainpage.h"
#include "yichangsubject.h"
#include "yichangsubjectitem.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace {

class UploadTest : public ExceptionEnv {};

TEST_F(UploadTest, MergedPapersUploadWithProgressAndEnd)
{
    seedMerged("s1", "3001");
    seedMerged("s2", "3002");
    auto window = openWindow();
    window->switchToyichangPage();
    yichangSubjectItem* row = summary(*window)->card()->items()[0];
    yichangSubjectItem* fill = summary(*window)->card()->items()[5];
    auto* count = row->findChild<QLabel*>("label");
    QSignalSpy over(window.get(), &ScanMainWnd::updateYichangUploadOver);

    row->findChild<QPushButton*>("pushButton_2")->click();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(";").toStdString();
    EXPECT_TRUE(count->isVisibleTo(row));
    ASSERT_TRUE(over.wait(20000));
    EXPECT_EQ(count->text(), QString::fromUtf8("已上传:2份"));
    EXPECT_EQ(fill->findChild<QLabel*>("label")->text(), QString::fromUtf8("已上传:2份"));
    EXPECT_FALSE(row->findChild<QLabel*>("label_2")->isVisibleTo(row));
    EXPECT_EQ(server.requestsTo("/api/upload-error-student-paper").size(), 2u);

    // The end released the running mark: a second start is a start, and
    // with nothing left to upload it says so.
    row->findChild<QPushButton*>("pushButton_2")->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("未检测到已完成分组的异常数据，请确认！")));
}

}  // namespace
