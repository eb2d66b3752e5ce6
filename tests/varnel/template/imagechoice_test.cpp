// Step 1: the loading gate, choosing sample images (density, count, files
// that cannot be read), the copies in both folders and the template's pages.
#include "templatetestenv.h"

#include "imglistpage.h"
#include "jfifdensity.h"
#include "qbasedialog.h"
#include "schemamodel.h"
#include "varnel.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <opencv2/imgcodecs.hpp>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}  // namespace

class ImageChoice : public TemplateTestEnv {};

TEST_F(ImageChoice, DensityIsReadFromAJfifHeaderOnly)
{
    const QString shortFile = folder() + "/short.jpg";
    {
        // The inner scope closes the file, so the bytes are on disk before the density is read.
        QFile f(shortFile);
        f.open(QIODevice::WriteOnly);
        // The length is given because the data ends in a zero byte, which a plain C string would
        // drop. The header breaks off inside its length field, so no density can be found.
        f.write("\xFF\xD8\xFF\xE0\x00", 5);
    }
    const struct {
        QString path;
        float dpi;
    } table[] = {
        {writeJpeg("d0.jpg", 1, 0), 96},
        {writeJpeg("d1.jpg", 1, 1), 96},
        {writeJpeg("d300.jpg", 1, 300), 300},
        {writeJpeg("d301.jpg", 1, 301), 301},
        {writeJpeg("aspect.jpg", 0, 300), 96},
        {writeJpeg("percm.jpg", 2, 236), 236 * 2.54f},
        {writeImage("page.png", pageImage()), 96},
        {writeImage("page.bmp", pageImage()), 96},
        {shortFile, 96},
        {folder() + "/missing.jpg", 96},
    };
    // A header density counts only when its unit is known and the value is usable. Unit 1 is taken
    // as it stands. Unit 2 is per centimetre, so 236 becomes 236 * 2.54 = 599.44. Unit 0 gives
    // just an aspect ratio and falls back to 96, as do densities 0 and 1, other formats, and cut
    // or missing files. The value 301 comes through unchanged, so the 300 dpi limit is not applied
    // here.
    for (const auto& row : table) {
        // Starting at 0 proves that the fallback of 96 is really written and not left to the
        // caller.
        float x = 0, y = 0;
        readJfifDensity(row.path.toStdString(), &x, &y);
        EXPECT_FLOAT_EQ(x, row.dpi) << row.path.toStdString();
        EXPECT_FLOAT_EQ(y, row.dpi) << row.path.toStdString();
    }
}

TEST_F(ImageChoice, TheChooserWaitsForTheTemplateLoad)
{
    // The question list comes late: until the model reports, the loading
    // page covers the steps and no image is taken.
    server.setRoute(
        standin::makeRoute("GET", "/api/paper", R"({"message":"success","data":[]})", 200, standin::kJsonType, 400));
    // The slow route has to be in place before the window is built, because the window is already
    // loading on the next line.
    Varnel window;
    EXPECT_TRUE(window.isLoading());
    EXPECT_EQ(window.form().stackedWidget->currentIndex(), int(Varnel::Loading));
    bool asked = false;
    // This stands in for the file dialog and records whether the upload step got as far as asking
    // for files.
    Varnel::fileChooser = [&](QWidget*, const QString&, const QString&, const QString&) {
        asked = true;
        return QStringList();
    };
    window.shangChuanDaTiKa();
    // The handler is called directly, past the chooser, so the gate has to hold at this entry too
    // and not just at the button.
    window.imgSelectedHandler({writeImage("a.png", pageImage())});
    EXPECT_FALSE(asked);
    EXPECT_TRUE(window.levelledImages().isEmpty());
    ASSERT_TRUE(runUntil([&] { return !window.isLoading(); }));
    EXPECT_EQ(window.form().stackedWidget->currentIndex(), int(Varnel::FirstPageIndex));
    EXPECT_FALSE(window.model()->getWorkDir().isEmpty());
    // The header took the get-exam reply, asked with encoded launch values.
    EXPECT_EQ(window.form().label_4->text(), QString::fromUtf8("考试名称:期中考试"));
    EXPECT_EQ(window.form().label_2->text(), "KitraV2.1.0");
    const auto asks = server.requestsTo("/api/get-exam");
    ASSERT_EQ(asks.size(), 1u);
    // The value holds a space and an ampersand. Sent without encoding, the ampersand would end the
    // parameter and the server would read only the part before it.
    EXPECT_EQ(asks[0].param("tid"), "T 9&x");
    EXPECT_EQ(asks[0].param("exam_id"), "321");
    EXPECT_EQ(asks[0].header("token"), "sess-1");
}

TEST_F(ImageChoice, AFailedGetExamLeavesTheHeaderAndStillLoadsTheQuestions)
{
    // The failing route replaces the default one before makeWindow, so the window meets it on its
    // first request.
    server.setRoute(standin::makeRoute("GET", "/api/get-exam", "{}", 500));
    auto window = makeWindow();
    EXPECT_EQ(window->form().label_4->text(), QString::fromUtf8("考试名称：11111111111"));
    EXPECT_EQ(window->form().label_2->text(), "KitraV1.0");
    // The question list is still requested, exactly once, although the request for the exam
    // failed.
    EXPECT_EQ(server.requestsTo("/api/paper").size(), 1u);
    EXPECT_EQ(window->form().stackedWidget->currentIndex(), int(Varnel::FirstPageIndex));
}

TEST_F(ImageChoice, ChoicesAreTakenWholeOrNotAtAll)
{
    const QString ok300 = writeJpeg("ok300.jpg", 1, 300);
    const QString too301 = writeJpeg("too301.jpg", 1, 301);
    const QString png = writeImage("sheet.png", pageImage());
    const QString bmp = writeImage("sheet.bmp", pageImage(300, 400, 2));
    const QString broken = folder() + "/samples/broken.jpg";
    {
        QFile f(broken);
        f.open(QIODevice::WriteOnly);
        f.write("not an image at all");
    }
    QStringList six;
    // A different last argument for each sheet gives the six files different pictures.
    for (int i = 0; i < 6; ++i)
        six << writeImage(QString("six%1.png").arg(i), pageImage(300, 400, i + 10));
    const QString tooMany = QString::fromUtf8("提示:答题卡上传数量超出上限");
    const QString tooDense = QString::fromUtf8("提示:暂不支持图片分辨率过高，请将扫描仪的分辨率设置为不超过300dpi");
    const struct {
        const char* name;
        QStringList first, second;
        int listed;
        QString message;
    } table[] = {
        {"6 then 2", six, {png, bmp}, 8, QString()},
        {"6 then 3", six, {png, bmp, ok300}, 6, tooMany},
        {"300 dpi and PNG", {ok300, png}, {}, 2, QString()},
        {"301 dpi spoils the choice", {ok300, too301, png}, {}, 0, tooDense},
        {"a file that is no image", {png, broken}, {}, 0, QString::fromUtf8("提示:无法读取图片broken.jpg，请重新选择")},
    };
    // Each row gets its own window, so counts start at zero. Six and two make 8 and are taken; six
    // and three make 9, and then the whole second choice is dropped and 6 stay listed. In the same
    // way one file at 301 dpi, or one that cannot be read, also discards the good files chosen
    // with it.
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        auto window = makeWindow();
        messages().clear();
        // The answer has to be set before choosing, since the message box comes up during the
        // choice. It is set only for rows that expect a message.
        if (!row.message.isEmpty())
            QBaseDialog::presetAnswer(2);
        choose(*window, row.first);
        if (!row.second.isEmpty())
            choose(*window, row.second);
        // The working copies, the thumbnails and the template's pages have to stay in step, so all
        // three are held to the same count.
        EXPECT_EQ(window->levelledImages().size(), row.listed);
        EXPECT_EQ(window->form().imgListPage->getThumbnails().size(), row.listed);
        EXPECT_EQ(int(window->model()->schema().pages.size()), row.listed);
        if (row.message.isEmpty())
            EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
        else
            EXPECT_EQ(messages(), QStringList(row.message));
    }
}

TEST_F(ImageChoice, CopiesHaveNamesOfTheirOwnAndTheTemplateHoldsTheWorkingCopies)
{
    auto window = makeWindow();
    // Both sources are called 1.png in different folders. Copied under their own names into one
    // folder, the second would overwrite the first.
    const QString a = writeImage("one/1.png", pageImage(300, 400, 1));
    const QString b = writeImage("two/1.png", pageImage(300, 400, 2));
    choose(*window, {a, b});
    const QStringList originals = window->originalImages();
    const QStringList levelled = window->levelledImages();
    ASSERT_EQ(levelled.size(), 2);
    EXPECT_NE(QFileInfo(levelled[0]).fileName(), QFileInfo(levelled[1]).fileName());
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(levelled[i].endsWith(".jpg"));
        EXPECT_EQ(QFileInfo(originals[i]).absolutePath(), QFileInfo(ImgListPage::originalFolder()).absoluteFilePath());
        // Comparing bytes and not pixels shows that both folders hold the same encoded file; the
        // template's page image is held to the same standard below.
        EXPECT_EQ(bytesOf(originals[i]), bytesOf(levelled[i]));
        const QStringList pages = window->model()->getPageImagePaths();
        EXPECT_EQ(bytesOf(pages[i]), bytesOf(levelled[i]));
    }
    // Each copy is its own sheet: the digits drawn differ.
    const cv::Mat first = cv::imread(levelled[0].toStdString());
    const cv::Mat second = cv::imread(levelled[1].toStdString());
    // A norm of 0 would mean identical pictures, that is, one sheet copied twice. cv::norm needs
    // both images to have the same size, which holds because both were drawn at 300 x 400.
    EXPECT_GT(cv::norm(first, second), 0.0);
    // The thumbnails of a second choice are numbered after the listed ones.
    choose(*window, {writeImage("three.png", pageImage(300, 400, 3))});
    const auto thumbs = window->form().imgListPage->getThumbnails();
    // The second choice adds to the list and does not replace it: two sheets plus one make three.
    ASSERT_EQ(thumbs.size(), 3);
    EXPECT_EQ(window->form().stackedWidget->currentIndex(), int(Varnel::ImgList));
    EXPECT_TRUE(window->form().pushButton_save->isVisible());
}
