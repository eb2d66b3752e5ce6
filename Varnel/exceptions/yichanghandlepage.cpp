// The exception handling page: construction, loading and showing a paper.
#include "yichanghandlepage.h"
#include "ui_yichanghandlepage.h"

#include "exceptiongroups.h"
#include "exceptionresources.h"
#include "exceptiontext.h"
#include "scanlogic.h"
#include "thinscrollbars.h"
#include "writelog.h"

#include <QButtonGroup>
#include <QMouseEvent>

using exceptiontext::fileName;
using exceptiontext::local;

namespace {

// The colours carry no :disabled rule, so they look the same on a disabled button. Code that
// enables or disables pushButton_hebing therefore has to swap the style sheet as well, as
// checkStateChange() does.
const char* const kBlueButton =
    "background-color: rgb(50, 150, 250);color: rgb(255, 255, 255);border-radius:6px; padding:2px 4px;border:none; ";
const char* const kGreyButton =
    "background-color: rgb(158, 158, 158);color: rgb(255, 255, 255);border-radius:6px; padding:2px 4px;border:none; ";

// Calls f with the paper list of group (0 to 3, 5); the lists are of two
// classes with the same calls.
template <class F>
void withListOf(Ui::yichangHandlePage* ui, int group, F f)
{
    // The default branch is meant for group 5. Group 4 must not be passed: its papers sit in
    // page_KaoHaoChongFu, which is filled with groups instead of papers, and the call would land
    // on the fill list.
    switch (group) {
    case 0:
        f(ui->page_TuPianWeiShiBie);
        break;
    case 1:
        f(ui->page_SubjectUnmatch);
        break;
    case 2:
        f(ui->page_KaoHaoWeiShiBie);
        break;
    case 3:
        f(ui->page_KaoHaoBuCunZai);
        break;
    default:
        f(ui->page_TianTuYiChang);
        break;
    }
}

QString orUnknown(const std::string& text)
{
    const QString value = local(text);
    return value.isEmpty() ? QString::fromUtf8("未知") : value;
}

}  // namespace

yichangHandlePage::yichangHandlePage(QWidget* parent) : QWidget(parent), ui(new Ui::yichangHandlePage)
{
    initExceptionResources();
    registerExceptionTypeMeta();
    ui->setupUi(this);
    zoomFactor_ = 1.0;
    imageBuffer_ = QImage();
    // Mouse presses on the picture reach eventFilter() below before the label sees them.
    ui->label_img->installEventFilter(this);
    // The list sends its type along with each selectChanged, and yichangItemChange() derives the
    // group from it. Left at the default, a click in the subject list would be looked up among the
    // unrecognised papers.
    ui->page_SubjectUnmatch->setType(EXCEPTION_SUBJECT);
    ui->page_subjectHandle->setType(EXCEPTION_SUBJECT);
    applyThinScrollBars(ui->scrollArea_2);

    // Being exclusive, the group releases the other buttons when one is pressed; setPageButtons()
    // relies on this and only checks the first.
    auto* pages = new QButtonGroup(this);
    pages->setExclusive(true);
    for (QPushButton* button : {ui->pushButton_6, ui->pushButton_7, ui->pushButton_8, ui->pushButton_9,
                                ui->pushButton_10, ui->pushButton_11, ui->pushButton_12, ui->pushButton_13}) {
        pages->addButton(button);
        connect(button, &QPushButton::clicked, this, &yichangHandlePage::changePgae);
    }
    connect(ui->pushButton_back, &QPushButton::clicked, this, &yichangHandlePage::fanhui);
    connect(ui->pushButton_3, &QPushButton::clicked, this, &yichangHandlePage::zommInImg);
    connect(ui->pushButton_4, &QPushButton::clicked, this, &yichangHandlePage::zommOutImg);
    connect(ui->pushButton_5, &QPushButton::clicked, this, &yichangHandlePage::originalImg);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &yichangHandlePage::right90);
    connect(ui->pushButton_hebing, &QPushButton::clicked, this, &yichangHandlePage::hebingYichang);
    connect(ui->pushButton_ignoreAll, &QPushButton::clicked, this, &yichangHandlePage::ignoreAllYichangByType);

    for (weishibieListWidget* list : {ui->page_TuPianWeiShiBie, ui->page_SubjectUnmatch}) {
        connect(list, &weishibieListWidget::selectChanged, this, &yichangHandlePage::yichangItemChange);
        connect(list, &weishibieListWidget::checkStateChangeSignal, this, &yichangHandlePage::checkStateChange);
    }
    for (simplePaperList* list : std::initializer_list<simplePaperList*>{
             ui->page_KaoHaoWeiShiBie, ui->page_KaoHaoBuCunZai, ui->page_TianTuYiChang})
        connect(list, &simplePaperList::selectChanged, this, &yichangHandlePage::yichangItemChange);
    // The type argument is dropped, since this list holds nothing but number conflicts; a paper is
    // found by group and index instead of by row.
    connect(ui->page_KaoHaoChongFu, &kaohaoChongfuWidget2::selectChanged, this,
            [this](int group, int index, EXCEPTION_TYPE) { kaohaoChongtuItemChange(group, index); });

    connect(ui->page_weishbieHandle, &tupianWeishibieHandle::ignoreItem, this, &yichangHandlePage::gotoNext);
    for (daanQueyeHandle* panel : {ui->page_queyeHandle, ui->page_subjectHandle}) {
        connect(panel, &daanQueyeHandle::ignoreItem, this, &yichangHandlePage::gotoNext);
        connect(panel, &daanQueyeHandle::changeOrder, this, &yichangHandlePage::yichangItemChange);
        connect(panel, &daanQueyeHandle::imgListChange, this, &yichangHandlePage::imgListChange);
    }
    connect(ui->page_subjectHandle, &daanQueyeHandle::setNormalSubjectExc, this,
            &yichangHandlePage::setNormalSubjectExc);
    for (kaohaoWeitiantuHandle* panel :
         {ui->page_kaohaoweiTiantuHandle, ui->page_kaohaobucunzaiHandle, ui->page_kaohaochongtuHandel}) {
        connect(panel, &kaohaoWeitiantuHandle::imgListChange, this, &yichangHandlePage::imgListChange);
        // The conflict panel addresses its paper by group and index, so it reports through a
        // signal of its own, connected below, and not through the row-based gotoNext.
        if (panel != ui->page_kaohaochongtuHandel)
            connect(panel, &kaohaoWeitiantuHandle::ignoreItem, this, &yichangHandlePage::gotoNext);
    }
    connect(ui->page_kaohaochongtuHandel, &kaohaoWeitiantuHandle::ignoreKaohaoChongtuItem, this,
            &yichangHandlePage::kaohaoChongtuGotoNext);
    // A binding that made new duplicates: reload, so that the new duplicate
    // group shows (codes 1, 2, 3 stand for the kinds 16, 32, 64).
    for (kaohaoWeitiantuHandle* panel :
         {ui->page_kaohaoweiTiantuHandle, ui->page_kaohaobucunzaiHandle, ui->page_kaohaochongtuHandel})
        connect(panel, &kaohaoWeitiantuHandle::updateUi, this, [this](int subject, int code) {
            // Code 2, for example, takes kinds[1], EXCEPTION_KAOHAO_NOT_FOUND. A code outside 1 to
            // 3 passes the kind 0 on instead of reading past the table.
            static const EXCEPTION_TYPE kinds[] = {EXCEPTION_KAOHAO_UNREAD, EXCEPTION_KAOHAO_NOT_FOUND,
                                                   EXCEPTION_KAOHAO_CONFLICT};
            updateUI(subject, code >= 1 && code <= 3 ? kinds[code - 1] : EXCEPTION_TYPE(0));
        });
    connect(ui->page_tiantuHandel, &tiantuYichangHandle::deleteTiantuyichang, this,
            &yichangHandlePage::deleteTiantuyichang);
    connect(ui->page_tiantuHandel, &tiantuYichangHandle::setNormalTiantuyichang, this,
            &yichangHandlePage::setNormalTiantuyichang);
    // A paper settled on a panel goes up as automatically as one read cleanly:
    // the window hands this on to the consoles' automatic upload.
    for (kaohaoWeitiantuHandle* panel :
         {ui->page_kaohaoweiTiantuHandle, ui->page_kaohaobucunzaiHandle, ui->page_kaohaochongtuHandel})
        connect(panel, &kaohaoWeitiantuHandle::paperSettled, this, &yichangHandlePage::sgnUploadhandledData);
    // This signal already has a slot connected above. Qt calls the slots in the order of
    // connection, so the page handles the settled paper first and the upload notice goes out after
    // that; the same holds for the subject panel below. Keep these connections last.
    connect(ui->page_tiantuHandel, &tiantuYichangHandle::setNormalTiantuyichang, this,
            &yichangHandlePage::sgnUploadhandledData);
    connect(ui->page_subjectHandle, &daanQueyeHandle::setNormalSubjectExc, this,
            &yichangHandlePage::sgnUploadhandledData);
}

yichangHandlePage::~yichangHandlePage()
{
    delete ui;
}

// Hands the same ScanLogic to the page and its seven handler panels; the page does not delete it.
// Call this before initData(): without a logic the lists stay empty and initData() leaves by its
// "nothing left" exit.
void yichangHandlePage::setScanLogic(ScanLogic* logic)
{
    logic_ = logic;
    ui->page_weishbieHandle->setScanLogic(logic);
    ui->page_queyeHandle->setScanLogic(logic);
    ui->page_subjectHandle->setScanLogic(logic);
    ui->page_kaohaoweiTiantuHandle->setScanLogic(logic);
    ui->page_kaohaobucunzaiHandle->setScanLogic(logic);
    ui->page_kaohaochongtuHandel->setScanLogic(logic);
    ui->page_tiantuHandel->setScanLogic(logic);
}

int yichangHandlePage::groupOfKind(int kind) const
{
    return exceptionGroupOfKind(kind);
}

// Gives the page's own vector, not a copy, so the next initData() changes what the pointer shows.
// Null when there is no such group, and for a group whose list is negative: the conflicts, which
// live in conflictGroups_. Callers have to treat group 4 apart.
std::vector<SCAN_RESULT_INFO>* yichangHandlePage::listOfGroup(int group)
{
    const ExceptionGroup* g = exceptionGroup(group);
    return g && g->list >= 0 ? &exceptionLists_[g->list] : nullptr;
}

// The flag keeps the connection single: calling this twice with true must not make
// changeExceptionType run twice per change. initData() switches the connection off while it
// rebuilds the tool box, because enabling, disabling and choosing items there can change the
// current item without a click by the user.
void yichangHandlePage::connectToolBox(bool on)
{
    if (on && !toolBoxConnected_)
        connect(ui->toolBox, &QToolBox::currentChanged, this, &yichangHandlePage::changeExceptionType);
    else if (!on && toolBoxConnected_)
        disconnect(ui->toolBox, &QToolBox::currentChanged, this, &yichangHandlePage::changeExceptionType);
    toolBoxConnected_ = on;
}

// Counts papers, not groups: two groups of 2 and 3 papers give 5, and the tool box item then reads
// 2组 5份.
int yichangHandlePage::conflictPaperCount() const
{
    int papers = 0;
    for (const SCAN_KAOHAOCHONGTU_RESULT& group : conflictGroups_)
        papers += static_cast<int>(group.papers.size());
    return papers;
}

void yichangHandlePage::updateConflictItem()
{
    ui->toolBox->setItemText(
        4, QString::fromUtf8("考号重复(%1组 %2份)").arg(conflictGroups_.size()).arg(conflictPaperCount()));
    ui->toolBox->setItemEnabled(4, !conflictGroups_.empty());
}

// Reads all exceptions of the subject anew, fills every list, and opens the group of kind, or the
// first group that has papers when that one is empty. A kind that belongs to no group keeps the
// group open so far.
void yichangHandlePage::initData(int subject, int kind, int /*pageCount*/)
{
    connectToolBox(false);
    subjectId_ = subject;
    const int requested = groupOfKind(kind);
    if (requested >= 0)
        currentGroup_ = requested;
    ui->pushButton_hebing->setEnabled(false);

    for (const ExceptionGroup& g : kExceptionGroups) {
        if (g.list < 0)
            continue;
        // Emptied before the check for a logic, so no paper of the former subject can stay behind.
        // The total handed back is not used; the counts shown come from the list sizes.
        exceptionLists_[g.list].clear();
        int total = 0;
        if (logic_)
            logic_->GetScanResult(subject, 0, g.kind, 0, 9999, exceptionLists_[g.list], total);
    }
    conflictGroups_.clear();
    if (logic_)
        logic_->GetScanKaoHaoChongTuResult(subject, conflictGroups_);

    size_t count = conflictGroups_.size();
    for (const auto& list : exceptionLists_)
        count += list.size();
    // On this way out the tool box stays disconnected; the next initData() that finds papers
    // connects it again.
    if (count == 0) {
        exceptiontext::kitraMessage(QString::fromUtf8("所有异常已经处理完成!"), 2);
        emit returnMianPage();
        return;
    }

    // Group 4 is asked first, since listOfGroup() gives null for it. The loop stops at the first
    // group with papers: with only groups 3 and 5 filled and group 1 wanted, fallback counts 0, 1,
    // 2, 3 and group 3 opens. The early return above for a count of 0 is what ensures there is one
    // to find.
    auto groupEmpty = [this](int group) { return group == 4 ? conflictGroups_.empty() : listOfGroup(group)->empty(); };
    int fallback = 0;
    while (fallback < 6 && groupEmpty(fallback))
        ++fallback;
    if (groupEmpty(currentGroup_))
        currentGroup_ = fallback;

    for (const SCAN_KAOHAOCHONGTU_RESULT& group : conflictGroups_)
        for (const SCAN_RESULT_INFO& paper : group.papers)
            writeLog(paper.name);

    // Every list was read before this loop, and that order matters: setPapers() on a filled image
    // or subject list makes row 0 current, so yichangItemChange() already runs from inside the
    // loop and looks the row up in exceptionLists_. Group 4 is left out, as it is filled by
    // setGroups() below.
    for (int group : {0, 1, 2, 3, 5}) {
        const std::vector<SCAN_RESULT_INFO>& list = *listOfGroup(group);
        withListOf(ui, group, [&list](auto* papers) { papers->setPapers(list); });
        ui->toolBox->setItemEnabled(group, !list.empty());
        ui->toolBox->setItemText(
            group, QStringLiteral("%1(%2份)").arg(QString::fromUtf8(kExceptionGroups[group].title)).arg(list.size()));
    }
    ui->page_KaoHaoChongFu->setGroups(conflictGroups_);
    updateConflictItem();

    // Has to follow the loop, which can move the current item: through yichangItemChange(), and
    // because QToolBox leaves a current item that gets disabled.
    ui->toolBox->setCurrentIndex(currentGroup_);
    if (currentGroup_ == 4)
        kaohaoChongtuItemChange(0, 0);
    else if (currentGroup_ != 1)
        yichangItemChange(0, kExceptionGroups[currentGroup_].kind);
    // Reconnected last, so that only later changes of the tool box reach changeExceptionType.
    connectToolBox(true);
}

// Returns the image paths of a paper, or none without a logic. Two different kinds meet here:
// group comes from the exception type, while paper.kind is the record's own state. Records of kind
// 3 in the image and subject groups are read through GetErrorPaperByID, all others through
// GetPaperByID.
std::vector<std::string> yichangHandlePage::imagesOf(int group, const SCAN_RESULT_INFO& paper)
{
    std::vector<std::string> paths;
    if (!logic_)
        return paths;
    if ((group == 0 || group == 1) && paper.kind == 3)
        logic_->GetErrorPaperByID(subjectId_, paper.student_paper_id, paths);
    else
        logic_->GetPaperByID(subjectId_, paper.student_paper_id, paths);
    return paths;
}

void yichangHandlePage::showImage(const QString& path)
{
    // A failed load leaves imageBuffer_ null, so the former picture is gone and showBuffer() takes
    // its message branch.
    imageBuffer_.load(path);
    showBuffer(imageBuffer_, path);
}

// An image that cannot be read says so in the view, with its path, instead
// of leaving an empty picture.
void yichangHandlePage::showBuffer(const QImage& image, const QString& path)
{
    if (image.isNull()) {
        ui->label_img->setPixmap(QPixmap());
        ui->label_img->setText(QString::fromUtf8("图片无法读取：%1").arg(path));
        // The label still has the size of the last picture and is fitted to the message here;
        // below it gets the size of the image, one pixel to one.
        ui->label_img->adjustSize();
        return;
    }
    ui->label_img->setPixmap(QPixmap::fromImage(image));
    ui->label_img->resize(image.size());
}

// Shows one paper of the groups 0 to 3 or 5: its picture and caption, the handler panel with the
// paper loaded, the selected row and the buttons that suit the group. It serves clicks in the
// lists, changeOrder from the panels and initData(). An unknown kind or a row out of range only
// hides the picture and caption.
void yichangHandlePage::yichangItemChange(int row, EXCEPTION_TYPE kind)
{
    ui->label_img->hide();
    ui->label_info->hide();
    const int group = groupOfKind(kind);
    std::vector<SCAN_RESULT_INFO>* list = listOfGroup(group);
    if (!list || row < 0 || row >= static_cast<int>(list->size()))
        return;
    ui->toolBox->setCurrentIndex(group);
    if (row >= static_cast<int>(list->size()))
        return;  // the item change reloaded nothing, but stay safe
    // A copy on purpose: should a call below lead to the list being refilled, the id, kind and
    // texts used from here on still belong to the paper asked for.
    const SCAN_RESULT_INFO paper = (*list)[row];
    const std::vector<std::string> paths = imagesOf(group, paper);

    // The panel's place in the stack is looked up, as it need not equal the group number.
    ui->stackedWidget_right->setCurrentIndex(kExceptionGroups[group].panel);
    if (!paths.empty()) {
        const QString first = local(paths.front());
        const QString name = fileName(first);
        switch (group) {
        case 2:
            ui->label_info->setText(
                QString::fromUtf8("考生：未知    班级：未知    考号：未知    文件名：%1").arg(name));
            break;
        case 3:
            ui->label_info->setText(QString::fromUtf8("考生：未知    班级：未知    无效考号：%1    文件名：%2")
                                        .arg(local(paper.student_code), name));
            break;
        case 5:
            ui->label_info->setText(
                QString::fromUtf8("考生:%1    班级：%2    考号：%3    文件名：%4")
                    .arg(orUnknown(paper.name), orUnknown(paper.grade_name), orUnknown(paper.student_code), name));
            break;
        default:
            ui->label_info->setText(name);
            break;
        }
        showImage(first);
    }
    // The panel always takes this paper, also one without images, so that
    // its actions never reach the paper shown before.
    switch (group) {
    case 0:
        ui->page_queyeHandle->loadPaper(subjectId_, row, paper.student_paper_id, paper.kind, paths);
        break;
    case 1:
        ui->page_subjectHandle->loadPaper(subjectId_, row, paper.student_paper_id, paper.kind, paths);
        break;
    case 2:
        ui->page_kaohaoweiTiantuHandle->loadPaper(subjectId_, row, kind, paper.student_paper_id, paths);
        break;
    case 3:
        ui->page_kaohaobucunzaiHandle->loadPaper(subjectId_, row, kind, paper.student_paper_id, paths);
        break;
    default:
        ui->page_tiantuHandel->loadPaper(subjectId_, paper.student_paper_id, row);
        break;
    }
    if (paths.empty()) {
        // Nothing to show, and nothing of the former paper may be zoomed
        // or turned in its place.
        currentImagePath_.clear();
        ui->label_img->clear();
    } else {
        currentImagePath_ = local(paths.front());
    }
    // When a panel asked for the row, it is not yet current in the list. In the image and subject
    // lists selectRow() then makes it current, selectChanged fires, and this method runs again for
    // the same row. The second time selectRow() finds the row current and does nothing, which ends
    // the round.
    withListOf(ui, group, [row](auto* papers) { papers->selectRow(row); });
    if (!paths.empty()) {
        ui->label_img->show();
        ui->label_info->show();
    }
    // In this method only the fill group uses the page buttons: three images show buttons 1 to 3.
    // The other groups hide them with -1 below.
    if (group == 5)
        setPageButtons(paths.empty() ? 0 : static_cast<int>(paths.size()));

    switch (group) {
    case 0:
    case 1:
        ui->pushButton_ignoreAll->show();
        ui->pushButton_hebing->show();
        ui->pushButton_hebing->setText(QString::fromUtf8(group == 0 ? "标记学生" : "全部设为正常"));
        // Sets colour and enabled state from the selection, so it has to run after selectRow()
        // above. In the fill group the button acts without a selection and is always enabled.
        checkStateChange();
        setPageButtons(-1);
        break;
    case 2:
    case 3:
        ui->pushButton_hebing->hide();
        setPageButtons(-1);
        break;
    // Only group 5 gets here; group 4 has no list and returned at the top.
    default:
        ui->pushButton_ignoreAll->show();
        ui->pushButton_hebing->show();
        ui->pushButton_hebing->setText(QString::fromUtf8("全部设为正常"));
        ui->pushButton_hebing->setStyleSheet(QString::fromUtf8(kBlueButton));
        ui->pushButton_hebing->setEnabled(true);
        break;
    }
}

// pages: -1 hides all eight; n shows buttons 1 to n (none for one page),
// checkable, with the first pressed.
void yichangHandlePage::setPageButtons(int pages)
{
    QPushButton* buttons[] = {ui->pushButton_6,  ui->pushButton_7,  ui->pushButton_8,  ui->pushButton_9,
                              ui->pushButton_10, ui->pushButton_11, ui->pushButton_12, ui->pushButton_13};
    for (int i = 0; i < 8; ++i) {
        buttons[i]->setCheckable(true);
        // With 3 pages the buttons 0 to 2 show; with 1 page none shows, though the first is still
        // checked below.
        buttons[i]->setVisible(pages > 1 && i < pages);
    }
    // setChecked() does not emit clicked(), so changePgae does not run and the picture already
    // shown stays.
    if (pages >= 1)
        buttons[0]->setChecked(true);
}

void yichangHandlePage::checkStateChange()
{
    // Only the two results count here, not the ids. A selection in either list enables the button,
    // whichever group is open.
    std::vector<long> ids;
    const bool imageSelected = ui->page_TuPianWeiShiBie->selectedPaperIds(ids);
    const bool subjectSelected = ui->page_SubjectUnmatch->selectedPaperIds(ids);
    const bool enable = imageSelected || subjectSelected;
    ui->pushButton_hebing->setStyleSheet(QString::fromUtf8(enable ? kBlueButton : kGreyButton));
    ui->pushButton_hebing->setEnabled(enable);
}

// Counterpart of yichangItemChange() for the number conflicts, where a paper is found by its group
// and its index in that group. A wrong group changes nothing at all; a wrong index shows no paper
// but still hides the merge and page buttons at the end.
void yichangHandlePage::kaohaoChongtuItemChange(int group, int index)
{
    if (group < 0 || group >= static_cast<int>(conflictGroups_.size()))
        return;
    const std::vector<SCAN_RESULT_INFO>& papers = conflictGroups_[group].papers;
    if (index >= 0 && index < static_cast<int>(papers.size())) {
        ui->toolBox->setCurrentIndex(4);
        // Choosing the tool box item can run changeExceptionType, so the position is checked once
        // more before the paper is read.
        if (group >= static_cast<int>(conflictGroups_.size()) || index >= static_cast<int>(papers.size()))
            return;
        const SCAN_RESULT_INFO paper = papers[index];
        ui->label_info->setText(QString::fromUtf8("考生:%1  班级：%2 考号：%3 ")
                                    .arg(local(paper.name), local(paper.grade_name), local(paper.student_code)));
        std::vector<std::string> paths;
        if (logic_)
            logic_->GetPaperByID(subjectId_, paper.student_paper_id, paths);
        // The group's uploaded paper is the one a rescan of it replaces.
        QString uploaded;
        // The values -1 and an empty number tell the panel that no paper of the group is uploaded.
        // With papers 11, 12 and 13 whose ret_upload is 0, 2 and 3, uploadedId becomes 12; if
        // several have 2, the last one wins.
        int uploadedId = -1;
        for (const SCAN_RESULT_INFO& other : papers) {
            if (other.ret_upload == 2) {
                uploaded = local(other.student_code);
                uploadedId = other.student_paper_id;
            }
        }
        // This 4 is the panel's place in the right stack; the 4 given to the tool box above is the
        // group.
        ui->stackedWidget_right->setCurrentIndex(4);
        ui->page_kaohaochongtuHandel->loadChongtuPaper(subjectId_, group, index, EXCEPTION_KAOHAO_CONFLICT,
                                                       paper.student_paper_id, paths, uploaded, uploadedId);
        ui->page_KaoHaoChongFu->selectPaper(group, index);
        if (!paths.empty()) {
            showImage(local(paths.front()));
            currentImagePath_ = local(paths.front());
            ui->label_img->show();
            ui->label_info->show();
        } else {
            // As in yichangItemChange(), the path is dropped together with the picture, so it
            // never names an image of the paper shown before.
            currentImagePath_.clear();
            ui->label_img->clear();
        }
    }
    ui->pushButton_hebing->hide();
    setPageButtons(-1);
}

// Shows another image of the paper a panel holds and sets the caption anew. For the list groups a
// is the row and b is not used; for a conflict a is the group and b the index in it. The kind
// decides only the caption: the image is shown in every case, even when no paper is found.
void yichangHandlePage::imgListChange(QString path, EXCEPTION_TYPE kind, int a, int b)
{
    const QString name = fileName(path);
    // Takes an index into exceptionLists_, not a group number: the fill papers are group 5 but
    // list 4, because the conflicts have no list. Null for a row out of range, and the caption
    // then stays as it was.
    auto paperOf = [this](int list, int row) -> const SCAN_RESULT_INFO* {
        const std::vector<SCAN_RESULT_INFO>& papers = exceptionLists_[list];
        return row >= 0 && row < static_cast<int>(papers.size()) ? &papers[row] : nullptr;
    };
    switch (kind) {
    case EXCEPTION_NOT_RECOGNISED:
    case EXCEPTION_SUBJECT:
        ui->label_info->setText(name);
        break;
    case EXCEPTION_KAOHAO_UNREAD:
        ui->label_info->setText(QString::fromUtf8("考生：未知    班级：未知    考号：未知    文件名：%1").arg(name));
        break;
    case EXCEPTION_KAOHAO_NOT_FOUND:
    case EXCEPTION_FILL:
        if (const SCAN_RESULT_INFO* paper = paperOf(kind == EXCEPTION_FILL ? 4 : 3, a))
            ui->label_info->setText(QString::fromUtf8("考生：未知    班级：未知    无效考号：%1    文件名：%2")
                                        .arg(local(paper->student_code), name));
        break;
    case EXCEPTION_KAOHAO_CONFLICT:
        if (a >= 0 && a < static_cast<int>(conflictGroups_.size()) && b >= 0 &&
            b < static_cast<int>(conflictGroups_[a].papers.size())) {
            const SCAN_RESULT_INFO& paper = conflictGroups_[a].papers[b];
            ui->label_info->setText(QString::fromUtf8("考生：%1    班级：%2    考号：%3 ")
                                        .arg(local(paper.name), local(paper.grade_name), local(paper.student_code)));
        }
        break;
    default:
        break;
    }
    showImage(path);
    // The image was loaded from the path as given; only the remembered path gets forward slashes.
    // path is a by-value parameter, so changing it here does not touch the sender's string.
    currentImagePath_ = path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    ui->label_img->show();
    ui->label_info->show();
}

bool yichangHandlePage::eventFilter(QObject* watched, QEvent* event)
{
    // A press on the picture resets the input of the three exam number panels, whichever panel is
    // open. Returning true ends the event here, so the label itself never gets the press; all
    // other events take the normal way.
    if (watched == ui->label_img && event->type() == QEvent::MouseButtonPress) {
        ui->page_kaohaobucunzaiHandle->resetInput();
        ui->page_kaohaochongtuHandel->resetInput();
        ui->page_kaohaoweiTiantuHandle->resetInput();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
