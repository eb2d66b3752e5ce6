/*
 * Builds the cell from its form, with the resources initialised first; setTitle changes one
 * label's text.
 */
#include "myqtableitem.h"

#include "ui_myqtableitem.h"
#include "varnelresources.h"

myQTableItem::myQTableItem(QWidget* parent) : QWidget(parent), ui(new Ui::myQTableItem)
{
    initVarnelResources();
    ui->setupUi(this);
}

myQTableItem::~myQTableItem()
{
    delete ui;
}

void myQTableItem::setTitle(QString text)
{
    ui->label_2->setText(text);
}
