// The conversion of OpenCV images into Qt images, and the sheet image viewer
// driven through its buttons.
#include "cvmatqimage.h"
#include "lookdtika.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopWidget>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>

TEST(CvMatToQImage, EachSupportedTypeShowsItsTrueColours)
{
    cv::Mat grey(2, 3, CV_8UC1, cv::Scalar(77));
    QImage g = cvMatToQImage(grey);
    EXPECT_EQ(g.format(), QImage::Format_Indexed8);
    EXPECT_EQ(g.pixelColor(1, 1), QColor(77, 77, 77));
    // Because the buffer is shared, the QImage is valid only as long as the Mat's data is.
    EXPECT_EQ(g.constBits(), grey.data) << "the grey image shares the buffer";

    cv::Mat bgr(2, 3, CV_8UC3, cv::Scalar(10, 20, 30));  // blue, green, red
    QImage c = cvMatToQImage(bgr);
    EXPECT_EQ(c.pixelColor(2, 1), QColor(30, 20, 10));
    EXPECT_NE(c.constBits(), bgr.data) << "the colour image is a swapped copy";

    cv::Mat bgra(2, 3, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    EXPECT_EQ(cvMatToQImage(bgra).pixelColor(0, 0), QColor(30, 20, 10));

    // A row stride wider than the row (a region of a larger image) is kept.
    cv::Mat wide(4, 8, CV_8UC1, cv::Scalar(0));
    // Columns 4 to 7 become 200 while columns 0 to 3 stay 0, so a read that goes astray shows up
    // as black.
    wide(cv::Rect(4, 0, 4, 4)).setTo(200);
    // The region starts at column 4, row 1, so its pixel (2, 1) is column 6, row 2 of the large
    // image. With rows taken as 3 or 4 bytes long instead of 8, the read would land in the black
    // half.
    EXPECT_EQ(cvMatToQImage(wide(cv::Rect(4, 1, 3, 2))).pixelColor(2, 1), QColor(200, 200, 200));

    // A depth other than 8 bits gives a null image, not an approximation.
    EXPECT_TRUE(cvMatToQImage(cv::Mat(2, 2, CV_16UC1)).isNull());
    EXPECT_TRUE(cvMatToQImage(cv::Mat(2, 2, CV_32FC3)).isNull());
    EXPECT_TRUE(cvMatToQPixmap(cv::Mat()).isNull());
    // A Mat is built as rows, columns, while QSize is width, height: 2 rows of 3 pixels are 3 by
    // 2.
    EXPECT_EQ(cvMatToQPixmap(bgr).size(), QSize(3, 2));
}

TEST(SheetImageViewer, ZoomStepsRedrawTheFileAndStopAtTheirBounds)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("page.jpg");
    ASSERT_TRUE(cv::imwrite(file.toStdString(), cv::Mat(100, 250, CV_8UC3, cv::Scalar(40, 90, 200))));
    QWidget parent;
    parent.resize(1000, 1000);
    lookDtika viewer(file, &parent);
    auto* label = viewer.findChild<QLabel*>("label_2");
    ASSERT_NE(label, nullptr);
    // The viewer takes 0.521 of the parent's width and 0.694 of its height.
    EXPECT_EQ(viewer.size(), QSize(521, 694));
    EXPECT_EQ(label->pixmap()->size(), QSize(250, 100));

    auto* zoomIn = viewer.findChild<QPushButton*>("pushButton_2");
    auto* zoomOut = viewer.findChild<QPushButton*>("pushButton_3");
    // Five additions of 0.2 leave the factor just under 2, so a sixth is taken.
    std::vector<double> steps;
    // The clicks give 1.2, 1.4, 1.6, 1.8, about 2.0 and 2.2, and the seventh is refused. steps[5]
    // is therefore the last value reached, and the page of 250 by 100 is drawn at 550 by 220.
    for (int i = 0; i < 7; ++i) {
        zoomIn->click();
        steps.push_back(viewer.zoom());
    }
    EXPECT_NEAR(steps[5], 2.2, 1e-9);
    EXPECT_EQ(steps[6], steps[5]);
    EXPECT_EQ(label->pixmap()->size(), QSize(550, 220));
    viewer.findChild<QPushButton*>("pushButton_4")->click();
    EXPECT_EQ(viewer.zoom(), 1.0);
    // Twelve clicks are enough to end at the lower bound of 0.1, where the page is 25 by 10.
    for (int i = 0; i < 12; ++i)
        zoomOut->click();
    EXPECT_NEAR(viewer.zoom(), 0.1, 1e-9);
    EXPECT_EQ(label->pixmap()->size(), QSize(25, 10));

    viewer.show();
    viewer.findChild<QPushButton*>("pushButton")->click();
    EXPECT_FALSE(viewer.isVisible());
    // In Qt 5 a label without a picture may return a null pointer, so both forms of "no picture"
    // are accepted.
    EXPECT_TRUE(label->pixmap() == nullptr || label->pixmap()->isNull());
}

TEST(SheetImageViewer, WithoutPathOrParentItStillOpens)
{
    lookDtika empty(QString(), nullptr);
    empty.findChild<QPushButton*>("pushButton_2")->click();
    // The factor moves even though there is no picture to redraw.
    EXPECT_NEAR(empty.zoom(), 1.2, 1e-9);
    const QLabel* label = empty.findChild<QLabel*>("label_2");
    EXPECT_TRUE(label->pixmap() == nullptr || label->pixmap()->isNull());
    // With no parent to measure, the same two fractions apply to the free area of the screen, cut
    // down to whole pixels.
    const QSize screen = QApplication::desktop()->availableGeometry(&empty).size();
    EXPECT_EQ(empty.size(), QSize(int(screen.width() * 0.521), int(screen.height() * 0.694)));

    // A path that cannot be read must behave like an empty one: the zoom click leaves the label
    // without a picture.
    lookDtika unreadable(QStringLiteral("/nonexistent/page.jpg"), nullptr);
    unreadable.findChild<QPushButton*>("pushButton_2")->click();
    label = unreadable.findChild<QLabel*>("label_2");
    EXPECT_TRUE(label->pixmap() == nullptr || label->pixmap()->isNull());
}
