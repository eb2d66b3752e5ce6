// The exception handling page: the image view, group actions, duplicates
// and the move to the next exception.
#include "ui_yichanghandlepage.h"
#include "yichanghandlepage.h"

#include "exceptiongroups.h"
#include "exceptiontext.h"
#include "imagefile.h"
#include "inputstuid.h"
#include "qmessagedialog.h"
#include "scanlogic.h"
#include "writelog.h"

#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using exceptiontext::kitraMessage;

namespace {

// The rotated copy of the shown image; every rotation writes this one file.
QString rotationTarget()
{
    // The folder is created here if it is absent, because the rotation writes its file straight
    // into it. Every call returns the same path, so right90 can tell whether the shown image is
    // already the rotated copy.
    const QString folder = QString::fromStdString(platform::programFolder()) + QStringLiteral("/tempXuanzhuan");
    QDir().mkpath(folder);
    return QStringLiteral("%1/xuanzhuan.jpg").arg(folder);
}

}  // namespace

void yichangHandlePage::fanhui()
{
    emit returnMianPage();
}

void yichangHandlePage::zommInImg()
{
    zoomFactor_ = viewer::kViewerZoom.zoomedIn(zoomFactor_);
    applyZoom();
}

void yichangHandlePage::zommOutImg()
{
    zoomFactor_ = viewer::kViewerZoom.zoomedOut(zoomFactor_);
    applyZoom();
}

void yichangHandlePage::originalImg()
{
    zoomFactor_ = viewer::kViewerZoom.original;
    applyZoom();
}

// Loads the file again at each step, so scaling starts from the full-size pixels and repeated
// zooming does not add up losses. The factor is therefore relative to the file's own size: a 1000
// x 800 image at 1.5 is drawn at 1500 x 1200. With no image shown, only the factor changes.
void yichangHandlePage::applyZoom()
{
    if (currentImagePath_.isEmpty())
        return;
    imageBuffer_.load(currentImagePath_);
    const QImage scaled = imageBuffer_.scaled(static_cast<int>(imageBuffer_.width() * zoomFactor_),
                                              static_cast<int>(imageBuffer_.height() * zoomFactor_),
                                              Qt::KeepAspectRatio, Qt::SmoothTransformation);
    showBuffer(scaled, currentImagePath_);
    ui->label_img->show();
    ui->label_info->show();
}

// Turns the shown image a further quarter each time. The first click writes a rotated copy and
// makes it the current image, so a second click rotates that copy onto itself and gives a half
// turn. The zoom buttons then work on the copy too, while the paper's own file is left as it was.
void yichangHandlePage::right90()
{
    // The target path is joined with forward slashes, so the current path is brought to the same
    // form before the two are compared.
    currentImagePath_.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (currentImagePath_.isEmpty() || !QFileInfo::exists(currentImagePath_) || !logic_)
        return;
    const QString target = rotationTarget();
    // The target is shared by every paper: a stale copy of another paper
    // must never stand in for a rotation that failed.
    if (target != currentImagePath_)
        QFile::remove(target);
    const unsigned char result =
        logic_->rotateImage(exceptiontext::bytes(currentImagePath_), exceptiontext::bytes(target), false, 90.0f);
    // Success needs both a zero result and a file at the target. On failure currentImagePath_ is
    // not touched, so the page stays on the image it was showing.
    if (result != 0 || !QFileInfo::exists(target)) {
        kitraMessage(QString::fromUtf8("图片旋转失败!"), 2, this);
        return;
    }
    currentImagePath_ = target;
    showImage(target);
    ui->label_img->show();
    ui->label_info->show();
}

// Finds the page from the button that sent the signal. A direct call has no matching sender,
// leaves page at -1 and does nothing.
void yichangHandlePage::changePgae()
{
    // The position in this array is the page number counted from 0: pushButton_6 opens page 0 and
    // pushButton_13 page 7, so the order must be kept.
    QPushButton* buttons[] = {ui->pushButton_6,  ui->pushButton_7,  ui->pushButton_8,  ui->pushButton_9,
                              ui->pushButton_10, ui->pushButton_11, ui->pushButton_12, ui->pushButton_13};
    int page = -1;
    for (int i = 0; i < 8; ++i)
        if (sender() == buttons[i])
            page = i;
    const int row = ui->page_TianTuYiChang->currentListIndex();
    const std::vector<SCAN_RESULT_INFO>& list = exceptionLists_[4];
    if (page < 0 || row < 0 || row >= static_cast<int>(list.size()) || !logic_)
        return;
    std::vector<std::string> paths;
    // The paper's image paths are asked for again by its id. It may have fewer pages than there
    // are buttons, hence the range check that follows.
    logic_->GetPaperByID(subjectId_, list[row].student_paper_id, paths);
    if (page >= static_cast<int>(paths.size()))
        return;
    imgListChange(exceptiontext::local(paths[page]), EXCEPTION_FILL, row, -1);
}

// Asks once, then calls the given ScanLogic member for each paper of the list. A paper that fails
// is counted and the loop goes on, so one failure does not hold back the others.
void yichangHandlePage::setListNormal(int list, int (ScanLogic::*clear)(int, long), const QString& question)
{
    if (exceptionLists_[list].empty() || !logic_)
        return;
    if (kitraMessage(question, 3) != 2)
        return;
    int failed = 0;
    // The loop runs over a copy, so it does not depend on the member list staying unchanged during
    // the calls.
    for (const SCAN_RESULT_INFO& paper : std::vector<SCAN_RESULT_INFO>(exceptionLists_[list]))
        if ((logic_->*clear)(subjectId_, paper.student_paper_id) != 0)
            ++failed;
    if (failed)
        kitraMessage(QString::fromUtf8("有%1份答题卡未能设置为正常，请重试!").arg(failed));
    emit sgnUploadhandledData();
    initData(subjectId_, EXCEPTION_FILL);
}

// The bulk action depends on the open tool box page: group 0 merges the selected papers under a
// student, groups 1 and 5 set their whole list to normal, and the other groups have no such
// action. Group 5 uses list 4, because the duplicates of group 4 are kept in conflictGroups_ and
// take no list number.
void yichangHandlePage::hebingYichang()
{
    switch (ui->toolBox->currentIndex()) {
    case 0: {
        std::vector<long> ids;
        if (!ui->page_TuPianWeiShiBie->selectedPaperIds(ids))
            break;
        // Only unrecognised and missing-page papers are merged: a merged
        // row carries the id of a paper its merge removed.
        std::vector<long> mergeable;
        for (long id : ids)
            for (const SCAN_RESULT_INFO& paper : exceptionLists_[0])
                if (paper.student_paper_id == id && (paper.kind == 1 || paper.kind == 2))
                    mergeable.push_back(id);
        if (mergeable.empty()) {
            kitraMessage(QString::fromUtf8("已标记的答题卡不能再次标记学生!"));
            break;
        }
        // The dialog is shown without waiting, so this function returns before anything is merged.
        // The reload hangs on MergeSuccess, and the dialog deletes itself when it is closed.
        auto* dialog = new inputStuID(subjectId_, mergeable, logic_, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // MergeSuccess carries an int where the reload takes a kind; 0 keeps
        // the current group.
        connect(dialog, &inputStuID::MergeSuccess, this,
                [this](int subject, int kind) { updateUI(subject, static_cast<EXCEPTION_TYPE>(kind)); });
        dialog->setAttribute(Qt::WA_ShowModal);
        dialog->show();
        break;
    }
    case 1:
        setListNormal(
            1, &ScanLogic::DeleteSubjectError,
            QString::fromUtf8("确定要把学科异常图片全部设置正常吗？\r\n  该操作会影响学生真实成绩，请谨慎操作!"));
        break;
    case 5:
        setListNormal(
            4, &ScanLogic::DeleteUnAnswerError,
            QString::fromUtf8("确定要把填涂异常图片全部设置正常吗？\r\n  该操作会影响学生真实成绩，请谨慎操作!"));
        break;
    default:
        break;
    }
}

void yichangHandlePage::ignoreAllYichangByType()
{
    const int group = ui->toolBox->currentIndex();
    if (group < 0 || group > 5 || !logic_)
        return;
    if (kitraMessage(QString::fromUtf8("确定要删除该分组的全部异常图片吗？\r\n  删除后不可恢复!"), 3) != 2)
        return;
    std::vector<long> ids;
    if (group == 4) {
        for (const SCAN_KAOHAOCHONGTU_RESULT& conflict : conflictGroups_)
            for (const SCAN_RESULT_INFO& paper : conflict.papers)
                ids.push_back(paper.student_paper_id);
    } else {
        // listOfGroup gives null only for group 4, which the branch above has handled, so the
        // dereference holds for the groups left here.
        for (const SCAN_RESULT_INFO& paper : *listOfGroup(group))
            ids.push_back(paper.student_paper_id);
    }
    if (logic_->IgnorePaperList(subjectId_, ids) != 0)
        QMessageDialog::information(QString::fromUtf8("Kitra提示"), QString::fromUtf8("删除失败"), QMessageDialog::Ok);
    // Indexed by group, so the reload stays on the group just emptied: group 3 reloads with kind
    // 32, group 5 with 256.
    static const int kinds[] = {1, 512, 16, 32, 64, 256};
    initData(subjectId_, kinds[group]);
}

// Takes a settled paper out of its duplicate group and moves on. With cover everything is
// reloaded; otherwise the lists are edited in place and the search for the next paper runs on what
// remains.
void yichangHandlePage::kaohaoChongtuGotoNext(int group, int index, EXCEPTION_TYPE kind, bool cover)
{
    if (group < 0 || group >= static_cast<int>(conflictGroups_.size()))
        return;
    if (cover) {
        // The paper took the place of the group's uploaded paper, which the
        // store has deleted: the groups are read again as the store holds
        // them, and the paper that replaced it waits for its upload.
        emit sgnUploadhandledData();
        writeLog("ReplacePaperStudent");
        initData(subjectId_, EXCEPTION_KAOHAO_CONFLICT);
        return;
    }
    std::vector<SCAN_RESULT_INFO>& papers = conflictGroups_[group].papers;
    if (index >= 0 && index < static_cast<int>(papers.size())) {
        // The panel and the list drop the same position together, since later calls address both
        // by the same group and index.
        ui->page_KaoHaoChongFu->removePaper(group, index);
        papers.erase(papers.begin() + index);
        // A single paper left is no longer a duplicate, so it is settled as well and its group
        // disappears.
        if (papers.size() == 1) {
            ui->page_KaoHaoChongFu->removePaper(group, 0);
            if (logic_ && logic_->SetSussecssStudent(subjectId_, papers.front().student_paper_id) != 0)
                kitraMessage(QString::fromUtf8("数据丢失,请重新扫描该答题卡!"));
            emit sgnUploadhandledData();
            writeLog("SetSussecssStudent");
            // papers refers into conflictGroups_ and must not be used after this erase.
            conflictGroups_.erase(conflictGroups_.begin() + group);
        }
        int row = 0, next = 0, nextKind = 0;
        // The search runs after the removal, so the old index already names the following paper:
        // taking index 1 out of A, B, C leaves C at index 1.
        if (findNextException(group, index, kind, row, next, nextKind)) {
            if (nextKind == EXCEPTION_KAOHAO_CONFLICT)
                kaohaoChongtuItemChange(row, next);
            else
                yichangItemChange(row, static_cast<EXCEPTION_TYPE>(nextKind));
        } else {
            updateConflictItem();
            kitraMessage(QString::fromUtf8("所有异常已经处理完成!"));
            emit returnMianPage();
            return;
        }
    }
    updateConflictItem();
}

// Searches in three steps: the same row of the kind's own list, then for duplicates the same
// position across the groups, then the first entry of the first list in the kind's rules that is
// not empty. The outputs are written only when it returns true.
bool yichangHandlePage::findNextException(int row, int index, int kind, int& nextRow, int& nextIndex,
                                          int& nextKind) const
{
    // A rule: a list (0 to 4) with its kind, or -1 for the duplicates.
    struct Rule {
        int list;
        int kind;
    };
    const Rule dup{-1, 64};
    const Rule l0{0, 1}, l1{1, 512}, l2{2, 16}, l3{3, 32}, l4{4, 256};
    std::vector<Rule> rules;
    int own = -1;
    switch (kind) {
    case 1:
        own = 0, rules = {l2, l3, dup, l4, l1, l0};
        break;
    case 16:
        own = 2, rules = {l3, dup, l4, l1, l0, l2};
        break;
    case 32:
        own = 3, rules = {dup, l4, l1, l0, l2, l3};
        break;
    case 64:
        rules = {l4, l1, l0, l2, l3, dup};
        break;
    case 256:
        own = 4, rules = {l0, l2, l3, dup, l4, l1};
        break;
    case 512:
        own = 1, rules = {l1, l0, l2, l3, dup, l4};
        break;
    // Kinds without a rule order, such as 2, end the search even if other lists still hold papers.
    default:
        return false;
    }
    // The row itself is returned, not row + 1, which suits a caller that has already removed the
    // settled paper. With three papers in list 2, row 2 gives that paper, while row 3 is past the
    // end and goes on to the rules, list 3 first.
    if (own >= 0 && row >= 0 && row < static_cast<int>(exceptionLists_[own].size())) {
        nextRow = row, nextIndex = 0, nextKind = kind;
        return true;
    }
    // Treats all groups as one run of papers, so an index past the end of its group carries over
    // into the next. With groups of 2 and 3 papers, row 0 and index 2 give p = 2; group 0 takes
    // off 2, and the result is group 1, index 0.
    if (kind == 64) {
        int before = 0;
        for (int g = 0; g < row && g < static_cast<int>(conflictGroups_.size()); ++g)
            before += static_cast<int>(conflictGroups_[g].papers.size());
        int p = before + index;
        for (int g = 0; g < static_cast<int>(conflictGroups_.size()); ++g) {
            const int size = static_cast<int>(conflictGroups_[g].papers.size());
            if (p < size) {
                nextRow = g, nextIndex = p, nextKind = 64;
                return true;
            }
            p -= size;
        }
    }
    // Duplicates stand last in the order for kind 64, so after the last duplicate the search
    // returns to the first group only when the five lists are empty.
    for (const Rule& rule : rules) {
        const bool found = rule.list < 0 ? !conflictGroups_.empty() : !exceptionLists_[rule.list].empty();
        if (found) {
            nextRow = 0, nextIndex = 0, nextKind = rule.kind;
            return true;
        }
    }
    return false;
}

// The row is not needed: the whole subject is loaded again through initData, so positions from
// before the reload no longer count.
void yichangHandlePage::gotoNext(int /*row*/, EXCEPTION_TYPE kind)
{
    updateUI(subjectId_, kind);
}

void yichangHandlePage::updateUI(int subject, EXCEPTION_TYPE kind)
{
    initData(subject, kind);
}

void yichangHandlePage::deleteTiantuyichang(int)
{
    initData(subjectId_, EXCEPTION_FILL);
}

void yichangHandlePage::setNormalTiantuyichang(int)
{
    gotoNext(0, EXCEPTION_FILL);
}

void yichangHandlePage::setNormalSubjectExc(int)
{
    gotoNext(0, EXCEPTION_SUBJECT);
}

void yichangHandlePage::changeExceptionType(int item)
{
    const ExceptionGroup* group = exceptionGroup(item);
    if (!group)
        return;
    // A negative list number marks the duplicates, which are addressed by group and index instead
    // of by row.
    if (group->list < 0)
        kaohaoChongtuItemChange(0, 0);
    else
        yichangItemChange(0, group->kind);
}
