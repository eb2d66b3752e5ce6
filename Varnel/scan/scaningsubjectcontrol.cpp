// The subject console's control of recognition (mode 0) and upload (mode 2):
// the start button, the progress messages, auto upload across consoles and
// the deletion of batches.
#include "scaningsubjectwidget.h"
#include "ui_scaningsubjectwidget.h"

#include "qmessagedialog.h"
#include "saomiaoitem.h"
#include "scanpagehost.h"
#include "uploaditem.h"
#include "writelog.h"

#include "windowmessages.h"

#include <QCheckBox>

namespace {

// startSaomiao reads the start button's caption as its state, so these strings are more than
// labels: a caption that matches none of them makes the call change nothing in the run.
const char* const kStartScan = "开始识别";
const char* const kPauseScan = "暂停识别";
const char* const kStartUpload = "开始上传";
const char* const kPauseUpload = "暂停上传";
const char* const kAutoUpload = "自动上传中…";
const char* const kTakenNotice = "批次%1：已取答卷 %2 份，正在识别…";
const char* const kDeleteQuestion = "确定要删除该批次答题卡吗？\r\n  删除后将不可恢复!";
// A batch that the uploader has taken (or finished) is deleted only with
// force; the teacher is told so before.
const char* const kDeleteUploadedQuestion =
    "当前批次已有上传的答题卡，确定要删除该批次答题卡吗？\r\n  删除后将不可恢复!";

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

}  // namespace

// Toggles the run according to the caption; code that starts or pauses a run by itself sets the
// caption first and then calls this. A start has three cases: the first one also starts the
// server, one after a finished run begins a new run, and one in between resumes. A pause leaves
// the "over" flag false, which is how a paused run is told from a finished one.
void scaningSubjectWidget::startSaomiao()
{
    QPushButton* start = ui->pushButton_start;
    if (mode == ModeScan) {
        if (start->text() == text(kStartScan)) {
            start->setText(text(kPauseScan));
            if (!scanServerStarted) {
                logic()->SetScanHwnd(windowHandle());
                logic()->StartScanServer();
                writeLog("StartScan");
                writeLog(subjectId);
                logic()->StartScan(subjectId, 0, 0);
                scanServerStarted = true;
                saomiaoOver = false;
            } else if (saomiaoOver) {
                writeLog("StartScan2");
                writeLog(subjectId);
                logic()->StartScan(subjectId, 0, 0);
                saomiaoOver = false;
            } else {
                logic()->ResumeScan(subjectId);
            }
        } else if (start->text() == text(kPauseScan)) {
            start->setText(text(kStartScan));
            ui->label_2->hide();  // its notice says recognition runs
            logic()->PauseScan(subjectId);
        }
        updateStartButton();
        return;
    }
    if (mode != ModeUpload)
        return;
    // The automatic caption also counts as a start but is kept, so a repeated call during an
    // automatic run resumes it and never falls into the pause branch.
    if (start->text() == text(kStartUpload) || start->text() == text(kAutoUpload)) {
        if (start->text() == text(kStartUpload))
            start->setText(text(kPauseUpload));
        if (!uploadServerStarted) {
            logic()->SetUploadHwnd(windowHandle());
            logic()->StartUploadSever();
            logic()->StartUploadPaper(subjectId);
            uploadServerStarted = true;
            uploadOver = false;
        } else if (uploadOver) {
            logic()->StartUploadPaper(subjectId);
            uploadOver = false;
        } else {
            logic()->ResumeUploadPaper(subjectId);
        }
    } else if (start->text() == text(kPauseUpload)) {
        start->setText(text(kStartUpload));
        logic()->PauseUploadPaper(subjectId);
    }
}

void scaningSubjectWidget::updateStartButton()
{
    if (mode != ModeScan)
        return;
    QPushButton* start = ui->pushButton_start;
    bool unread = false;
    for (saomiaoItem* row : saomiaoItems)
        unread = unread || row->getFinishNum() < row->getTotalNum();
    // The button is off only when a click would start a run with nothing to read. Rows at 30 of 30
    // and 12 of 20 leave it on; with 20 of 20 in the second it goes off, unless the caption shows
    // a run that can still be paused.
    const bool enabled = unread || start->text() != text(kStartScan);
    start->setEnabled(enabled);
    start->setToolTip(enabled ? QString() : QString::fromUtf8("所有图片都已识别，读取新的答题卡后再开始识别"));
}

void scaningSubjectWidget::updateSaomiaoJindu(SCAN_FILE_PROGRESS* progress)
{
    if (!progress || progress->subject != subjectId || mode != ModeScan)
        return;
    if (saomiaoItem* row = findSaomiaoItem(progress->folderId)) {
        // Messages may arrive out of order; the count never goes back.
        if (progress->count >= row->getFinishNum())
            row->setFinishNum(progress->count);
        row->setJindu(row->getFinishNum(), row->getTotalNum());
        writeLog("finishNum");
        writeLog(progress->count);
        writeLog("totalNum");
        writeLog(row->getTotalNum());
    }
    refreshBatchProgress(subjectId);
}

void scaningSubjectWidget::updateSaomiaoTaken(SCAN_FILE_PROGRESS* taken)
{
    if (!taken || taken->subject != subjectId || mode != ModeScan)
        return;
    // The engine learns the template before the first paper comes back; the
    // teacher sees at once that the batch's papers were taken.
    ui->label_2->setText(text(kTakenNotice).arg(taken->folderId).arg(taken->count));
    ui->label_2->show();
    writeLog("takenNum");
    writeLog(taken->count);
}

// Ends the run, so that the next start calls StartScan instead of ResumeScan. Only the named batch
// is filled up: if batch 7 stands at 48 of 50 and batch 8 at 10 of 40, a finish for 7 shows 50 of
// 50 and leaves 8 as it is.
void scaningSubjectWidget::subjectSaomiaoFinish(int subjectID, int nBatchId)
{
    if (subjectID != subjectId || mode != ModeScan)
        return;
    ui->label_2->hide();
    ui->pushButton_start->setText(text(kStartScan));
    saomiaoOver = true;
    for (saomiaoItem* row : saomiaoItems) {
        if (row->getPiciID() == nBatchId)
            row->setFinishNum(row->getTotalNum());
        row->setJindu(row->getFinishNum(), row->getTotalNum());
    }
    refreshBatchProgress(subjectId);
}

void scaningSubjectWidget::updateUploadJindu(IMG_UPLOAD_TASK* task)
{
    if (!task || task->subject != subjectId || mode != ModeUpload)
        return;
    for (uploadItem* tile : uploadItems) {
        if (tile->getPiciID() != task->upload_task_id)
            continue;
        tile->setUploadNum(task->uploaded);
        tile->setTotalNum(task->total);
        tile->setFailNum(task->failed);
        tile->updateValue();
        break;
    }
    refreshUploadProgress(subjectId);
}

void scaningSubjectWidget::subjectUploadFinish(int subject)
{
    if (subject != subjectId || mode != ModeUpload)
        return;
    ui->pushButton_start->setText(text(kStartUpload));
    uploadOver = true;
    for (uploadItem* tile : uploadItems)
        tile->updateValue();
    refreshUploadProgress(subjectId);
    if (rearmAfterRun) {
        // Cleared first, so that one request gives one further run. uploadOver must already be
        // true here, or startSaomiao would resume the ended run instead of starting a new one.
        rearmAfterRun = false;
        uploadRest();
    }
}

void scaningSubjectWidget::uploadRestAfterRecognition(int subject)
{
    if (subject != subjectId || mode != ModeUpload)
        return;
    // A run under way may already have closed its batch without the papers
    // stored since: it is followed by one more run when it ends.
    if (!uploadOver)
        rearmAfterRun = true;
    uploadRest();
}

// During an unfinished run this only sets the flag, unlike uploadRestAfterRecognition: going
// through uploadRest would reach ResumeUploadPaper and could wake a paused run.
void scaningSubjectWidget::uploadMatchedPapers(int subject)
{
    if (subject != subjectId || mode != ModeUpload)
        return;
    // A run under way (or paused by the teacher) may have looked for its last
    // batch just before the matcher reopened one: one more run follows it.
    if (uploadOver)
        uploadRest();
    else
        rearmAfterRun = true;
}

// Starts an automatic run for papers still unsent, if the subject is open, auto upload is on and
// the count query succeeds. Batches marked uploaded are reopened before the run starts when papers
// in them are unaccounted for: 40 in total with 35 uploaded and 2 failed leaves 3, so the batch is
// reopened; with 38 and 2 it is not, since failed papers count as dealt with.
void scaningSubjectWidget::uploadRest()
{
    if (mode != ModeUpload || !openScan || autoUploadState != Qt::Checked)
        return;
    int unsent = 0;
    if (logic()->GetUnUploadPaperCountBySubject(subjectId, unsent) != 0 || unsent <= 0)
        return;
    std::vector<FILE_UPLOAD_INFO> batches;
    logic()->GetUpLoadFileInfo(subjectId, batches);
    for (const FILE_UPLOAD_INFO& batch : batches)
        if (batch.upload_state == DATABASE_UPLOADED && batch.total > batch.uploaded + batch.failed)
            logic()->openReUploadPaper(subjectId, batch.folder_id);
    writeLog("auto upload: papers left after recognition");
    writeLog(unsent);
    initUploadItems();
    // Needed before the call: with the pause caption still on the button, startSaomiao would pause
    // the upload.
    ui->pushButton_start->setText(text(kAutoUpload));
    startSaomiao();
}

// With auto upload on, unsent papers count even after a run has ended, because another run can
// take them; with it off, they count only while a run is unfinished or paused. If the count query
// fails, the state of the run decides.
bool scaningSubjectWidget::hasUnfinishedUpload() const
{
    if (mode != ModeUpload || !openScan)
        return false;
    const bool autoUpload = autoUploadState == Qt::Checked;
    if (uploadOver && !autoUpload)
        return false;
    int unsent = 0;
    if (logic()->GetUnUploadPaperCountBySubject(subjectId, unsent) != 0)
        return !uploadOver;
    return unsent > 0;
}

void scaningSubjectWidget::startBatchUploadAuto()
{
    if (mode != ModeUpload || !ui->checkBox_autoUpload->isChecked())
        return;
    // A run under way may already have passed the batch of the paper that
    // asks: it is followed by one more run when it ends.
    if (uploadServerStarted && !uploadOver)
        rearmAfterRun = true;
    initUploadItems();
    ui->pushButton_start->setText(text(kAutoUpload));
    startSaomiao();
}

void scaningSubjectWidget::pauseScanningByEngine()
{
    if (mode != ModeScan)
        return;
    ui->label_2->hide();
    ui->pushButton_start->setText(text(kStartScan));
    if (scannerMode == 1) {
        ui->pushButton_addDatika->setEnabled(true);
        ui->pushButton_addDatika->setText(text("开始扫描"));
        // Makes the next scan in addDatika hand over the window handle and start the server again.
        // In picture mode the flag stays, and the next start resumes the run.
        scanServerStarted = false;
    }
}

void scaningSubjectWidget::logExceptionLine()
{
    writeLog(QString::fromUtf8("扫描助手提示您：当前已有异常答卷 %1 份，请至异常处理模块进行处理")
                 .arg(logic()->GetExceptionCount(subjectId))
                 .toStdString());
}

// Checking the box starts an automatic run and locks the start button, so a pause has to go
// through the box; unchecking pauses the run and unlocks the button. The boxes of the other
// consoles are set to the same state. This cannot go round forever, because setChecked emits
// stateChanged only on a real change: box A switches B on, and B finds A already on.
void scaningSubjectWidget::onStateChanged(int state)
{
    if (mode == ModeUpload) {
        if (state == Qt::Checked) {
            ui->pushButton_start->setText(text(kAutoUpload));
            ui->pushButton_start->setEnabled(false);
            ui->label_2->setText(text("提示：如需暂停，请先关闭自动上传模式"));
            startSaomiao();
        } else {
            // Read as "uploading", so that the run below pauses.
            ui->pushButton_start->setText(text(kPauseUpload));
            startSaomiao();
            ui->pushButton_start->setEnabled(true);
            logExceptionLine();
            ui->label_2->setText(text("提示：已关闭自动上传模式"));
        }
        ui->label_2->show();
    }
    // The other console's box follows; its own stateChanged runs its part.
    for (const QPointer<QCheckBox>& box : autoUploadBoxes)
        if (box)
            box->setChecked(state != 0);
    // uploadRest reads this copy, so a further run requested through rearmAfterRun does not start
    // once the box is unchecked.
    autoUploadState = state;
}

void scaningSubjectWidget::switchTosuccessPage()
{
    host_->showUploadSuccessWeb();
}

// ---- Deleting batches -----------------------------------------------------

bool scaningSubjectWidget::canForceDelete(int batch)
{
    std::vector<UPLOAD_DETAILED> papers;
    int total = 0;
    // A failed query says nothing about the batch: no force then.
    if (logic()->GetUploadRusultByKeyAndFolderID(subjectId, batch, std::string(), std::string(), 0, 10, papers, total) <
        0)
        return false;
    // Up to two papers are enough for force; beyond that the first listed paper decides. With 30
    // papers the answer is true only if that paper's ret_upload is 0, and an empty list gives
    // false.
    return total <= 2 || (!papers.empty() && papers.front().ret_upload == 0);
}

bool scaningSubjectWidget::deleteBatch(saomiaoItem* row, bool force)
{
    // The store goes first: the row leaves the screen only once its batch is gone, and after a
    // failure it stays.
    if (logic()->DeleteScanFile(subjectId, row->getPiciID(), force) != 0) {
        ask(text("Kitra提示"), text("删除失败!"), QMessageDialog::Ok);
        return false;
    }
    removeBatchRow(row);
    return true;
}

void scaningSubjectWidget::showEmptyState()
{
    ui->stackedWidget_content->setCurrentIndex(0);
    ui->pushButton_start->hide();
    ui->pushButton_delAll->hide();
    ui->label_2->hide();
}

void scaningSubjectWidget::delItem(int batch)
{
    if (saomiaoItem* row = findSaomiaoItem(batch)) {
        // The row keeps the state of its construction; the store knows
        // whether the uploader took the batch since.
        const int state = logic()->GetPiciUploadState(subjectId, batch);
        writeLog("stateShangchuan");
        writeLog(state);
        // Papers are queried only for a batch the uploader has taken. An uploaded batch of 2
        // papers gets force and the stronger question; one of 30 whose first paper has a nonzero
        // ret_upload is refused with a notice.
        const bool force = state != DATABASE_NOT_UPLOADED && canForceDelete(batch);
        if (state == DATABASE_NOT_UPLOADED || force) {
            const char* question = force ? kDeleteUploadedQuestion : kDeleteQuestion;
            if (ask(text("Kitra提示"), text(question), QMessageDialog::Ok | QMessageDialog::Cancel) ==
                    QMessageDialog::Ok &&
                deleteBatch(row, force)) {
                // The subject's recognition goes on with its other batches:
                // the library drops a batch that is deleted under it.
                refreshBatchProgress(subjectId);
            }
        } else if (state == DATABASE_UPLOADING) {
            ask(text("Kitra提示"), text("当前批次已在上传队列中，不可删除！"), QMessageDialog::Ok);
        } else if (state == DATABASE_UPLOADED) {
            ask(text("Kitra提示"), text("当前批次已完成上传，不可删除！"), QMessageDialog::Ok);
        }
        if (mode == ModeScan) {
            if (saomiaoItems.isEmpty()) {
                ui->pushButton_start->hide();
                ui->pushButton_delAll->hide();
            } else {
                if (scannerMode == 0) {
                    ui->pushButton_start->show();
                    ui->pushButton_delAll->show();
                }
                logExceptionLine();
                relayoutBatchRows();
            }
        }
    }
    if (saomiaoItems.isEmpty())
        showEmptyState();
    emit updateToolBtnNum();
}

void scaningSubjectWidget::deleteAllItem()
{
    // A list of its own, so that the partial deletion below can loop over it while rows are being
    // removed from the console.
    QList<saomiaoItem*> notUploaded;
    for (saomiaoItem* row : saomiaoItems)
        if (logic()->GetPiciUploadState(subjectId, row->getPiciID()) == DATABASE_NOT_UPLOADED)
            notUploaded.append(row);

    // Every row must be not uploaded for the plain question. If only some are, the question names
    // their batches and just those go; if none is, or there are no rows, the user gets a refusal.
    if (!saomiaoItems.isEmpty() && notUploaded.size() == saomiaoItems.size()) {
        if (ask(text("Kitra提示"), text(kDeleteQuestion), QMessageDialog::Ok | QMessageDialog::Cancel) ==
            QMessageDialog::Ok) {
            // Runs backwards, so that removing a row does not shift the ones still to come.
            for (int i = saomiaoItems.size() - 1; i >= 0; --i)
                if (!deleteBatch(saomiaoItems[i], false))
                    return;  // the rows deleted so far stay deleted
            relayoutBatchRows();
        }
    } else if (!notUploaded.isEmpty()) {
        QStringList ids;
        for (saomiaoItem* row : notUploaded)
            ids << QString::number(row->getPiciID());
        // Both values go into one arg call, so a "%2" inside the subject's name is not taken for
        // the place of the batch list.
        const QString question = text("是否确认要删除%1的全部未上传批次？\r\n当前存在批次%2还未上传,请确认!")
                                     .arg(subjectName, ids.join(text("、")));
        if (ask(text("Kitra提示"), question, QMessageDialog::Ok | QMessageDialog::Cancel) == QMessageDialog::Ok) {
            // The other rows keep their grid cells.
            for (saomiaoItem* row : notUploaded)
                if (!deleteBatch(row, false))
                    return;
        }
    } else {
        ask(text("Kitra提示"), text("当前没有未上传的扫描批次,禁止删除!"), QMessageDialog::Ok);
    }
    if (saomiaoItems.isEmpty())
        showEmptyState();
    refreshBatchProgress(subjectId);
    emit updateToolBtnNum();
}
