// Reading answer sheets into a subject console: the checks on a chosen
// folder, the folder import with its message, and scanner mode.
#include "consoletestenv.h"

#include "loadingpage.h"
#include "schemasettings.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QListView>
#include <QTemporaryDir>
#include <QToolButton>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Empty files under root; a name may hold one subfolder level.
void makeFiles(const QString& root, const QStringList& names)
{
    for (const QString& name : names) {
        QDir(root).mkpath(QFileInfo(root + "/" + name).path());
        QFile file(root + "/" + name);
        file.open(QIODevice::WriteOnly);
    }
}

QStringList numbered(const char* pattern, int count, int first = 1)
{
    QStringList names;
    for (int i = first; i < first + count; ++i)
        names << QString::asprintf(pattern, i);
    return names;
}

const char* const kTooMany = "Kitra|所选文件夹的图片超过500张，为了更好的上传体验，请选择500张以内的文件夹！";
const char* const kLengths = "提示|所选文件夹中的图片名称长度不一致，请检查并统一命名后再上传！";
const char* const kMismatch = "提示|图片数量与模板不匹配，请检查!";

// Scanner mode's probe has answered: the console no longer says it looks.
bool scannersListed(QWidget* console)
{
    auto* mask = console->findChild<QLabel*>("label_saomiaoyi_mask");
    return mask && runUntil([&] { return mask->text() != QString::fromUtf8("正在查找扫描仪…"); }, 8000);
}

}  // namespace

class AnswerSheetReadingTest : public ConsoleTestEnv {};

TEST_F(AnswerSheetReadingTest, FolderChecks)
{
    struct Case {
        const char* name;
        QStringList files;
        int pages;
        const char* refusal;  // "" passes
    };
    const Case cases[] = {
        {"500 images pass", numbered("p%03d.jpg", 500), 1, ""},
        {"501 images fail", numbered("p%03d.jpg", 501), 1, kTooMany},
        {"a subfolder's image does not count toward 500", numbered("p%03d.jpg", 500) << "sub/p501.jpg", 1, ""},
        {"a subfolder's image counts toward the pages", QStringList{"p1.jpg", "p2.jpg", "sub/p3.jpg"}, 2, kMismatch},
        {"and toward the name length", QStringList{"p1.jpg", "p2.jpg", "sub/p10.jpg"}, 1, kLengths},
        {"unequal name lengths", QStringList{"p1.jpg", "p10.jpg"}, 1, kLengths},
        {"a text file counts for the name length", QStringList{"p1.jpg", "readme.txt"}, 1, kLengths},
        {"not a multiple of the pages", QStringList{"p1.jpg", "p2.jpg", "p3.jpg"}, 2, kMismatch},
        {"a multiple of the pages", QStringList{"p1.jpg", "p2.JPG", "p3.tif", "p4.jpg"}, 2, ""},
        {"other letter cases do not count", QStringList{"p1.jpg", "p2.jpg", "p3.Jpg"}, 2, ""},
        {"jpeg and png do not count", QStringList{"p1.jpeg", "p22.png"}, 2, ""},
        {"a template without pages refuses", QStringList{"p1.jpg", "p2.jpg"}, 0, kMismatch},
        {"even a folder without images", QStringList{"p1.png"}, 0, kMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        makeFiles(folder.path(), c.files);
        EXPECT_EQ(scaningSubjectWidget::checkAnswerSheetFolder(folder.path(), c.pages).toStdString(),
                  std::string(c.refusal));
    }
}

TEST_F(AnswerSheetReadingTest, AChosenFolderIsImportedOnceItPassesAndItsMessageAddsTheRow)
{
    QTemporaryDir folder;
    makeFiles(folder.path(), numbered("p%d.jpg", 4));
    chosenFolder = folder.path();
    auto scan = console(0);
    auto* read = part<QPushButton>(scan.get(), "pushButton_addDatika");
    QWidget* loading = scan->findChild<loadingPage*>();
    ASSERT_NE(loading, nullptr);

    // No template loaded for the subject: refused, nothing stored.
    EXPECT_EQ(callsOf([&] { emit read->clicked(false); }), Calls{});
    EXPECT_EQ(boxes, QStringList{QString::fromUtf8(kMismatch)});
    EXPECT_TRUE(read->isEnabled());
    EXPECT_TRUE(readSetting(settings::system::datikaDir).isEmpty());

    setTemplatePages(7, 2);
    EXPECT_EQ(callsOf([&] { emit read->clicked(false); }), Calls{"InsertScanFile 7," + folder.path().toStdString()});
    EXPECT_FALSE(read->isEnabled());
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(readSetting(settings::system::datikaDir), folder.path());

    // Another subject's or the upload console's message changes nothing here.
    auto upload = console(2);
    FILE_INFO_MSG foreign = batchMessage(8, 30, 4);
    emit window->pageHost()->insertScanFileOver(&foreign);
    EXPECT_TRUE(scan->batchRows().isEmpty());
    EXPECT_TRUE(loading->isVisible());

    // An import the store could not record ends without a batch: no row.
    FILE_INFO_MSG failed = batchMessage(7, 0, 0);
    emit window->pageHost()->insertScanFileOver(&failed);
    EXPECT_TRUE(scan->batchRows().isEmpty());
    EXPECT_FALSE(loading->isVisible());
    EXPECT_TRUE(read->isEnabled());
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes.last().contains(QString::fromUtf8("答题卡文件读取失败")));

    FILE_INFO_MSG imported = batchMessage(7, 31, 4);
    imported.file_path = folder.path().toStdString();
    emit window->pageHost()->insertScanFileOver(&imported);
    ASSERT_EQ(scan->batchRows().size(), 1);
    EXPECT_TRUE(upload->batchRows().isEmpty());
    EXPECT_TRUE(read->isEnabled());
    EXPECT_FALSE(loading->isVisible());

    // The same folder again asks first; cancelling leaves everything.
    boxes.clear();
    boxAnswer = 1;
    EXPECT_EQ(callsOf([&] { emit read->clicked(false); }), Calls{});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("存在同名的扫描批次文件夹")));
    boxAnswer = 2;
    EXPECT_EQ(callsOf([&] { emit read->clicked(false); }).size(), 1u);

    // A cancelled dialog does nothing.
    chosenFolder.clear();
    boxes.clear();
    EXPECT_EQ(callsOf([&] { emit read->clicked(false); }), Calls{});
    EXPECT_TRUE(boxes.isEmpty());

    // A folder the program cannot find under the name it was given (a name
    // whose bytes are not UTF-8 reaches it changed) is named as such.
    chosenFolder = folder.path() + QString::fromUtf8("/不在");
    EXPECT_EQ(callsOf([&] { emit read->clicked(false); }), Calls{});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("所选文件夹已不存在或无法打开"))) << boxes[0].toStdString();
}

// An import the library ends without a batch says why: the disk only when
// the copies could not be written, the folder's name when it is not text.
TEST_F(AnswerSheetReadingTest, AFailedImportSaysWhatWentWrong)
{
    auto scan = console(0);
    struct Case {
        int result;
        const char* says;
        const char* never;
    } cases[] = {
        {INSERT_FILE_COPY_FAILED, "请检查磁盘空间", "名称"},
        {INSERT_FILE_NAME_REFUSED, "名称或路径含有无法识别的字符", "磁盘"},
        {INSERT_FILE_NO_FOLDER, "所选文件夹已不存在", "磁盘"},
        {INSERT_FILE_FAILED, "答题卡文件读取失败", "名称"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        boxes.clear();
        FILE_INFO_MSG failed = batchMessage(7, 0, 0);
        emit window->pageHost()->insertScanFileOver(&failed, c.result);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(QString::fromUtf8(c.says))) << boxes[0].toStdString();
        EXPECT_FALSE(boxes[0].contains(QString::fromUtf8(c.never))) << boxes[0].toStdString();
        EXPECT_TRUE(scan->batchRows().isEmpty());
    }
}

// Picking scanner mode must not freeze the window while SANE probes its
// backends: the list comes from another thread, and meanwhile the console
// says that it is looking and holds the read button.
TEST_F(AnswerSheetReadingTest, ScannersAreListedOffTheWindowsThread)
{
    SCANNER_INFO scanner;
    scanner.id = 41;
    std::strcpy(scanner.product_name, "Kodak i2600");
    logic->scanners = {scanner};
    // The probe waits for the test's release, for two seconds at most (a
    // probe on the window's own thread would wait them out and answer late).
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    logic->beforeScannerList = [&] {
        std::unique_lock<std::mutex> wait(lock);
        changed.wait_for(wait, std::chrono::seconds(2), [&] { return released; });
    };
    auto scan = console(0);
    auto* read = part<QPushButton>(scan.get(), "pushButton_addDatika");
    part<QComboBox>(scan.get(), "comboBox_saomiaoMode")->setCurrentIndex(1);
    // Back here while the probe is held: the window's thread goes on.
    EXPECT_EQ(part<QLabel>(scan.get(), "label_saomiaoyi_mask")->text(), QString::fromUtf8("正在查找扫描仪…"));
    EXPECT_TRUE(part(scan.get(), "label_saomiaoyi_mask")->isVisible());
    EXPECT_FALSE(read->isEnabled());
    EXPECT_EQ(part<QComboBox>(scan.get(), "comboBox_saomiaoyi")->count(), 0);
    {
        std::lock_guard<std::mutex> release(lock);
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(scannersListed(scan.get()));
    EXPECT_NE(logic->scannerListThread, std::this_thread::get_id());
    EXPECT_EQ(part<QComboBox>(scan.get(), "comboBox_saomiaoyi")->currentText(), "Kodak i2600");
    EXPECT_FALSE(part(scan.get(), "label_saomiaoyi_mask")->isVisible());
    EXPECT_TRUE(read->isEnabled());
    EXPECT_EQ(scan->getScanID(), 41);
}

// The reading-mode box draws its current item legibly in its list too: the
// console's white background must not turn it white on white.
TEST_F(AnswerSheetReadingTest, TheModeBoxShowsItsCurrentItemLegibly)
{
    auto scan = console(0);
    scan->resize(1100, scan->minimumHeight());
    auto* box = part<QComboBox>(scan.get(), "comboBox_saomiaoMode");
    auto darkPixels = [](const QImage& image, const QRect& area) {
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                dark += c.red() < 140 && c.green() < 140 && c.blue() < 140 ? 1 : 0;
            }
        return dark;
    };
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        box->setCurrentIndex(index);
        scannersListed(scan.get());
        const QImage face = box->grab().toImage();
        EXPECT_GT(darkPixels(face, QRect(0, 0, face.width() - 24, face.height())), 20) << "on the box";
        box->showPopup();
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(runUntil([&] { return list->isVisible(); }, 2000));
        const QImage shown = list->viewport()->grab().toImage();
        const QRect row = list->visualRect(list->model()->index(index, 0)).intersected(shown.rect());
        EXPECT_GT(darkPixels(shown, row), 20) << "in the list";
        box->hidePopup();
    }
}

// The folder dialog lists the answer sheets of the folder being chosen, so a
// folder of sheets does not look empty, while only folders can be chosen.
TEST_F(AnswerSheetReadingTest, TheFolderDialogShowsTheSheetsOfTheFolderBeingChosen)
{
    QTemporaryDir root;
    makeFiles(root.path(), {"sheets/0001.jpg", "sheets/0002.tif", "sheets/notes.txt", "sheets/inner/0003.jpg"});
    QFileDialog dialog(nullptr, QString::fromUtf8("选择目录"), root.path() + "/sheets");
    scaningSubjectWidget::prepareFolderDialog(dialog);
    EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    dialog.show();
    auto* view = dialog.findChild<QListView*>("listView");
    ASSERT_NE(view, nullptr);
    auto listed = [&] {
        QStringList names;
        const QModelIndex folder = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(folder); ++row)
            if (!view->isRowHidden(row))
                names << view->model()->index(row, 0, folder).data().toString();
        names.sort();
        return names;
    };
    ASSERT_TRUE(runUntil([&] { return listed().size() >= 3; }, 8000)) << listed().join(",").toStdString();
    EXPECT_EQ(listed(), (QStringList{"0001.jpg", "0002.tif", "inner"}));
    dialog.close();
}

TEST_F(AnswerSheetReadingTest, ScannerModeWithoutAScannerStartsNothing)
{
    auto scan = console(0);
    part<QComboBox>(scan.get(), "comboBox_saomiaoMode")->setCurrentIndex(1);
    ASSERT_TRUE(scannersListed(scan.get()));
    EXPECT_TRUE(part(scan.get(), "widget_2")->isVisible());
    EXPECT_TRUE(part(scan.get(), "label_saomiaoyi_mask")->isVisible());
    EXPECT_EQ(part<QLabel>(scan.get(), "label_saomiaoyi_mask")->text(), QString::fromUtf8("未检测到任何扫描仪"));
    EXPECT_EQ(part<QPushButton>(scan.get(), "pushButton_addDatika")->text(), QString::fromUtf8("开始扫描"));
    EXPECT_FALSE(part(scan.get(), "pushButton_start")->isVisible());
    EXPECT_EQ(scan->getScanID(), -1);

    emit part<QToolButton>(scan.get(), "toolButton_shezhi")->clicked(false);
    EXPECT_EQ(callsOf([&] { emit part<QPushButton>(scan.get(), "pushButton_addDatika")->clicked(false); }), Calls{});
    EXPECT_EQ(
        boxes,
        (QStringList{QString::fromUtf8("提示|未检测到扫描仪,请检查是否连接并打开扫描仪,以及本机是否装有它的SANE驱动"
                                       "(网络扫描仪请安装sane-airscan)."),
                     QString::fromUtf8("Kitra提示|未发现扫描仪设备驱动!")}));
}

TEST_F(AnswerSheetReadingTest, AScannerBatchStartsTheServerOnceAndFollowsTheScanner)
{
    SCANNER_INFO first;
    first.id = 41;
    std::strcpy(first.product_name, "Kodak i2600");
    SCANNER_INFO second = first;
    second.id = 42;
    logic->scanners = {first, second};
    auto scan = console(0);
    auto* read = part<QPushButton>(scan.get(), "pushButton_addDatika");
    part<QComboBox>(scan.get(), "comboBox_saomiaoMode")->setCurrentIndex(1);
    ASSERT_TRUE(scannersListed(scan.get()));
    EXPECT_FALSE(part(scan.get(), "label_saomiaoyi_mask")->isVisible());
    EXPECT_EQ(part<QComboBox>(scan.get(), "comboBox_saomiaoyi")->currentText(), "Kodak i2600");
    EXPECT_EQ(scan->getScanID(), 41);

    EXPECT_EQ(callsOf([&] { emit read->clicked(false); }),
              (Calls{"StartScan 7,1,41", "SetScanHwnd", "StartScanServer"}));
    EXPECT_EQ(read->text(), QString::fromUtf8("正在扫描"));
    EXPECT_FALSE(read->isEnabled());
    // A click while it scans does nothing.
    EXPECT_EQ(callsOf([&] { emit read->clicked(false); }), Calls{});

    FILE_INFO_MSG begun = batchMessage(7, 50, 99);
    emit window->pageHost()->startScanEr(&begun);
    ASSERT_EQ(scan->batchRows().size(), 1);
    EXPECT_EQ(scan->batchRows()[0]->getTotalNum(), 0);
    EXPECT_EQ(scan->batchRows()[0]->getUploadState(), 0);
    SCANER_INFO_PROGRESS page{7, 50, 3};
    emit window->pageHost()->updateSaomiaoScanerjindu(&page);
    EXPECT_EQ(scan->batchRows()[0]->getTotalNum(), 3);

    // The source stopped: go on, or end the batch.
    boxAnswer = 2;
    EXPECT_EQ(callsOf([&] { emit window->pageHost()->ScanerStop(7); }), Calls{"ContineScaner"});
    boxAnswer = 1;
    EXPECT_EQ(callsOf([&] { emit window->pageHost()->ScanerStop(7); }), Calls{"GiveUpScaner"});
    EXPECT_TRUE(boxes.last().contains(QString::fromUtf8("当前试卷已扫描完成!")));

    emit window->pageHost()->scanerOver(7);
    EXPECT_EQ(read->text(), QString::fromUtf8("开始扫描"));
    EXPECT_TRUE(read->isEnabled());
    EXPECT_EQ(callsOf([&] { emit read->clicked(false); }), Calls{"StartScan 7,1,41"});

    // The settings dialog of the chosen scanner; a failure to open it is told.
    logic->results["ShowScannerSetting"] = 0;
    boxes.clear();
    EXPECT_EQ(callsOf([&] { emit part<QToolButton>(scan.get(), "toolButton_shezhi")->clicked(false); }),
              Calls{"ShowScannerSetting 41"});
    EXPECT_EQ(boxes, QStringList{QString::fromUtf8("提示|请检查是否连接扫描仪并打开扫描仪开关")});

    // The engine's pause in scanner mode frees the read button and the server flag.
    read->setEnabled(false);
    emit window->pageHost()->sgnPauseScanning();
    EXPECT_TRUE(read->isEnabled());
    EXPECT_FALSE(scaningSubjectWidget::scanServerStarted);
}

TEST_F(AnswerSheetReadingTest, ASubjectClosedForScanningCannotRead)
{
    auto scan = console(0, 7, false);
    EXPECT_FALSE(part(scan.get(), "pushButton_addDatika")->isEnabled());
    EXPECT_FALSE(scan->getOpenScan());
}
