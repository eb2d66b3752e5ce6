// The subject console: construction, the batch rows and upload tiles, their
// grid, the progress bars and the operations the pages call.
#include "scaningsubjectwidget.h"
#include "ui_scaningsubjectwidget.h"

#include "loadingpage.h"
#include "qmessagedialog.h"
#include "saomiaoitem.h"
#include "scanpagehost.h"
#include "schemasettings.h"
#include "uploaditem.h"
#include "varnelresources.h"
#include "writelog.h"

#include "windowmessages.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>

namespace {

constexpr int kRowsPerLine = 6;
constexpr int kLineHeight = 300;
constexpr int kHeadHeight = 150;

QString defaultFolderChooser(QWidget* parent, const QString& start)
{
    QFileDialog dialog(parent, QString::fromUtf8("选择目录"), start);
    scaningSubjectWidget::prepareFolderDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

}  // namespace

bool scaningSubjectWidget::scanServerStarted = false;
bool scaningSubjectWidget::uploadServerStarted = false;
int scaningSubjectWidget::autoUploadState = Qt::Checked;
QPointer<QCheckBox> scaningSubjectWidget::autoUploadBoxes[2];
std::function<QString(QWidget*, const QString&)> scaningSubjectWidget::folderChooser = defaultFolderChooser;

void scaningSubjectWidget::prepareFolderDialog(QFileDialog& dialog)
{
    // Qt's own dialog: it shows the files of a folder in directory mode, so
    // a folder of answer sheets does not look empty; only folders can be
    // chosen.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setNameFilter(QString::fromUtf8("答题卡图片 (*.jpg *.JPG *.tif)"));
}

scaningSubjectWidget::scaningSubjectWidget(ScanPageHost* host, int mode_, int subjectId_, QString subjectName_,
                                           bool openScan_, QWidget* parent, QString templateName)
    : QWidget(parent), host_(host), subjectId(subjectId_), subjectName(subjectName_), mode(mode_), openScan(openScan_)
{
    initVarnelResources();
    ui = new Ui::scaningSubjectWidget;
    ui->setupUi(this);

    ui->pushButton->hide();
    ui->pushButton_start->hide();
    ui->pushButton_delAll->hide();
    ui->pushButton_addDatika_2->hide();
    ui->widget_2->hide();
    ui->label_2->hide();
    ui->label->setText(subjectName);
    ui->label->hide();
    ui->label_7->setText(subjectName);
    ui->label_5->setText(templateName);
    ui->checkBox_autoUpload->show();

    gridLayout = new QGridLayout(ui->page2);
    loadingWidget = new loadingPage(this);
    loadingWidget->setText(QString::fromUtf8("答题卡文件获取中，请稍候..."));
    loadingWidget->setAttribute(Qt::WA_ShowModal);
    loadingWidget->hide();

    if (!openScan)
        ui->pushButton_addDatika->setEnabled(false);

    if (mode == ModeUpload) {
        ui->widget_right->hide();
        ui->label_3->hide();
        ui->page1->setNoUploadData();
        initUploadItems();
        ui->widget_2->hide();
        ui->comboBox_saomiaoMode->hide();
        ui->pushButton_uploadSuccess->show();
    } else {
        ui->pushButton_uploadSuccess->hide();
    }
    if (mode == ModeScan)
        loadBatchRows();
    ui->pushButton_upload->hide();

    connectWindow();

    autoUploadBoxes[mode == ModeUpload ? 1 : 0] = ui->checkBox_autoUpload;
    ui->checkBox_autoUpload->setChecked(autoUploadState == Qt::Checked);
    onStateChanged(autoUploadState);
}

scaningSubjectWidget::~scaningSubjectWidget()
{
    delete ui;
}

void scaningSubjectWidget::connectWindow()
{
    {
        ScanPageHost* w = host_;
        connect(w, &ScanPageHost::insertScanFileOver, this, &scaningSubjectWidget::insertScanFileOver);
        connect(w, &ScanPageHost::updateSaomiaojindu, this, &scaningSubjectWidget::updateSaomiaoJindu);
        connect(w, &ScanPageHost::updateSaomiaoTaken, this, &scaningSubjectWidget::updateSaomiaoTaken);
        connect(w, &ScanPageHost::subjectSaomiaoFinish, this, &scaningSubjectWidget::subjectSaomiaoFinish);
        connect(w, &ScanPageHost::subjectSaomiaoFinish, this, &scaningSubjectWidget::uploadRestAfterRecognition);
        connect(w, &ScanPageHost::updateUploadJindu, this, &scaningSubjectWidget::updateUploadJindu);
        connect(w, &ScanPageHost::subjectUploadFinish, this, &scaningSubjectWidget::subjectUploadFinish);
        // Queued: the automatic upload runs after the message handling returned.
        connect(w, &ScanPageHost::sgnStartBatchUpload, this, &scaningSubjectWidget::startBatchUploadAuto,
                Qt::QueuedConnection);
        connect(w, &ScanPageHost::paperStateChanged, this, &scaningSubjectWidget::uploadMatchedPapers,
                Qt::QueuedConnection);
        connect(w, &ScanPageHost::sgnPauseScanning, this, &scaningSubjectWidget::pauseScanningByEngine);
        connect(w, &ScanPageHost::startScanEr, this, &scaningSubjectWidget::startScanEr);
        connect(w, &ScanPageHost::ScanerStop, this, &scaningSubjectWidget::ScanerStop);
        connect(w, &ScanPageHost::updateSaomiaoScanerjindu, this, &scaningSubjectWidget::updateSaomiaoScanerjindu);
        connect(w, &ScanPageHost::scanerOver, this, &scaningSubjectWidget::scanerOver);
        connect(this, &scaningSubjectWidget::updateToolBtnNum, w, &ScanPageHost::updateToolBtnNum);
    }
    connect(ui->pushButton_addDatika, &QPushButton::clicked, this, &scaningSubjectWidget::addDatika);
    connect(ui->pushButton_start, &QPushButton::clicked, this, &scaningSubjectWidget::startSaomiao);
    connect(ui->pushButton_delAll, &QPushButton::clicked, this, &scaningSubjectWidget::deleteAllItem);
    connect(ui->toolButton_shezhi, &QToolButton::clicked, this, &scaningSubjectWidget::clickedSheZhi);
    connect(ui->comboBox_saomiaoMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &scaningSubjectWidget::changeSaomiaoMode);
    connect(ui->pushButton_uploadSuccess, &QPushButton::clicked, this, &scaningSubjectWidget::switchTosuccessPage);
    connect(ui->checkBox_autoUpload, &QCheckBox::stateChanged, this, &scaningSubjectWidget::onStateChanged);
}

ScanLogic* scaningSubjectWidget::logic() const
{
    return host_->scanLogic();
}

HWND scaningSubjectWidget::windowHandle() const
{
    return host_->hwnd();
}

int scaningSubjectWidget::launchSubject() const
{
    return readSetting(settings::scanAnswerCard::subject_id).toInt();
}

int scaningSubjectWidget::ask(const QString& title, const QString& text, int buttons, QMap<int, QString> labels)
{
    return QMessageDialog::information(this, title, text, buttons, labels);
}

// ---- Batch rows (mode 0) --------------------------------------------------

void scaningSubjectWidget::addBatchRow(int batch, int total, int state, int uploadState, const std::string& createTime,
                                       const std::string& folder, int finished)
{
    auto* row = new saomiaoItem(batch, subjectId, total, state, uploadState, QString::fromUtf8(createTime.c_str()),
                                QString::fromLocal8Bit(folder.c_str()), 0, finished, ui->page2);
    connect(row, &saomiaoItem::delItem, this, &scaningSubjectWidget::delItem);
    row->show();
    saomiaoItems.append(row);
}

void scaningSubjectWidget::loadBatchRows()
{
    std::vector<FILE_INFO> batches;
    logic()->GetFilesInfo(subjectId, batches);
    for (saomiaoItem* row : saomiaoItems) {
        gridLayout->removeWidget(row);
        delete row;
    }
    saomiaoItems.clear();
    for (const FILE_INFO& batch : batches) {
        writeLog("GetFilesInfo");
        writeLog(batch.total);
        writeLog(batch.done);
        addBatchRow(batch.folder_id, batch.total, batch.state, batch.upload_state, batch.create_time, batch.file_path,
                    batch.done);
    }
    if (saomiaoItems.isEmpty()) {
        ui->stackedWidget_content->setCurrentIndex(0);
        ui->pushButton_start->hide();
        ui->pushButton_delAll->hide();
        fixHeightForRows(0);
    } else {
        ui->pushButton_start->show();
        ui->pushButton_delAll->show();
        ui->stackedWidget_content->setCurrentIndex(1);
        relayoutBatchRows();
    }
    refreshBatchProgress(subjectId);
}

void scaningSubjectWidget::fixHeightForRows(int rows)
{
    const int lines = std::max(1, (rows + kRowsPerLine - 1) / kRowsPerLine);
    setMinimumHeight(lines * kLineHeight + kHeadHeight);
    setMaximumHeight(lines * kLineHeight + kHeadHeight);
}

void scaningSubjectWidget::resetGrid()
{
    delete gridLayout;
    gridLayout = new QGridLayout;
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
}

template <typename Row>
static void placeRows(QGridLayout* grid, const QList<Row*>& rows)
{
    for (int i = 0; i < rows.size(); ++i)
        grid->addWidget(rows[i], i / kRowsPerLine, i % kRowsPerLine, 1, 1);
}

void scaningSubjectWidget::relayoutBatchRows()
{
    for (saomiaoItem* row : saomiaoItems)
        gridLayout->removeWidget(row);
    resetGrid();
    placeRows(gridLayout, saomiaoItems);
    fixHeightForRows(saomiaoItems.size());
    ui->page2->setLayout(gridLayout);
    if (launchSubject() == subjectId)
        ui->pushButton_delAll->setVisible(!saomiaoItems.isEmpty());
}

void scaningSubjectWidget::removeBatchRow(saomiaoItem* row)
{
    gridLayout->removeWidget(row);
    saomiaoItems.removeOne(row);
    delete row;
}

saomiaoItem* scaningSubjectWidget::findSaomiaoItem(int batch) const
{
    for (saomiaoItem* row : saomiaoItems)
        if (row->getPiciID() == batch)
            return row;
    return nullptr;
}

bool scaningSubjectWidget::hasPiciFolder(QString folder) const
{
    for (saomiaoItem* row : saomiaoItems)
        if (row->getFolderPath() == folder)
            return true;
    return false;
}

void scaningSubjectWidget::refreshBatchProgress(int subject)
{
    if (subject != subjectId)
        return;
    int finished = 0;
    int total = 0;
    for (saomiaoItem* row : saomiaoItems) {
        finished += row->getFinishNum();
        total += row->getTotalNum();
    }
    ui->procerssBar->setValue(finished, total);
    updateStartButton();
}

// ---- Upload tiles (mode 2) ------------------------------------------------

void scaningSubjectWidget::initUploadItems()
{
    for (uploadItem* tile : uploadItems) {
        gridLayout->removeWidget(tile);
        delete tile;
    }
    resetGrid();
    uploadItems.clear();
    std::vector<FILE_UPLOAD_INFO> batches;
    logic()->GetUpLoadFileInfo(subjectId, batches);
    for (const FILE_UPLOAD_INFO& batch : batches) {
        auto* tile = new uploadItem(batch.folder_id, subjectId, batch.uploaded, batch.total, batch.failed, ui->page2);
        connect(tile, &uploadItem::getUploadDataByPiciID, host_, &ScanPageHost::getUploadDataByPiciID);
        tile->show();
        uploadItems.append(tile);
    }
    refreshUploadProgress(subjectId);
    ui->pushButton_start->setText(QString::fromUtf8("开始上传"));
    placeRows(gridLayout, uploadItems);
    fixHeightForRows(uploadItems.size());
    ui->page2->setLayout(gridLayout);
    ui->stackedWidget_content->setCurrentIndex(uploadItems.isEmpty() ? 0 : 1);
    ui->pushButton_start->setVisible(!uploadItems.isEmpty());
}

void scaningSubjectWidget::refreshUploadProgress(int subject)
{
    if (subject != subjectId)
        return;
    int uploaded = 0;
    int total = 0;
    for (uploadItem* tile : uploadItems) {
        uploaded += tile->getUploadNum();
        total += tile->getTotalNum();
    }
    ui->procerssBar->setValue(uploaded, total);
}

void scaningSubjectWidget::setUploadSubject(SubjectInfo subject)
{
    mode = ModeUpload;
    subjectName = subject.subject_name;
    subjectId = subject.subject_id;
    openScan = subject.templateOk;
    ui->label->setText(subjectName);
    ui->label_7->setText(subjectName);

    ui->widget_right->hide();
    ui->label_3->hide();
    ui->widget_2->hide();
    ui->comboBox_saomiaoMode->hide();
    ui->pushButton_uploadSuccess->show();
    ui->checkBox_autoUpload->show();
    ui->page1->setNoUploadData();
    initUploadItems();
    ui->pushButton_upload->hide();
    // A console that was a scanning console now follows auto upload as the
    // upload console.
    if (autoUploadBoxes[0] == ui->checkBox_autoUpload)
        autoUploadBoxes[0] = nullptr;
    autoUploadBoxes[1] = ui->checkBox_autoUpload;

    const int status = logic()->GetUploadPaperStatus(subjectId);
    ui->pushButton_start->setText(QString::fromUtf8(status == 1 || status == -1 ? "开始上传" : "暂停上传"));
    if (launchSubject() != subjectId)
        ui->pushButton_start->hide();
    if (autoUploadState == Qt::Checked)
        ui->pushButton_start->setText(QString::fromUtf8("自动上传中…"));
}

void scaningSubjectWidget::startSaomiaoAuto()
{
    emit ui->pushButton_start->clicked(false);
    writeLog("startSaomiaoAuto");
    writeLog(subjectId);
}

void scaningSubjectWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    loadingWidget->move(width() / 2 - loadingWidget->width() / 2, height() / 2 - loadingWidget->height() / 2);
}
