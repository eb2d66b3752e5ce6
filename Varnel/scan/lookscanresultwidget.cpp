/*
 * Shows one page of a batch's papers and queues failed ones again. initUploadListByPiciID must run
 * first, as it sets the batch ids and state that later queries use. The paging and filter slots
 * settle m_curPage, then run updateSuploadList, which asks the library and sets m_totolPage, and
 * then updatePageButtons, which reads that count. A re-upload request that was taken repaints
 * status cells and sets m_isReUpload, which back reads to decide whether to reopen the batch.
 */
#include "lookscanresultwidget.h"
#include "ui_lookscanresultwidget.h"

#include "mytableitem2.h"
#include "scanlogic.h"
#include "varnelresources.h"
#include "writelog.h"

#include <QHeaderView>
#include <QSignalBlocker>

#include <string>

namespace {

constexpr int kRowHeight = 54;
// Column widths in thousandths of the view's width (together 95.8 %).
constexpr int kColumnPermille[] = {96, 158, 91, 86, 193, 188, 146};
// Must match the cell order in updateSuploadList and the widths above; markWaiting rewrites this
// column by its index.
constexpr int kColumnStatus = 5;
constexpr int kColumnAction = 6;
// Values of ret_upload that are told apart here; a paper with any other value is treated as not
// sent yet.
constexpr int kUploaded = 2;
constexpr int kFailed = 3;

QString local8(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<int>(text.size()));
}

std::string toLocal8(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

QTableWidgetItem* cell(const QString& text)
{
    // The item has no owner until setItem hands it to the table, which also deletes the item it
    // replaces.
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// The states a batch row of the upload list hands over.
bool isListedState(DATABASE_STATE state)
{
    return state == DATABASE_NOT_UPLOADED || state == DATABASE_UPLOADING || state == DATABASE_UPLOADED;
}

QString waitingText()
{
    return QString::fromUtf8("等待上传");
}

}  // namespace

lookScanResultWidget::lookScanResultWidget(QWidget* parent) : QWidget(parent), ui(new Ui::lookScanResultWidget)
{
    initVarnelResources();
    ui->setupUi(this);
    ui->tableWidget->setShowGrid(false);
    ui->tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui->tableWidget->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A button's index here is its offset from m_firstPage, so the array must follow the buttons'
    // order on screen.
    QPushButton* const pages[] = {ui->pushButton_p1, ui->pushButton_p2, ui->pushButton_p3, ui->pushButton_p4,
                                  ui->pushButton_p5, ui->pushButton_p6, ui->pushButton_p7, ui->pushButton_p8,
                                  ui->pushButton_p9, ui->pushButton_p10};
    for (int i = 0; i < 10; ++i)
        m_pageButtons[i] = pages[i];

    connect(ui->pushButton, &QPushButton::clicked, this, &lookScanResultWidget::back);
    connect(ui->label_6, &mySearchWidget::searchByKey, this, &lookScanResultWidget::search);
    connect(ui->comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &lookScanResultWidget::classChange);
    connect(ui->pushButton_pre, &QPushButton::clicked, this, &lookScanResultWidget::pageLeft);
    connect(ui->pushButton_next, &QPushButton::clicked, this, &lookScanResultWidget::pageRight);
    connect(ui->pushButton_first, &QPushButton::clicked, this, &lookScanResultWidget::slot_gotoPage);
    for (QPushButton* button : m_pageButtons)
        connect(button, &QPushButton::clicked, this, &lookScanResultWidget::slot_gotoPage);
    connect(ui->pushButton_last, &QPushButton::clicked, this, &lookScanResultWidget::slot_gotoPage);
    connect(ui->pushButton_reUpload, &QPushButton::clicked, this, &lookScanResultWidget::reUpload);
}

lookScanResultWidget::~lookScanResultWidget()
{
    delete ui;
}

QString lookScanResultWidget::statusText(const UPLOAD_DETAILED& paper, DATABASE_STATE state)
{
    if (!isListedState(state))
        return QString();
    // The paper's own result is checked before the batch state, so a failed paper reads as failed
    // even in a batch listed as uploaded.
    if (paper.ret_upload == kUploaded)
        return QString::fromUtf8(paper.quekao_flag == 1 ? "已标记缺考" : "上传成功");
    if (paper.ret_upload == kFailed) {
        if (paper.upload_info.empty())
            return QString::fromUtf8("上传失败");
        return QString::fromUtf8("上传失败(%1)").arg(local8(paper.upload_info));
    }
    // Not uploaded (yet): a batch listed as uploaded still holds papers that
    // went back to the queue after its counts were read, and those have not
    // been sent.
    if (state == DATABASE_UPLOADING)
        return QString::fromUtf8("已在上传队列中");
    return waitingText();
}

QString lookScanResultWidget::filterClass() const
{
    // Index 0 is "全部" and -1 an empty box; both give the empty class that means no filter.
    return ui->comboBox->currentIndex() <= 0 ? QString() : ui->comboBox->currentText();
}

QString lookScanResultWidget::searchKey() const
{
    return ui->label_6->text();
}

void lookScanResultWidget::initUploadListByPiciID(int subjectId, int piciId, DATABASE_STATE state, QString subjectName)
{
    m_subjectId = subjectId;
    m_piciId = piciId;
    m_state = state;
    // Page 0 also resets the button numbers, since updatePageButtons lowers m_firstPage to the
    // current page.
    m_curPage = 0;
    ui->pushButton_reUpload->show();
    ui->tableWidget->clearContents();
    m_isReUpload = false;

    std::vector<std::string> classes;
    if (ScanLogic* library = logic())
        library->GetUploadClassNameListByFolderID(m_subjectId, m_piciId, classes);
    {
        // The refill stands on "全部" without a refresh of its own.
        const QSignalBlocker blocker(ui->comboBox);
        ui->comboBox->clear();
        ui->comboBox->addItem(QString::fromUtf8("全部"));
        for (const std::string& name : classes)
            ui->comboBox->addItem(local8(name));
        ui->comboBox->setCurrentIndex(0);
    }

    updateSuploadList(0, QString(), searchKey());
    updatePageButtons();

    writeLog("2222");
    // The head counts the whole batch, so this query passes no class or key, while the total in
    // updateSuploadList is narrowed by the kept search text. The returned rows are dropped.
    int total = 0;
    if (ScanLogic* library = logic()) {
        std::vector<UPLOAD_DETAILED> scratch;
        library->GetUploadRusultByKeyAndFolderID(m_subjectId, m_piciId, std::string(), std::string(), 0, m_pageSize,
                                                 scratch, total);
    }
    writeLog("333");

    ui->label->setText(QString::fromUtf8("上传列表 - %1").arg(subjectName));
    ui->label_2->setText(QString::fromUtf8("批次:%1").arg(m_piciId));
    switch (m_state) {
    case DATABASE_NOT_UPLOADED:
        ui->label_3->setText(QString::fromUtf8("未上传"));
        break;
    case DATABASE_UPLOADING:
        ui->label_3->setText(QString::fromUtf8("上传中"));
        break;
    case DATABASE_UPLOADED:
        ui->label_3->setText(QString::fromUtf8("已上传"));
        break;
    default:
        ui->label_3->clear();
    }
    ui->label_4->setText(QString::fromUtf8("共%1人").arg(total));
    writeLog("initUploadListByPiciID end");
}

// page only selects what is fetched: the caller sets m_curPage itself and calls updatePageButtons
// afterwards. With no library the table ends up without rows and the page count is 0.
void lookScanResultWidget::updateSuploadList(int page, QString className, QString key)
{
    ui->tableWidget->clearContents();
    m_uploadResults.clear();

    int total = 0;
    if (ScanLogic* library = logic())
        library->GetUploadRusultByKeyAndFolderID(m_subjectId, m_piciId, toLocal8(className), toLocal8(key), page,
                                                 m_pageSize, m_uploadResults, total);
    // Rounds up: 21 papers at 10 a page give (21 + 9) / 10 = 3 pages, 20 give 2, none give 0.
    m_totolPage = total > 0 ? (total + m_pageSize - 1) / m_pageSize : 0;
    writeLog("m_totolPage");
    writeLog(m_totolPage);
    writeLog(total);

    const int rows = static_cast<int>(m_uploadResults.size());
    ui->tableWidget->setRowCount(rows);
    const bool listed = isListedState(m_state);
    for (int row = 0; row < rows; ++row) {
        const UPLOAD_DETAILED& paper = m_uploadResults[size_t(row)];
        ui->tableWidget->setRowHeight(row, kRowHeight);
        ui->tableWidget->setItem(row, 0, cell(local8(paper.student_name)));
        ui->tableWidget->setItem(row, 1, cell(local8(paper.student_code)));
        ui->tableWidget->setItem(row, 2, cell(local8(paper.grade_name)));
        ui->tableWidget->setItem(row, 3, cell(QString::number(paper.pages_count)));
        ui->tableWidget->setItem(row, 4, cell(local8(paper.scan_time)));
        ui->tableWidget->setItem(row, kColumnStatus, cell(statusText(paper, m_state)));

        auto* actions = new myTableItem2(paper.student_paper_id, m_subjectId);
        actions->hideDelete();
        // In a listed batch only a failed paper offers the re-upload button; in other states the
        // row widget's own default stands.
        if (listed) {
            if (paper.ret_upload == kFailed)
                actions->showReUpload();
            else
                actions->hideReUpload();
        }
        // The row marks its paper through the window's library, so that the
        // row hears whether the store took it.
        actions->setReUploadCall([this](int subject, long paperId) {
            // The library is looked up when the call is made, not when the row is built, so a
            // later setScanLogic takes effect; a missing library gives -1.
            ScanLogic* library = logic();
            return library ? library->reUploadPaperImg(subject, paperId) : -1;
        });
        ui->tableWidget->setCellWidget(row, kColumnAction, actions);
        connect(actions, &myTableItem2::updateText, this, &lookScanResultWidget::updateText);
    }
    writeLog("updateSuploadList end");
}

void lookScanResultWidget::updatePageButtons()
{
    m_showPageCount = 0;
    for (int i = 0; i < 10; ++i) {
        if (i < m_totolPage) {
            m_pageButtons[i]->show();
            ++m_showPageCount;
        } else {
            m_pageButtons[i]->hide();
        }
    }
    // Moves the numbers no further than needed. With 25 pages and m_firstPage 0, going to page
    // index 10 makes m_firstPage 10 - 10 + 1 = 1, so the buttons read 2 to 11 and the tenth is
    // checked; going back to index 0 sets it to 0 again.
    if (m_curPage <= m_firstPage)
        m_firstPage = m_curPage;
    else if (m_curPage >= m_firstPage + m_showPageCount)
        m_firstPage = m_curPage - m_showPageCount + 1;
    const int checked = m_curPage - m_firstPage;
    if (checked >= 0 && checked < 10)
        m_pageButtons[checked]->setChecked(true);
    for (int j = 0; j < 10; ++j)
        m_pageButtons[j]->setText(QStringLiteral("%1").arg(m_firstPage + j + 1));
}

void lookScanResultWidget::refresh()
{
    updateSuploadList(m_curPage, filterClass(), searchKey());
    updatePageButtons();
}

void lookScanResultWidget::back()
{
    // Directly connected slots finish here, before the batch is reopened. m_isReUpload stays set
    // until initUploadListByPiciID clears it.
    emit backToUploadListPage(m_subjectId, m_isReUpload);
    if (!m_isReUpload)
        return;
    ScanLogic* library = logic();
    const int result = library ? library->openReUploadPaper(m_subjectId, m_piciId) : -1;
    if (result != 0)
        writeLog("openReUploadPaper failed: " + std::to_string(result));
}

void lookScanResultWidget::search(QString key)
{
    m_curPage = 0;
    updateSuploadList(0, filterClass(), key);
    updatePageButtons();
}

// The index is unused because filterClass reads the box itself. The page returns to 0, as the new
// class may have fewer pages.
void lookScanResultWidget::classChange(int)
{
    writeLog("classChange");
    m_curPage = 0;
    refresh();
}

void lookScanResultWidget::pageLeft()
{
    if (m_curPage < 1)
        return;
    --m_curPage;
    refresh();
}

void lookScanResultWidget::pageRight()
{
    // With 3 pages the last index is 2; with none the limit is -1, so page 0 stays put.
    if (m_curPage >= m_totolPage - 1) {
        writeLog(m_curPage);
        writeLog(m_totolPage);
        return;
    }
    ++m_curPage;
    refresh();
}

void lookScanResultWidget::slot_gotoPage()
{
    QObject* button = sender();
    int target = m_curPage;
    if (button == ui->pushButton_first) {
        target = 0;
    } else if (button == ui->pushButton_last) {
        target = m_totolPage > 0 ? m_totolPage - 1 : 0;
    } else {
        // Hidden buttons are left out. With m_firstPage 1 the third button reads 4 and gives page
        // index 3. A sender that matches nothing leaves the target at the current page, which is
        // then only reloaded.
        for (int i = 0; i < m_showPageCount; ++i)
            if (button == m_pageButtons[i])
                target = m_firstPage + i;
    }
    m_curPage = target;
    refresh();
}

// Changes the cell alone: m_uploadResults keeps its old ret_upload, and the next reload draws the
// row from the library's answer.
void lookScanResultWidget::markWaiting(int row)
{
    if (isListedState(m_state))
        ui->tableWidget->setItem(row, kColumnStatus, cell(waitingText()));
}

void lookScanResultWidget::reUpload()
{
    ScanLogic* library = logic();
    const int result = library ? library->reUploadAllPaperImg(m_subjectId, m_piciId) : -1;
    if (result != 0) {
        // Nothing was queued: the failed rows keep saying so.
        writeLog("reUploadAllPaperImg failed: " + std::to_string(result));
        return;
    }
    m_isReUpload = true;
    // The request covers the batch, but only rows of the page on screen can be marked; other pages
    // show the library's answer when they are loaded.
    for (int row = 0; row < static_cast<int>(m_uploadResults.size()); ++row)
        if (m_uploadResults[size_t(row)].ret_upload == kFailed)
            markWaiting(row);
}

void lookScanResultWidget::updateText(int paperId)
{
    for (int row = 0; row < static_cast<int>(m_uploadResults.size()); ++row)
        if (m_uploadResults[size_t(row)].student_paper_id == paperId)
            markWaiting(row);
    // Set even when the paper is not on the shown page, because the request concerns the batch and
    // back must still reopen it.
    m_isReUpload = true;
}

void lookScanResultWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int width = this->width();
    // Multiplying first keeps the integer division from giving 0: at width 800 the first column
    // gets 800 * 96 / 1000 = 76.
    for (int column = 0; column < 7; ++column)
        ui->tableWidget->setColumnWidth(column, width * kColumnPermille[column] / 1000);
}
