/*
 * Shows one question row and turns its button click into a signal carrying the entry position and
 * kind that setTimu stored, with which the page opens the question.
 */
#include "keguantiitem.h"
#include "ui_keguantiitem.h"

keguantiItem::keguantiItem(QWidget* parent) : QWidget(parent), ui(new Ui::keguantiItem)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
}

keguantiItem::~keguantiItem()
{
    delete ui;
}

void keguantiItem::setTimu(int entryIndex, int kind, const QString& number, const QString& kindName)
{
    index = entryIndex;
    type = kind;
    ui->label_index->setText(QString::fromUtf8("第%1题").arg(number));
    ui->label_type->setText(kindName);
}

// Before setTimu, both values sent are 0.
void keguantiItem::ClickButton()
{
    emit sigDoHandle(index, type);
}
