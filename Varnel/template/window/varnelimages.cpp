// Step 1 of the template window: choosing the sample images, copying them
// into the two template folders, and removing a page.
#include "varnel.h"

#include "adjustpage.h"
#include "imglistpage.h"
#include "jfifdensity.h"
#include "qmessagedialog.h"
#include "schemamodel.h"
#include "setkaohaopage.h"
#include "setquekaopage.h"
#include "setsubjectlablepage.h"
#include "settimuareapage.h"
#include "showdatikapage.h"
#include "writelog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QStackedWidget>

#include <opencv2/imgcodecs.hpp>

namespace {

void tell(QWidget* parent, const QString& text)
{
    QMessageDialog::information(parent, QStringLiteral("提示"), text, 2, QMap<int, QString>());
}

// A name of its own in `folder` for the copy of `source`: the source's base
// name with ".jpg", numbered when that name is taken, so that two sheets
// called alike from different folders do not overwrite each other.
QString freeName(const QString& folder, const QString& source, const QStringList& taken)
{
    const QString base = QFileInfo(source).completeBaseName();
    QString name = base + QStringLiteral(".jpg");
    for (int n = 2; QFileInfo::exists(folder + QLatin1Char('/') + name) || taken.contains(name); ++n)
        name = QStringLiteral("%1_%2.jpg").arg(base).arg(n);
    return name;
}

bool writeImage(const QString& path, const cv::Mat& image)
{
    try {
        return cv::imwrite(path.toLocal8Bit().toStdString(), image);
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace

cv::Mat Varnel::readSampleImage(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return cv::Mat();
    try {
        return cv::imread(path.toLocal8Bit().toStdString(), cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        return cv::Mat();
    }
}

void Varnel::shangChuanDaTiKa()
{
    writeLog("shangChuanDaTiKa01");
    if (loading)
        return;
    // The user's desktop, as the teacher's scans usually lie there.
    QString home = QString::fromLocal8Bit(qgetenv("USERPROFILE"));
    if (home.isEmpty())
        home = QDir::homePath();
    const QString start = home + QStringLiteral("/Desktop");
    const QStringList files = fileChooser(this, QStringLiteral("添加一个或多个文件"), start,
                                          QStringLiteral("图像文件 (*.png *.jpg *.tif *.jpeg *.bmp *.tiff)"));
    if (files.isEmpty())
        return;
    for (const QString& file : files) {
        float x = 0, y = 0;
        readJfifDensity(file.toLocal8Bit().toStdString(), &x, &y);
        if (x > kMaxDensity) {
            writeLog("shangChuanDaTiKa02");
            tell(this, QStringLiteral("暂不支持图片分辨率过高，请将扫描仪的分辨率设置为不超过300dpi"));
            return;
        }
    }
    emit imgSelected(files);
}

void Varnel::imgSelectedHandler(QStringList files)
{
    if (loading || files.isEmpty())
        return;
    const int n = ui.imgListPage->getImgList().size();
    if (n + files.size() > kMaxImages) {
        tell(this, QStringLiteral("答题卡上传数量超出上限"));
        return;
    }
    // Every file is decoded before any is taken: the thumbnails, the path
    // lists and the template's pages take all of them or none.
    std::vector<cv::Mat> images;
    for (const QString& file : files) {
        images.push_back(readSampleImage(file));
        if (images.back().empty()) {
            writeLog("imgSelectedHandler: cannot read " + file.toLocal8Bit().toStdString());
            tell(this, QStringLiteral("无法读取图片%1，请重新选择").arg(QFileInfo(file).fileName()));
            return;
        }
    }
    const int before = levelledImagePaths.size();
    if (!prepareTemplateFolders(files, images)) {
        tell(this, QStringLiteral("答题卡图片保存失败，请检查磁盘空间"));
        return;
    }
    images.clear();
    const int pagesBefore = int(schemaModel->schema().pages.size());
    const QStringList added = levelledImagePaths.mid(before);
    schemaModel->addPages(added);
    // The template's page images are the working copies themselves, byte for byte.
    for (int i = 0; i < added.size(); ++i)
        schemaModel->updatePageImage(pagesBefore + i, added[i]);
    if (int(schemaModel->schema().pages.size()) != pagesBefore + added.size())
        writeLog("imgSelectedHandler: the template took " +
                 std::to_string(int(schemaModel->schema().pages.size()) - pagesBefore) + " of " +
                 std::to_string(added.size()) + " pages");
    addThumbnails(before);
    // The list is step 1: the bar and its button say so, wherever the
    // teacher came from.
    ui.stackedWidget->setCurrentIndex(ImgList);
    setStepLooks(1);
    ui.pushButton_shangchuandatika->show();
    ui.pushButton_save->show();
    ui.imgListPage->layoutPages();
    ui.imgListPage->refreshPages();
}

bool Varnel::prepareTemplateFolders(const QStringList& files, const std::vector<cv::Mat>& images)
{
    const QString originals = ImgListPage::originalFolder();
    const QString levelled = AdjustPage::levelledFolder();
    QDir().mkpath(originals);
    QDir().mkpath(levelled);
    QStringList newOriginals, newLevelled, names;
    bool written = true;
    for (int i = 0; i < files.size() && written; ++i) {
        const QString name = freeName(originals, files[i], names);
        names << name;
        const QString original = originals + QLatin1Char('/') + name;
        const QString working = levelled + QLatin1Char('/') + name;
        const bool decoded = size_t(i) < images.size() && !images[size_t(i)].empty();
        if (decoded) {
            written = writeImage(original, images[size_t(i)]) && writeImage(working, images[size_t(i)]);
        } else {
            // A stored page that cannot be decoded keeps its place as it is.
            QFile::copy(files[i], original);
            QFile::copy(files[i], working);
        }
        newOriginals << original;
        newLevelled << working;
    }
    if (!written) {
        for (const QString& path : newOriginals + newLevelled)
            QFile::remove(path);
        return false;
    }
    originalImagePaths << newOriginals;
    levelledImagePaths << newLevelled;
    ui.imgListPage->setImgList(levelledImagePaths);
    ui.adjustPage->setImgList(originalImagePaths, levelledImagePaths);
    ui.setKaoHaoPage->setImgList(levelledImagePaths);
    ui.SetSubjectLabepage->setImgList(levelledImagePaths);
    ui.setTimuAreaPage->setImgList(levelledImagePaths);
    ui.page_setQuekao->setImgList(levelledImagePaths);
    return true;
}

void Varnel::delPage(int n)
{
    ui.adjustPage->delPage(n);
    ui.setKaoHaoPage->delPage(n);
    ui.setTimuAreaPage->delPage(n);
    ui.page_setQuekao->delPage(n);
    ui.SetSubjectLabepage->delPage(n);
    if (n >= 0 && n < levelledImagePaths.size())
        levelledImagePaths.removeAt(n);
    if (n >= 0 && n < originalImagePaths.size())
        originalImagePaths.removeAt(n);
    schemaModel->deletePage(n);
}
