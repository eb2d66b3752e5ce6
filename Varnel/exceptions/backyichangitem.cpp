/*
 * Fills one list row from a paper and forwards its button click as a signal carrying the row's
 * index.
 */
#include "backyichangitem.h"
#include "ui_backyichangitem.h"

backYichangItem::backYichangItem(int index, const ErrorStudentPaper& paper, QWidget* parent)
    : QWidget(parent), ui(new Ui::backYichangItem), index_(index)
{
    ui->setupUi(this);
    ui->label->setText(paper.name);
    ui->label_2->setText(paper.studentCode);
    connect(ui->pushButton, &QPushButton::clicked, this, &backYichangItem::handleIt);
}

backYichangItem::~backYichangItem()
{
    delete ui;
}

void backYichangItem::setHandled(bool handled)
{
    ui->label_3->setVisible(handled);
}

bool backYichangItem::isHandled() const
{
    // isHidden reads the label's own flag; isVisible would also be false whenever the row's window
    // is not shown.
    return !ui->label_3->isHidden();
}

void backYichangItem::handleIt()
{
    emit gotoHandle(index_);
}
