// The subject console's reading of answer sheets: the reading mode, the
// scanner list and settings, the read button in picture and scanner mode, the
// checks on a chosen folder and the library's answers about a folder import
// and a scanner batch.
#include "scaningsubjectwidget.h"
#include "ui_scaningsubjectwidget.h"

#include "configwriters.h"
#include "loadingpage.h"
#include "qmessagedialog.h"
#include "saomiaoitem.h"
#include "scanpagehost.h"
#include "schemasettings.h"
#include "writelog.h"

#include "windowmessages.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardItemModel>

namespace {

constexpr int kScannerRecordRole = Qt::UserRole + 1;
// More images than this in one folder make the upload of the batch slow.
constexpr int kMaxFolderImages = 500;

const char* const kReadText = "读取答题卡";
const char* const kScanText = "开始扫描";
const char* const kLookingText = "正在查找扫描仪…";
const char* const kImportFailed = "答题卡文件读取失败，请检查磁盘空间和所选文件夹后重试!";
const char* const kImportNoSpace = "答题卡文件读取失败，请检查磁盘空间后重试!";
const char* const kImportBadName =
    "答题卡文件读取失败：所选文件夹的名称或路径含有无法识别的字符，请将文件夹改名后重新选择!";
const char* const kImportNoFolder = "答题卡文件读取失败：所选文件夹已不存在或无法打开，请重新选择!";

// What the teacher is told of an import that recorded no batch.
const char* importFailure(int result)
{
    switch (result) {
    case INSERT_FILE_COPY_FAILED:
        return kImportNoSpace;
    case INSERT_FILE_NAME_REFUSED:
        return kImportBadName;
    case INSERT_FILE_NO_FOLDER:
        return kImportNoFolder;
    default:
        return kImportFailed;
    }
}

QString boxText(const char* title, const char* text)
{
    return QString::fromUtf8(title) + QLatin1Char('|') + QString::fromUtf8(text);
}

}  // namespace

QString scaningSubjectWidget::checkAnswerSheetFolder(const QString& folder, int templatePages)
{
    const QStringList filters{QStringLiteral("*.tif"), QStringLiteral("*.JPG"), QStringLiteral("*.jpg")};
    if (QDir(folder).entryInfoList(filters).size() > kMaxFolderImages)
        return boxText("Kitra", "所选文件夹的图片超过500张，为了更好的上传体验，请选择500张以内的文件夹！");

    // Every file of the tree, whatever its kind, must have a name of one
    // length (the recognition orders pages by name); images count by their
    // exact suffix.
    int nameLength = -1;
    int images = 0;
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const int length = it.fileName().length();
        if (nameLength >= 0 && length != nameLength)
            return boxText("提示", "所选文件夹中的图片名称长度不一致，请检查并统一命名后再上传！");
        nameLength = length;
        const QString suffix = it.fileInfo().suffix();
        if (suffix == QLatin1String("jpg") || suffix == QLatin1String("JPG") || suffix == QLatin1String("tif"))
            ++images;
    }
    // A template without pages (not loaded) cannot take any folder.
    if (templatePages <= 0 || images % templatePages != 0)
        return boxText("提示", "图片数量与模板不匹配，请检查!");
    return QString();
}

void scaningSubjectWidget::addDatika()
{
    if (scannerMode == 1) {
        if (ui->pushButton_addDatika->text() != QString::fromUtf8(kScanText))
            return;
        const int source = getScanID();
        if (source == -1) {
            ask(QString::fromUtf8("Kitra提示"), QString::fromUtf8("未发现扫描仪设备驱动!"), QMessageDialog::Ok);
            return;
        }
        logic()->StartScan(subjectId, 1, source);
        ui->pushButton_addDatika->setEnabled(false);
        ui->pushButton_addDatika->setText(QString::fromUtf8("正在扫描"));
        if (!scanServerStarted) {
            logic()->SetScanHwnd(windowHandle());
            logic()->StartScanServer();
            writeLog("StartScan");
            writeLog(subjectId);
            scanServerStarted = true;
        }
        return;
    }

    const QString start = readSetting(settings::system::datikaDir);
    const QString path = folderChooser ? folderChooser(this, start) : QString();
    if (path.isEmpty())
        return;
    // A name the file system holds in bytes that are not UTF-8 reaches the
    // program changed, so that the folder is not found under it.
    if (!QFileInfo(path).isDir()) {
        ask(QString::fromUtf8("提示"), QString::fromUtf8(kImportNoFolder), QMessageDialog::Ok);
        return;
    }
    if (hasPiciFolder(path) &&
        ask(QStringLiteral("Kitra"),
            QString::fromUtf8("存在同名的扫描批次文件夹,为了避免造成重复扫描，请谨慎确认，确定要继续扫描吗?"),
            QMessageDialog::Ok | QMessageDialog::Cancel) != QMessageDialog::Ok)
        return;
    const QString refusal = checkAnswerSheetFolder(path, host_->getTemplatePageCount(subjectId));
    if (!refusal.isEmpty()) {
        ask(refusal.section(QLatin1Char('|'), 0, 0), refusal.section(QLatin1Char('|'), 1), QMessageDialog::Ok);
        return;
    }
    logic()->InsertScanFile(windowHandle(), subjectId, path.toLocal8Bit().toStdString());
    loadingWidget->show();
    loadingWidget->raise();
    ui->pushButton_addDatika->setEnabled(false);
    writeAnswerSheetDir(path);
}

void scaningSubjectWidget::changeSaomiaoMode()
{
    if (mode != ModeScan)
        return;
    if (ui->comboBox_saomiaoMode->currentIndex() == 1) {
        ui->widget_2->show();
        scannerMode = 1;
        setSaomiaoMode(scannerMode);
        // SANE probes its backends for seconds: the list comes from a thread
        // of the window's, and the console says that it is looking meanwhile.
        scannerList.clear();
        ui->comboBox_saomiaoyi->setModel(new QStandardItemModel(ui->comboBox_saomiaoyi));
        ui->label_saomiaoyi_mask->setText(QString::fromUtf8(kLookingText));
        ui->label_saomiaoyi_mask->show();
        ui->label_saomiaoyi_mask->raise();
        if (!scannerProbing && ui->pushButton_addDatika->isEnabled()) {
            ui->pushButton_addDatika->setEnabled(false);
            readButtonHeldByProbe = true;
        }
        scannerProbing = true;
        const int probe = ++scannerProbe;
        host_->listScanners(this, [this, probe](const std::vector<SCANNER_INFO>& list) {
            if (probe == scannerProbe)
                showScannerList(list);
        });
    } else {
        ui->widget_2->hide();
        scannerMode = 0;
        ++scannerProbe;  // a probe under way no longer matters
        endScannerProbe();
        setSaomiaoMode(scannerMode);
    }
}

void scaningSubjectWidget::endScannerProbe()
{
    scannerProbing = false;
    if (readButtonHeldByProbe) {
        readButtonHeldByProbe = false;
        ui->pushButton_addDatika->setEnabled(true);
    }
}

void scaningSubjectWidget::showScannerList(const std::vector<SCANNER_INFO>& list)
{
    endScannerProbe();
    scannerList = list;
    // The combo box owns the model and drops the previous one.
    auto* items = new QStandardItemModel(ui->comboBox_saomiaoyi);
    for (SCANNER_INFO& scanner : scannerList) {
        auto* item = new QStandardItem(QString::fromLocal8Bit(scanner.product_name));
        item->setData(QVariant::fromValue(static_cast<void*>(&scanner)), kScannerRecordRole);
        items->appendRow(item);
    }
    ui->comboBox_saomiaoyi->setModel(items);
    if (items->rowCount() > 0) {
        ui->label_saomiaoyi_mask->setText(QString());
        ui->label_saomiaoyi_mask->hide();
    } else {
        ui->label_saomiaoyi_mask->setText(QString::fromUtf8("未检测到任何扫描仪"));
        ui->label_saomiaoyi_mask->show();
        ui->label_saomiaoyi_mask->raise();
    }
}

int scaningSubjectWidget::getScanID()
{
    if (ui->comboBox_saomiaoyi->count() == 0)
        return -1;
    const auto* scanner =
        static_cast<const SCANNER_INFO*>(ui->comboBox_saomiaoyi->currentData(kScannerRecordRole).value<void*>());
    return scanner ? static_cast<int>(scanner->id) : -1;
}

void scaningSubjectWidget::clickedSheZhi()
{
    const QString title = QString::fromUtf8("提示");
    if (ui->comboBox_saomiaoyi->currentIndex() >= 0) {
        const int source = getScanID();
        ui->widget_2->setEnabled(false);
        const int shown = logic()->ShowScannerSetting(static_cast<unsigned int>(source));
        ui->widget_2->setEnabled(true);
        if (shown == 0)
            ask(title, QString::fromUtf8("请检查是否连接扫描仪并打开扫描仪开关"), QMessageDialog::Ok);
    } else if (ui->comboBox_saomiaoyi->count() > 0) {
        ask(title, QString::fromUtf8("请先选择一个扫描仪."), QMessageDialog::Ok);
    } else {
        ask(title,
            QString::fromUtf8("未检测到扫描仪,请检查是否连接并打开扫描仪,以及本机是否装有它的SANE驱动"
                              "(网络扫描仪请安装sane-airscan)."),
            QMessageDialog::Ok);
    }
}

void scaningSubjectWidget::insertScanFileOver(FILE_INFO_MSG* batch, int result)
{
    if (!batch || batch->subject != subjectId || mode != ModeScan)
        return;
    loadingWidget->hide();
    ui->pushButton_addDatika->setEnabled(true);
    // The store gives a batch its id only when the whole folder was recorded;
    // an import that could not copy or record it ends without one.
    if (batch->folder_id <= 0) {
        writeLog("insertScanFileOver without a batch: " + std::to_string(result));
        ask(QString::fromUtf8("提示"), QString::fromUtf8(importFailure(result)), QMessageDialog::Ok);
        return;
    }
    addBatchRow(batch->folder_id, batch->total, batch->state, batch->upload_state, batch->create_time, batch->file_path,
                0);
    ui->pushButton_start->show();
    ui->pushButton_delAll->show();
    ui->stackedWidget_content->setCurrentIndex(1);
    refreshBatchProgress(subjectId);
    relayoutBatchRows();
}

void scaningSubjectWidget::startScanEr(FILE_INFO_MSG* batch)
{
    if (!batch || batch->subject != subjectId || mode != ModeScan)
        return;
    // The scanner fills the batch from here on: no pages yet.
    addBatchRow(batch->folder_id, 0, 1, 0, batch->create_time, batch->file_path, 0);
    loadingWidget->hide();
    ui->stackedWidget_content->setCurrentIndex(1);
    refreshBatchProgress(subjectId);
    relayoutBatchRows();
}

void scaningSubjectWidget::updateSaomiaoScanerjindu(SCANER_INFO_PROGRESS* progress)
{
    if (!progress || progress->subject != subjectId || mode != ModeScan)
        return;
    if (saomiaoItem* row = findSaomiaoItem(progress->folderId)) {
        row->setTotalNum(progress->pages);
        row->setJindu(row->getFinishNum(), row->getTotalNum());
        writeLog("finishNum");
        writeLog("totalNum");
        writeLog(row->getTotalNum());
    }
    refreshBatchProgress(subjectId);
}

void scaningSubjectWidget::scanerOver(int subject)
{
    if (subject != subjectId || mode != ModeScan)
        return;
    ui->pushButton_addDatika->setText(QString::fromUtf8(kScanText));
    saomiaoOver = true;
    ui->pushButton_addDatika->setEnabled(true);
}

void scaningSubjectWidget::ScanerStop(int subject)
{
    if (subject != subjectId || mode != ModeScan)
        return;
    const int answer = ask(
        QString::fromUtf8("提示"), QString::fromUtf8("当前试卷已扫描完成!"),
        QMessageDialog::Ok | QMessageDialog::Cancel,
        {{QMessageDialog::Ok, QString::fromUtf8("继续扫描")}, {QMessageDialog::Cancel, QString::fromUtf8("结束扫描")}});
    if (answer == QMessageDialog::Ok)
        logic()->ContineScaner();
    else
        logic()->GiveUpScaner();
}

void scaningSubjectWidget::setSaomiaoMode(int readingMode)
{
    if (readingMode == 0) {
        ui->pushButton_start->show();
        ui->pushButton_addDatika->setText(QString::fromUtf8(kReadText));
    } else if (readingMode == 1) {
        ui->pushButton_start->hide();
        ui->pushButton_addDatika->setText(QString::fromUtf8(kScanText));
    }
}
