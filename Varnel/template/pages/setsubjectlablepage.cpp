/*
 * Builds the form, passes its widgets to the wiring of MarkStepPage and leaves one of the five
 * tools visible and checked.
 */
#include "setsubjectlablepage.h"

#include "setsubjectlabelview.h"
#include "ui_setsubjectlablepage.h"

SetSubjectLablePage::SetSubjectLablePage(QWidget* parent) : MarkStepPage(parent), ui(new Ui::SetSubjectLablePage)
{
    ui->setupUi(this);
    wire(ui->widget_img, ui->listWidget,
         {ui->toolButton, ui->toolButton_2, ui->toolButton_3, ui->toolButton_4, ui->toolButton_5},
         ui->pushButton_zoomout, ui->pushButton_zoomin, ui->pushButton_orgion);
    connect(ui->pushButton_reset, &QPushButton::clicked, this, &SetSubjectLablePage::restoreInitialState);
    ui->toolButton->hide();
    ui->toolButton_3->hide();
    ui->toolButton_4->hide();
    ui->toolButton_5->hide();
    ui->toolButton_2->setChecked(true);
}

SetSubjectLablePage::~SetSubjectLablePage()
{
    delete ui;
}

SetSubjectLabelView* SetSubjectLablePage::getView() const
{
    return ui->widget_img;
}

void SetSubjectLablePage::restoreInitialState()
{
    ui->widget_img->originalImg_2();
    ui->toolButton_2->setChecked(true);
    // setChecked emits no clicked signal, so the view's type is set here as well; 1 is the
    // zero-based place of toolButton_2 in the list given to wire.
    ui->widget_img->setCurType(1);
}
