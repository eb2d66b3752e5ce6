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
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (const SCAN_RESULT_INFO& paper : papers) {
        const QString name = exceptiontext::local(paper.name);
        const QString klass = exceptiontext::local(paper.grade_name);
        const QString code = exceptiontext::local(paper.student_code);
        // QListWidgetItem texts are plain text: server names cannot format.
        list_->addItem(
            QStringLiteral("%1  %2\n%3")
                .arg(name.isEmpty() ? QString::fromUtf8("未知姓名") : name,
                     klass.isEmpty() ? QString::fromUtf8("未知班级") : klass,
                     code.isEmpty() ? QString::fromUtf8("未知考号") : QString::fromUtf8("考号:%1").arg(code)));
    }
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
