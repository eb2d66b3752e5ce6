/*
 * Shows one text row for each paper and reports the row number and the list's type when a row is
 * clicked. setPapers rebuilds all rows in the order of its input, taking each text from the
 * subclass's rowText, so row n stands for papers[n] of the latest fill.
 */
#include "simplepaperlist.h"

#include "exceptiontext.h"

#include <QListWidget>
#include <QVBoxLayout>

simplePaperList::simplePaperList(EXCEPTION_TYPE type, QWidget* parent)
    : QWidget(parent), list_(new QListWidget(this)), type_(type)
{
    registerExceptionTypeMeta();
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(list_);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setStyleSheet(
        QStringLiteral("QListWidget::item:selected{background: rgb(50, 150, 250); color: rgb(255, 255, 255); "
                       "border-radius:4px}QListWidget::item{border:0.5px dotted #DADADB; min-height:40px;}"));
    // Only the teacher's choice reports: fills and selectRow stay silent.
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit selectChanged(list_->row(item), type_); });
}

void simplePaperList::setPapers(const std::vector<SCAN_RESULT_INFO>& papers)
{
    // Holds back the list's own signals, such as currentRowChanged, until the function returns.
    const QSignalBlocker quiet(list_);
    list_->clear();
    const int width = list_->width();
    list_->setIconSize(QSize(width, 60));
    QFont font(QString::fromUtf8("新宋体"), 10);
    font.setWeight(20);
    for (const SCAN_RESULT_INFO& paper : papers) {
        auto* item = new QListWidgetItem(rowText(paper), list_);
        item->setFont(font);
        item->setSizeHint(QSize(width - 10, 60));
    }
    // The first paper becomes current without a report. After an empty fill there is no current
    // row, and currentListIndex gives -1.
    if (!papers.empty())
        list_->setCurrentRow(0);
}

void simplePaperList::selectRow(int row)
{
    if (row >= 0 && row < list_->count()) {
        const QSignalBlocker quiet(list_);
        list_->setCurrentRow(row);
    }
}

int simplePaperList::count() const
{
    return list_->count();
}

int simplePaperList::currentListIndex()
{
    return list_->currentRow();
}
