/*
 * Builds the form and hands its view, thumbnail list, five tool buttons and zoom buttons to the
 * wiring shared through MarkStepPage; setupUi has to come first, since it creates those widgets.
 */
#include "setquekaopage.h"

#include "setquekaoview.h"
#include "ui_setquekaopage.h"

SetQuekaoPage::SetQuekaoPage(QWidget* parent) : MarkStepPage(parent), ui(new Ui::SetQuekaoPage)
{
    ui->setupUi(this);
    wire(ui->widget_img, ui->listWidget,
         {ui->toolButton, ui->toolButton_2, ui->toolButton_3, ui->toolButton_4, ui->toolButton_5},
         ui->pushButton_zoomout, ui->pushButton_zoomin, ui->pushButton_orgion);
    ui->toolButton_3->hide();
}

SetQuekaoPage::~SetQuekaoPage()
{
    delete ui;
}

SetQuekaoView* SetQuekaoPage::getView() const
{
    return ui->widget_img;
}

void SetQuekaoPage::hideMinganquBtn()
{
    ui->toolButton_5->hide();
}
