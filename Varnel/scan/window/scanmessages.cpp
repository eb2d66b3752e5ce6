// The receiving side of the logic library's window messages: each message
// becomes one of the page host's signals or a direct action, the tool-button
// totals stay current, and the records handed over with posted messages are
// freed once every connected slot has run.
#include "scanmainwnd.h"

#include "qmessagedialog.h"
#include "writelog.h"

#include "windowmessages.h"

#include <memory>

namespace {

// Both bounds are inclusive. A message handled in the switch below must lie between them, or the
// range check drops it before its case is reached.
constexpr UINT kFirstMessage = WM_INSERTFILE_STOPED;  // 1085
constexpr UINT kLastMessage = WM_IDENTIFY_ALERT;      // 1110

// Owns a record handed over with a posted message for the length of its handling.
template <typename Record>
std::unique_ptr<Record> adopt(WPARAM wParam)
{
    // A null record gives an empty pointer, so callers that read fields test it first. Use this
    // only for posted messages: a sent message's record still belongs to its sender, and deleting
    // it here would free it twice.
    return std::unique_ptr<Record>(takeRecord<Record>(wParam));
}

QString local8(const std::string& text)
{
    // The library's strings are in the local 8-bit code page, unlike the literals in this file,
    // which are decoded as UTF-8.
    return QString::fromLocal8Bit(text.data(), static_cast<int>(text.size()));
}

}  // namespace

// Each case owns its posted record through a local pointer, emits with the raw pointer, and frees
// the record when the case's scope ends. Slots must therefore be connected directly and copy
// whatever they keep; a queued slot would run after the record is gone.
bool ScanMainWnd::handleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message < kFirstMessage || message > kLastMessage)
        return false;
    switch (message) {
    case WM_INSERTFILE_STOPED:
        // Sent: the record is the sender's, valid while it waits.
        writeLog("WM_INSERTFILE_STOPED");
        emit pageHost_->insertScanFileOver(reinterpret_cast<FILE_INFO_MSG*>(wParam), static_cast<int>(lParam));
        break;
    case WM_IDENTIFOR_PAPER_SAVED: {
        auto progress = adopt<SCAN_FILE_PROGRESS>(wParam);
        // A record with a count of 0 raises no signal and leaves the totals alone, but is still
        // freed at the end of the case.
        if (progress && progress->count != 0) {
            emit pageHost_->updateSaomiaojindu(progress.get());
            refreshUploadTotal();
        }
        break;
    }
    case WM_IDENTIFOR_BATCH_TAKEN: {
        auto taken = adopt<SCAN_FILE_PROGRESS>(wParam);
        writeLog("WM_IDENTIFOR_BATCH_TAKEN");
        if (taken) {
            writeLog(taken->count);
            emit pageHost_->updateSaomiaoTaken(taken.get());
        }
        break;
    }
    case WM_IDENTIFOR_SUBJECT_END:
        // Both parameters are plain numbers here, so there is no record to free.
        emit pageHost_->subjectSaomiaoFinish(static_cast<int>(wParam), static_cast<int>(lParam));
        refreshUploadTotal();
        break;
    case WM_IDENTIFOR_SCANER_OVER:
        emit pageHost_->scanerOver(static_cast<int>(wParam));
        break;
    case WM_SCAN_ERROR_NOTICE:
        // The returned temporary dies at the end of this statement, so the record is freed at once
        // and no signal is raised.
        adopt<ScanNoticeInfo>(wParam);
        break;
    case WM_SCANNED_EXCEPTION:
        writeLog("WM_SCANNED_EXCEPTION");
        writeLog(static_cast<long long>(lParam));
        refreshExceptionTotal();
        break;
    case WM_IDENTIFOR_UPLOAD_TASK_PROGRESS: {
        // Posted once per upload task with a record of its own; sent while an
        // upload runs with the sender's own record.
        std::unique_ptr<IMG_UPLOAD_TASK> owned;
        auto* task = reinterpret_cast<IMG_UPLOAD_TASK*>(wParam);
        // InSendMessage() tells the two deliveries apart. When it is false the message was posted
        // and the record becomes ours; when true, owned stays empty and the sender keeps its
        // record. Since owned is declared outside the if, the record outlives the emit below.
        if (!InSendMessage())
            owned.reset(task);
        writeLog("WM_IDENTIFOR_UPLOAD_TASK_PROGRESS");
        if (task) {
            writeLog(std::string("已上传") + std::to_string(task->uploaded));
            writeLog(std::string("失败") + std::to_string(task->failed));
            writeLog(std::string("总数") + std::to_string(task->total));
        }
        // Raised even when task is null, so slots must check the pointer before reading it.
        emit pageHost_->updateUploadJindu(task);
        refreshUploadTotal();
        break;
    }
    case WM_IDENTIFOR_UPLOAD_SUBJECT_END:
        writeLog("WM_IDENTIFOR_UPLOAD_SUBJECT_END");
        emit pageHost_->subjectUploadFinish(static_cast<int>(wParam));
        refreshUploadTotal();
        break;
    case WM_STUDENT_MATCH_RESULT:
        adopt<FILE_UPLOAD_INFO>(wParam);
        break;
    case WM_SCANER_BATCH_BEGIN: {
        auto batch = adopt<FILE_INFO_MSG>(wParam);
        // No null check precedes this: a message without a record still announces the start, with
        // a null pointer.
        emit pageHost_->startScanEr(batch.get());
        break;
    }
    case WM_SCANER_STOPED:
        emit pageHost_->ScanerStop(static_cast<int>(wParam));
        break;
    case WM_SCANER_PAGE_SAVED: {
        auto progress = adopt<SCANER_INFO_PROGRESS>(wParam);
        emit pageHost_->updateSaomiaoScanerjindu(progress.get());
        refreshUploadTotal();
        break;
    }
    case WM_ERROR_PAPER_UPLOAD_PROGRESS:
        emit pageHost_->updateYichangUploadNum(static_cast<int>(wParam), static_cast<int>(lParam));
        break;
    case WM_ERROR_PAPER_UPLOAD_END:
        emit pageHost_->updateYichangUploadOver(static_cast<int>(wParam));
        break;
    case WM_ERROR_STUDENTS_DOWNLOADED:
        handleErrorStudent(wParam);
        break;
    case WM_ERROR_STUDENTS_DOWNLOAD_END:
        logic->StopDownStudentsPaper();
        break;
    case WM_IDENTIFY_ALERT:
        handleAlert(wParam, lParam);
        break;
    case WM_PAPER_STATE_CHANGED:
        emit pageHost_->paperStateChanged(static_cast<int>(wParam));
        break;
    default:
        // 1086, 1087, 1100 and the unused numbers of the range.
        break;
    }
    return false;
}

// Copies the record into Qt strings and frees it before the signal is raised, so slots work on the
// copy alone, even if they run a nested event loop. A message without a record raises nothing.
void ScanMainWnd::handleErrorStudent(WPARAM wParam)
{
    ErrorStudentPaper paper;
    {
        auto record = adopt<ERROR_STUDENT_INFO>(wParam);
        if (!record)
            return;
        paper.name = local8(record->name);
        paper.studentCode = local8(record->studentCode);
        paper.studentId = local8(record->studentId);
        // Images keep the record's order, each as key, name and path.
        for (const ERROR_STUDENT_IMAGE& image : record->images)
            paper.images.append({local8(image.key), local8(image.name), local8(image.path)});
    }
    emit errorPaperDownloaded(paper);
}

// The message boxes are modal, so this call does not return until the user closes the box, and
// other library messages may be handled meanwhile.
void ScanMainWnd::handleAlert(WPARAM code, LPARAM batch)
{
    const QString title = QString::fromUtf8("Kitra提示");
    switch (static_cast<int>(code)) {
    case IDENTIFY_ALERT_PAPER_OK:
        emit pageHost_->sgnStartBatchUpload();
        break;
    case IDENTIFY_ALERT_FILE_COUNT:
        QMessageDialog::information(title, QString::fromUtf8("系统识别到题目数量有误,无法扫描,请联系技术支持人员处理!"),
                                    QMessageDialog::Ok);
        break;
    case IDENTIFY_ALERT_FILE_NAMES:
        QMessageDialog::information(title,
                                    QString::fromUtf8("系统识别到题目图片名称有误,无法扫描,请联系技术支持人员处理!"),
                                    QMessageDialog::Ok);
        break;
    case IDENTIFY_ALERT_SUBJECT_EXCEPTIONS:
        // The batch number fills %1: for batch 12 the text opens with 【批次12】. The cast gives arg()
        // a definite integer type whatever LPARAM is on the platform.
        QMessageDialog::information(
            title,
            QString::fromUtf8("【批次%1】中检测到较多学科异常卷，已暂停识别，请检查后再继续识别或删除该批次。")
                .arg(static_cast<long long>(batch)),
            QMessageDialog::Ok);
        // Raised only after the box is closed, since information() blocks until then.
        emit pageHost_->sgnPauseScanning();
        break;
    case IDENTIFY_ALERT_IMAGE_EXCEPTIONS:
        QMessageDialog::information(
            title,
            QString::fromUtf8("【批次%1】中检测到较多图片异常，已暂停识别，请检查后再继续识别或删除该批次。")
                .arg(static_cast<long long>(batch)),
            QMessageDialog::Ok);
        emit pageHost_->sgnPauseScanning();
        break;
    default:
        // Unknown codes are ignored, with no box, signal or log entry.
        break;
    }
}
