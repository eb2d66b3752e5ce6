#include "weishibielistwidget.h"
#include "ui_weishibielistwidget.h"

#include "weishibieitem.h"

weishibieListWidget::weishibieListWidget(QWidget* parent) : QWidget(parent), ui(new Ui::weishibieListWidget)
{
    registerExceptionTypeMeta();
    ui->setupUi(this);
    connect(ui->listWidget, &QListWidget::currentRowChanged, this, &weishibieListWidget::listChange);
    // The teacher may select several rows (the halves of one student's
    // paper) for one merge: every change of the selection is reported.
    connect(ui->listWidget, &QListWidget::itemSelectionChanged, this, [this] {
        if (!filling_)  // a fill reports once, at its end
            checkStateChange();
    });
}

weishibieListWidget::~weishibieListWidget()
{
    delete ui;
}

void weishibieListWidget::setPapers(const std::vector<SCAN_RESULT_INFO>& papers)
{
    filling_ = true;
    ui->listWidget->clear();
    // Setting a style sheet re-polishes every row: only the first fill does.
    const QString style =
        QStringLiteral("QListWidget::item:selected{background: rgb(50, 150, 250); color: rgb(255, 255, 255); "
                       "border-radius:4px}QListWidget::item{border:0.5px dotted #DADADB; }");
    if (ui->listWidget->styleSheet() != style)
        ui->listWidget->setStyleSheet(style);
    ui->listWidget->setIconSize(QSize(ui->listWidget->width(), 30));
    for (const SCAN_RESULT_INFO& paper : papers) {
        auto* item = new QListWidgetItem(ui->listWidget);
        auto* row = new weishibieItem(paper, ui->listWidget);
        connect(row, &weishibieItem::stateChange, this, &weishibieListWidget::checkStateChange);
        item->setSizeHint(QSize(60, 60));
        item->setData(PaperIdRole, QString::number(paper.student_paper_id));
        ui->listWidget->setItemWidget(item, row);
    }
    if (!papers.empty())
        ui->listWidget->setCurrentRow(0);
    filling_ = false;
    emit checkStateChangeSignal();
}

void weishibieListWidget::selectRow(int row)
{
    // The current row keeps the rows selected with it.
    if (row >= 0 && row < ui->listWidget->count() && row != ui->listWidget->currentRow())
        ui->listWidget->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

bool weishibieListWidget::selectedPaperIds(std::vector<long>& ids) const
{
    // In row order, whatever order the rows were picked in.
    bool any = false;
    for (int row = 0; row < ui->listWidget->count(); ++row) {
        QListWidgetItem* item = ui->listWidget->item(row);
        if (!item->isSelected())
            continue;
        ids.push_back(item->data(PaperIdRole).toString().toLong());
        any = true;
    }
    return any;
}

int weishibieListWidget::count() const
{
    return ui->listWidget->count();
}

void weishibieListWidget::listChange(int row)
{
    emit selectChanged(row, type_);
}

void weishibieListWidget::checkStateChange()
{
    emit checkStateChangeSignal();
}
