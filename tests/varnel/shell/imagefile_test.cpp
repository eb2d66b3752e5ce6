// Reading a picture as colour: what each kind of path gives back.
#include "imagefile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>

namespace {

TEST(ImageFile, ReadsOnlyPicturesAsThreeChannels)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString grey = dir.filePath(QStringLiteral("grey.png"));
    // The name is outside ASCII, so it is only tried with Utf8, where the result does not hang on
    // the machine's locale.
    const QString named = dir.filePath(QStringLiteral("第一页.png"));
    // This picture has one channel on disk, so finding three after reading shows that it was
    // converted. Its 4 rows against the 3 of the other picture tell the two apart.
    ASSERT_TRUE(cv::imwrite(grey.toUtf8().toStdString(), cv::Mat(4, 6, CV_8UC1, cv::Scalar(90))));
    ASSERT_TRUE(cv::imwrite(named.toUtf8().toStdString(), cv::Mat(3, 5, CV_8UC3, cv::Scalar(1, 2, 3))));
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file opens with the two bytes that start a JPEG, but nothing after them can be decoded.
    file.write("\xff\xd8 not a picture");
    file.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));

    struct Case {
        QString path;
        viewer::PathBytes bytes;
        int rows;  // 0: nothing read
    } cases[] = {
        {grey, viewer::PathBytes::Local8Bit, 4},
        {grey, viewer::PathBytes::Utf8, 4},
        {named, viewer::PathBytes::Utf8, 3},
        {broken, viewer::PathBytes::Local8Bit, 0},
        {dir.filePath(QStringLiteral("folder.png")), viewer::PathBytes::Local8Bit, 0},
        {dir.filePath(QStringLiteral("missing.png")), viewer::PathBytes::Utf8, 0},
        {QString(), viewer::PathBytes::Local8Bit, 0},
    };
    for (const Case& c : cases) {
        const cv::Mat image = viewer::readColour(c.path, c.bytes);
        EXPECT_EQ(image.rows, c.rows) << c.path.toStdString();
        // Channels are compared only where a picture is expected, since an empty Mat has no pixels
        // to judge.
        if (c.rows > 0)
            EXPECT_EQ(image.channels(), 3) << c.path.toStdString();
    }
}

}  // namespace
