/*
 * Lists the pages of one exception paper as thumbnails and carries out the teacher's choice on it:
 * reorder pages, open their folder, set the paper to normal or delete it. loadPaper stores the
 * paper's identity and page paths, and every later action works from these copies. Changes go
 * through the logic library, and the outcome leaves as a signal with the paper's index, so the
 * owner updates its own list. Row numbers in the list double as positions in images_.
 */
#include "daanqueyehandle.h"
#include "ui_daanqueyehandle.h"

#include "exceptiontext.h"
#include "scanlogic.h"

#include <QDesktopServices>
#include <QImage>
#include <QPixmap>
#include <QUrl>

#include <utility>

using exceptiontext::kitraMessage;

daanQueyeHandle::daanQueyeHandle(QWidget* parent) : QWidget(parent), ui(new Ui::daanQueyeHandle)
{
    registerExceptionTypeMeta();
    ui->setupUi(this);
    connect(ui->listWidget, &QListWidget::currentRowChanged, this, &daanQueyeHandle::listChange);
    connect(ui->pushButton_openurl, &QPushButton::clicked, this, &daanQueyeHandle::openUrl);
    connect(ui->pushButton_ignore, &QPushButton::clicked, this, &daanQueyeHandle::ignoreClick);
    connect(ui->pushButton_up, &QPushButton::clicked, this, &daanQueyeHandle::upItem);
    connect(ui->pushButton_down, &QPushButton::clicked, this, &daanQueyeHandle::downItem);
    setType(EXCEPTION_NOT_RECOGNISED);
}

daanQueyeHandle::~daanQueyeHandle()
{
    delete ui;
}

// Call this before loadPaper, which reads the type to decide whether the two reorder buttons show.
void daanQueyeHandle::setType(int type)
{
    type_ = type;
    if (type == EXCEPTION_SUBJECT)
        ui->pushButton_openurl->setText(QString::fromUtf8("设为正常"));
}

void daanQueyeHandle::loadPaper(int subject, int index, int paperId, int kind, const std::vector<std::string>& images)
{
    ui->listWidget->clear();
    subject_ = subject;
    index_ = index;
    paperId_ = paperId;
    kind_ = kind;
    images_ = images;
    ui->pushButton_up->setVisible(type_ == EXCEPTION_NOT_RECOGNISED);
    ui->pushButton_down->setVisible(type_ == EXCEPTION_NOT_RECOGNISED);

    const int width = ui->listWidget->width();
    const int height = parentWidget() ? parentWidget()->height() : this->height();
    // Each page gets a fifth of the parent's height: at 1000 a row is 200 high and its icon 196,
    // leaving 4 pixels.
    const int rowHeight = static_cast<int>(height * 0.2);
    ui->listWidget->setIconSize(QSize(width, static_cast<int>(height * 0.2 - 4)));
    ui->listWidget->setViewMode(QListView::IconMode);
    ui->listWidget->setStyleSheet(QStringLiteral("QListWidget::item:selected{border:1px solid rgb(50, 150, 250);}"));
    ui->listWidget->setResizeMode(QListView::Adjust);
    ui->listWidget->setMovement(QListView::Static);
    for (const std::string& path : images_) {
        auto* item = new QListWidgetItem(ui->listWidget);
        item->setSizeHint(QSize(width, rowHeight));
        QImage image(exceptiontext::local(path));
        // A page that cannot be read still gets a row, without an icon, so rows and images_ stay
        // in step.
        if (!image.isNull())
            item->setIcon(QPixmap::fromImage(image.scaled(width, rowHeight, Qt::IgnoreAspectRatio)));
        item->setTextAlignment(Qt::AlignLeft);
    }
    const int n = static_cast<int>(images_.size());
    // Up to four pages the minimum height fits the rows: at height 1000, three pages need 600.
    // From five on it stays at 900, while the resize below still asks for the full n * 200.
    if (n * 0.2 < 1)
        ui->listWidget->setMinimumHeight(static_cast<int>(height * 0.2 * n));
    else
        ui->listWidget->setMinimumHeight(static_cast<int>(height * 0.9));
    ui->listWidget->resize(width, static_cast<int>(height * 0.2 * n));
    // Selecting the first row runs listChange, which announces the first page without a click.
    if (n > 0)
        ui->listWidget->setCurrentRow(0);
}

void daanQueyeHandle::listChange(int index)
{
    // The list reports row -1 when nothing is current, for instance once it is empty.
    if (index < 0 || index >= static_cast<int>(images_.size()))
        return;
    emit imgListChange(exceptiontext::local(images_[index]), static_cast<EXCEPTION_TYPE>(type_), index, 0);
}

void daanQueyeHandle::openUrl()
{
    // One button serves two types: it opens the folder of the selected page for an unrecognised
    // paper, and clears the subject error for a subject exception.
    if (type_ == EXCEPTION_NOT_RECOGNISED) {
        const int row = ui->listWidget->currentRow();
        if (row < 0 || row >= static_cast<int>(images_.size()))
            return;
        const QString folder = exceptiontext::folderOf(exceptiontext::local(images_[row]));
        if (!folder.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    } else if (type_ == EXCEPTION_SUBJECT) {
        if (!logic_ || paperId_ == 0)
            return;
        // 0 means success; the signal goes out only then, so after a failure the owner is not told
        // that the paper is normal.
        if (logic_->DeleteSubjectError(subject_, paperId_) == 0)
            emit setNormalSubjectExc(index_);
        else
            kitraMessage(QString::fromUtf8("删除失败!"), 2, this);
    }
}

void daanQueyeHandle::ignoreClick()
{
    if (!logic_ || paperId_ == 0)
        return;
    // Deleting cannot be undone: the paper goes with its pages and answers.
    if (kitraMessage(QString::fromUtf8("确定要删除这份答题卡吗？\r\n  删除后不可恢复!"), 3, this) != 2)
        return;
    // Papers of kind 3 are deleted through a call of their own; both calls return 0 on success.
    const int result =
        kind_ == 3 ? logic_->IgnoreErrorPaper(subject_, paperId_) : logic_->IgnorePaper(subject_, paperId_);
    if (result == 0)
        emit ignoreItem(index_, static_cast<EXCEPTION_TYPE>(type_));
    else
        kitraMessage(QString::fromUtf8("删除失败!"), 2, this);
}

void daanQueyeHandle::upItem()
{
    // The first page has nothing above it, and -1 means no selection; both do nothing. Row 2 swaps
    // pages 1 and 2.
    const int row = ui->listWidget->currentRow();
    if (row <= 0 || row >= static_cast<int>(images_.size()))
        return;
    storeOrder(row - 1, row);
}

void daanQueyeHandle::downItem()
{
    const int row = ui->listWidget->currentRow();
    // The last page has no neighbour below: with three pages, row 2 stops here.
    if (row < 0 || row + 1 >= static_cast<int>(images_.size()))
        return;
    storeOrder(row, row + 1);
}

// Swaps two neighbouring pages and stores the whole order; the page then
// selects the paper again and reads the order back from the store.
void daanQueyeHandle::storeOrder(int from, int to)
{
    if (!logic_)
        return;
    // The swap comes first because the store call takes the complete list, not the two positions.
    std::swap(images_[from], images_[to]);
    // -1: the paper is gone (deleted or merged meanwhile); nothing was saved.
    const int result = logic_->SetErrorPaperByID(subject_, paperId_, images_);
    if (result == -1)
        kitraMessage(QString::fromUtf8("该答题卡已不存在，页面顺序未保存!"), 2, this);
    else if (result != 0)
        kitraMessage(QString::fromUtf8("页面顺序保存失败!"), 2, this);
    // Sent after a failed save too, so that the reload replaces the swapped order in images_ with
    // the stored one.
    emit changeOrder(index_, static_cast<EXCEPTION_TYPE>(type_));
}
